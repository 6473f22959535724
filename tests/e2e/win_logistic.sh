#!/usr/bin/env bash
# Runs inside xvfb-run: mtcars' gear (an ordinal column) and mpg
# (logistic_gear.QOB, written by the logistic tests' ScenarioTables test)
# named on the command line, Analyze > Fit Model with gear as Y and mpg
# through the Response Surface macro (mpg and mpg*mpg); the launch dialog
# picks Ordinal Logistic and Run Model opens the report with its
# probability plot: two cumulative curves in blue and a marker per car.
# The launch dialog stays open beside the report; its Close button closes
# it. The screenshot is kept as logistic-report.png.
# Points are in the dialog's or the screen's own coordinates: a fresh
# settings file puts the windows in the same places.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit
start_fit_model logistic_gear.QOB logistic
# gear to Y; mpg, then Macros' fourth item, Response Surface
xdotool mousemove --sync $((X + 27)) $((Y + 37)) click 1
sleep 0.4
xdotool mousemove --sync $((X + 220)) $((Y + 50)) click 1
sleep 0.4
xdotool mousemove --sync $((X + 27)) $((Y + 53)) click 1
sleep 0.4
xdotool mousemove --sync $((X + 220)) $((Y + 305)) click 1
sleep 0.6
keys Down Down Down Down Return
sleep 1
shot logistic-launch
# The effects list holds two lines (mpg & RS, mpg*mpg).
dark=$(count_dark "$out/logistic-launch.png" $((X + 272)) $((Y + 206)) 170 36)
[ "${dark:-0}" -gt 60 ] && ok "the macro puts mpg and mpg*mpg in the model ($dark dark pixels)" ||
  bad "the macro puts mpg and mpg*mpg in the model (${dark:-0} dark pixels)"
xdotool mousemove --sync $((X + 550)) $((Y + 110)) click 1  # Run Model
sleep 1
xdotool mousemove --sync $((X + 550)) $((Y + 140)) click 1  # Close
wait_gone "$dlg" 10 && ok "the launch dialog's Close button closes it" ||
  bad "the launch dialog's Close button closes it"
if wait_colour '#0000FF' 40 90 300 220 150 30; then
  sleep 1
  shot logistic-report
  ok "the ordinal report draws its probability curves"
  markers=$(count_dark "$out/logistic-report.png" 40 90 300 220)
  [ "${markers:-0}" -gt 400 ] && ok "the plot's axes, labels and markers are drawn ($markers dark pixels)" ||
    bad "the plot's axes, labels and markers are drawn (${markers:-0} dark pixels)"
else
  cp "$out/poll.png" "$out/logistic-report.png"
  bad "the ordinal report draws its probability curves"
fi
quit_qob logistic
summary
