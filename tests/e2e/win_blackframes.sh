#!/usr/bin/env bash
# Runs inside xvfb-run: File > Preferences… with Black frames turns only the
# graph frames black. Distribution of heights' Column 1: the box plot's frame
# is black with its box drawn in white; the report around it (outline
# titles, the Quantiles and Moments tables, the pop-up triangles) and the
# table behind it stay black on white, also once the report is brought to
# the front again after the table.
# Screenshots: blackframes-report.png, blackframes-again.png.
set -u
source "$(dirname "$0")/lib.sh"
start_with_heights "$out/blackframes.log"
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# File > Preferences… (the menu's eighth item): Black frames, OK.
menu_keys f Down Down Down Down Down Down Down Return
pref=$(wait_window '^Preferences$' 20)
if [ -n "$pref" ]; then
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$pref")"
  xdotool mousemove --sync $((X + 250)) $((Y + 254)) click 1
  sleep 0.4
  xdotool mousemove --sync $((X + 580)) $((Y + 336)) click 1  # OK, left of Cancel
  wait_gone "$pref" 10 && ok "Black frames and OK close the Preferences dialog" ||
    bad "Black frames and OK close the Preferences dialog"
else
  bad "File > Preferences… shows the Preferences dialog"
fi

# Black pixels in the PNG $1: of the report window's content (its scroll
# bars' dither left out) less its box plot's frame, of that frame, and of
# the pop-up box beside "Column 1" (points in the frame window's
# coordinates, the report where a fresh settings file cascades it).
blacks() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  local all frame
  all=$(count_colour "$1" $((X + 26)) $((Y + 100)) 204 398 '#000000')
  frame=$(count_colour "$1" $((X + 168)) $((Y + 128)) 46 210 '#000000')
  echo "$((all - frame)) $frame $(count_colour "$1" $((X + 82)) $((Y + 104)) 18 16 '#000000')"
}
# The report's blacks in $1 are those of a report on white.
on_white() {
  local rest frame tri
  read -r rest frame tri < <(blacks "$out/$1.png")
  [ "$frame" -gt 6000 ] && ok "$2: the box plot's frame is black ($frame black pixels)" ||
    bad "$2: the box plot's frame is black ($frame black pixels)"
  [ "$rest" -lt 4000 ] && ok "$2: the report around it is on white ($rest black pixels)" ||
    bad "$2: the report around it is on white ($rest black pixels)"
  [ "$tri" -lt 120 ] && ok "$2: the pop-up triangle is a triangle ($tri black pixels)" ||
    bad "$2: the pop-up triangle is a triangle ($tri black pixels)"
}

distribution_of_column1 && ok "the report shows its histogram" || bad "the report shows its histogram"
sleep 1
shot blackframes-report
on_white blackframes-report "the new report"

# The table to the front, then the report again by a click on what the
# table leaves of it (right of its Quantiles).
click_frame 320 300
sleep 1
click_frame 215 480
sleep 1.5
shot blackframes-again
on_white blackframes-again "the report in front again"
quit_qob "Ctrl+Q"
summary
