#!/usr/bin/env bash
# Runs inside xvfb-run: Graph > Charts of three statistics by region
# (chart_three.txt named on the command line: region in column 1, three Y
# columns): three bar plots, laid out for the report's window; then the
# report maximised from its caption: the plots laid out again for the
# larger window, their bars taller. Screenshots are kept as chart3-*.png.
# Points are in the frame's own coordinates, as in win_chart.sh.
set -u
source "$(dirname "$0")/lib.sh"
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/scenarios" && pwd)
cd "$(dirname "$exe")" || exit
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
cp "$data/chart_three.txt" "$out/chart_three.txt"
start_qob "$out/chart3.log" "$(winepath -w "$out/chart_three.txt")"
if [ -z "$wid" ]; then bad "frame window appears with chart_three.txt named"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# Graph > Charts: region as X; the three statistics, one under another, as Y.
menu_keys g Return
dlg=$(wait_window '^Charts$' 20)
if [ -n "$dlg" ]; then
  ok "the chart's role dialog opens"
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  xdotool mousemove --sync $((X + 66)) $((Y + 63)) click 1
  sleep 0.4
  xdotool mousemove --sync $((X + 245)) $((Y + 82)) click 1
  for row in 79 95 111; do
    sleep 0.4
    xdotool mousemove --sync $((X + 66)) $((Y + row)) click 1
    sleep 0.4
    xdotool mousemove --sync $((X + 245)) $((Y + 138)) click 1
  done
  sleep 0.4
  shot chart3-launch
  xdotool mousemove --sync $((X + 53)) $((Y + 310)) click 1
  wait_gone "$dlg" 20 && ok "OK ends the role dialog" || bad "OK ends the role dialog"
else
  shot chart3-nodialog
  bad "the chart's role dialog opens"
fi
# The report: Alpha's bars are red in each of the three plots.
if wait_colour '#FF0000' 20 80 200 450 200 30; then
  sleep 1
  shot chart3-report
  ok "the chart shows its bars"
else
  cp "$out/poll.png" "$out/chart3-report.png"
  bad "the chart shows its bars"
fi
before=$(count_colour "$out/chart3-report.png" 0 60 1024 700 '#FF0000')
# Maximised from its caption's maximise box: the report's plots fill the
# larger window, so its red bars take more of it.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --sync 384 112 click 1
sleep 3
shot chart3-maximised
after=$(count_colour "$out/chart3-maximised.png" 0 60 1024 700 '#FF0000')
[ "${after:-0}" -gt $(( ${before:-0} * 3 / 2 )) ] &&
  ok "the maximised chart lays its plots out again ($before red pixels before, $after after)" ||
  bad "the maximised chart lays its plots out again (${before:-0} red pixels before, ${after:-0} after; chart3-maximised.png)"
quit_qob chart3
summary
