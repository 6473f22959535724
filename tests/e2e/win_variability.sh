#!/usr/bin/env bash
# Runs inside xvfb-run: a table named on the command line
# (variability_warp.txt: warpbreaks' y, O and P), Graph > Control Charts,
# its Variability button, the variability dialog (y as the response, O as
# the operator, P as the part, Gage R&R on as preset), and the report it
# shows: the range bars with their blue cell means. Screenshots are kept as
# variability-*.png. Points are in the dialogs' own coordinates.
set -u
source "$(dirname "$0")/lib.sh"
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/scenarios" && pwd)
cd "$(dirname "$exe")" || exit
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
cp "$data/variability_warp.txt" "$out/variability_warp.txt"
start_qob "$out/variability.log" "$(winepath -w "$out/variability_warp.txt")"
if [ -z "$wid" ]; then bad "frame window appears with variability_warp.txt named"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

menu_keys g Down Down Down Down Return
dlg=$(wait_window '^Control Charts$' 20)
if [ -n "$dlg" ]; then
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  xdotool mousemove --sync $((X + 359)) $((Y + 460)) click 1  # Variability
  wait_gone "$dlg" 20 && ok "the Variability button leaves the control chart dialog" ||
    bad "the Variability button leaves the control chart dialog"
else
  bad "the control chart launch dialog opens"
fi
vdlg=$(wait_window '^Variability Chart$' 20)
if [ -n "$vdlg" ]; then
  ok "the variability dialog opens"
  eval "$(xdotool getwindowgeometry --shell "$vdlg")"
  for pick in "69 40" "41 80" "55 120"; do  # y to Y, O to Operator, P to Part
    set -- $pick
    xdotool mousemove --sync $((X + 43)) $((Y + $1)) click 1
    sleep 0.4
    xdotool mousemove --sync $((X + 265)) $((Y + $2)) click 1
    sleep 0.4
  done
  shot variability-launch
  xdotool mousemove --sync $((X + 53)) $((Y + 400)) click 1  # OK
  wait_gone "$vdlg" 20 && ok "OK ends the variability dialog" || bad "OK ends the variability dialog"
else
  shot variability-nodialog
  bad "the variability dialog opens"
fi
# The report (a document window inside the frame): the chart's white
# frame where the desktop showed, then its range bars drawn in it.
if wait_colour '#FFFFFF' 400 160 150 180 15000 30; then
  sleep 1
  shot variability-report
  ok "the variability report opens"
  dark=$(count_dark "$out/variability-report.png" 400 160 150 180)
  [ "${dark:-0}" -gt 200 ] && ok "the chart draws its range bars ($dark dark pixels)" ||
    bad "the chart draws its range bars (${dark:-0} dark pixels)"
else
  cp "$out/poll.png" "$out/variability-report.png"
  bad "the variability report opens"
fi
quit_qob variability
summary
