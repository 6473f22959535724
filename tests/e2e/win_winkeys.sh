#!/usr/bin/env bash
# Runs inside xvfb-run: Windows' conventions in dialogs the program loads
# without its dialog helpers, on cars (ybx_cars.txt) named on the command line.
# - File > Preferences… shows OK left of Cancel (Windows' order): the box
#   where the resource puts Cancel (546-616) holds the shorter text now.
# - Rows > Add Rows…: its count field takes Ctrl+A, Home, End and
#   Shift+Home as a Windows edit field does ("2", Home "1", End "0",
#   Shift+Home "3" leaves "3", one glyph, not "2103"), and a double click
#   selects what it holds ("45" typed, a double click, "4" leaves "4").
# - Analyze > Distribution of Y: a click on the column list's first row
#   (speed) and Shift+Down select dist too, drawn in the list's highlight
#   (Shift with an arrow was the table's accelerator, which took the key
#   away from the dialog).
# Screenshots: winkeys-preferences.png, winkeys-home.png, winkeys-double.png,
# winkeys-list.png.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit
start_with_table ybx_cars.txt

menu_keys f Down Down Down Down Down Down Down Return
pref=$(wait_window '^Preferences$' 20)
if [ -n "$pref" ]; then
  sleep 1
  shot winkeys-preferences
  eval "$(xdotool getwindowgeometry --shell "$pref")"
  # The buttons' boxes (70 x 20) as the resource places them, the frame's
  # two pixels in: "OK" has far less ink than "Cancel".
  left=$(count_dark "$out/winkeys-preferences.png" $((X + 550)) $((Y + 328)) 62 16)
  right=$(count_dark "$out/winkeys-preferences.png" $((X + 634)) $((Y + 328)) 62 16)
  if [ "${left:-0}" -gt 0 ] && [ "${right:-0}" -gt $((${left:-0} * 3 / 2)) ]; then
    ok "Preferences shows OK left of Cancel (${left} and ${right} dark pixels)"
  else
    bad "Preferences shows OK left of Cancel (${left:-?} and ${right:-?} dark pixels)"
  fi
  keys Escape
  wait_gone "$pref" 10 && ok "Escape closes Preferences" || bad "Escape closes Preferences"
else
  shot winkeys-nopreferences
  bad "File > Preferences… shows its dialog"
fi

# The count field (156-220 by 40-56 in the dialog), the frame's pixels in.
field_ink() { count_dark "$out/$1.png" $((X + 157)) $((Y + 41)) 58 14; }
menu_keys r Down Down Down Down Down Down Down Down Down Down Down Return
if dlg=$(wait_other_window 15); then
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  keys ctrl+a
  xdotool type --delay 80 2
  keys Home
  xdotool type --delay 80 1
  keys End
  xdotool type --delay 80 0
  keys shift+Home
  xdotool type --delay 80 3
  sleep 0.5
  shot winkeys-home
  ink=$(field_ink winkeys-home)
  # One glyph is about 20 pixels of ink; "2103" four times that.
  if [ "${ink:-0}" -gt 5 ] && [ "${ink:-0}" -lt 35 ]; then
    ok "Ctrl+A, Home, End and Shift+Home edit the field as Windows does ($ink dark pixels)"
  else
    bad "Ctrl+A, Home, End and Shift+Home edit the field as Windows does (${ink:-0} dark pixels)"
  fi
  keys End
  xdotool type --delay 80 45
  xdotool mousemove --sync $((X + 170)) $((Y + 48)) click --repeat 2 --delay 80 1
  xdotool type --delay 80 4
  sleep 0.5
  shot winkeys-double
  ink=$(field_ink winkeys-double)
  if [ "${ink:-0}" -gt 5 ] && [ "${ink:-0}" -lt 35 ]; then
    ok "a double click selects the field's text, which typing replaces ($ink dark pixels)"
  else
    bad "a double click selects the field's text, which typing replaces (${ink:-0} dark pixels)"
  fi
  keys Escape
  wait_gone "$dlg" 10 && ok "Escape closes Add Rows" || bad "Escape closes Add Rows"
else
  shot winkeys-noaddrows
  bad "Rows > Add Rows… shows its dialog"
fi
menu_keys a Return
dlg=$(wait_window '^Distribution$' 20)
if [ -n "$dlg" ]; then
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  xdotool mousemove --sync $((X + 66)) $((Y + 63)) click 1
  sleep 0.4
  keys shift+Down
  sleep 0.5
  shot winkeys-list
  # The list's second row (dist), below the first.
  second=$(count_colour "$out/winkeys-list.png" $((X + 30)) $((Y + 74)) 100 10 '#3096FA')
  [ "${second:-0}" -gt 600 ] && ok "Shift+Down extends the column list's selection ($second highlighted pixels)" ||
    bad "Shift+Down extends the column list's selection (${second:-0} highlighted pixels)"
  keys Escape
  wait_gone "$dlg" 10 && ok "Escape closes the launch dialog" || bad "Escape closes the launch dialog"
else
  bad "the Distribution launch dialog opens"
fi
quit_qob winkeys
summary
