#!/usr/bin/env bash
# Runs inside xvfb-run: windows that Windows moves or shows while the
# program is busy elsewhere are drawn, and clicked, where they stand.
# - heights maximised, then Tables > Design Experiment…: Windows restores
#   the table when the design window is made; a click on row 11's number
#   selects row 11 (the program knows where the table went), not row 12
#   (where the maximised table had it).
# - heights, then Ctrl+N and a click on the File menu at once, then Escape:
#   with the menu bar left in keyboard mode the new table is drawn, not
#   left white until the menu bar lets go.
# Points are in the frame's own coordinates: a fresh settings file puts
# the frame and the windows the program cascades in the same places.
# Screenshots are kept as halfdrawn-*.png.
# Prints one line per check and ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit

# Waits up to $1 seconds for the frame's caption to read $2.
wait_caption() {
  local i
  for i in $(seq 1 $(($(secs "$1") * 10))); do
    [ "$(xdotool getwindowname "$wid" 2>/dev/null)" = "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# Dark pixels of the selection mark left of row $2's number (rows from
# the top of the restored table) in the PNG $1.
row_mark() {
  count_colour "$1" $((fx + 10)) $((fy + 298 + 16 * ($2 - 11))) 12 12 '#000000'
}

start_with_table heights.txt
eval "$(xdotool getwindowgeometry --shell "$wid")"
fx=$X fy=$Y
# The table's maximise box.
click_frame 353 89
wait_caption 10 "QOB - [heights]" && ok "the table is maximised from its caption" ||
  bad "the table is maximised from its caption (frame caption '$(xdotool getwindowname "$wid")')"
wait_ready >/dev/null
# Up from the first item reaches the last one, Design Experiment…; its
# window draws its buttons where the fresh settings put it.
menu_keys t Up Return
if wait_colour '#000000' $((fx + 225)) $((fy + 120)) 200 80 100 20; then
  ok "Tables > Design Experiment… opens the design window"
  wait_caption 10 "QOB" && ok "the design window restores the maximised table" ||
    bad "the design window restores the maximised table (frame caption '$(xdotool getwindowname "$wid")')"
  sleep 1
  # Row 11's number in the restored table, at its place before it was
  # maximised; the mark shows once the click is taken.
  click_frame 30 303
  if wait_colour '#000000' $((fx + 10)) $((fy + 298)) 12 12 60 10; then
    cp "$out/poll.png" "$out/halfdrawn-restored.png"
  else
    sleep 1
    shot halfdrawn-restored
  fi
  m11=$(row_mark "$out/halfdrawn-restored.png" 11) m12=$(row_mark "$out/halfdrawn-restored.png" 12)
  [ "${m11:-0}" -gt 60 ] && [ "${m12:-1}" = 0 ] &&
    ok "a click on row 11 of the restored table selects row 11 ($m11, $m12 dark pixels at rows 11, 12)" ||
    bad "a click on row 11 of the restored table selects row 11 (${m11:-0}, ${m12:-0} dark pixels at rows 11, 12; halfdrawn-restored.png)"
else
  shot halfdrawn-nodesign
  bad "Tables > Design Experiment… opens the design window (halfdrawn-nodesign.png)"
fi
quit_qob design

start_with_table heights.txt
eval "$(xdotool getwindowgeometry --shell "$wid")"
fx=$X fy=$Y
# Ctrl+N and the click on File reach the program together: the menu drops
# down while the new table is being made.
xdotool key ctrl+n mousemove --sync $((fx + 17)) $((fy + 34)) click 1 2>/dev/null
if wait_menu 10; then
  sleep 0.5
  keys Escape
  wait_menu_gone 10
  # The menu bar stays in keyboard mode, File lit; the new table's header
  # ("1 Cols", "Column 1", "0 Rows") is drawn meanwhile.
  if wait_colour '#000000' $((fx + 34)) $((fy + 124)) 80 34 100 10; then
    cp "$out/poll.png" "$out/halfdrawn-keyboard-mode.png"
  else
    shot halfdrawn-keyboard-mode
  fi
  lit=$(count_colour "$out/halfdrawn-keyboard-mode.png" $((fx + 5)) $((fy + 27)) 24 14 '#FFFFFF')
  head=$(count_dark "$out/halfdrawn-keyboard-mode.png" $((fx + 34)) $((fy + 124)) 80 34)
  name=$(xdotool getwindowname "$wid")
  echo "keyboard mode: $lit white pixels at File, $head dark pixels in the header, frame caption '$name'"
  [ "${head:-0}" -gt 150 ] &&
    ok "the new table is drawn while the menu bar is in keyboard mode ($head dark pixels in its header)" ||
    bad "the new table is drawn while the menu bar is in keyboard mode (${head:-0} dark pixels in its header; halfdrawn-keyboard-mode.png)"
  keys Escape
  wait_menu_gone 5
else
  shot halfdrawn-nomenu
  bad "the File menu drops down (halfdrawn-nomenu.png)"
fi
# The new table is unchanged: Ctrl+Q ends the program without a question.
quit_qob "keyboard mode"
summary
