#!/usr/bin/env bash
# Runs inside xvfb-run: a table saved while its window is maximised opens
# again at the size it had restored, inside the frame. sheet.QOB copied
# and named on the command line, its window maximised from its caption, a
# row added, Ctrl+S; started again on the file (fresh settings), the
# table's caption ends with its close box inside the document area (it
# opened the document area's size from the cascade's place, its right and
# bottom edges out of reach). Maximised again and changed, Escape at the
# save question Ctrl+Q raises leaves it maximised (every document came
# back restored).
# Screenshots: maxsave-start.png, maxsave-maximised.png, maxsave-reopened.png,
# maxsave-cancelled.png.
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

# Maximised again and changed, Ctrl+Q and Escape at its save question: the
# quit given up leaves the table maximised (the child's restore and close
# boxes, drawn grey, at the menu bar's right end), not restored.
boxes() { count_colour "$1" $((X + 716)) $((Y + 3)) 44 14 '#AEAEAE'; }
click_frame 350 66
sleep 1.5
menu_keys r Down Down Down Down Down Down Down Down Down Down Down Return
if dlg=$(wait_other_window 15); then
  sleep 0.5
  keys 1 Return
  sleep 1
fi
keys ctrl+q
if ask=$(wait_other_window 15); then
  sleep 0.5
  keys Escape
  sleep 1.5
  shot maxsave-cancelled
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  restored=$(boxes "$out/maxsave-reopened.png") kept=$(boxes "$out/maxsave-cancelled.png")
  [ "${kept:-0}" -gt $((${restored:-0} + 20)) ] &&
    ok "the quit given up leaves the table maximised ($kept grey pixels at the child's boxes, $restored restored)" ||
    bad "the quit given up leaves the table maximised ($kept grey pixels at the child's boxes, $restored restored)"
else
  bad "Ctrl+Q with the changed table asks first"
fi
keys ctrl+q
if ask=$(wait_other_window 15); then
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$ask")"
  xdotool mousemove --sync $((X + 89)) $((Y + 88)) click 1
fi
wait_program_end "Don't Save at the question Ctrl+Q raises" 20
summary
