#!/usr/bin/env bash
# Runs inside xvfb-run: warpbreaks less five rows (fitmodel_warpbreaks.txt,
# the fit scenarios' table) named on the command line, Analyze > Fit Model
# from the menu, breaks to Y and tension added as an effect in the modeless
# launch dialog, Run Model: the Standard Least Squares report opens beside
# the dialog, which stays open, and the dialog's Close button closes it.
# The report's tables and its whole-model and leverage plots are drawn; a
# click on the highest point (row 6, breaks 67 at the L level's mean
# 35.71) selects its row in the table; the Response menu adds the residual
# plot. Screenshots: fitmodel-launch.png, fitmodel-report.png,
# fitmodel-click.png, fitmodel-table.png, fitmodel-residual.png. Points are
# in the dialog's or the frame's own coordinates: fresh settings put the
# windows in the same places.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit
start_fit_model fitmodel_warpbreaks.txt fitmodel
warpbreaks_breaks_by_tension
shot fitmodel-launch
xdotool mousemove --sync $((DX + 550)) $((DY + 110)) click 1  # Run Model
# The plots' frames are cyan: their right ends show beside the dialog.
eval "$(xdotool getwindowgeometry --shell "$wid")"
if wait_colour '#00FFFF' $((X + 696)) $((Y + 97)) 44 400 40 30; then
  ok "Run Model opens the report"
else
  bad "Run Model opens the report"
fi
sleep 1
xdotool mousemove --sync $((DX + 550)) $((DY + 140)) click 1  # Close
wait_gone "$dlg" 10 && ok "the launch dialog's Close button closes it" ||
  bad "the launch dialog's Close button closes it"
sleep 1
shot fitmodel-report
eval "$(xdotool getwindowgeometry --shell "$wid")"
# Summary of Fit, Parameter Estimates and Effect Tests, left of the plots.
dark=$(count_dark "$out/fitmodel-report.png" $((X + 30)) $((Y + 110)) 280 180)
[ "${dark:-0}" -gt 800 ] && ok "the report's tables are drawn ($dark dark pixels)" ||
  bad "the report's tables are drawn (${dark:-0} dark pixels)"
red=$(count_colour "$out/fitmodel-report.png" $((X + 312)) $((Y + 120)) 420 240 '#FF0000')
[ "${red:-0}" -gt 300 ] && ok "the whole-model and leverage plots draw their fits ($red red pixels)" ||
  bad "the whole-model and leverage plots draw their fits (${red:-0} red pixels)"
click_frame 448 138  # the highest point
sleep 1.5
shot fitmodel-click
click_frame 196 66  # the table's caption brings it forward
sleep 1.5
shot fitmodel-table
got=$(selected_rows "$out/fitmodel-table.png")
[ "$got" = 6 ] && ok "a click on the highest point selects row 6 in the table" ||
  bad "a click on the highest point selects row 6 in the table (got '$got')"
# The report's caption beside the table brings it back; its first box
# button drops the Response menu down, whose second item is Residual Plot;
# then the report's maximise box.
click_frame 546 89
sleep 1
click_frame 33 508
sleep 1
keys Down Down Return
sleep 2
click_frame 723 89
sleep 1.5
# A page down in the vertical bar's track brings the residual plot, below
# the analysis of variance, into view.
click_frame 751 400
sleep 2
shot fitmodel-residual
eval "$(xdotool getwindowgeometry --shell "$wid")"
# The residual plot's frame (cyan), its points and axes below the analysis
# of variance.
cyan=$(count_colour "$out/fitmodel-residual.png" $((X + 283)) $((Y + 202)) 275 240 '#00FFFF')
dark=$(count_dark "$out/fitmodel-residual.png" $((X + 286)) $((Y + 205)) 270 235)
[ "${cyan:-0}" -gt 400 ] && [ "${dark:-0}" -gt 900 ] &&
  ok "the Response menu adds the residual plot ($cyan cyan, $dark dark pixels)" ||
  bad "the Response menu adds the residual plot (${cyan:-0} cyan, ${dark:-0} dark pixels)"
quit_qob fitmodel
summary
