#!/usr/bin/env bash
# Runs inside xvfb-run: a table named on the command line
# (variability_warp.txt: warpbreaks' y, O and P), Graph > Control Charts,
# its Variability button, the variability dialog (y as the response, O as
# the operator, P as the part, Gage R&R on as preset, 6 typed over the K
# preset and 2 over the tolerance), and the report it shows: the range
# bars with their blue cell means. Screenshots are kept as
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
  # The K field has the focus with its preset selected: "6" typed replaces
  # it (not "5.156"), a tab and "2" the tolerance.
  xdotool type --delay 80 6
  xdotool key --delay 80 Tab
  xdotool type --delay 80 2
  sleep 0.5
  shot variability-launch
  kdark=$(count_dark "$out/variability-launch.png" $((X + 121)) $((Y + 331)) 78 14)
  tdark=$(count_dark "$out/variability-launch.png" $((X + 121)) $((Y + 355)) 78 14)
  # One glyph's ink each ("6" is about 20 pixels; "5.156" four times that).
  if [ "${kdark:-0}" -gt 5 ] && [ "${kdark:-0}" -lt 35 ] && [ "${tdark:-0}" -gt 5 ] && [ "${tdark:-0}" -lt 35 ]; then
    ok "typing replaces the K and tolerance presets ($kdark, $tdark dark pixels)"
  else
    bad "typing replaces the K and tolerance presets (${kdark:-0}, ${tdark:-0} dark pixels)"
  fi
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
