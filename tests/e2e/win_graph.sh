#!/usr/bin/env bash
# Runs inside xvfb-run: Analyze > Distribution of Y on a table named on
# the command line, the Normal Quantile Plot turned on from the report
# window's first box button, the window made wider by its grow box, then a
# click on a point of the plot that selects its row in the table and a
# shift-drag with the lasso tool that adds the rows of the points it
# encloses. Screenshots are kept as graph-*.png.
# Points are in the frame's own coordinates: a fresh settings file puts
# the frame and the windows the program cascades in the same places.
# With QOB_GRAPH_SCROLLED=1 (win_graph_scrolled.sh) the window grows less
# and is scrolled sideways, so every point stands dx pixels further left.
# Prints one line per check and ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
dx=0 grow=8 tag=
[ "${QOB_GRAPH_SCROLLED:-0}" = 1 ] && dx=48 grow=3 tag=-scrolled
how=${tag:+ (report scrolled sideways)}
start_with_heights "$out/graph$tag.log"
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# Dark pixels in the 9 x 9 box around the frame point ($2, $3) of the PNG
# $1: a selected row's marker is drawn larger.
marker_ink() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  count_dark "$1" $((X + $2 - 4)) $((Y + $3 - 4)) 9 9
}

if distribution_of_column1; then
  ok "the Distribution report shows its histogram"
else
  bad "the Distribution report shows its histogram"
fi

# The first box button of the report window (left end of its horizontal
# bar) drops the Distribution menu down; its sixth item is Normal Quantile
# Plot. Then the grow box, dragged right, makes room for the plot.
click_frame 31 510
sleep 1
keys Down Down Down Down Down Down Return
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --sync $((X + 242)) $((Y + 508))
sleep 0.3
xdotool mousedown 1
sleep 0.3
for k in $(seq 1 $grow); do
  xdotool mousemove --sync $((X + 242 + 47 * k)) $((Y + 508 + k))
  sleep 0.1
done
xdotool mouseup 1
sleep 1.5
if [ $dx -gt 0 ]; then
  # Two clicks on the horizontal bar's right arrow, just left of the grow
  # box where the drag left it, scroll the plot sideways.
  click_frame $((226 + 47 * grow)) $((508 + grow))
  sleep 0.7
  click_frame $((226 + 47 * grow)) $((508 + grow))
  sleep 1
fi
shot graph-quantile-plot$tag
# Its fitted line is red, right of the box plot.
red=$(count_colour "$out/graph-quantile-plot$tag.png" $((X + 214)) $((Y + 127)) 200 210 '#FF0000')
[ "${red:-0}" -gt 200 ] && ok "the Normal Quantile Plot shows ($red red pixels)" ||
  bad "the Normal Quantile Plot shows ($red red pixels)"

# The plot puts value v of the row with the k-th smallest value (k from 1)
# at x = 212 + 33 (3 + z) with z the normal quantile of k / 21 (three
# normal units each side, 33 pixels a unit), and y = 331 - 11.33 (v - 50)
# in the frame, the histogram's scale. The smallest value, 51 (row 8),
# stands at z = -1.668: (256, 320), 12 pixels from the next point.
lowest=$(awk 'NR > 1 && NF && (min == "" || $1 < min) { min = $1; row = NR - 1 } END { print row }' "$out/heights.txt")
before=$(marker_ink "$out/graph-quantile-plot$tag.png" $((366 - dx)) 150)
click_frame $((256 - dx)) 320
sleep 1.5
shot graph-click$tag
got=$(selected_rows "$out/graph-click$tag.png")
[ "$got" = "$lowest" ] && ok "a click on the lowest point selects row $lowest in the table$how" ||
  bad "a click on the lowest point selects row $lowest in the table$how (got '$got')"

# The lasso tool from the toolbar; a shift-drag well around the three highest
# points (65, 65 and 66 at z = 1.068, 1.309 and 1.668: (346, 161), (354,
# 161), (366, 150)) adds their rows to the row already selected.
click_frame 593 35
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --sync $((X + 341 - dx)) $((Y + 133))
sleep 0.5
xdotool mousemove --sync $((X + 342 - dx)) $((Y + 133))
sleep 0.5
xdotool keydown shift
xdotool mousedown 1
sleep 0.3
for pt in "356 132" "372 132" "386 134" "388 150" "387 166" "372 172" "356 172" "341 171" "339 156" "340 140"; do
  set -- $pt
  xdotool mousemove --sync $((X + $1 - dx)) $((Y + $2))
  sleep 0.4
done
# The tracking follows the mouse at its own pace: let it take the last
# corners before the button comes up.
sleep 1.5
shot graph-lasso-drawn$tag
xdotool mouseup 1
xdotool keyup shift
sleep 1.5
shot graph-lasso$tag
want=$(awk -v low="$lowest" 'NR > 1 && NF && ($1 >= 65 || NR - 1 == low) { printf "%s%d", s, NR - 1; s = " " } END { print "" }' "$out/heights.txt")
got=$(selected_rows "$out/graph-lasso$tag.png")
[ "$got" = "$want" ] && ok "a shift-drag with the lasso adds rows: $want$how" ||
  bad "a shift-drag with the lasso adds rows: $want$how (got '$got')"
after=$(marker_ink "$out/graph-lasso$tag.png" $((366 - dx)) 150)
[ "${after:-0}" -gt "${before:-0}" ] && ok "the lassoed point is drawn selected ($before to $after dark pixels)" ||
  bad "the lassoed point is drawn selected ($before to $after dark pixels)"

# Back to the arrow, so the tool in the settings does not outlive the run.
click_frame 449 35
quit_qob "Ctrl+Q after the lasso"
summary
