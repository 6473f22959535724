#!/usr/bin/env bash
# A measurement under Wine, not a test: run it inside xvfb-run with the
# environment of tests/e2e/run (QOB_EXE, QOB_E2E_OUT, a Wine prefix). The
# jobs of a million rows as a user meets them in the Windows program, each
# timed from its key or click to the screen's last change (the frame's
# pixels above the status bar then the same for two seconds; a look takes
# about a tenth of a second), and beside each the headless build's same
# work from bench_bigtable (QOB_BENCH_HEADLESS, by default the release
# build's) on a table of as many rows, in the same run. While a job runs
# the script also reads the X cursor (cursor_shape.py) and the program's
# processor time at each look: "still" is the longest stretch of a screen
# that did not change while the program took most of a core and the
# cursor stood still (Wine's wait cursor turns: two looks differ), the
# stretch a user waits without a sign of work.
# The table: QOB_BENCH_ROWS (1,000,000) rows of x1..x8 and g5, g1000.
# Jobs: New Column's calculator, the lasso of a band of the Fit Y by X
# scatterplot (about 1 %), Rows > Exclude with three reports open (Fit Y
# by X, Distribution, Fit Model), Tables > Sort by x1 into a new table,
# Tables > Summary grouped by g1000, Graph > Control Charts of x1 (XBar
# and S, subgroups of 50), File > Save As… in text, and a
# contour plot of a table of 1,000 rows (below). QOB_BENCH_ONLY
# (a regular expression) keeps some. The headless bench's summary is the
# mean of x1 by g1000, its sort by x1 into a new table.
set -u
source "$(dirname "$0")/../tests/e2e/lib.sh"
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$(dirname "$exe")" || exit
rows=${QOB_BENCH_ROWS:-1000000}
only=${QOB_BENCH_ONLY:-.}
table=$out/jobs_$rows.txt
[ -f "$table" ] || awk -v rows="$rows" 'BEGIN { srand(1); print "x1\tx2\tx3\tx4\tx5\tx6\tx7\tx8\tg5\tg1000"; for (i = 0; i < rows; i++) printf "%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\tL%d\tM%d\n", rand()*100, 3 + rand()*50, rand(), rand(), rand(), rand(), rand(), rand(), int(rand()*5), int(rand()*1000) }' >"$table"
now() { date +%s.%N; }
hz=$(getconf CLK_TCK)
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# The headless figures first, while the machine is quiet.
headless=${QOB_BENCH_HEADLESS:-$here/build/release/bin/bench_bigtable}
declare -A hl
if [ -x "$headless" ]; then
  "$headless" "Calculator of a new column,Lasso of 1 %,Exclude 1 %,Sort by x1,Summary,Control chart,Save As text" "$rows" 3 \
    >"$out/jobs-headless.txt" 2>&1
  while IFS='|' read -r _ job med _; do
    job=$(echo "$job" | sed 's/^ *//; s/ *$//')
    [ -n "$job" ] && hl[$job]=$(echo "$med" | tr -d ' ')
  done < <(grep '^|' "$out/jobs-headless.txt")
else
  echo "jobs: no headless bench at $headless (cmake --build --preset release --target bench_bigtable)"
fi

rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
start_qob "$out/jobs_$rows.log" "$(winepath -w "$table")"
[ -n "$wid" ] || { bad "frame window appears"; summary; exit; }
wait_ready 180 || { bad "the program answers the keyboard"; summary; exit; }
sleep 2
eval "$(xdotool getwindowgeometry --shell "$wid")"
FX=$X FY=$Y FW=$WIDTH FH=$HEIGHT
xdotool mousemove --sync $((FX + FW / 2)) $((FY + FH - 10))
sleep 1

