#!/usr/bin/env bash
# A measurement under Wine, not a test: run it inside xvfb-run with the
# environment of tests/e2e/run (QOB_EXE, QOB_E2E_OUT, a Wine prefix). It
# writes a table of 100,000 rows (y = 3 + x/2 + noise), starts the program
# on it, and times as a user sees it, by polling the screen (a look takes
# about 0.05 s): Fit Y by X's OK to the scatterplot drawn, the fit pop-up's
# Fit Line to its red line. QOB_BENCH_ROWS sets another row count.
set -u
source "$(dirname "$0")/../tests/e2e/lib.sh"
cd "$(dirname "$exe")" || exit
table=$out/ybx_100000.txt
awk -v rows="${QOB_BENCH_ROWS:-100000}" 'BEGIN { srand(12345); print "x\ty"; for (i = 0; i < rows; i++) { x = rand() * 100; printf "%.4f\t%.4f\n", x, 3 + x / 2 + rand() * 10 } }' >"$table"
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
start_qob "$out/ybx_100000.log" "$(winepath -w "$table")"
[ -n "$wid" ] || { bad "frame window appears"; summary; exit; }
wait_ready 60 || { bad "the program answers the keyboard"; summary; exit; }

now() { date +%s.%N; }
# Polls until the frame's rectangle $1 $2 $3 $4 (its own coordinates) has
# more than $6 pixels of the colour $5; prints the seconds since $7.
until_colour() {
  local t0=$7 i n
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  for i in $(seq 1 600); do
    /usr/bin/import -window root -crop "$3x$4+$((X + $1))+$((Y + $2))" "$out/measure.png" 2>/dev/null
    n=$(/usr/bin/convert "$out/measure.png" txt:- 2>/dev/null | grep -ci " $5 ")
    if [ "${n:-0}" -gt "$6" ]; then
      echo "$(echo "$(now) - $t0" | bc) ($i looks)"
      return 0
    fi
  done
  echo never
}

menu_keys a Down Return
dlg=$(wait_window '^Fit Y by X$' 30)
[ -n "$dlg" ] || { bad "the Fit Y by X launch dialog opens"; summary; exit; }
eval "$(xdotool getwindowgeometry --shell "$dlg")"
xdotool mousemove --sync $((X + 66)) $((Y + 79)) click 1
sleep 0.4
xdotool mousemove --sync $((X + 245)) $((Y + 138)) click 1
sleep 0.4
xdotool mousemove --sync $((X + 66)) $((Y + 63)) click 1
sleep 0.4
xdotool mousemove --sync $((X + 245)) $((Y + 82)) click 1
sleep 0.4
xdotool mousemove --sync $((X + 53)) $((Y + 330))
t0=$(now)
xdotool click 1
# Without a window manager Wine takes 2 s to end a top-level window (the
# dialog): the report's own time starts once the dialog is gone. The
# plot's middle then fills with markers.
wait_gone "$dlg" 20
echo "Fit Y by X OK to the launch dialog gone: $(echo "$(now) - $t0" | bc) s"
t0=$(now)
echo "the launch dialog gone to the scatterplot drawn: $(until_colour 120 220 60 40 '#000000' 50 "$t0") s"
shot ybx100000-report
click_frame 40 372
for _ in $(seq 1 30); do [ -n "$(menu_popup)" ] && break; sleep 0.1; done
sleep 0.3
t0=$(now)
keys Down Down Down Return
echo "Fit Line to its line drawn (from its menu keys, 0.24 s of them): $(until_colour 30 130 280 220 '#FF0000' 20 "$t0") s"
shot ybx100000-line
quit_qob ybx100000 60
summary
