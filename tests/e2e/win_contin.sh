#!/usr/bin/env bash
# Runs inside xvfb-run: HairEyeColor as rows with a count column
# (contin_haireye.txt: Hair, Eye, Sex, Count) named on the command line,
# Analyze > Fit Y by X through its launch dialog (Hair as Y, Eye as X,
# Count as Freq): the contingency report's mosaic plot in its colours and
# the crosstab below it. The screenshot is kept as contin-report.png.
# Points are in the dialog's own coordinates, as in win_survival.sh.
set -u
source "$(dirname "$0")/lib.sh"
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/scenarios" && pwd)
cd "$(dirname "$exe")" || exit
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
cp "$data/contin_haireye.txt" "$out/contin_haireye.txt"
start_qob "$out/contin.log" "$(winepath -w "$out/contin_haireye.txt")"
if [ -z "$wid" ]; then bad "frame window appears with contin_haireye.txt named"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# Analyze > Fit Y by X (the menu's second item).
menu_keys a Down Return
dlg=$(wait_window '^Fit Y by X$' 20)
if [ -n "$dlg" ]; then
  ok "the Fit Y by X launch dialog opens"
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  for pick in "63 138" "79 82" "111 226"; do  # Hair to Y, Eye to X, Count to Freq
    set -- $pick
    xdotool mousemove --sync $((X + 66)) $((Y + $1)) click 1
    sleep 0.4
    xdotool mousemove --sync $((X + 245)) $((Y + $2)) click 1
    sleep 0.4
  done
  shot contin-launch
  xdotool mousemove --sync $((X + 53)) $((Y + 330)) click 1  # OK stands at the left here
  wait_gone "$dlg" 20 && ok "OK ends the launch dialog" || bad "OK ends the launch dialog"
else
  shot contin-nodialog
  bad "the Fit Y by X launch dialog opens"
fi
# The mosaic's tiles: Brown hair's blue among them, inside the plot.
if wait_colour '#0000FF' 30 130 280 250 500 60; then
  sleep 1
  shot contin-report
  ok "the contingency report draws its mosaic plot"
  dark=$(count_dark "$out/contin-report.png" 40 380 280 110)
  [ "${dark:-0}" -gt 500 ] && ok "the crosstab shows its counts ($dark dark pixels)" ||
    bad "the crosstab shows its counts (${dark:-0} dark pixels)"
else
  cp "$out/poll.png" "$out/contin-report.png"
  bad "the contingency report draws its mosaic plot"
fi
quit_qob contin
summary
