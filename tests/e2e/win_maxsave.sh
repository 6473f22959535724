#!/usr/bin/env bash
# Runs inside xvfb-run: a table saved while its window is maximised opens
# again at the size it had restored, inside the frame. sheet.QOB copied
# and named on the command line, its window maximised from its caption, a
# row added, Ctrl+S; started again on the file (fresh settings), the
# table's caption ends with its close box inside the document area (it
# opened the document area's size from the cascade's place, its right and
# bottom edges out of reach).
# Screenshots: maxsave-start.png, maxsave-maximised.png, maxsave-reopened.png.
set -u
source "$(dirname "$0")/lib.sh"
data=$(cd "$(dirname "$0")/data" && pwd)
cd "$(dirname "$exe")" || exit

# The rightmost pixel of the active caption's colour along the frame's row
# $2 in the PNG $1, in the frame's coordinates; -1 for none.
caption_right() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  /usr/bin/convert "$1" -crop "${WIDTH}x1+$X+$((Y + $2))" +repage txt:- 2>/dev/null |
    awk -F'[,: ]+' -v r=-1 '/#3296FA/ { if ($1 > r) r = $1 } END { print r }'
}

start_table() {
  rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
  start_qob "$out/maxsave-$1.log" "$(winepath -w "$out/maxsave.QOB")"
  if [ -z "$wid" ]; then bad "frame window appears with maxsave.QOB named"; summary; exit; fi
  wait_ready && ok "$1: the program answers the keyboard" || bad "$1: the program answers the keyboard"
}

cp "$data/sheet.QOB" "$out/maxsave.QOB"
start_table first
before=$(caption_right "$(shot maxsave-start; echo "$out/maxsave-start.png")" 62)
# The table's maximise box, then Rows > Add Rows… (the menu's twelfth
# item, past two separators) with one row, and Ctrl+S.
click_frame 350 66
sleep 1.5
menu_keys r Down Down Down Down Down Down Down Down Down Down Down Return
if dlg=$(wait_other_window 15); then
  sleep 0.5
  keys 1 Return
  sleep 1
else
  bad "Rows > Add Rows… opens its dialog"
fi
shot maxsave-maximised
stamp=$(stat -c %Y "$out/maxsave.QOB")
sleep 1.1
keys ctrl+s
for i in $(seq 1 50); do [ "$(stat -c %Y "$out/maxsave.QOB")" != "$stamp" ] && break; sleep 0.2; done
[ "$(stat -c %Y "$out/maxsave.QOB")" != "$stamp" ] && ok "Ctrl+S saves the maximised table" ||
  bad "Ctrl+S saves the maximised table"
sleep 0.5
keys ctrl+q
wait_program_end "Ctrl+Q after the save" 20

start_table again
sleep 1
shot maxsave-reopened
after=$(caption_right "$out/maxsave-reopened.png" 62)
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$after" -gt 100 ] && [ "$after" -lt $((WIDTH - 40)) ] && [ "$after" -le $((before + 2)) ] &&
  ok "the table opens again at its restored size, its caption ending at $after (first $before, frame $WIDTH wide)" ||
  bad "the table opens again at its restored size, its caption ending at $after (first $before, frame $WIDTH wide)"
keys ctrl+q
wait_program_end "Ctrl+Q with the reopened table" 20
summary
