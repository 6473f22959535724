#!/usr/bin/env bash
# Runs inside xvfb-run: the saturated 2^3 (screening_factorial.txt, the
# screening scenarios' table) named on the command line, Analyze > Fit
# Model from the menu, y to Y, A, B and C through the Macros pop-up's
# Factorial to Degree (the main effects and the two-factor interactions),
# Screening from the personality pop-up, Run Model, and the launch
# dialog's Close. The report opens with its prediction profiler; the
# profiler's pop-up turns on the desirability functions, and the factor
# profiling menu adds the cube plot, whose corners show the predictions
# without the three-factor product (each observed value less or plus 0.25,
# a quarter of that contrast: 45.25, 70.75, 47.75, 65.25, 67.75, 60.25,
# 80.25, 64.75). Screenshots: screening-launch.png, screening-report.png,
# screening-profiler.png, screening-cube.png. Points are in the dialog's or
# the frame's own coordinates: fresh settings put the windows in the same
# places.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit
start_fit_model screening_factorial.txt screening
# The column list's rows are 16 pixels from its top at 30: A, B, C, y.
xdotool mousemove --sync $((DX + 60)) $((DY + 86)) click 1  # y
sleep 0.4
xdotool mousemove --sync $((DX + 220)) $((DY + 50)) click 1  # > Y >
sleep 0.4
xdotool mousemove --sync $((DX + 60)) $((DY + 38)) click 1  # A
sleep 0.4
xdotool keydown ctrl
xdotool mousemove --sync $((DX + 60)) $((DY + 54)) click 1  # B
sleep 0.3
xdotool mousemove --sync $((DX + 60)) $((DY + 70)) click 1  # C
xdotool keyup ctrl
sleep 0.4
# Macros' second item, Factorial to Degree (the degree box holds 2).
xdotool mousemove --sync $((DX + 220)) $((DY + 305)) click 1
sleep 0.6
keys Down Down Return
sleep 1
# The personality pop-up's second item, Screening.
xdotool mousemove --sync $((DX + 550)) $((DY + 60)) click 1
sleep 0.6
keys Down Down Return
sleep 1
shot screening-launch
# The effects list holds the six terms (A, B, A*B, C, A*C, B*C).
dark=$(count_dark "$out/screening-launch.png" $((DX + 272)) $((DY + 206)) 170 100)
[ "${dark:-0}" -gt 150 ] && ok "the macro puts the main effects and their two-factor products in the model ($dark dark pixels)" ||
  bad "the macro puts the main effects and their two-factor products in the model (${dark:-0} dark pixels)"
# Run Model fits while it handles the click, so the report stands behind
# the dialog when the Close click comes.
xdotool mousemove --sync $((DX + 550)) $((DY + 110)) click 1  # Run Model
sleep 1
xdotool mousemove --sync $((DX + 550)) $((DY + 140)) click 1  # Close
wait_gone "$dlg" 10 && ok "the launch dialog's Close button closes it" ||
  bad "the launch dialog's Close button closes it"
eval "$(xdotool getwindowgeometry --shell "$wid")"
# The report's tables (Summary of Fit to Effect Tests) on the screen.
for i in $(seq 1 40); do
  shot screening-report
  dark=$(count_dark "$out/screening-report.png" $((X + 8)) $((Y + 110)) 280 300)
  [ "${dark:-0}" -gt 3000 ] && break
  sleep 0.5
done
[ "${dark:-0}" -gt 3000 ] && ok "Run Model opens the Screening report with its tables ($dark dark pixels)" ||
  bad "Run Model opens the Screening report with its tables (${dark:-0} dark pixels)"
# Maximised, with the response's tables folded, the prediction profiler
# stands at the top; its pop-up's second item is Desirability Functions,
# which adds the desirability row and column.
click_frame 375 89  # the report's maximise box
sleep 1.5
click_frame 11 75  # the response's outline title
sleep 1.5
click_frame 12 251  # the profiler's pop-up
sleep 1
keys Down Down Return
sleep 2
shot screening-profiler
dark=$(count_dark "$out/screening-profiler.png" $((X + 354)) $((Y + 107)) 80 150)
green=$(count_colour "$out/screening-profiler.png" $((X + 91)) $((Y + 187)) 255 60 '#00FF00')
[ "${dark:-0}" -gt 300 ] && [ "${green:-0}" -gt 50 ] &&
  ok "the profiler draws the desirability functions ($dark dark, $green green pixels)" ||
  bad "the profiler draws the desirability functions (${dark:-0} dark, ${green:-0} green pixels)"
# The profiler folded by its title; the first box button drops the factor
# profiling menu down, whose third item is Cube Plots.
click_frame 46 98
sleep 1.5
click_frame 7 516
sleep 1
keys Down Down Down Return
sleep 2
shot screening-cube
dark=$(count_dark "$out/screening-cube.png" $((X + 6)) $((Y + 117)) 255 280)
[ "${dark:-0}" -gt 3000 ] && ok "the cube plot draws its corners and their predicted values ($dark dark pixels)" ||
  bad "the cube plot draws its corners and their predicted values (${dark:-0} dark pixels)"
quit_qob screening
summary
