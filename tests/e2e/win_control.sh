#!/usr/bin/env bash
# Runs inside xvfb-run: a table named on the command line (control_xbar.txt:
# 125 values in Column 1), Graph > Control Charts through its launch dialog
# (Column 1 as the process, the preset XBar and R charts in subgroups of
# five), and the report it shows: the limit lines in red and the centre
# lines in green; the first chart's option menu from its triangle, and its
# Marker submenu's Square drawing the points as squares; then the Nile's
# flows with their years as sample labels as an IR chart, whose Tests
# submenu's Test 2 marks the runs of nine on one side of the mean.
# Screenshots are kept as control-*.png. Points are in the
# dialog's own coordinates, as in win_chart.sh.
set -u
source "$(dirname "$0")/lib.sh"

# Opens the chart's option menu from its triangle at ($1, $2) of the frame,
# goes $3 items down it and into that item's submenu, $4 items down there
# (the first is lit as it opens), keeps the screen as $5.png and takes the
# item with Return; false when the menu or the submenu never opened.
chart_submenu_pick() {
  local i n downs=() subdowns=()
  click_frame "$1" "$2"
  for i in $(seq 1 30); do [ -n "$(menu_popup)" ] && break; sleep 0.2; done
  [ -n "$(menu_popup)" ] || return 1
  sleep 0.5
  for i in $(seq 1 "$3"); do downs+=(Down); done
  for i in $(seq 1 "$4"); do subdowns+=(Down); done
  keys "${downs[@]}" Right
  sleep 0.5
  [ "$4" -gt 0 ] && keys "${subdowns[@]}"
  sleep 0.5
  shot "$5"
  # Two menu windows stand open: the pop-up and the submenu beside it.
  n=$(xdotool search --onlyvisible --classname 'qob.exe' 2>/dev/null | while read -r w; do
    [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] && xdotool getwindowgeometry "$w" 2>/dev/null |
      grep -q 'Geometry: [0-9][0-9]' && echo "$w"
  done | wc -l)
  keys Return
  for i in $(seq 1 20); do [ -z "$(menu_popup)" ] && break; sleep 0.1; done
  [ "$n" -ge 2 ]
}
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/scenarios" && pwd)
cd "$(dirname "$exe")" || exit
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
cp "$data/control_xbar.txt" "$out/control_xbar.txt"
start_qob "$out/control.log" "$(winepath -w "$out/control_xbar.txt")"
if [ -z "$wid" ]; then bad "frame window appears with control_xbar.txt named"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# Graph > Control Charts (the menu's fifth item).
menu_keys g Down Down Down Down Return
dlg=$(wait_window '^Control Charts$' 20)
if [ -n "$dlg" ]; then
  ok "the control chart launch dialog opens"
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  xdotool mousemove --sync $((X + 56)) $((Y + 62)) click 1  # Column 1
  sleep 0.4
  xdotool mousemove --sync $((X + 242)) $((Y + 61)) click 1  # Process
  sleep 0.4
  shot control-launch
  xdotool mousemove --sync $((X + 45)) $((Y + 460)) click 1  # OK
  wait_gone "$dlg" 20 && ok "OK ends the launch dialog" || bad "OK ends the launch dialog"
else
  shot control-nodialog
  bad "the control chart launch dialog opens"
fi
# The report: the XBar chart's limits in red and its centre line in green.
if wait_colour '#FF0000' 60 140 260 260 150 30 && wait_colour '#00FF00' 60 140 260 260 100 5; then
  sleep 1
  shot control-report
  ok "the XBar chart draws its limits and centre line"
  dark=$(count_dark "$out/control-report.png" 40 150 300 230)
  [ "${dark:-0}" -gt 1500 ] && ok "the report draws its points, axes and labels ($dark dark pixels)" ||
    bad "the report draws its points, axes and labels (${dark:-0} dark pixels)"
else
  cp "$out/poll.png" "$out/control-report.png"
  bad "the XBar chart draws its limits and centre line"
fi
# The triangle beside "Mean of Column 1", at (40, 387) of the frame as
# control-report.png shows it, opens the chart's option menu (Box Plots to
# Show Zones, kept as control-popup.png); Escape closes it and the program
# still ends as it should.
click_frame 40 387
pop=
for i in $(seq 1 30); do pop=$(menu_popup); [ -n "$pop" ] && break; sleep 0.2; done
if [ -n "$pop" ]; then
  sleep 0.5
  shot control-popup
  ok "the chart's triangle opens its option menu"
  keys Escape
  for i in $(seq 1 20); do [ -z "$(menu_popup)" ] && break; sleep 0.1; done
