#!/usr/bin/env bash
# Runs inside xvfb-run: what a first day meets. With every window closed
# (Ctrl+W on the table the program starts with) and a click on the frame's
# status bar, Ctrl+N opens a new table (its active caption, #3296FA, drawn
# where the first document stands) and, that one closed too, Ctrl+O the
# Open dialog: Windows leaves the focus on the document area once the last
# document closes. Then with heights.txt open, Rows > Row Selection > Select
# Where… draws its list of columns (dark text inside the list's frame), and
# in File > Save As… the Text Format button sets the file type box too.
# Screenshots: firstday-new.png, firstday-where.png, firstday-save-text.png.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
start_qob "$out/firstday.log"
[ -n "$wid" ] || { bad "frame window appears"; summary; exit; }
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"
# The active caption of a document standing first in the document area.
document_shown() {
  shot "$1"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  [ "$(count_colour "$out/$1.png" $((X + 100)) $((Y + 62)) 150 50 '#3296FA')" -gt 500 ]
}
document_shown firstday-start && ok "the program starts with a new table" || bad "the program starts with a new table"
keys ctrl+w
sleep 1.5
document_shown firstday-closed && bad "Ctrl+W closes the table" || ok "Ctrl+W closes the table"
eval "$(xdotool getwindowgeometry --shell "$wid")"
click_frame $((WIDTH / 2)) $((HEIGHT - 10))
sleep 0.5
keys ctrl+n
for _ in $(seq 1 20); do document_shown firstday-new && break; sleep 0.25; done
document_shown firstday-new && ok "Ctrl+N with no window open makes a new table" ||
  bad "Ctrl+N with no window open makes a new table (firstday-new.png)"
keys ctrl+w
sleep 1.5
click_frame $((WIDTH / 2)) $((HEIGHT - 10))
sleep 0.5
keys ctrl+o
dlg=$(wait_window '^Open Data Table$' 10)
if [ -n "$dlg" ]; then
  ok "Ctrl+O with no window open shows the Open dialog"
  keys Escape
  wait_gone "$dlg" 10 || bad "Escape ends the Open dialog"
else
  bad "Ctrl+O with no window open shows the Open dialog"
fi
# Select Where on heights.txt, named at a second start: the running copy
# opens it.
cp "$e2e_data/heights.txt" "$out/heights.txt"
timeout 30 wine "$exe" "$(winepath -w "$out/heights.txt")" >/dev/null 2>&1
for _ in $(seq 1 20); do document_shown firstday-heights && break; sleep 0.25; done
menu_keys r Down Down Down Down Down Right Up Return
dlg=$(wait_window '^Select Where$' 20)
if [ -n "$dlg" ]; then
  sleep 1
  shot firstday-where
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  # The list's first rows, "Column 1" and "Column 2", inside its frame.
  n=$(count_dark "$out/firstday-where.png" $((X + 22)) $((Y + 46)) 130 30)
  [ "${n:-0}" -gt 40 ] && ok "Select Where's list shows the columns ($n dark pixels)" ||
    bad "Select Where's list shows the columns ($n dark pixels, firstday-where.png)"
  keys Escape
  wait_gone "$dlg" 10 || bad "Escape ends Select Where"
else
  bad "Rows > Row Selection > Select Where… opens its dialog"
fi
# File > Save As…: Text Format sets the file type box to the text files, as
# it renames the file to .TXT (the box's picture changes from the QOB
# files' one).
menu_keys f Down Down Down Down Down Return
dlg=$(wait_window '^Save QOB File$' 20)
if [ -n "$dlg" ]; then
  sleep 1.5
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  DX=$X DY=$Y
  shot firstday-save
  /usr/bin/convert "$out/firstday-save.png" -crop "200x16+$((DX + 96))+$((DY + 211))" +repage "$out/firstday-type1.png"
  xdotool mousemove --sync $((DX + 31)) $((DY + 327)) click 1
  sleep 1
  shot firstday-save-text
  /usr/bin/convert "$out/firstday-save-text.png" -crop "200x16+$((DX + 96))+$((DY + 211))" +repage "$out/firstday-type2.png"
  n=$(/usr/bin/compare -metric AE "$out/firstday-type1.png" "$out/firstday-type2.png" null: 2>&1)
  [ "${n%% *}" -gt 50 ] 2>/dev/null && ok "Text Format sets the file type box ($n pixels change)" ||
    bad "Text Format sets the file type box ($n pixels change, firstday-save-text.png)"
  keys Escape
  wait_gone "$dlg" 10 || bad "Escape ends the Save dialog"
else
  bad "File > Save As… opens its dialog"
fi
quit_dont_save "Ctrl+Q at the question"
summary
