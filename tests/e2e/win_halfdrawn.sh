#!/usr/bin/env bash
# Runs inside xvfb-run: windows that Windows moves or shows while the
# program is busy elsewhere are drawn, and clicked, where they stand.
# - heights maximised, then Tables > Design Experiment…: Windows restores
#   the table when the design window is made; a click on row 11's number
#   selects row 11 (the program knows where the table went), not row 12
#   (where the maximised table had it).
# - variability_warp maximised, a variability chart that ends in an alert:
#   the table, maximised again when the report goes, is drawn whole.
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

# Waits up to $1 seconds for an alert (a window of the program without a
# caption, not the frame, whose caption names the maximised document) and
# prints it.
wait_alert() {
  local i w
  for i in $(seq 1 $(($(secs "$1") * 10))); do
    for w in $(xdotool search --onlyvisible --classname 'qob.exe' 2>/dev/null); do
      [ "$w" = "$wid" ] && continue
      [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] &&
        xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: [0-9]\{3,\}x[0-9]\{2,\}' && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# Dark pixels of the selection mark left of row $2's number (rows from
# the top of the restored table) in the PNG $1.
row_mark() {
  count_colour "$1" $((fx + 6)) $((fy + 275 + 16 * ($2 - 11))) 12 12 '#000000'
}

start_with_table heights.txt
eval "$(xdotool getwindowgeometry --shell "$wid")"
fx=$X fy=$Y
# The table's maximise box.
click_frame 349 66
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
  click_frame 26 280
  if wait_colour '#000000' $((fx + 6)) $((fy + 275)) 12 12 60 10; then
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

# variability_warp maximised, Graph > Control Charts, its Variability
# button, O as the response, P as the operator and y as the part, OK: the
# report's window is made maximised (Windows restores the table), then the
# alert that the data are not balanced, then the report goes and the
# table is maximised again. It is drawn whole: row 21 where the restored
# table's footer ("0 rows, 0 cols") stood.
start_with_table variability_warp.txt
eval "$(xdotool getwindowgeometry --shell "$wid")"
fx=$X fy=$Y
click_frame 349 66
wait_caption 10 "QOB - [variability_warp]" && ok "the table is maximised from its caption" ||
  bad "the table is maximised from its caption (frame caption '$(xdotool getwindowname "$wid")')"
wait_ready >/dev/null
menu_keys g Down Down Down Down Return
dlg=$(wait_window '^Control Charts$' 20)
vdlg=""
if [ -n "$dlg" ]; then
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  xdotool mousemove --sync $((X + 359)) $((Y + 460)) click 1  # Variability
  vdlg=$(wait_window '^Variability Chart$' 20)
fi
if [ -n "$vdlg" ]; then
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$vdlg")"
  for pick in "41 40" "55 80" "69 120"; do  # O to Y, P to Operator, y to Part
    set -- $pick
    xdotool mousemove --sync $((X + 43)) $((Y + $1)) click 1
    sleep 0.5
    xdotool mousemove --sync $((X + 265)) $((Y + $2)) click 1
    sleep 0.5
  done
  xdotool mousemove --sync $((X + 53)) $((Y + 400)) click 1  # OK
  if alert=$(wait_alert 30); then
    ok "the unbalanced variability chart ends in an alert"
    sleep 0.5
    keys Return
    wait_gone "$alert" 10
    # Left of row 21's number the old footer's text stood.
    for _ in $(seq 1 $(($(secs 10) * 2))); do
      shot halfdrawn-variability
      old=$(count_dark "$out/halfdrawn-variability.png" $((fx + 2)) $((fy + 411)) 24 12)
      [ "${old:-1}" = 0 ] && break
      sleep 0.5
    done
    row=$(count_dark "$out/halfdrawn-variability.png" $((fx + 28)) $((fy + 411)) 16 12)
    [ "${old:-1}" = 0 ] && [ "${row:-0}" -gt 5 ] &&
      ok "the maximised table shows row 21 where its old footer stood ($row dark pixels at the number)" ||
      bad "the maximised table shows row 21 where its old footer stood (${old:-?} dark pixels left of the number, ${row:-0} at it; halfdrawn-variability.png)"
  else
    shot halfdrawn-noalert
    bad "the unbalanced variability chart ends in an alert (halfdrawn-noalert.png)"
  fi
else
  shot halfdrawn-nodialog
  bad "the variability dialog opens (halfdrawn-nodialog.png)"
fi
quit_qob variability

start_with_table heights.txt
eval "$(xdotool getwindowgeometry --shell "$wid")"
fx=$X fy=$Y
# Ctrl+N and the click on File reach the program together: the menu drops
# down while the new table is being made.
xdotool key ctrl+n mousemove --sync $((fx + 13)) $((fy + 11)) click 1 2>/dev/null
if wait_menu 10; then
  sleep 0.5
  keys Escape
  wait_menu_gone 10
  # The menu bar stays in keyboard mode, File lit; the new table's header
  # ("1 Cols", "Column 1", "0 Rows") is drawn meanwhile.
  if wait_colour '#000000' $((fx + 30)) $((fy + 101)) 80 34 100 10; then
    cp "$out/poll.png" "$out/halfdrawn-keyboard-mode.png"
  else
    shot halfdrawn-keyboard-mode
  fi
  lit=$(count_colour "$out/halfdrawn-keyboard-mode.png" $((fx + 1)) $((fy + 4)) 24 14 '#FFFFFF')
  head=$(count_dark "$out/halfdrawn-keyboard-mode.png" $((fx + 30)) $((fy + 101)) 80 34)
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
