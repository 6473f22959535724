#!/usr/bin/env bash
# Runs inside xvfb-run: the table's end within reach at a million rows,
# where a unit of the vertical bar (16-bit values) holds 31 rows.
# - Rows > Add Rows… with 1000000 into the empty table the program starts
#   with: the window draws rows 1-20 at once, their numbers in the row
#   headers (it stayed blank until a scroll).
# - Page Down shows rows 21-40 (not 32-51); Page Up goes back to 1-20.
# - The scroll box dragged to the bottom of the bar shows the last page:
#   18 six-digit row numbers, 1000000, and the empty row for a new one.
# Rows are told by the ink of their numbers in the row headers (66 × 16
# pixels each, the table at the cascade's first place of fresh settings).
# Screenshots: million-first.png, million-page2.png, million-last.png.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit

# Per row-header cell of the 20 in view, in the PNG $1: its leftmost and
# rightmost dark columns and its count of dark pixels, or "-" for none.
cell_inks() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  /usr/bin/convert "$1" -crop "66x320+$((X + 5))+$((Y + 113))" +repage -colorspace Gray -threshold 60% txt:- 2>/dev/null |
    awk -F'[,: ]+' '/^[0-9]/ && /#000000/ { k = int($2 / 16); y = $2 % 16; if (y < 2 || y > 13) next
        n[k]++; if (!(k in lo) || $1 < lo[k]) lo[k] = $1; if ($1 > hi[k]) hi[k] = $1 }
      END { for (k = 0; k < 20; k++) print (k in n) ? lo[k] " " hi[k] " " n[k] : "-" }'
}

# Polls the screen for up to $2 seconds until the test $1 (a function of
# the cells' inks, one a line on its input) holds; the last screen stays in
# $out/poll.png.
wait_rows() {
  local i
  for i in $(seq 1 $(($(secs "$2") * 2))); do
    shot poll
    cell_inks "$out/poll.png" | "$1" && return 0
    sleep 0.5
  done
  return 1
}

# Rows 1-20: every cell inked, 1-9 one digit wide, 10-20 wider.
first_page() {
  awk '$1 == "-" { bad = 1 } NR <= 9 { if ($2 - $1 > 4) bad = 1; w = $1 } NR >= 10 { if ($1 >= w) bad = 1 }
       END { exit bad || NR != 20 }'
}
# Some cell differs from the page saved in $out/page1.inks.
not_first_page() { ! cmp -s - "$out/page1.inks"; }
# The last page: 18 rows of one width, a wider one, the empty row.
last_page() {
  awk 'NR <= 18 { if ($1 == "-" || (NR > 1 && $1 != w)) bad = 1; w = $1 }
       NR == 19 { if ($1 == "-" || $1 >= w) bad = 1 } NR == 20 { if ($1 != "-") bad = 1 }
       END { exit bad || NR != 20 }'
}

rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
start_qob "$out/million.log"
if [ -z "$wid" ]; then bad "frame window appears"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# Rows > Add Rows… (the menu's twelfth item, past two separators).
menu_keys r Down Down Down Down Down Down Down Down Down Down Down Return
if dlg=$(wait_other_window 15); then
  sleep 0.5
  keys 1 0 0 0 0 0 0 Return
  wait_gone "$dlg" 10
  if wait_rows first_page 60; then
    ok "Add Rows draws rows 1-20 with their numbers"
  else
    bad "Add Rows draws rows 1-20 with their numbers (inks: $(cell_inks "$out/poll.png" | tr '\n' '|'))"
  fi
  cp "$out/poll.png" "$out/million-first.png"
  cell_inks "$out/poll.png" >"$out/page1.inks"
else
  shot million-nodialog
  bad "Rows > Add Rows… opens its dialog (million-nodialog.png)"
fi

# Page Down: rows 21-40, told from rows 1-20 by their digits (right
# aligned, each digit in the same 5 columns of every cell): each row's
# units digit that of the row a page above, and rows 21-29 the tens digit
# of row 20's "2". Then Page Up: rows 1-20 again.
click_frame 200 300
keys Next
wait_rows not_first_page 20 && ok "Page Down scrolls" || bad "Page Down scrolls"
sleep 0.5
shot million-page2
digit_differs() {  # png cell column png2 cell2: pixels that differ
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  /usr/bin/convert "$1" -crop "5x12+$((X + 5 + $3))+$((Y + 113 + 16 * $2 + 2))" +repage "$out/d1.png" 2>/dev/null
  /usr/bin/convert "$4" -crop "5x12+$((X + 5 + $3))+$((Y + 113 + 16 * $5 + 2))" +repage "$out/d2.png" 2>/dev/null
  /usr/bin/compare -metric AE "$out/d1.png" "$out/d2.png" null: 2>&1
}
wrong=""
for k in $(seq 0 19); do
  [ "$(digit_differs "$out/million-first.png" "$k" 59 "$out/million-page2.png" "$k")" = 0 ] || wrong="$wrong units$((k + 1))"
  [ "$k" -lt 9 ] && { [ "$(digit_differs "$out/million-first.png" 19 54 "$out/million-page2.png" "$k")" = 0 ] || wrong="$wrong tens$((k + 1))"; }
done
[ -z "$wrong" ] && ok "Page Down shows rows 21-40" ||
  bad "Page Down shows rows 21-40 (cells whose digits differ:$wrong; million-first.png, million-page2.png)"
keys Prior
wait_rows first_page 20 && ok "Page Up goes back to rows 1-20" || bad "Page Up goes back to rows 1-20"

# The scroll box, just below the up arrow, dragged to the bottom of the bar.
eval "$(xdotool getwindowgeometry --shell "$wid")"
timeout 10 xdotool mousemove --sync $((X + 371)) $((Y + 98)) mousedown 1
for y in 150 250 350 420 440; do
  sleep 0.2
  timeout 10 xdotool mousemove --sync $((X + 371)) $((Y + y))
done
sleep 0.3
xdotool mouseup 1
if wait_rows last_page 20; then
  ok "the scroll box at the bar's bottom shows the last page, 1000000 above the empty row"
else
  bad "the scroll box at the bar's bottom shows the last page (inks: $(cell_inks "$out/poll.png" | tr '\n' '|'))"
fi
cp "$out/poll.png" "$out/million-last.png"

# Ctrl+Q and Don't Save at the question for the new table.
quit_dont_save "Don't Save at the question"
summary
