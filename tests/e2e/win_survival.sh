#!/usr/bin/env bash
# Runs inside xvfb-run: a table named on the command line (survival_aml.txt:
# time, censor and group in columns 1 to 3), Analyze > Survival through its
# first question (Univariate) and its role dialog, and the product-limit
# report it shows: the survival plot with a curve per group and its legend.
# The screenshots are kept as survival-launch.png (the role dialog, its
# lead text whole on two lines) and survival-report.png. Points are in the
# dialog's own coordinates, as in win_chart.sh.
set -u
source "$(dirname "$0")/lib.sh"
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/scenarios" && pwd)
cd "$(dirname "$exe")" || exit
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
cp "$data/survival_aml.txt" "$out/survival_aml.txt"
start_qob "$out/survival.log" "$(winepath -w "$out/survival_aml.txt")"
if [ -z "$wid" ]; then bad "frame window appears with survival_aml.txt named"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# Analyze > Survival (the menu's seventh item); the question's default
# answer is Univariate.
menu_keys a Down Down Down Down Down Down Return
alert=$(wait_other_window 20)
if [ -n "$alert" ]; then
  ok "Analyze > Survival asks which analysis"
  sleep 0.5
  shot survival-question
  keys Return
else
  bad "Analyze > Survival asks which analysis"
fi
dlg=$(wait_window '^Survival$' 20)
if [ -n "$dlg" ]; then
  ok "the survival role dialog opens"
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  for pick in "77 96" "93 128" "109 192"; do  # a column's row, then its role's button
    set -- $pick
    xdotool mousemove --sync $((X + 66)) $((Y + $1)) click 1
    sleep 0.4
    xdotool mousemove --sync $((X + 245)) $((Y + $2)) click 1
    sleep 0.4
  done
  shot survival-launch
  xdotool mousemove --sync $((X + 53)) $((Y + 344)) click 1  # OK stands at the left here
  wait_gone "$dlg" 20 && ok "OK ends the role dialog" || bad "OK ends the role dialog"
else
  shot survival-nodialog
  bad "the survival role dialog opens"
fi
# The report: the two groups' curves, Maintained in red and Nonmaintained
# in green, inside the survival plot's frame, with the legend beside it.
if wait_colour '#00FF00' 80 190 220 200 100 30 && wait_colour '#FF0000' 80 190 220 200 80 5; then
  sleep 1
  shot survival-report
  ok "the product-limit report draws a curve per group"
  dark=$(count_dark "$out/survival-report.png" 30 120 430 400)
  [ "${dark:-0}" -gt 2000 ] && ok "the report draws its axes, legend and tables ($dark dark pixels)" ||
    bad "the report draws its axes, legend and tables (${dark:-0} dark pixels)"
else
  cp "$out/poll.png" "$out/survival-report.png"
  bad "the product-limit report draws a curve per group"
fi
quit_qob survival
summary
