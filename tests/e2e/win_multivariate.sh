#!/usr/bin/env bash
# Runs inside xvfb-run: File > Preferences… and the Multivariate
# preferences reached from its Analyze Menu box, Scatterplot Matrix ticked
# there; then a table named on the command line
# (multivariate_mtcars.txt: mpg, disp, hp and wt in columns 1 to 4),
# Analyze > Correlation of Y's through its launch dialog with the four
# columns in the Columns role, and the Multivariate report it shows: the
# correlation matrix's names and numbers, and below it the Scatterplot
# Matrix the preferences ask for, whole once the report is maximised. The
# screenshots are kept as multivariate-report.png and multivariate-splom.png.
# Points are in the dialog's own coordinates, as
# in win_report.sh.
set -u
source "$(dirname "$0")/lib.sh"
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/scenarios" && pwd)
cd "$(dirname "$exe")" || exit
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
cp "$data/multivariate_mtcars.txt" "$out/multivariate_mtcars.txt"
start_qob "$out/multivariate.log" "$(winepath -w "$out/multivariate_mtcars.txt")"
if [ -z "$wid" ]; then bad "frame window appears with multivariate_mtcars.txt named"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# File > Preferences…, its Analyze Menu box's Multivariate... item: the
# Multivariate preferences (titled Correlations) with Scatterplot Matrix
# ticked, which new reports then show.
platform_prefs multivariate 7 Correlations "30 138" "161 246"  # OK, left of Cancel

# Analyze > Correlation of Y's (the menu's fifth item).
menu_keys a Down Down Down Down Return
dlg=$(wait_window '^Correlations$' 20)
if [ -n "$dlg" ]; then
  ok "the launch dialog opens"
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  for row in 63 79 95 111; do  # each column's row, then the Columns button
    xdotool mousemove --sync $((X + 66)) $((Y + row)) click 1
    sleep 0.4
    xdotool mousemove --sync $((X + 245)) $((Y + 82)) click 1
    sleep 0.4
  done
  shot multivariate-launch
  xdotool mousemove --sync $((X + 53)) $((Y + 310)) click 1
  wait_gone "$dlg" 20 && ok "OK ends the launch dialog" || bad "OK ends the launch dialog"
else
  shot multivariate-nodialog
  bad "the launch dialog opens"
fi
# The report: the Correlations outline's table, polled until drawn; its
# last column's numbers stand where the table beneath has an empty column
# (the frame's client area starts 4 pixels in and 24 down).
eval "$(xdotool getwindowgeometry --shell "$wid")"
dark=0
for i in $(seq 1 40); do
  shot poll
  dark=$(count_dark "$out/poll.png" $((X + 236)) $((Y + 121)) 45 55)
  [ "${dark:-0}" -gt 200 ] && break
  sleep 0.25
done
if [ "${dark:-0}" -gt 200 ]; then
  sleep 1
  shot multivariate-report
  ok "the Multivariate report draws its correlations ($dark dark pixels)"
  all=$(count_dark "$out/multivariate-report.png" $((X + 30)) $((Y + 121)) 250 55)
  [ "${all:-0}" -gt 1200 ] && ok "the names and numbers of the matrix are drawn ($all dark pixels)" ||
    bad "the names and numbers of the matrix are drawn (${all:-0} dark pixels)"
  # Below it, the Scatterplot Matrix the preferences asked for, with its
  # red density ellipses.
  red=$(count_colour "$out/multivariate-report.png" $((X + 36)) $((Y + 211)) 450 280 '#FF0000')
  [ "${red:-0}" -gt 500 ] && ok "the preferences' Scatterplot Matrix shows, its ellipses red ($red pixels)" ||
    bad "the preferences' Scatterplot Matrix shows, its ellipses red (${red:-0} pixels)"
  # The report maximised from its caption and paged down: the whole matrix,
  # its tick labels clear of the next cell's.
  click_frame 489 88
  sleep 1.5
  click_frame 751 400
  # A loaded machine may take a while to draw the grown matrix.
  wait_colour '#FF0000' 0 80 760 470 1000 30
  sleep 0.5
  shot multivariate-splom
  red=$(count_colour "$out/multivariate-splom.png" 0 80 760 470 '#FF0000')
  [ "${red:-0}" -gt 1000 ] && ok "the maximised report shows the matrix ($red red pixels)" ||
    bad "the maximised report shows the matrix (${red:-0} red pixels)"
else
  cp "$out/poll.png" "$out/multivariate-report.png"
  bad "the Multivariate report draws its correlations (${dark:-0} dark pixels)"
fi
quit_qob multivariate
clear_prefs_file
summary
