#!/usr/bin/env bash
# Runs inside xvfb-run: a program waiting for the user uses no processor and
# shows no wait cursor. heights.txt named on the command line, a cell typed
# into and ended by Return, the mouse at rest over the table, then over a
# Distribution report, then over a launch dialog left open; then with three
# reports open and the mouse in the frame's status bar, and last over the
# File > Open dialog left open (the system's dialog, with its own loop),
# where the cursor is the arrow the status bar showed. Each time the
# processor time the program and the Wine server of its prefix take (read
# from /proc; QOB_IDLE_SECONDS, six seconds for the last, three for the
# others) stays under 5 % of one core, a bound loose enough for a loaded
# machine where a program that never waits takes most of a core, and the X
# server's cursor (cursor_shape.py) is never Wine's wait cursor, the one that
# turns: two looks at it that differ. The figures are printed. Screenshots:
# idle-edit.png, idle.png.
set -u
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
start_with_heights "$out/idle.log"
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"
# Processor ticks (user + system) of a process.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
# The Wine server of this prefix: the one whose environment names it.
server=""
for p in $(pgrep -x 'wineserver(64)?'); do
  tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && server=$p
done
[ -n "$server" ] || echo "idle: no Wine server of this prefix found; the program alone is counted"
hz=$(getconf CLK_TCK)
# The mouse moved to ($1, $2) of the frame and left there $4 seconds, after
# 1.5 s to settle: the share of a core taken, and the cursor looked at every
# half second; $3 names the check.
at_rest() {
  local label=$3 span=$4 a0 s0 t0 a1 s1 t1 pct own shapes n
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove --sync $((X + $1)) $((Y + $2))
  sleep 1.5
  a0=$(ticks "$app") s0=$([ -n "$server" ] && ticks "$server" || echo 0) t0=$(date +%s.%N)
  shapes=$(for _ in $(seq 1 $((span * 2))); do python3 "$here/cursor_shape.py"; sleep 0.5; done)
  a1=$(ticks "$app") s1=$([ -n "$server" ] && ticks "$server" || echo 0) t1=$(date +%s.%N)
  pct=$(awk -v a=$((a1 - a0)) -v s=$((s1 - s0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" \
    'BEGIN { printf "%.1f", 100 * (a + s) / hz / (t1 - t0) }')
  own=$(awk -v a=$((a1 - a0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.1f", 100 * a / hz / (t1 - t0) }')
  echo "idle, $label: program $own %, with the Wine server $pct % of a core over $(awk -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.1f", t1 - t0 }') s"
  awk -v p="$pct" 'BEGIN { exit !(p < 5) }' && ok "idle, $label: $pct % of a core" ||
    bad "idle, $label: $pct % of a core (at most 5 %)"
  rest_shapes=$shapes
  n=$(echo "$shapes" | sort -u | wc -l)
  echo "idle, $label: cursors seen: $(echo "$shapes" | sort | uniq -c | tr '\n' ';')"
  [ "$n" = 1 ] && ok "idle, $label: the cursor stays still (no wait cursor)" ||
    bad "idle, $label: the cursor turns ($n looks differ): the wait cursor at rest"
}
# Row 3 of Column 1 typed over and ended by Return, as in data entry.
click_frame 80 152
sleep 0.5
keys 2 5 Return
sleep 1
shot idle-edit
at_rest 300 300 "the table after a cell typed into and Return" 3
distribution_of_column1 && ok "Distribution report 1 draws its histogram" ||
  bad "Distribution report 1 draws its histogram"
at_rest 150 250 "the mouse over a report" 3
# Analyze > Distribution's launch dialog, left open with the mouse over it.
menu_keys a Return
dlg=$(wait_window '^Distribution$' 20)
if [ -n "$dlg" ]; then
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  DX=$X DY=$Y
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  at_rest $((DX - X + 150)) $((DY - Y + 200)) "the mouse over a launch dialog" 3
  xdotool mousemove --sync $((DX + 66)) $((DY + 63)) click 1
  sleep 0.4
  xdotool mousemove --sync $((DX + 245)) $((DY + 82)) click 1
  sleep 0.4
  xdotool mousemove --sync $((DX + 53)) $((DY + 310)) click 1
  wait_gone "$dlg" 20 || bad "OK ends the launch dialog"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  wait_colour '#00FF00' $((X + 30)) $((Y + 120)) 200 250 200 30 && ok "Distribution report 2 draws its histogram" ||
    bad "Distribution report 2 draws its histogram"
else
  shot idle-nodialog
  bad "the Distribution launch dialog opens (idle-nodialog.png)"
fi
distribution_of_column1 && ok "Distribution report 3 draws its histogram" ||
  bad "Distribution report 3 draws its histogram"
shot idle
# The mouse rests in the frame's status bar, as a user's would.
eval "$(xdotool getwindowgeometry --shell "$wid")"
at_rest $((WIDTH / 2)) $((HEIGHT - 10)) "a table and three reports, the mouse in the status bar" "${QOB_IDLE_SECONDS:-6}"
arrow=$(echo "$rest_shapes" | sort | uniq -c | sort -rn | head -1 | sed 's/^ *[0-9]* //')
# File > Open left open, the mouse over the dialog's own face beside its
# buttons: the system's loop waits for the user, and the clock ticking in
# it finds the program at rest.
keys ctrl+o
dlg=$(wait_window '^Open Data Table$' 15)
if [ -n "$dlg" ]; then
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  DX=$X DY=$Y DW=$WIDTH DH=$HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  at_rest $((DX - X + DW - 12)) $((DY - Y + DH / 2)) "the mouse over the File > Open dialog" 3
  others=$(echo "$rest_shapes" | grep -vxF "$arrow" | sort -u | tr '\n' ';')
  [ -z "$others" ] && ok "idle, File > Open: the arrow, as over the status bar" ||
    bad "idle, File > Open: cursors other than the arrow ($arrow): $others"
  keys Escape
  wait_gone "$dlg" 10 || bad "Escape ends the Open dialog"
else
  bad "Ctrl+O shows the Open dialog"
fi
quit_dont_save "File > Exit at the question"
summary