look() { /usr/bin/import -window root -crop "${FW}x$((FH - 30))+$FX+$FY" "$out/jobs-look.png" 2>/dev/null; md5sum <"$out/jobs-look.png"; }
declare -a lines
# Runs the action ($2...) and watches the screen until it rests: the
# seconds to its last change and the longest still stretch without a sign
# of work; one line of the table for the job $1.
measure() {
  local job=$1 prev cur t t0 a0 a1 ta last="" still_from still_busy=0 worst=0 cursor
  shift
  prev=$(look)
  t0=$(now)
  "$@"
  still_from=$t0 a0=$(ticks "$app") ta=$t0 still_busy=1
  local calm=1 still_cursor
  still_cursor=$(python3 "$here/tests/e2e/cursor_shape.py")
  for _ in $(seq 1 1500); do
    cur=$(look)
    cursor=$(python3 "$here/tests/e2e/cursor_shape.py")
    t=$(now)
    a1=$(ticks "$app")
    busy=$(awk -v a=$((a1 - a0)) -v hz="$hz" -v d="$(echo "$t - $ta" | bc)" 'BEGIN { print (d > 0 && a / hz / d > 0.6) ? 1 : 0 }')
    a0=$a1 ta=$t
    if [ "$cur" != "$prev" ]; then
      last=$(echo "$t - $t0" | bc)
      still_from=$t calm=1 still_busy=1 still_cursor=$cursor
    else
      [ "$cursor" = "$still_cursor" ] || calm=0
      [ "$busy" = 1 ] || still_busy=0
      if [ "$calm" = 1 ] && [ "$still_busy" = 1 ]; then
        worst=$(echo "$t - $still_from" | bc | awk -v w="$worst" '{ print ($1 > w) ? $1 : w }')
      fi
      [ -n "$last" ] && [ "$(echo "$t - $t0 - $last > 2.0" | bc)" = 1 ] && break
      # A click that changed nothing in a minute missed its mark.
      [ -z "$last" ] && [ "$(echo "$t - $t0 > 60" | bc)" = 1 ] && break
    fi
    prev=$cur
  done
  local h=${hl[$job]:-}
  local ratio=-
  [ -n "$h" ] && [ -n "$last" ] && ratio=$(awk -v w="$last" -v h="$h" 'BEGIN { printf "%.1f", w / h }')
  lines+=("$(printf '| %-40s | %8s | %8s | %5s | %6.1f |' "$job" "${h:--}" "${last:-never}" "$ratio" "$worst")")
  echo "jobs: $job: drawn ${last:-never} s, still without the wait cursor at work ${worst} s (headless ${h:--} s)"
}

click_at() { xdotool mousemove --sync "$1" "$2" click 1; }

