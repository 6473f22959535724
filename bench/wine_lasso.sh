#!/usr/bin/env bash
# A measurement under Wine, not a test: run it inside xvfb-run with the
# environment of tests/e2e/run (QOB_EXE, QOB_E2E_OUT, a Wine prefix). A
# table of 1,000,000 rows (QOB_BENCH_ROWS; y = 3 + x/2 + noise), Fit Y by X
# of it, the lasso tool from the toolbar and a thin band dragged across
# the scatterplot's middle, QOB_BENCH_ROUNDS times (5), each band beside
# the last: the seconds from the button's release to the first change of
# the plot and to its last change (the pixels then the same for a second;
# a look takes about 0.05 s). The bench's own job "Lasso of 1 % in
# Fit Y by X" (bench/bigtable) is the same selection without the mouse.
set -u
source "$(dirname "$0")/../tests/e2e/lib.sh"
cd "$(dirname "$exe")" || exit
rows=${QOB_BENCH_ROWS:-1000000}
table=$out/lasso_$rows.txt
[ -f "$table" ] || awk -v rows="$rows" 'BEGIN { srand(12345); print "x\ty"; for (i = 0; i < rows; i++) { x = rand() * 100; printf "%.4f\t%.4f\n", x, 3 + x / 2 + rand() * 10 } }' >"$table"
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
start_qob "$out/lasso_$rows.log" "$(winepath -w "$table")"
[ -n "$wid" ] || { bad "frame window appears"; summary; exit; }
wait_ready 120 || { bad "the program answers the keyboard"; summary; exit; }
now() { date +%s.%N; }
fit_y_by_x lasso "79 138" "63 82" || { summary; exit; }
wait_colour '#000000' 150 220 60 40 50 120 || { bad "the scatterplot is drawn"; summary; exit; }
sleep 2
click_frame 593 35
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
look() { /usr/bin/import -window root -crop "300x250+$((X + 30))+$((Y + 120))" "$out/lasso-look.png" 2>/dev/null; md5sum <"$out/lasso-look.png"; }
for k in $(seq 1 "${QOB_BENCH_ROUNDS:-5}"); do
  h=$((150 + 12 * k))
  xdotool mousemove --sync $((X + h)) $((Y + 140))
  sleep 0.3
  xdotool mousedown 1
  for pt in "$((h + 4)) 140" "$((h + 4)) 330" "$h 330" "$h 141"; do
    set -- $pt
    xdotool mousemove --sync $((X + $1)) $((Y + $2))
    sleep 0.3
  done
  sleep 1
  before=$(look)
  t0=$(now)
  xdotool mouseup 1
  first="" last="" prev=$before still=0
  for i in $(seq 1 200); do
    cur=$(look)
    t=$(now)
    if [ "$cur" != "$prev" ]; then
      [ -n "$first" ] || first=$(echo "$t - $t0" | bc)
      last=$(echo "$t - $t0" | bc) still=$t
    elif [ -n "$first" ] && [ "$(echo "$t - $still > 1.0" | bc)" = 1 ]; then break; fi
    prev=$cur
  done
  echo "lasso $k: first change ${first:-never} s, drawn ${last:-never} s"
  sleep 1
done
shot lasso-$rows
quit_dont_save lasso 60
summary
