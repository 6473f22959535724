#!/usr/bin/env bash
# Runs inside xvfb-run: a table named on the command line
# (cluster_usarrests.txt: the states in column 1, four measures in
# columns 2 to 5), Analyze > Clustering through its launch dialog with the
# measures as Y and the states as labels, and the hierarchical report it
# shows: the dendrogram beside the states' names. The screenshot is kept
# as cluster-dendrogram.png. Points are in the dialog's own coordinates.
set -u
source "$(dirname "$0")/lib.sh"
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/scenarios" && pwd)
cd "$(dirname "$exe")" || exit
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
cp "$data/cluster_usarrests.txt" "$out/cluster_usarrests.txt"
start_qob "$out/cluster.log" "$(winepath -w "$out/cluster_usarrests.txt")"
if [ -z "$wid" ]; then bad "frame window appears with cluster_usarrests.txt named"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# Analyze > Clustering (the menu's sixth item); 50 rows open the dialog on
# hierarchical clustering, standardised, by Ward's method.
menu_keys a Down Down Down Down Down Return
dlg=$(wait_window '^Clustering$' 20)
if [ -n "$dlg" ]; then
  ok "the launch dialog opens"
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  for row in 76 92 108 124; do  # Columns 2 to 5, each then the Y button
    xdotool mousemove --sync $((X + 66)) $((Y + row)) click 1
    sleep 0.4
    xdotool mousemove --sync $((X + 245)) $((Y + 82)) click 1
    sleep 0.4
  done
  xdotool mousemove --sync $((X + 66)) $((Y + 60)) click 1  # Column 1, then Label
  sleep 0.4
  xdotool mousemove --sync $((X + 245)) $((Y + 190)) click 1
  sleep 0.4
  shot cluster-launch
  xdotool mousemove --sync $((X + 53)) $((Y + 336)) click 1  # OK stands at the left here
  wait_gone "$dlg" 20 && ok "OK ends the launch dialog" || bad "OK ends the launch dialog"
else
  shot cluster-nodialog
  bad "the launch dialog opens"
fi
# The report: the tree's black lines right of the labels, where the
# table beneath shows only its empty column's grey grid (polled until
# drawn; the frame's client area starts 4 pixels in and 24 down).
eval "$(xdotool getwindowgeometry --shell "$wid")"
ink=0
for i in $(seq 1 40); do
  shot poll
  ink=$(count_colour "$out/poll.png" $((X + 310)) $((Y + 116)) 70 380 '#000000')
  [ "${ink:-0}" -gt 600 ] && break
  sleep 0.25
done
if [ "${ink:-0}" -gt 600 ]; then
  sleep 1
  shot cluster-dendrogram
  ok "the hierarchical report draws its dendrogram ($ink black pixels)"
  labels=$(count_dark "$out/cluster-dendrogram.png" $((X + 50)) $((Y + 166)) 70 300)
  [ "${labels:-0}" -gt 1500 ] && ok "the states' names stand beside the tree ($labels dark pixels)" ||
    bad "the states' names stand beside the tree (${labels:-0} dark pixels)"
else
  cp "$out/poll.png" "$out/cluster-dendrogram.png"
  bad "the hierarchical report draws its dendrogram (${ink:-0} black pixels)"
fi
# The label column changed the table: Ctrl+Q asks to save it, and Don't
# Save ends the program.
wait_ready
keys ctrl+q
ask=$(wait_other_window 15)
if [ -n "$ask" ]; then
  ok "Ctrl+Q asks to save the table"
  eval "$(xdotool getwindowgeometry --shell "$ask")"
  xdotool mousemove --sync $((X + 89)) $((Y + 88)) click 1
else
  bad "Ctrl+Q asks to save the table"
fi
for i in $(seq 1 150); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  shot stuck-cluster-quit
  bad "Don't Save ends the program"
  kill "$app" 2>/dev/null
else
  wait "$app" && ok "Don't Save ends the program with exit code 0" || bad "Don't Save ends the program with exit code 0"
fi
summary