# Waits up to $1 seconds for an alert (an untitled window of the program
# of a real size) and prints it.
wait_alert() {
  local i w
  for i in $(seq 1 $(($1 * 10))); do
    for w in $(xdotool search --onlyvisible --classname 'qob.exe' 2>/dev/null); do
      [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] &&
        xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: [0-9]\{3,\}x[0-9]\{2,\}' && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# Answers Don't Save when closing asks to save a made table.
dont_save() {
  local ask
  if ask=$(wait_alert 5); then
    eval "$(xdotool getwindowgeometry --shell "$ask")"
    click_at $((X + 89)) $((Y + 88))
  fi
  sleep 2
}

# Cols > New Column…, its Source pop-up's Formula, OK: the calculator drawn.
job_calculator() {
  menu_keys c Down Down Return
  local dlg
  dlg=$(wait_window '^New Column$' 30) || return
  [ -n "$dlg" ] || { bad "Cols > New Column… opens its dialog"; return; }
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  click_at $((X + 400)) $((Y + 50))
  wait_menu 10
  sleep 0.3
  click_at $((X + 438)) $((Y + 79))
  wait_menu_gone 10
  sleep 0.5
  xdotool mousemove --sync $((X + 335)) $((Y + 354))
  measure "Calculator of a new column" xdotool click 1
  shot jobs-calculator
  keys ctrl+w
  sleep 2
}

# Fit Y by X of x2 by x1, the lasso from the toolbar, a band across the
# plot's middle: about 1 % of the points.
job_lasso() {
  fit_y_by_x jobs "79 138" "63 82" || return
  wait_colour '#000000' 150 220 60 40 50 300 || true
  sleep 3
  click_frame 593 35
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  local h=200
  xdotool mousemove --sync $((X + h)) $((Y + 140))
  sleep 0.3
  xdotool mousemove --sync $((X + h)) $((Y + 140))
  xdotool mousedown 1
  for pt in "$((h + 4)) 140" "$((h + 4)) 330" "$h 330" "$h 141"; do
    set -- $pt
    xdotool mousemove --sync $((X + $1)) $((Y + $2))
    sleep 0.3
  done
  sleep 1
  measure "Lasso of 1 % in Fit Y by X" xdotool mouseup 1
  shot jobs-lasso
  click_frame 560 35  # the pointer again
}

# With the lasso's rows selected: Distribution of x1 and Fit Model of x2 on
# x1, x3, x4 and g5 beside the Fit Y by X report, then Rows > Exclude.
job_exclude() {
  local dlg
  menu_keys a Return
  dlg=$(wait_window '^Distribution$' 30)
  [ -n "$dlg" ] || { bad "the Distribution launch dialog opens"; return; }
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  click_at $((X + 66)) $((Y + 63)); sleep 0.4
  click_at $((X + 245)) $((Y + 82)); sleep 0.4
  click_at $((X + 53)) $((Y + 310))
  wait_gone "$dlg" 30
  sleep 5
  menu_keys a Down Down Return
  dlg=$(wait_window 'Fit Model$' 30)
  [ -n "$dlg" ] || { bad "the Fit Model launch dialog opens"; return; }
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  local DX=$X DY=$Y row
  click_at $((DX + 60)) $((DY + 54)); sleep 0.4
  click_at $((DX + 220)) $((DY + 50)); sleep 0.4
  for row in 38 70 86 166; do
    click_at $((DX + 60)) $((DY + row)); sleep 0.4
    click_at $((DX + 220)) $((DY + 215)); sleep 0.6
  done
  click_at $((DX + 550)) $((DY + 110))  # Run Model
  sleep 20
  click_at $((DX + 550)) $((DY + 140))  # Close
  wait_gone "$dlg" 60
  sleep 5
  wait_ready 60 >/dev/null
  keys alt+r
  wait_menu 10
  sleep 0.5
  measure "Exclude 1 % with three reports open" keys Return
  shot jobs-exclude
}

# Tables > Sort… by x1 into a new table.
job_sort() {
  local dlg
  wait_ready 60 >/dev/null
  menu_keys t Down Down Return
  dlg=$(wait_window '^Sort$' 30)
  [ -n "$dlg" ] || { bad "Tables > Sort… opens its dialog"; return; }
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  click_at $((X + 66)) $((Y + 42)); sleep 0.4
  click_at $((X + 245)) $((Y + 40)); sleep 0.4
  xdotool mousemove --sync $((X + 54)) $((Y + 310))  # OK stands at the left here
  measure "Sort by x1" xdotool click 1
  shot jobs-sort
  keys ctrl+w
  sleep 1
  dont_save
}

# Tables > Summary… grouped by g1000.
job_summary() {
  local dlg
  wait_ready 60 >/dev/null
  menu_keys t Return
  dlg=$(wait_window '^Summary$' 30)
  [ -n "$dlg" ] || { bad "Tables > Summary… opens its dialog"; return; }
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  click_at $((X + 66)) $((Y + 186)); sleep 0.4
  click_at $((X + 245)) $((Y + 60)); sleep 0.4
  xdotool mousemove --sync $((X + 53)) $((Y + 350))
  measure "Summary: mean of x1 by g1000" xdotool click 1
  shot jobs-summary
  # The summary table goes unsaved, leaving the table in front.
  keys ctrl+w
  dont_save
}

# Graph > Control Charts of x1 with XBar and S (R cleared), a constant
# sample size of 50: 20,000 subgroups, as the headless bench's chart.
job_control() {
  local dlg
  wait_ready 60 >/dev/null
  menu_keys g Down Down Down Down Return
  dlg=$(wait_window '^Control Charts$' 30)
  [ -n "$dlg" ] || { bad "Graph > Control Charts opens its dialog"; return; }
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  click_at $((X + 56)) $((Y + 62)); sleep 0.4   # x1
  click_at $((X + 242)) $((Y + 61)); sleep 0.4  # Process
  click_at $((X + 98)) $((Y + 265)); sleep 0.4  # R off
  click_at $((X + 148)) $((Y + 265)); sleep 0.4 # S on
  click_at $((X + 505)) $((Y + 288)); sleep 0.4
  keys ctrl+a
  xdotool type --delay 80 50
  sleep 0.5
  shot jobs-control-launch
  xdotool mousemove --sync $((X + 45)) $((Y + 460))  # OK stands at the left here
  measure "Control chart XBar and S of x1, n 50" xdotool click 1
  shot jobs-control
  keys ctrl+w
  sleep 2
}

# File > Save As… with the table in front, Text Format, a new name in the
# file name box (Alt+N: the button took the focus), Save.
job_save() {
  local dlg name
  wait_ready 60 >/dev/null
  menu_keys f Down Down Down Down Down Return
  dlg=$(wait_window '^Save QOB File$' 30)
  [ -n "$dlg" ] || { bad "File > Save As… opens its dialog"; return; }
  sleep 1.5
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  click_at $((X + 31)) $((Y + 327))
  sleep 1
  name="jobs$RANDOM.txt"
  keys alt+n
  sleep 0.3
  keys ctrl+a
  xdotool type --delay 60 "$(winepath -w "$out/$name")"
  sleep 0.5
  measure "Save As text" keys Return
  local size
  size=$(stat -c %s "$out/$name" 2>/dev/null || echo 0)
  echo "jobs: the text file holds $size bytes"
}

# Graph > Contour Plot of quakes (1,000 rows: lat and long as X and Y,
# depth as Z; QOB_BENCH_QUAKES names the table, R's
# write.table(quakes, sep = "\t", quote = FALSE, row.names = FALSE)), opened
# in the running program by a second start; the click is the one on OK
# of the alert that tells of the duplicate points dropped. The headless
# figure is qob-scenario's (QOB_BENCH_SCENARIO) time for the same lines
# less its time to open the table alone.
job_contour() {
  local quakes=${QOB_BENCH_QUAKES:-} dlg ask
  [ -f "$quakes" ] || { echo "jobs: no quakes table (QOB_BENCH_QUAKES)"; return; }
  cp "$quakes" "$out/quakes.txt"
  local runner=${QOB_BENCH_SCENARIO:-$here/build/release/bin/qob-scenario}
  if [ -x "$runner" ]; then
    printf 'dialog click "Import"\nopen quakes.txt\n' >"$out/quakes_open.scn"
    { cat "$out/quakes_open.scn"
      printf 'dialog role "X, Y" "lat"\ndialog role "X, Y" "long"\ndialog role "Z" "depth"\n'
      printf 'dialog click "OK"\ndialog click "OK"\nmenu "Graph" "Contour Plot"\n'; } >"$out/quakes_contour.scn"
    local t1 t2 t3
    t1=$(now)
    "$runner" "$out/quakes_open.scn" >/dev/null 2>&1
    t2=$(now)
    "$runner" "$out/quakes_contour.scn" >"$out/quakes_contour.out" 2>&1 &&
      hl["Contour Plot of quakes"]=$(echo "$(now) - $t2 - ($t2 - $t1)" | bc | awk '{ printf "%.3f", $1 }')
  fi
  wine "$exe" "$(winepath -w "$out/quakes.txt")" >/dev/null 2>&1
  sleep 3
  ask=$(wait_alert 5) && { keys Return; sleep 2; }  # the text import's question, when asked
  wait_ready 60 >/dev/null
  menu_keys g Down Down Down Down Down Return
  dlg=$(wait_window '^Contour Plot$' 30)
  [ -n "$dlg" ] || { bad "the contour launch dialog opens"; return; }
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  local pick
  for pick in "41 40" "57 40" "73 120"; do
    set -- $pick
    click_at $((X + 66)) $((Y + $1)); sleep 0.4
    click_at $((X + 245)) $((Y + $2)); sleep 0.4
  done
  click_at $((X + 54)) $((Y + 360))
  ask=$(wait_alert 60)
  [ -n "$ask" ] || { bad "the duplicate points' alert shows"; return; }
  sleep 1
  measure "Contour Plot of quakes" keys Return
  shot jobs-contour
}

# The reports of the lasso and the exclusion go before the table's own
# jobs, which take the table in front.
close_reports() {
  local k
  for k in 1 2 3; do
    keys ctrl+w
    sleep 1.5
  done
}
for j in lasso exclude close_reports calculator sort summary control save contour; do
  [ "$j" = close_reports ] && { echo "lasso exclude" | grep -Eq "$only" && close_reports; continue; }
  echo "$j" | grep -Eq "$only" || continue
  "job_$j"
done

echo
echo "| job | headless s | Windows s (to the last change) | ratio | still, no wait cursor, at work s |"
echo "|---|---|---|---|---|"
printf '%s\n' "${lines[@]}"
kill "$app" 2>/dev/null
summary
