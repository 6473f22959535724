#!/usr/bin/env bash
# Runs inside xvfb-run: a table named on the command line
# (pareto_insects.txt: spray and count), Graph > Pareto Plot through its
# role dialog (spray as Y, count as the weight), and the plot it shows: the
# cause bars in green under the cumulative curve. Screenshots are kept as
# pareto-*.png. Points are in the dialog's own coordinates.
set -u
source "$(dirname "$0")/lib.sh"
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/scenarios" && pwd)
cd "$(dirname "$exe")" || exit
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
cp "$data/pareto_insects.txt" "$out/pareto_insects.txt"
start_qob "$out/pareto.log" "$(winepath -w "$out/pareto_insects.txt")"
if [ -z "$wid" ]; then bad "frame window appears with pareto_insects.txt named"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# Graph > Pareto Plot (the menu's fourth item).
menu_keys g Down Down Down Return
dlg=$(wait_window '^Pareto Plot$' 20)
if [ -n "$dlg" ]; then
  ok "the Pareto role dialog opens"
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  for pick in "63 138" "77 196"; do  # spray to Y, count to Weight
    set -- $pick
    xdotool mousemove --sync $((X + 54)) $((Y + $1)) click 1
    sleep 0.4
    xdotool mousemove --sync $((X + 245)) $((Y + $2)) click 1
    sleep 0.4
  done
  shot pareto-launch
  xdotool mousemove --sync $((X + 53)) $((Y + 310)) click 1  # OK
  wait_gone "$dlg" 20 && ok "OK ends the role dialog" || bad "OK ends the role dialog"
else
  shot pareto-nodialog
  bad "the Pareto role dialog opens"
fi
# The plot: six cause bars in green under the cumulative curve.
if wait_colour '#00FF00' 20 100 700 440 1500 30; then
  sleep 1
  shot pareto-report
  ok "the Pareto plot draws its cause bars"
  dark=$(count_dark "$out/pareto-report.png" 40 140 330 280)
  [ "${dark:-0}" -gt 1500 ] && ok "the plot draws its axes, curve and labels ($dark dark pixels)" ||
    bad "the plot draws its axes, curve and labels (${dark:-0} dark pixels)"
else
  cp "$out/poll.png" "$out/pareto-report.png"
  bad "the Pareto plot draws its cause bars"
fi
quit_qob pareto
summary
