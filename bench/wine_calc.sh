#!/usr/bin/env bash
# A measurement under Wine, not a test: run it inside xvfb-run with the
# environment of tests/e2e/run (QOB_EXE, QOB_E2E_OUT, a Wine prefix). A
# table of 1,000,000 rows (QOB_BENCH_ROWS) of eight numeric and two
# character columns, then Cols > New Column… with its Source pop-up's
# Formula, QOB_BENCH_ROUNDS times (5): the seconds from OK to the
# calculator's function categories drawn (a look takes about 0.05 s; the
# first look comes after the click). The bench's own job "Calculator of a
# new column" (bench/bigtable) is the same work without the mouse.
set -u
source "$(dirname "$0")/../tests/e2e/lib.sh"
cd "$(dirname "$exe")" || exit
rows=${QOB_BENCH_ROWS:-1000000}
table=$out/calc_$rows.txt
[ -f "$table" ] || awk -v rows="$rows" 'BEGIN { srand(1); print "x1\tx2\tx3\tx4\tx5\tx6\tx7\tx8\tg5\tg1000"; for (i = 0; i < rows; i++) printf "%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\tL%d\tM%d\n", rand()*100, rand()*50, rand(), rand(), rand(), rand(), rand(), rand(), int(rand()*5), int(rand()*1000) }' >"$table"
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
start_qob "$out/calc_$rows.log" "$(winepath -w "$table")"
[ -n "$wid" ] || { bad "frame window appears"; summary; exit; }
wait_ready 120 || { bad "the program answers the keyboard"; summary; exit; }
now() { date +%s.%N; }
for k in $(seq 1 "${QOB_BENCH_ROUNDS:-5}"); do
  menu_keys c Down Down Return
  dlg=$(wait_window '^New Column$' 15)
  [ -n "$dlg" ] || { bad "Cols > New Column… opens its dialog"; break; }
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  xdotool mousemove --sync $((X + 400)) $((Y + 50)) click 1
  wait_menu 10
  sleep 0.3
  xdotool mousemove --sync $((X + 438)) $((Y + 79)) click 1
  wait_menu_gone 10
  sleep 0.5
  xdotool mousemove --sync $((X + 335)) $((Y + 354))
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  t0=$(now)
  xdotool click 1
  for i in $(seq 1 200); do
    /usr/bin/import -window root -crop "60x10+$((X + 396))+$((Y + 109))" "$out/calc-look.png" 2>/dev/null
    n=$(/usr/bin/convert "$out/calc-look.png" -colorspace Gray -threshold 60% txt:- | grep -c '#000000')
    [ "${n:-0}" -gt 20 ] && break
  done
  echo "calculator $k: drawn $(echo "$(now) - $t0" | bc) s ($i looks)"
  shot calc-$rows
  keys ctrl+w
  sleep 1.5
done
quit_dont_save calc 60
summary
