#!/usr/bin/env bash
# Runs inside xvfb-run: the corner and the footer of table windows under
# Windows. heights (21 rows) shows its corner counts whole ("21 Rows", not
# "21 R…"); a calculator opened from New Column's Source pop-up covers the
# table's footer and, closed, leaves it as it was; a linked summary's
# corner pop-up shows its whole label ("Data Table", not "ata Table")
# inside the row-header column.
# Points are in the frame's own coordinates: a fresh settings file puts
# the frame and the windows the program cascades in the same places.
# Screenshots are kept as tablewin-*.png.
# Prints one line per check and ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
start_with_heights "$out/tablewin.log"
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# Dark pixels of the rectangle $2 $3 $4 $5 of the PNG $1 as "x y" lines.
dark_points() {
  /usr/bin/convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace Gray -threshold 60% txt:- 2>/dev/null |
    awk -F'[,: ]+' '/#000000/ { print $1, $2 }'
}

# The row-header column's right edge: the first dark pixel at or right of
# $3 on the row $4 of the PNG $1 (the corner's top row, where only the edge
# line is drawn); $2 is the window's left, from which it is counted.
row_header_edge() {
  dark_points "$1" "$3" "$4" 120 1 | awk -v from="$3" -v left="$2" 'NR == 1 { print from + $1 - left }'
}

# How many rows of the rectangle hold ink in its three rightmost inked
# columns: a count that ends in a letter ("21 Rows") spans several, one cut
# short by an ellipsis ("21 R…") has its dots on one.
tail_rows() {
  dark_points "$@" | awk '{ x[NR] = $1; y[NR] = $2; if ($1 > m) m = $1 }
    END { for (i = 1; i <= NR; i++) if (x[i] >= m - 2) r[y[i]] = 1; n = 0; for (k in r) n++; print n + 0 }'
}

# The pop-up box in the rectangle: its frame's left and right sides (the
# columns dark over at least 10 rows) and, between its top and bottom, the
# label's first and last inked columns and its dark pixels:
# "left right first last ink".
popup_box() {
  dark_points "$@" | awk '{ x[NR] = $1; y[NR] = $2; n[$1]++ }
    END {
      l = -1; r = -1
      for (c in n) if (n[c] >= 10) { c += 0; if (l < 0 || c < l) l = c; if (c > r) r = c }
      if (l < 0) { print "-1 -1 -1 -1 0"; exit }
      t = -1; b = -1
      for (i = 1; i <= NR; i++) if (x[i] == l) { if (t < 0 || y[i] < t) t = y[i]; if (y[i] > b) b = y[i] }
      f = -1; e = -1; k = 0
      for (i = 1; i <= NR; i++)
        if (x[i] > l && x[i] < r && y[i] > t + 1 && y[i] < b - 1) { k++; if (f < 0 || x[i] < f) f = x[i]; if (x[i] > e) e = x[i] }
      print l, r, f, e, k
    }'
}

eval "$(xdotool getwindowgeometry --shell "$wid")"
fx=$X fy=$Y

# The corner of heights: its bottom band (the row count) from 4 pixels in
# to 2 pixels short of the row-header edge.
sleep 1
shot tablewin-corner
edge=$(row_header_edge "$out/tablewin-corner.png" $((fx + 4)) $((fx + 24)) $((fy + 77)))
if [ -n "$edge" ]; then
  n=$(tail_rows "$out/tablewin-corner.png" $((fx + 5)) $((fy + 99)) $((edge - 3)) 13)
  [ "${n:-0}" -ge 3 ] && ok "the corner's row count ends in a letter, not an ellipsis (ink over $n rows at its end)" ||
    bad "the corner's row count ends in a letter, not an ellipsis (ink over ${n:-0} rows at its end; tablewin-corner.png)"
else
  bad "the table's row-header edge shows (tablewin-corner.png)"
fi

# The footer of heights: the selection count strip and the horizontal bar.
footer() { /usr/bin/convert "$out/$1.png" -crop "380x17+$((fx + 1))+$((fy + 433))" +repage "$out/$2.png"; }
same_pixels() { /usr/bin/compare -metric AE "$out/$1.png" "$out/$2.png" null: 2>&1; }
footer tablewin-corner tablewin-footer-before

