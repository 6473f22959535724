#!/usr/bin/env bash
# Runs inside xvfb-run: a table named on the command line (chart_win.txt:
# categories a to d in column 1, values in column 2), Graph > Charts
# through its role dialog, the bar chart it shows, and a click on a bar
# that selects its row in the table; then the report as a pie (its first
# box button's Pie) maximised from its caption while the mouse moves on:
# its bottom strip (box buttons, scroll bar) stands at its new bottom, not
# across the middle. Screenshots are kept as chart-*.png.
# Points are in the frame's own coordinates, as in win_report.sh.
set -u
source "$(dirname "$0")/lib.sh"
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/scenarios" && pwd)
cd "$(dirname "$exe")" || exit
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
cp "$data/chart_win.txt" "$out/chart_win.txt"
start_qob "$out/chart.log" "$(winepath -w "$out/chart_win.txt")"
if [ -z "$wid" ]; then bad "frame window appears with chart_win.txt named"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# Graph > Charts (the menu's first item): Column 1 as X, Column 2 as Y, OK.
menu_keys g Return
dlg=$(wait_window '^Charts$' 20)
if [ -n "$dlg" ]; then
  ok "the chart's role dialog opens"
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  xdotool mousemove --sync $((X + 66)) $((Y + 63)) click 1
  sleep 0.4
  xdotool mousemove --sync $((X + 245)) $((Y + 82)) click 1
  sleep 0.4
  xdotool mousemove --sync $((X + 66)) $((Y + 79)) click 1
  sleep 0.4
  xdotool mousemove --sync $((X + 245)) $((Y + 138)) click 1
  sleep 0.4
  shot chart-launch
  xdotool mousemove --sync $((X + 53)) $((Y + 310)) click 1
  wait_gone "$dlg" 20 && ok "OK ends the role dialog" || bad "OK ends the role dialog"
else
  shot chart-nodialog
  bad "the chart's role dialog opens"
fi
# The report: bars in the levels' colours (b's is green), under the title.
if wait_colour '#00FF00' 150 150 120 300 200 30; then
  sleep 1
  shot chart-report
  ok "the chart shows its bars"
else
  cp "$out/poll.png" "$out/chart-report.png"
  bad "the chart shows its bars"
fi
# A click on b's bar selects row 2; the table, brought forward by its
# caption, shows the row selected.
xdotool mousemove --sync 190 300 click 1
sleep 1.5
shot chart-click
xdotool mousemove --sync 200 89 click 1
sleep 1.5
shot chart-table
got=$(selected_rows "$out/chart-table.png")
[ "$got" = "2" ] && ok "a click on a bar selects its row in the table" ||
  bad "a click on a bar selects its row in the table (got '$got')"
# A click on the chart's white beside the bars brings the report forward;
# its first box button's menu, third item Pie; then its maximise box,
# the mouse moving on as a hand does while Windows sizes the window.
xdotool mousemove --sync 380 300 click 1
sleep 1
xdotool mousemove --sync 37 531 click 1
sleep 1
keys Down Down Down Return
sleep 2
xdotool mousemove --sync 384 112
sleep 0.3
xdotool click 1 mousemove 390 120 mousemove 400 140 mousemove 420 160 mousemove 440 200
sleep 2
shot chart-pie-maximised
name=$(xdotool getwindowname "$wid")
[ "$name" = "QOB - [chart_win: Chart]" ] && ok "the pie chart is maximised from its caption" ||
  bad "the pie chart is maximised from its caption (frame caption '$name')"
# The horizontal scroll bar's top edge runs along the bottom strip; right
# of the pie the report is white down to it, and the pie is drawn whole
# (b's slice green).
edge=$(count_dark "$out/chart-pie-maximised.png" 70 530 670 3)
middle=$(count_dark "$out/chart-pie-maximised.png" 450 100 290 420)
green=$(count_colour "$out/chart-pie-maximised.png" 80 150 230 240 '#00FF00')
[ "${edge:-0}" -gt 600 ] && [ "${middle:-1}" -lt 50 ] && [ "${green:-0}" -gt 5000 ] &&
  ok "the maximised pie chart draws its bottom strip at its bottom ($edge dark pixels there, $middle in the middle, $green green)" ||
  bad "the maximised pie chart draws its bottom strip at its bottom (${edge:-0} dark pixels there, ${middle:-?} in the middle, ${green:-0} green; chart-pie-maximised.png)"
quit_qob chart
summary
