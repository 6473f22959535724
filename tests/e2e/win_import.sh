#!/usr/bin/env bash
# Runs inside xvfb-run: File > Preferences… shows its dialog, which saves
# a setting; File > Import > Text… shows the Import Text File
# dialog (the system's file dialog with the program's Help and Options…
# buttons); Options… shows the text import options over it; the file
# typed into the dialog opens as a table with its 20 rows in both columns.
# Screenshots are kept as import-*.png. Points are in the frame's and the
# dialogs' own coordinates (a fresh settings file puts them in the same
# places). Prints one line per check and ends with "N passed, M failed".
set -u
source "$(dirname "$0")/lib.sh"
data=$(cd "$(dirname "$0")/scenarios" && pwd)
cd "$(dirname "$exe")"
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
cp "$data/heights.txt" "$out/heights.txt"

start_qob "$out/import.log"
if [ -z "$wid" ]; then bad "frame window appears"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# File > Preferences… (the menu's eighth item) shows the Preferences
# dialog; Seconds turned off and OK store the clock setting in the
# settings file at once.
ini="$WINEPREFIX/drive_c/windows/QOB.INI"
menu_keys f Down Down Down Down Down Down Down Return
pref=$(wait_window '^Preferences$' 20)
if [ -n "$pref" ]; then
  ok "File > Preferences… shows the Preferences dialog"
  sleep 1
  shot import-preferences
  eval "$(xdotool getwindowgeometry --shell "$pref")"
  xdotool mousemove --sync $((X + 184)) $((Y + 314)) click 1
  sleep 0.4
  xdotool mousemove --sync $((X + 580)) $((Y + 336)) click 1  # OK, left of Cancel
  wait_gone "$pref" 10 && ok "OK closes the Preferences dialog" || bad "OK closes the Preferences dialog"
  for i in $(seq 1 30); do ini_text "$ini" | grep -q '^ClockShowSeconds=0' && break; sleep 0.2; done
  ini_text "$ini" | grep -q '^ClockShowSeconds=0' && ok "the dialog saves Seconds off in the settings file" ||
    bad "the dialog saves Seconds off in the settings file"
else
  shot import-preferences
  bad "File > Preferences… shows the Preferences dialog"
fi

# Import is the File menu's third item, Text… its submenu's first.
menu_keys f Down Down Right Return
dlg=$(wait_window '^Import Text File$' 20)
if [ -z "$dlg" ]; then
  shot import-dialog
  bad "File > Import > Text… shows the Import Text File dialog"
  quit_qob "Ctrl+Q"
  summary
  exit
fi
ok "File > Import > Text… shows the Import Text File dialog"
sleep 1
shot import-dialog
eval "$(xdotool getwindowgeometry --shell "$dlg")"
dx=$X dy=$Y dh=$HEIGHT
n=$(count_colours "$out/import-dialog.png" "$dx" "$dy" "$WIDTH" "$HEIGHT")
[ "${n:-0}" -ge 8 ] && ok "the dialog is drawn ($n colours)" || bad "the dialog is drawn ($n colours)"

# Options… (below Help at the dialog's lower right; the dialog's height
# follows the system font Wine finds).
xdotool mousemove --sync $((dx + 320)) $((dy + dh - 18)) click 1
opt=$(wait_window '^Text Import Options$' 10)
if [ -n "$opt" ]; then
  ok "Options… shows the text import options"
  sleep 1
  shot import-options
  eval "$(xdotool getwindowgeometry --shell "$opt")"
  # Its check boxes and radio buttons: the ticks are black on white.
  ink=$(count_colour "$out/import-options.png" "$X" "$Y" "$WIDTH" "$HEIGHT" '#000000')
  [ "${ink:-0}" -gt 300 ] && ok "the options show their controls ($ink black pixels)" ||
    bad "the options show their controls ($ink black pixels)"
  xdotool mousemove --sync $((X + 405)) $((Y + 16)) click 1
  wait_gone "$opt" 10 && ok "OK closes the options" || bad "OK closes the options"
else
  bad "Options… shows the text import options"
fi

# The file's name typed at once goes into File name: the options gave the
# keyboard back to it, not to the file type list. Then Open.
xdotool mousemove --sync $((dx + 200)) $((dy + 100)) 2>/dev/null
sleep 0.3
xdotool type --delay 30 "$(winepath -w "$out/heights.txt")"
sleep 0.3
keys Return
wait_gone "$dlg" 15 && ok "Open ends the dialog" || bad "Open ends the dialog"

# The table opens cascaded over the empty one: its first 20 rows (all the
# window shows) have text in both cells.
sleep 2
shot import-table
eval "$(xdotool getwindowgeometry --shell "$wid")"
filled() {  # $1 cell left in the frame, $2 row
  local n
  n=$(count_dark "$out/import-table.png" $((X + $1)) $((Y + 137 + 16 * ($2 - 1))) 40 12)
  [ "${n:-0}" -gt 5 ]
}
rows=0
for r in $(seq 1 20); do filled 68 "$r" && filled 114 "$r" && rows=$((rows + 1)); done
[ "$rows" = 20 ] && ok "the imported table shows its rows in both columns" ||
  bad "the imported table shows its rows in both columns ($rows of 20 rows)"

quit_qob "Ctrl+Q with the imported table open"
summary
