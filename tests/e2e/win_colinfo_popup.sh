#!/usr/bin/env bash
# Runs inside xvfb-run: Cols > New Column… on heights, and the dialog's
# Source and Data type pop-ups (buttons whose titles are their choices):
# each menu opens below its button, whose title stays in view, rather than
# at the mouse over it.
# Screenshots are kept as colinfo-*.png. Points are in the dialog's own
# coordinates.
set -u
source "$(dirname "$0")/lib.sh"
start_with_heights "$out/colinfo.log"
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"
menu_keys c Down Down Return
dlg=$(wait_window '^New Column$' 15)
if [ -z "$dlg" ]; then
  shot colinfo-nodialog
  bad "Cols > New Column… opens its dialog"
  quit_qob colinfo
  summary
  exit
fi
sleep 1
eval "$(xdotool getwindowgeometry --shell "$dlg")"
DX=$X DY=$Y
# Each pop-up: its button's rectangle (left top right bottom), the point
# clicked on its title; the button's pixels with the menu open equal those
# before, and a menu shows below it.
popup_stays_readable() {
  local name=$1 l=$2 t=$3 r=$4 b=$5 diff
  shot "colinfo-$name-closed"
  xdotool mousemove --sync $((DX + (l + r) / 2)) $((DY + (t + b) / 2)) click 1
  if ! wait_menu 10; then
    shot "colinfo-$name-nomenu"
    bad "the $name pop-up opens"
    return 1
  fi
  sleep 0.5
  shot "colinfo-$name-open"
  diff=$(/usr/bin/compare -metric AE -crop "$((r - l))x$((b - t))+$((DX + l))+$((DY + t))" \
    "$out/colinfo-$name-closed.png" "$out/colinfo-$name-open.png" null: 2>&1)
  [ "${diff%%.*}" = 0 ] 2>/dev/null && ok "the $name pop-up leaves its button's title in view" ||
    bad "the $name pop-up leaves its button's title in view ($diff pixels covered)"
}
popup_stays_readable source 340 40 464 60
keys Escape
sleep 1
popup_stays_readable type 130 66 300 86
# The lane ends the program, the menu still open.
summary
