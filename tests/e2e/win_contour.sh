#!/usr/bin/env bash
# Runs inside xvfb-run: a table named on the command line (contour_peak.txt:
# a seeded scatter of z = x² + y in columns 1 to 3), Graph > Contour Plot
# through its launch dialog with Fill areas checked, the filled contours and
# their legend; then Graph > Ternary Plot of the same three columns and its
# triangle. Screenshots are kept as contour-fill.png and ternary-plot.png.
# Points are in the dialogs' own coordinates, as in win_chart.sh.
set -u
source "$(dirname "$0")/lib.sh"
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/scenarios" && pwd)
cd "$(dirname "$exe")" || exit
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
cp "$data/contour_peak.txt" "$out/contour_peak.txt"
start_qob "$out/contour.log" "$(winepath -w "$out/contour_peak.txt")"
if [ -z "$wid" ]; then bad "frame window appears with contour_peak.txt named"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# Graph > Contour Plot (the menu's sixth item): Columns 1 and 2 as X, Y,
# Column 3 as Z, Fill areas, OK (which stands at the left here).
menu_keys g Down Down Down Down Down Return
dlg=$(wait_window '^Contour Plot$' 20)
if [ -n "$dlg" ]; then
  ok "the contour launch dialog opens"
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  for pick in "41 40" "57 40" "73 120"; do  # a column's row, then its role's button
    set -- $pick
    xdotool mousemove --sync $((X + 66)) $((Y + $1)) click 1
    sleep 0.4
    xdotool mousemove --sync $((X + 245)) $((Y + $2)) click 1
    sleep 0.4
  done
  xdotool mousemove --sync $((X + 310)) $((Y + 274)) click 1
  sleep 0.4
  shot contour-launch
  xdotool mousemove --sync $((X + 54)) $((Y + 360)) click 1
  wait_gone "$dlg" 20 && ok "OK ends the launch dialog" || bad "OK ends the launch dialog"
else
  shot contour-nodialog
  bad "the contour launch dialog opens"
fi
# The report: bands in orange and yellow over the plot, the legend's
# swatches and values under it.
if wait_colour '#FFFF00' 0 100 1024 600 2000 30 && wait_colour '#FF8000' 0 100 1024 600 500 5; then
  sleep 1
  shot contour-fill
  ok "Graph > Contour Plot draws filled contours"
  dark=$(count_dark "$out/contour-fill.png" 30 120 400 420)
  [ "${dark:-0}" -gt 1500 ] && ok "the plot draws its axes and legend ($dark dark pixels)" ||
    bad "the plot draws its axes and legend (${dark:-0} dark pixels)"
else
  cp "$out/poll.png" "$out/contour-fill.png"
  bad "Graph > Contour Plot draws filled contours"
fi

# Graph > Ternary Plot (the seventh item): the three columns as its parts.
click_frame 600 300
menu_keys g Down Down Down Down Down Down Return
dlg=$(wait_other_window 20)
if [ -n "$dlg" ]; then
  ok "the ternary role dialog opens"
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  for row in 63 79 95; do
    xdotool mousemove --sync $((X + 66)) $((Y + row)) click 1
    sleep 0.4
    xdotool mousemove --sync $((X + 245)) $((Y + 82)) click 1
    sleep 0.4
  done
  shot ternary-launch
  xdotool mousemove --sync $((X + 53)) $((Y + 310)) click 1
  wait_gone "$dlg" 20 && ok "OK ends the role dialog" || bad "OK ends the role dialog"
else
  bad "the ternary role dialog opens"
fi
# The triangle's frame (its cyan border, which the contour plot has not),
# then its outline, grid, ticks, labels and names.
if wait_colour '#00FFFF' 0 100 1024 600 400 30; then
  sleep 1
  shot ternary-plot
  ok "Graph > Ternary Plot opens its report"
  dark=$(count_dark "$out/ternary-plot.png" 40 150 320 300)
  [ "${dark:-0}" -gt 1500 ] && ok "the ternary plot draws its triangle ($dark dark pixels)" ||
    bad "the ternary plot draws its triangle (${dark:-0} dark pixels)"
else
  cp "$out/poll.png" "$out/ternary-plot.png"
  bad "Graph > Ternary Plot opens its report"
fi
quit_qob contour
summary
