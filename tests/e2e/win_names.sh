#!/usr/bin/env bash
# Runs inside xvfb-run: names in German, Scandinavian, French and Spanish
# letters under Windows. A table named Grüße_æøå_éèç_ñ¿¡ (the file
# Grüße_æøå_éèç_ñ¿¡.txt named on the command line) is saved through
# File > Save As…, whose name box offers "Grüße_æøå_éèç_ñ¿¡.qob"
# (names-save.png); Return saves it under that name. Maximised, the
# frame's caption reads "QOB - [Grüße_æøå_éèç_ñ¿¡]" and the Window menu
# lists it (names-window-menu.png). Closed, it opens again from File > Open
# (picked from the dialog's list) and from the recent-file list at the
# File menu's end (names-recent.png), whose path the settings file keeps
# whole in UTF-16. Ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
name='Grüße_æøå_éèç_ñ¿¡'
work=$out/names
rm -rf "$work"
mkdir -p "$work"
cp "$e2e_data/heights.txt" "$work/$name.txt"
# The dialogs start in the current folder, the work folder, once Wine's
# memory of the folder last used (another script's) is gone.
cd "$work" || exit
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
wine reg delete 'HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\ComDlg32' /f >/dev/null 2>&1
start_qob "$out/names.log" "$(winepath -w "$work/$name.txt")"
[ -n "$wid" ] || { bad "frame window appears with $name.txt named"; summary; exit; }
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# The frame's caption while the table's window is maximised names it.
frame_caption_names() {
  local i
  for i in $(seq 1 $((20 * slack))); do
    [ "$(xdotool getwindowname "$wid" 2>/dev/null)" = "QOB - [$1]" ] && return 0
    sleep 0.25
  done
  return 1
}

# File > Save As…: the name box offers the table's name; Return saves.
menu_keys f Down Down Down Down Down Return
dlg=$(wait_window '^Save QOB File$' 20)
if [ -n "$dlg" ]; then
  sleep 1.5
  shot names-save
  keys Return
  wait_gone "$dlg" 10 || bad "Return ends the Save dialog"
  for _ in $(seq 1 $((20 * slack))); do [ -f "$work/$name.qob" ] && break; sleep 0.25; done
  [ -f "$work/$name.qob" ] && ok "Save As saves $name.qob under the name it offered" ||
    bad "Save As saves $name.qob ($(ls "$work" | tr '\n' ' '); names-save.png)"
else
  bad "File > Save As… opens its dialog"
fi
sleep 1
shot names-saved

# Maximised by its caption's maximise box: the frame's caption names the table.
click_frame 350 62
if frame_caption_names "$name"; then ok "the maximised table's caption reads $name"
else bad "the maximised table's caption reads $name (got: $(xdotool getwindowname "$wid"))"; fi
menu_keys w End
sleep 1
shot names-window-menu
keys Escape Escape
wait_menu_gone
# Closed, then opened again through File > Open with its name typed.
keys ctrl+w
sleep 1.5
keys ctrl+o
dlg=$(wait_window '^Open Data Table$' 20)
if [ -n "$dlg" ]; then
  sleep 1
  # The saved file, the folder's only table, is the list's first item: a
  # click puts its name in the name box (xdotool cannot type all of these
  # letters into Wine).
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  xdotool mousemove --sync $((X + 86)) $((Y + 44)) click 1
  sleep 0.5
  shot names-open
  keys Return
  wait_gone "$dlg" 10 || bad "Return ends the Open dialog"
  frame_caption_names "$name" && ok "File > Open opens $name.qob by its name" ||
    bad "File > Open opens $name.qob (caption: $(xdotool getwindowname "$wid"); names-open.png)"
else
  bad "Ctrl+O shows the Open dialog"
fi
# The settings file keeps the path whole, in UTF-16.
if iconv -f UTF-16 -t UTF-8 "$WINEPREFIX/drive_c/windows/QOB.INI" 2>/dev/null | grep -qF "\\$name.qob"; then
  ok "the settings file's recent-file list holds the path"
else
  bad "the settings file's recent-file list holds the path ($(head -c 300 "$WINEPREFIX/drive_c/windows/QOB.INI" | od -c | head -3))"
fi
# Closed again, then opened from the recent-file list, the File menu's
# last item.
keys ctrl+w
sleep 1.5
[ "$(xdotool getwindowname "$wid" 2>/dev/null)" = QOB ] || bad "Ctrl+W closes the table"
menu_keys f End
sleep 1
shot names-recent
keys Return
frame_caption_names "$name" && ok "the recent-file list opens $name.qob" ||
  bad "the recent-file list opens $name.qob (caption: $(xdotool getwindowname "$wid"); names-recent.png)"
quit_dont_save "Ctrl+Q"
summary
