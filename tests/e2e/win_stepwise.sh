#!/usr/bin/env bash
# Runs inside xvfb-run: R's swiss (stepwise_swiss.txt, the stepwise
# scenarios' table) named on the command line, Analyze > Fit Model,
# Fertility to Y and Agriculture added, Stepwise from the personality
# pop-up, Run Model and Close: the stepwise control panel's Direction box,
# drawn in the Windows fonts' shorter line, keeps its frame whole under its
# arrow (no lone bar of its shadow beside it, as a caret would stand), and
# again after its pop-up chose Backward. Screenshots: stepwise-report.png,
# stepwise-backward.png. Points are in the dialog's or the frame's own
# coordinates: fresh settings put the windows in the same places.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit
start_fit_model stepwise_swiss.txt stepwise
xdotool mousemove --sync $((DX + 60)) $((DY + 38)) click 1  # Fertility
sleep 0.4
xdotool mousemove --sync $((DX + 220)) $((DY + 50)) click 1  # > Y >
sleep 0.4
xdotool mousemove --sync $((DX + 60)) $((DY + 54)) click 1  # Agriculture
sleep 0.4
xdotool mousemove --sync $((DX + 220)) $((DY + 215)) click 1  # Add
sleep 0.6
# The personality pop-up's third item, Stepwise.
xdotool mousemove --sync $((DX + 550)) $((DY + 60)) click 1
sleep 0.6
keys Down Down Down Return
sleep 1
xdotool mousemove --sync $((DX + 550)) $((DY + 110)) click 1  # Run Model
sleep 1
xdotool mousemove --sync $((DX + 550)) $((DY + 140)) click 1  # Close
wait_gone "$dlg" 10 && ok "the launch dialog's Close button closes it" ||
  bad "the launch dialog's Close button closes it"
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
# The Direction box spans 83..141 by 169..182 of the frame: its frame's
# right edge (column 140) and bottom (row 181), where the arrow's icon lies.
box_whole() {
  local right bottom
  right=$(count_dark "$out/$1.png" $((X + 140)) $((Y + 170)) 1 11)
  bottom=$(count_dark "$out/$1.png" $((X + 84)) $((Y + 181)) 56 1)
  [ "${right:-0}" -ge 11 ] && [ "${bottom:-0}" -ge 56 ] &&
    ok "$2: the Direction box's frame is whole under its arrow" ||
    bad "$2: the Direction box's frame is whole under its arrow (right edge ${right:-0} of 11, bottom ${bottom:-0} of 56 dark pixels)"
}
shot stepwise-report
box_whole stepwise-report "the report"
click_frame 110 175  # the Direction box
sleep 1
keys Down Down Return  # Backward
sleep 1.5
shot stepwise-backward
box_whole stepwise-backward "after the pop-up chose Backward"
quit_qob stepwise
summary
