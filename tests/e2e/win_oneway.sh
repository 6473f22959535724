#!/usr/bin/env bash
# Runs inside xvfb-run: PlantGrowth's table (oneway_plant.txt: weight,
# group) named on the command line, Analyze > Fit Y by X through its launch
# dialog (weight as Y, group as X), then the one-way report's display
# pop-up turns Means Diamonds on and its analysis pop-up Each Pair,
# Student's t, which draws the comparison circles beside the plot; the
# window grown by its grow box shows them. The screenshot is kept as
# oneway-report.png. Points are in the dialog's or the frame's own
# coordinates: a fresh settings file puts the windows in the same places.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit
start_with_table oneway_plant.txt
# weight to Y, group to X
fit_y_by_x oneway "63 138" "79 82"
# The report stands once its pair's cyan border is drawn.
wait_colour '#00FFFF' 30 130 280 250 200 60 && ok "the report opens" || bad "the report opens"
# The report's control bar below the plot: the display pop-up's third
# item is Means Diamonds, the analysis pop-up's fourth Each Pair.
click_frame 141 389
sleep 0.5
keys Down Down Down Return
sleep 1
click_frame 85 389
sleep 0.5
keys Down Down Down Down Return
sleep 1
# The grow box, dragged right and down, makes room for the circles.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --sync $((X + 311)) $((Y + 444)) mousedown 1 mousemove --sync $((X + 640)) $((Y + 560)) mouseup 1
# Means diamonds are green; the circles beside the plot are black rings.
if wait_colour '#00FF00' 30 130 280 220 100 20; then
  sleep 1
  shot oneway-report
  ok "the one-way report draws its means diamonds"
  dark=$(count_dark "$out/oneway-report.png" 300 130 300 220)
  [ "${dark:-0}" -gt 300 ] && ok "the comparison circles stand beside the plot ($dark dark pixels)" ||
    bad "the comparison circles stand beside the plot (${dark:-0} dark pixels)"
else
  cp "$out/poll.png" "$out/oneway-report.png"
  bad "the one-way report draws its means diamonds"
fi
quit_qob oneway
summary