# Cols > New Column…, its Source pop-up's Formula item, OK: the calculator
# opens over the table; Ctrl+W closes it.
wait_ready >/dev/null
if new_formula_column tablewin; then
  shot tablewin-calculator
  footer tablewin-calculator tablewin-footer-covered
  d=$(same_pixels tablewin-footer-before tablewin-footer-covered)
  [ "${d:-0}" -gt 500 ] && ok "the calculator opens over the table's footer ($d pixels differ)" ||
    bad "the calculator opens over the table's footer (${d:-0} pixels differ; tablewin-calculator.png)"
  keys ctrl+w
  sleep 2
  shot tablewin-calculator-closed
  footer tablewin-calculator-closed tablewin-footer-after
  d=$(same_pixels tablewin-footer-before tablewin-footer-after)
  [ "$d" = 0 ] && ok "closing the calculator leaves the table's footer as it was" ||
    bad "closing the calculator leaves the table's footer as it was ($d pixels differ; tablewin-calculator-closed.png)"
fi

# Tables > Summary… grouped by Column 2: the linked summary's window, its
# corner pop-up between the two counts.
wait_ready >/dev/null
menu_keys t Return
dlg=$(wait_window '^Summary$' 20)
if [ -n "$dlg" ]; then
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  xdotool mousemove --sync $((X + 66)) $((Y + 74)) click 1
  sleep 0.5
  xdotool mousemove --sync $((X + 245)) $((Y + 60)) click 1
  sleep 0.5
  xdotool mousemove --sync $((X + 53)) $((Y + 350)) click 1  # OK stands at the left here
  wait_gone "$dlg" 10 && ok "OK ends the Summary dialog" || bad "OK ends the Summary dialog"
  sleep 2
  shot tablewin-summary
  # The summary's content starts at (48, 122), cascaded below the
  # calculator's place.
  sx=$((fx + 48)) sy=$((fy + 122))
  edge=$(row_header_edge "$out/tablewin-summary.png" "$sx" $((sx + 20)) $((sy + 1)))
  if [ -n "$edge" ]; then
    read -r l r f e k < <(popup_box "$out/tablewin-summary.png" "$sx" $((sy + 4)) "$edge" 24)
    echo "summary corner: edge $edge, box $l-$r, label $f-$e, $k dark pixels"
    [ "$l" -ge 1 ] && [ "$r" -lt "$edge" ] && ok "the corner pop-up lies inside the row-header column (box $l-$r, edge $edge)" ||
      bad "the corner pop-up lies inside the row-header column (box $l-$r, edge $edge; tablewin-summary.png)"
    [ "$f" -ge $((l + 2)) ] && [ "$e" -le $((r - 2)) ] && [ "$k" -gt 40 ] &&
      ok "its label is drawn whole in ink, clear of the box's sides (label $f-$e, $k dark pixels)" ||
      bad "its label is drawn whole in ink, clear of the box's sides (label $f-$e in $l-$r, $k dark pixels; tablewin-summary.png)"
  else
    bad "the summary's row-header edge shows (tablewin-summary.png)"
  fi
else
  bad "Tables > Summary… opens its dialog"
fi

# Both tables changed: Ctrl+Q asks about each, and Don't Save ends the
# program.
wait_ready >/dev/null
keys ctrl+q
# Each question is answered once it shows, and the next one (or the
# program's end) is waited for once it has gone: nothing here depends on
# how soon a loaded machine gets there.
asked=0
for _ in 1 2 3; do
  ask=""
  for _ in $(seq 1 20); do
    kill -0 "$app" 2>/dev/null || break
    ask=$(wait_other_window 1) && break
  done
  [ -n "$ask" ] || break
  asked=$((asked + 1))
  sleep 0.5
  shot tablewin-quit-$asked
  eval "$(xdotool getwindowgeometry --shell "$ask")"
  xdotool mousemove --sync $((X + 89)) $((Y + 88)) click 1
  wait_gone "$ask" 20 || bad "Don't Save ends question $asked"
done
for _ in $(seq 1 $(($(secs 20) * 10))); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  shot stuck-tablewin-quit
  bad "Don't Save at each question ends the program ($asked asked; stuck-tablewin-quit.png)"
  kill "$app" 2>/dev/null
else
  wait "$app"
  rc=$?
  [ "$rc" = 0 ] && ok "Don't Save at each question ($asked) ends the program with exit code 0" ||
    bad "Don't Save at each question ($asked) ends the program with exit code 0 (got $rc)"
fi
summary
