#!/usr/bin/env bash
# Runs inside xvfb-run: a maximised table draws its bottom strip once, at
# the document area's bottom. cars (ybx_cars.txt) named on the command
# line, maximised from its caption; then the frame made 900 x 700; then
# Tables > Contents Table, which opens maximised too. Each time the strip's
# top edge (its double grey line) stands 17 pixels above the status bar,
# with no grey line between: a table laid out in whole rows stood up to a
# row short of a size Windows gave, its strip drawn above the port's
# bottom, another grow box and white below it. A click on the contents
# table's list icon in that strip drops its menu (Apply Edits) down. Screenshots are
# kept as maxstrip-*.png.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit

# Waits up to $1 seconds for the frame's caption to read $2.
wait_caption() {
  local i
  for i in $(seq 1 $(($(secs "$1") * 10))); do
    [ "$(xdotool getwindowname "$wid" 2>/dev/null)" = "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# The screen row (from the PNG $1's top) where the status bar starts below
# the column $2: the first of its light grey.
status_top() {
  /usr/bin/convert "$1" -crop "1x700+$2+$((fy + 200))" +repage txt:- 2>/dev/null |
    awk -F'[,:]' -v y0=$((fy + 200)) '/#F5F5F5/ {print y0 + $2; exit}'
}

# Checks the PNG $1's bottom strip at the column 500 of the frame: its top
# line 17 pixels above the status bar, nothing grey between; $2 names it.
strip_at_bottom() {
  local png=$1 what=$2 x=$((fx + 500)) top line between
  top=$(status_top "$png" "$x")
  if [ -z "$top" ]; then
    bad "$what: the status bar is found ($png)"
    return
  fi
  line=$(count_colour "$png" "$x" $((top - 17)) 1 1 '#999999')
  between=$(count_colour "$png" "$x" $((top - 16)) 1 16 '#999999')
  [ "${line:-0}" = 1 ] && [ "${between:-1}" = 0 ] &&
    ok "$what: the bottom strip stands at the bottom (status bar at $top)" ||
    bad "$what: the bottom strip stands at the bottom (status bar at $top, ${line:-0} grey at its edge, ${between:-?} below it; $(basename "$png"))"
}

start_with_table ybx_cars.txt
eval "$(xdotool getwindowgeometry --shell "$wid")"
fx=$X fy=$Y
# The table's maximise box.
click_frame 349 66
wait_caption 10 "QOB - [ybx_cars]" && ok "the table is maximised from its caption" ||
  bad "the table is maximised from its caption (frame caption '$(xdotool getwindowname "$wid")')"
sleep 2
shot maxstrip-maximised
strip_at_bottom "$out/maxstrip-maximised.png" "maximised from its caption"
xdotool windowsize "$wid" 900 700
sleep 3
shot maxstrip-frame
strip_at_bottom "$out/maxstrip-frame.png" "the frame made 900 x 700"
wait_ready >/dev/null
# Up from the first item: Design Experiment…, then Contents Table.
menu_keys t Up Up Return
if wait_caption 20 "QOB - [Contents of ybx_cars]"; then
  ok "Tables > Contents Table opens maximised"
  sleep 2
  shot maxstrip-contents
  strip_at_bottom "$out/maxstrip-contents.png" "the contents table"
  top=$(status_top "$out/maxstrip-contents.png" $((fx + 500)))
  # Its list icon, first in the strip, drops the Contents menu down.
  xdotool mousemove --sync $((fx + 8)) $((${top:-0} - 9)) click 1
  if wait_menu 10; then
    sleep 0.5
    shot maxstrip-popup
    ok "the strip's list icon drops the Contents menu down"
    keys Escape
    wait_menu_gone 5
  else
    shot maxstrip-popup
    bad "the strip's list icon drops the Contents menu down (maxstrip-popup.png)"
  fi
else
  shot maxstrip-contents
  bad "Tables > Contents Table opens maximised (frame caption '$(xdotool getwindowname "$wid")'; maxstrip-contents.png)"
fi
quit_qob maxstrip
summary
