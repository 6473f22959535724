#!/usr/bin/env bash
# Runs inside xvfb-run: cars' table (ybx_cars.txt: speed, dist) named on
# the command line, Analyze > Fit Y by X through its launch dialog (dist as
# Y, speed as X), then the scatterplot's fit pop-up adds a line (Fit Line)
# and the nonparametric density with its contours. The screenshot is kept
# as ybx-report.png. Points are in the dialog's or the frame's own
# coordinates: a fresh settings file puts the windows in the same places.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit
start_with_table ybx_cars.txt
# dist to Y, speed to X
fit_y_by_x ybx "79 138" "63 82"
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
