#!/usr/bin/env bash
# Runs inside xvfb-run, in a prefix where Wine manages the windows it
# activates and no window manager runs (the lanes' own): the About box,
# the Clustering launch dialog, the "Go Ahead" alert that clustering more
# than 500 rows raises and the frame at Ctrl+Q each go at once. Wine,
# unmapping a managed window, waits up to two seconds for a window
# manager's answer, and says so ("wait timed out") on its fixme channel,
# which the program's log keeps here. survival_mgus2.txt has 1,384 rows;
# its columns 1 to 3 are clustered by Ward's method. The screenshots are
# kept as nowm-about-gone.png (the table after the About box went) and
# nowm-cluster.png.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
cp "$e2e_data/survival_mgus2.txt" "$out/nowm_mgus2.txt"
log=$out/nowm.log
WINEDEBUG=-all,fixme+event
export WINEDEBUG
start_qob "$log" "$(winepath -w "$out/nowm_mgus2.txt")"
WINEDEBUG=-all
if [ -z "$wid" ]; then bad "frame window appears with nowm_mgus2.txt named"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"
waits() { grep -c 'wait_for_withdrawn_state.*wait timed out' "$log"; }
# Help > About QOB..., closed by Alt+F4 (its WM_CLOSE, as the splash
# screen's click or timer gives it).
menu_keys h a
about=$(wait_window '^About QOB$' 20)
if [ -n "$about" ]; then
  sleep 1
  keys alt+F4
  wait_gone "$about" 20 && ok "Alt+F4 closes the About box" || bad "Alt+F4 closes the About box"
  sleep 0.5
  shot nowm-about-gone
else
  bad "Help > About QOB... shows the About box"
fi
before=$(waits)
[ "$before" = 0 ] && ok "the About box went without Wine's wait" ||
  bad "the About box went without Wine's wait ($before waits)"

menu_keys a Down Down Down Down Down Return
dlg=$(wait_window '^Clustering$' 20)
if [ -z "$dlg" ]; then
  shot nowm-nodialog
  bad "the launch dialog opens"
  kill "$app" 2>/dev/null
  summary
  exit
fi
ok "the launch dialog opens"
eval "$(xdotool getwindowgeometry --shell "$dlg")"
# 250 rows and more open the dialog on k-means: Hierarchical first.
xdotool mousemove --sync $((X + 40)) $((Y + 271)) click 1
sleep 0.4
for row in 60 76 92; do  # Columns 1 to 3, each then the Y button
  xdotool mousemove --sync $((X + 66)) $((Y + row)) click 1
  sleep 0.4
  xdotool mousemove --sync $((X + 245)) $((Y + 82)) click 1
  sleep 0.4
done
xdotool mousemove --sync $((X + 53)) $((Y + 336)) click 1  # OK
wait_gone "$dlg" 20 && ok "OK ends the launch dialog" || bad "OK ends the launch dialog"
ask=$(wait_other_window 20)
if [ -z "$ask" ]; then
  shot nowm-noalert
  bad "clustering 1,384 rows asks whether to go ahead"
  kill "$app" 2>/dev/null
  summary
  exit
fi
ok "clustering 1,384 rows asks whether to go ahead"
sleep 0.5
t0=$(date +%s%N)
keys Return
wait_gone "$ask" 20 && ok "Return answers the alert" || bad "Return answers the alert"
echo "the alert went $(( ($(date +%s%N) - t0) / 1000000 )) ms after Return"
# The report over the table: the tree's black lines right of the labels.
eval "$(xdotool getwindowgeometry --shell "$wid")"
ink=0
for i in $(seq 1 $((40 * slack))); do
  shot poll
  ink=$(count_colour "$out/poll.png" $((X + 310)) $((Y + 116)) 70 380 '#000000')
  [ "${ink:-0}" -gt 600 ] && break
  sleep 0.25
done
sleep 1
shot nowm-cluster
[ "${ink:-0}" -gt 600 ] && ok "the report draws its dendrogram ($ink black pixels)" ||
  bad "the report draws its dendrogram (${ink:-0} black pixels)"
n=$(($(waits) - before))
[ "$n" = 0 ] && ok "the launch dialog and the alert went without Wine's wait" ||
  bad "the launch dialog and the alert went without Wine's wait ($n waits)"
wait_ready && ok "the frame takes the keyboard again after the alert" ||
  bad "the frame takes the keyboard again after the alert"
n=$(waits)
quit_qob "Ctrl+Q" 30
n=$(($(waits) - n))
[ "$n" = 0 ] && ok "the frame went without Wine's wait" || bad "the frame went without Wine's wait ($n waits)"
summary