else
  shot control-nopopup
  bad "the chart's triangle opens its option menu"
fi
# Marker (the sixth item the arrow keys light) > Square (its fourth): every
# point of the chart is drawn as a square, so the chart darkens.
sleep 0.5
shot control-dots
if chart_submenu_pick 40 387 6 3 control-marker-open; then
  ok "the chart's Marker item opens its submenu"
else
  bad "the chart's Marker item opens its submenu"
fi
sleep 1.5
shot control-squares
before=$(count_dark "$out/control-dots.png" 80 160 200 200)
after=$(count_dark "$out/control-squares.png" 80 160 200 200)
[ "${after:-0}" -gt $((${before:-0} + 50)) ] && ok "Marker > Square draws the points as squares ($before to $after dark pixels)" ||
  bad "Marker > Square draws the points as squares (${before:-0} to ${after:-0} dark pixels)"
quit_qob control

# The Nile's hundred yearly flows with their years as sample labels, as an
# IR chart (the Chart Type box's second item): the years under the chart
# are every so many cells, each readable, not a black band of a hundred.
cp "$data/control_nile_years.txt" "$out/control_nile_years.txt"
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
start_qob "$out/control-ir.log" "$(winepath -w "$out/control_nile_years.txt")"
if [ -z "$wid" ]; then bad "frame window appears with control_nile_years.txt named"; summary; exit; fi
wait_ready && ok "the program answers the keyboard again" || bad "the program answers the keyboard again"
menu_keys g Down Down Down Down Return
dlg=$(wait_window '^Control Charts$' 20)
if [ -n "$dlg" ]; then
  ok "the launch dialog opens over the Nile's table"
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  xdotool mousemove --sync $((X + 56)) $((Y + 62)) click 1  # flow
  sleep 0.4
  xdotool mousemove --sync $((X + 242)) $((Y + 58)) click 1  # Process
  sleep 0.4
  xdotool mousemove --sync $((X + 56)) $((Y + 78)) click 1  # year
  sleep 0.4
  xdotool mousemove --sync $((X + 242)) $((Y + 146)) click 1  # Sample Label
  sleep 0.4
  xdotool mousemove --sync $((X + 385)) $((Y + 232)) click 1  # Chart Type
  for j in $(seq 1 30); do [ -n "$(menu_popup)" ] && break; sleep 0.1; done
  sleep 0.3
  keys Down Down Return  # the first Down lights XBar, the second IR
  sleep 0.5
  shot control-ir-launch
  xdotool mousemove --sync $((X + 45)) $((Y + 460)) click 1  # OK
  wait_gone "$dlg" 20 && ok "OK ends the IR launch dialog" || bad "OK ends the IR launch dialog"
else
  shot control-ir-nodialog
  bad "the launch dialog opens over the Nile's table"
fi
if wait_colour '#FF0000' 60 140 260 260 100 30; then
  sleep 1
  shot control-ir-labels
  ok "the IR chart with sample labels draws its limits"
else
  cp "$out/poll.png" "$out/control-ir-labels.png"
  bad "the IR chart with sample labels draws its limits"
fi
# The triangle beside "flow", at (40, 400) of the frame as
# control-ir-labels.png shows it (the years take room under the chart):
# Tests (the tenth item lit) > Test 2 (the third): nine flows in a row on
# one side of the mean mark the ninth and those after it (seven points by
# hand), each drawn in red with the test's number.
if chart_submenu_pick 40 400 10 2 control-tests-open; then
  ok "the chart's Tests item opens its submenu"
else
  bad "the chart's Tests item opens its submenu"
fi
sleep 1.5
shot control-ir-tests
before=$(count_colour "$out/control-ir-labels.png" 80 150 200 200 '#FF0000')
after=$(count_colour "$out/control-ir-tests.png" 80 150 200 200 '#FF0000')
[ "${after:-0}" -gt $((${before:-0} + 10)) ] && ok "Tests > Test 2 marks its points ($before to $after red pixels)" ||
  bad "Tests > Test 2 marks its points (${before:-0} to ${after:-0} red pixels)"
quit_qob control-ir
summary
