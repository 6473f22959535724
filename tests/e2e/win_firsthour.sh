#!/usr/bin/env bash
# Runs inside xvfb-run: what only Windows shows of a new user's first
# hour. A launch dialog stays in front of the frame when the table behind
# it is clicked; File > Page Setup… and Print… on a machine without a
# printer each show the alert that says so, never nothing. (Send Mail… is
# not checked here: Wine registers a mail client of its own that hands the
# message to the desktop and reports it sent.)
# Screenshots are kept as firsthour-*.png.
# Prints one line per check and ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
start_with_heights "$out/firsthour.log"
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# Black pixels of the window $2's rectangle in the screenshot $1.
ink_of() {
  eval "$(xdotool getwindowgeometry --shell "$2")"
  count_colour "$out/$1.png" "$X" "$Y" "$WIDTH" "$HEIGHT" '#000000'
}

# Analyze > Distribution of Y, then a click on the table window beside
# the dialog: the dialog is still drawn in front and still answers Escape.
menu_keys a Return
dlg=$(wait_window '^Distribution$' 20)
if [ -n "$dlg" ]; then
  sleep 1
  shot firsthour-launch
  before=$(ink_of firsthour-launch "$dlg")
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  dx=$X dy=$Y dw=$WIDTH
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # The table's grid, left of the dialog or below it.
  if [ $((dx - X)) -gt 60 ]; then px=$((X + 30)) py=$((dy + 60)); else px=$((dx + dw / 2)) py=$((Y + HEIGHT - 60)); fi
  xdotool mousemove --sync "$px" "$py" click 1 2>/dev/null
  sleep 1
  shot firsthour-launch-clicked
  after=$(ink_of firsthour-launch-clicked "$dlg")
  [ "${after:-0}" -gt $((before * 9 / 10)) ] && ok "the launch dialog stays in front after a click on the table ($after of $before black pixels)" ||
    bad "the launch dialog stays in front after a click on the table ($after of $before black pixels)"
  # The frame takes no input while the dialog is up: its menus stay shut,
  # and the keys still go to the dialog.
  keys alt+f
  sleep 1.5
  if [ -z "$(menu_popup)" ]; then
    ok "the frame's menus stay shut while the launch dialog is up"
  else
    bad "the frame's menus stay shut while the launch dialog is up"
    keys Escape Escape
  fi
  keys Escape
  wait_gone "$dlg" 10 && ok "Escape, with no click on the dialog, ends it" || bad "Escape, with no click on the dialog, ends it"
else
  bad "the launch dialog opens"
fi

# A File menu command ($1: the keys after Alt+F) shows a window of its own
# that Return (or Escape) closes; $2 names the check, $3 the screenshot.
says_something() {
  wait_ready >/dev/null
  menu_keys f "$@" || { bad "$label: the File menu drops down"; return; }
  local w
  w=$(wait_other_window 15)
  if [ -n "$w" ]; then
    sleep 1
    shot "$shot"
    ok "$label shows a message ($(xdotool getwindowname "$w" 2>/dev/null))"
    eval "$(xdotool getwindowgeometry --shell "$w")"
    xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 5)) 2>/dev/null
    keys Return
    wait_gone "$w" 10 || keys Escape
    wait_gone "$w" 10 && ok "$label: its message closes" || bad "$label: its message closes"
  else
    shot "$shot"
    bad "$label shows a message (screen in $shot.png)"
  fi
}

label="File > Page Setup…" shot=firsthour-pagesetup says_something Down Down Down Down Down Down Down Down Return
label="File > Print…" shot=firsthour-print says_something Down Down Down Down Down Down Down Down Down Return

quit_qob "Ctrl+Q after the messages"
summary
