#!/usr/bin/env bash
# Runs inside xvfb-run: a program waiting for the user uses no processor.
# heights.txt named on the command line, three Distribution reports of it
# opened, then the program left alone: the processor time it takes over ten
# seconds (QOB_IDLE_SECONDS; its own process and the Wine server of this prefix, read from
# /proc) stays under 5 % of one core, a bound loose enough for a loaded
# machine where a program that never waits takes most of a core. The
# figures are printed. Screenshot: idle.png.
set -u
source "$(dirname "$0")/lib.sh"
start_with_heights "$out/idle.log"
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"
for k in 1 2 3; do
  distribution_of_column1 && ok "Distribution report $k draws its histogram" ||
    bad "Distribution report $k draws its histogram"
done
shot idle
# Processor ticks (user + system) of a process.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
# The Wine server of this prefix: the one whose environment names it.
server=""
for p in $(pgrep -x wineserver); do
  tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && server=$p
done
hz=$(getconf CLK_TCK)
# The mouse rests in the frame's status bar, as a user's would.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT - 10))
sleep 3
span=${QOB_IDLE_SECONDS:-10}
a0=$(ticks "$app") s0=$([ -n "$server" ] && ticks "$server" || echo 0) t0=$(date +%s.%N)
sleep "$span"
a1=$(ticks "$app") s1=$([ -n "$server" ] && ticks "$server" || echo 0) t1=$(date +%s.%N)
pct=$(awk -v a=$((a1 - a0)) -v s=$((s1 - s0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" \
  'BEGIN { printf "%.1f", 100 * (a + s) / hz / (t1 - t0) }')
own=$(awk -v a=$((a1 - a0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.1f", 100 * a / hz / (t1 - t0) }')
[ -n "$server" ] || echo "idle: no Wine server of this prefix found; the program alone is counted"
echo "idle: program $own %, with the Wine server $pct % of a core over $(awk -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.1f", t1 - t0 }') s"
awk -v p="$pct" 'BEGIN { exit !(p < 5) }' && ok "idle with a table and three reports: $pct % of a core" ||
  bad "idle with a table and three reports: $pct % of a core (at most 5 %)"
quit_qob "File > Exit at the question" 
summary
