#!/usr/bin/env bash
# Runs inside xvfb-run: cars' table (ybx_cars.txt: speed, dist) named on
# the command line, Analyze > Fit Y by X through its launch dialog (dist as
# Y, speed as X), then the scatterplot's fit pop-up adds a line (Fit Line)
# and the nonparametric density with its contours. The screenshot is kept
# as ybx-report.png. Points are in the dialog's or the frame's own
# coordinates: a fresh settings file puts the windows in the same places.
set -u
source "$(dirname "$0")/lib.sh"
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/scenarios" && pwd)
cd "$(dirname "$exe")" || exit
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
cp "$data/ybx_cars.txt" "$out/ybx_cars.txt"
start_qob "$out/ybx.log" "$(winepath -w "$out/ybx_cars.txt")"
if [ -z "$wid" ]; then bad "frame window appears with ybx_cars.txt named"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# Analyze > Fit Y by X (the menu's second item).
menu_keys a Down Return
dlg=$(wait_window '^Fit Y by X$' 20)
if [ -n "$dlg" ]; then
  ok "the Fit Y by X launch dialog opens"
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  for pick in "79 138" "63 82"; do  # dist to Y, speed to X: a column's row, then its role's button
    set -- $pick
    xdotool mousemove --sync $((X + 66)) $((Y + $1)) click 1
    sleep 0.4
    xdotool mousemove --sync $((X + 245)) $((Y + $2)) click 1
    sleep 0.4
  done
  shot ybx-launch
  xdotool mousemove --sync $((X + 53)) $((Y + 330)) click 1  # OK stands at the left here
  wait_gone "$dlg" 20 && ok "OK ends the launch dialog" || bad "OK ends the launch dialog"
else
  shot ybx-nodialog
  bad "the Fit Y by X launch dialog opens"
fi
# The report stands once its pair's cyan border is drawn.
wait_colour '#00FFFF' 30 130 280 250 200 60 && ok "the report opens" || bad "the report opens"
# The fit pop-up below the scatterplot: its third item is Fit Line, its
# eighth Nonpar Density.
click_frame 40 372
sleep 0.5
keys Down Down Down Return
sleep 1
click_frame 40 372
sleep 0.5
keys Down Down Down Down Down Down Down Down Return
# The line is red, the density's contours green, inside the plot.
if wait_colour '#FF0000' 30 130 280 220 20 20; then
  sleep 1
  shot ybx-report
  ok "the scatterplot draws its fitted line"
  green=$(count_colours "$out/ybx-report.png" 80 140 210 190)
  [ "${green:-0}" -gt 5 ] && ok "the density's contours are drawn in their colours ($green colours)" ||
    bad "the density's contours are drawn in their colours (${green:-0} colours)"
else
  cp "$out/poll.png" "$out/ybx-report.png"
  bad "the scatterplot draws its fitted line"
fi
quit_qob ybx
summary
