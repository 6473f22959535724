#!/usr/bin/env bash
# Runs inside xvfb-run: Rows > Exclude/Include with a Distribution report
# covered by another report, on 100,000 rows (x1 to x4, g5 of five levels;
# made here: x1 is 0.2 on rows 1, 101, 201, ... and 5 to 9.9 elsewhere).
# Distribution of x1; a click on its lowest bar (x1 = 0.2) selects those
# 1,000 rows; Fit Model of x2 on x1, x3, x4 and g5, Run Model, Close: the
# Fit Model report covers the Distribution; Rows > Exclude/Include. The
# program lives on (it crashed drawing into the closed launch dialog's
# port), the Distribution report, brought forward from the Window menu,
# counts N 99000 in its text (copied and read by xclip), and the table
# marks rows 1 and 101 excluded.
# Screenshots: exclude-covered.png, exclude-report.png, exclude-table.png.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit
awk 'BEGIN { print "x1\tx2\tx3\tx4\tg5"; split("a b c d e", g, " ")
  for (r = 1; r <= 100000; r++) {
    x1 = r % 100 == 1 ? 0.2 : 5 + (r * 7) % 50 / 10; x3 = (r * 37) % 101 / 10; x4 = (r * 53) % 97 / 10
    printf "%.1f\t%.1f\t%.1f\t%.1f\t%s\n", x1, x1 + 0.5 * x3 - 0.25 * x4 + (r * 13) % 17 / 10, x3, x4, g[r % 5 + 1] } }' >"$out/excl.txt"
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
start_qob "$out/excl.log" "$(winepath -w "$out/excl.txt")"
if [ -z "$wid" ]; then bad "frame window appears with excl.txt named"; summary; exit; fi
wait_ready 60 && ok "the program answers the keyboard" || bad "the program answers the keyboard"

distribution_of_column1 && ok "the Distribution report shows its histogram" || bad "the Distribution report shows its histogram"
sleep 1
shot exclude-dist
eval "$(xdotool getwindowgeometry --shell "$wid")"
# The lowest green pixel of the histogram: its bottom bar, x1 = 0.2.
bar=$(/usr/bin/convert "$out/exclude-dist.png" -crop "200x250+$((X + 30))+$((Y + 120))" +repage txt:- 2>/dev/null |
  awk -F'[,: ]+' '/#00FF00/ && $2 >= y { y = $2; x = $1 } END { if (y) print x, y }')
read -r bx by <<<"$bar"
click_frame $((30 + bx)) $((120 + by))
sleep 2
shot exclude-picked

menu_keys a Down Down Return
dlg=$(wait_window '^excl: Fit Model$' 20)
if [ -n "$dlg" ]; then
  ok "the Fit Model launch dialog opens"
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  DX=$X DY=$Y
  # x2 to Y; x1, x3, x4 and g5 added, one at a time (rows 16 pixels apart).
  xdotool mousemove --sync $((DX + 60)) $((DY + 54)) click 1; sleep 0.4
  xdotool mousemove --sync $((DX + 220)) $((DY + 50)) click 1; sleep 0.4
  for row in 38 70 86 102; do
    xdotool mousemove --sync $((DX + 60)) $((DY + row)) click 1; sleep 0.4
    xdotool mousemove --sync $((DX + 220)) $((DY + 215)) click 1; sleep 0.6
  done
  shot exclude-launch
  xdotool mousemove --sync $((DX + 550)) $((DY + 110)) click 1  # Run Model
  # The report's plots draw their frames in cyan beside the dialog.
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # The Close click is taken once the fit is done (a click meanwhile
  # waits); the pause only lets the report draw before the picture.
  sleep 8
  shot exclude-run
  sleep 1
  xdotool mousemove --sync $((DX + 550)) $((DY + 140)) click 1  # Close
  wait_gone "$dlg" 20 && ok "the launch dialog's Close button closes it" || bad "the launch dialog's Close button closes it"
else
  shot exclude-nodialog
  bad "the Fit Model launch dialog opens (exclude-nodialog.png)"
fi
sleep 2
shot exclude-covered
wait_ready >/dev/null
menu_keys r Return
# The program lives on: no crash report of Wine's, and the File menu drops
# down again (a menu key sent while the exclusion runs is lost: sent again).
lives_on() {
  local i j
  for i in $(seq 1 $(secs 10)); do
    kill -0 "$app" 2>/dev/null || return 1
    xdotool search --onlyvisible --name '^Program Error$' >/dev/null 2>&1 && return 1
    keys alt+f
    for j in $(seq 1 10); do
      if [ -n "$(menu_popup)" ]; then
        keys Escape Escape
        return 0
      fi
      sleep 0.1
    done
  done
  return 1
}
if lives_on; then
  ok "the program lives on after Exclude/Include"
else
  shot exclude-died
  bad "the program lives on after Exclude/Include (exclude-died.png)"
  kill "$app" 2>/dev/null
  summary
  exit
fi
# The Distribution report, the Window menu's last item but one, brought
# forward; its text copied (Ctrl+C) and read through xclip.
menu_keys w End Up Return
sleep 2
shot exclude-report
text=""
if command -v xclip >/dev/null; then
  printf '' | timeout 10 xclip -selection clipboard -i 2>/dev/null
  keys ctrl+c
  for _ in $(seq 1 $((40 * slack))); do
    text=$(timeout 10 xclip -o -selection clipboard 2>/dev/null | tr '\r' '\n')
    [ -n "$text" ] && break
    sleep 0.25
  done
  printf "%s\n" "$text" >"$out/exclude-report.txt"
  grep -Eq '^N[[:space:]]+99000$' <<<"$text" && ok "the Distribution report counts N 99000 after the exclusion" ||
    bad "the Distribution report counts N 99000 after the exclusion (its text in exclude-report.txt)"
else
  echo "skipped: the report's text is read through xclip (scripts/setup installs it)"
fi
# The table, the menu's last item but two: row 1 (excluded and selected)
# carries more marks in its header than row 2 (neither).
menu_keys w End Up Up Return
sleep 2
shot exclude-table
eval "$(xdotool getwindowgeometry --shell "$wid")"
r1=$(count_dark "$out/exclude-table.png" $((X + 5)) $((Y + 114)) 30 14)
r2=$(count_dark "$out/exclude-table.png" $((X + 5)) $((Y + 130)) 30 14)
[ "${r1:-0}" -gt $((${r2:-0} + 20)) ] && ok "the table marks row 1 excluded ($r1 dark pixels at its marks, $r2 at row 2's)" ||
  bad "the table marks row 1 excluded (${r1:-?} dark pixels at its marks, ${r2:-?} at row 2's; exclude-table.png)"
quit_dont_save "Don't Save at the question"
summary
