#!/usr/bin/env bash
# Runs inside xvfb-run: R's quakes (a table named on the command line), a
# Spinning Plot of lat, long and depth, then a filled Contour Plot of depth
# over lat and long; Ctrl+W closes the contour and the same plot is made
# again. The inactive spinning plot behind it draws its own cloud in its
# frame again, not the contour's colours left where the closed window
# stood, and the table behind both shows its rows. Screenshots are kept as
# spincontour-*.png. Points are in the dialogs' own coordinates, as in
# win_spin.sh and win_contour.sh.
set -u
source "$(dirname "$0")/lib.sh"
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/scenarios" && pwd)
cd "$(dirname "$exe")" || exit
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
cp "$data/quakes.txt" "$out/quakes.txt"
start_qob "$out/spincontour.log" "$(winepath -w "$out/quakes.txt")"
if [ -z "$wid" ]; then bad "frame window appears with quakes.txt named"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# Graph > Spinning Plot (the third item): lat, long and depth as Y.
menu_keys g Down Down Return
dlg=$(wait_window '^Spinning Plot$' 20)
if [ -n "$dlg" ]; then
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  for row in 63 79 95; do
    xdotool mousemove --sync $((X + 66)) $((Y + row)) click 1
    sleep 0.3
    xdotool mousemove --sync $((X + 245)) $((Y + 82)) click 1
    sleep 0.3
  done
  xdotool mousemove --sync $((X + 53)) $((Y + 310)) click 1
  wait_gone "$dlg" 20 && ok "the spinning plot's role dialog ends" || bad "the spinning plot's role dialog ends"
else
  bad "the Spinning Plot role dialog opens"
fi
eval "$(xdotool getwindowgeometry --shell "$wid")"
wait_colour '#000000' $((X + 150)) $((Y + 100)) 300 300 20000 30 && ok "the spinning plot draws its frame" ||
  bad "the spinning plot draws its frame"
sleep 1
shot spincontour-spin

# Graph > Contour Plot (the sixth item) of the current table: lat and long
# as X and Y, depth as Z, Fill areas; the alert that two duplicate points
# were dropped answered with OK.
contour_of_quakes() {
  local tag=$1 dlg alert
  menu_keys g Down Down Down Down Down Return
  dlg=$(wait_window '^Contour Plot$' 20)
  if [ -z "$dlg" ]; then
    shot "spincontour-$tag-nodialog"
    bad "the contour launch dialog opens ($tag)"
    return 1
  fi
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  for pick in "41 40" "57 40" "73 120"; do
    set -- $pick
    xdotool mousemove --sync $((X + 66)) $((Y + $1)) click 1
    sleep 0.4
    xdotool mousemove --sync $((X + 245)) $((Y + $2)) click 1
    sleep 0.4
  done
  xdotool mousemove --sync $((X + 310)) $((Y + 274)) click 1
  sleep 0.4
  xdotool mousemove --sync $((X + 54)) $((Y + 360)) click 1
  wait_gone "$dlg" 20 || { bad "OK ends the contour launch dialog ($tag)"; return 1; }
  # quakes has two points twice: the alert says they were dropped.
  if alert=$(wait_other_window 20); then
    keys Return
    wait_gone "$alert" 10
  fi
  wait_colour '#FFFF00' 0 0 1024 768 2000 30 || { bad "the contour plot draws its bands ($tag)"; return 1; }
  sleep 1
  shot "spincontour-$tag"
  ok "the contour plot draws its bands ($tag)"
}
contour_of_quakes first
# The contour moved over the spinning plot's frame by its caption.
drag_caption() {
  xdotool mousemove --sync "$1" "$2" mousedown 1 mousemove --sync "$3" "$4" mouseup 1
}
drag_caption 200 135 110 112
sleep 2
shot spincontour-moved
keys ctrl+w
sleep 0.3
contour_of_quakes second
sleep 2
shot spincontour-after
# The spinning plot's frame above the second contour's caption: its own
# black, none of the first contour's red.
eval "$(xdotool getwindowgeometry --shell "$wid")"
red=$(count_colour "$out/spincontour-after.png" $((X + 160)) $((Y + 110)) 250 18 '#FF0000')
black=$(count_colour "$out/spincontour-after.png" $((X + 160)) $((Y + 110)) 250 18 '#000000')
[ "${red:-0}" = 0 ] && [ "${black:-0}" -gt 2000 ] &&
  ok "the inactive spinning plot shows its own frame ($black black, ${red:-0} red pixels)" ||
  bad "the inactive spinning plot shows its own frame (${black:-0} black, ${red:-0} red pixels)"
quit_qob spincontour
summary
