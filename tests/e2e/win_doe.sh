#!/usr/bin/env bash
# Runs inside xvfb-run: Tables > Design Experiment… (the menu's last item)
# shows the design window; its Screening Designs button opens the screening
# dialog, which lists the designs for six factors. Screenshots
# doe-window.png and doe-screening.png are kept.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit
rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
start_qob "$out/doe.log"
if [ -z "$wid" ]; then bad "frame window appears"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"

# Up from the first item reaches the last one, Design Experiment…. The
# design window and the screening dialog are document windows inside the
# frame, found by what they draw at the places a fresh settings file gives
# them (the frame's own coordinates).
eval "$(xdotool getwindowgeometry --shell "$wid")"
FX=$X; FY=$Y
menu_keys t Up Return
if wait_colour '#000000' $((FX + 225)) $((FY + 120)) 200 80 100 10; then
  ok "Tables > Design Experiment… opens the design window"
  sleep 1
  shot doe-window
  dark=$(count_dark "$out/doe-window.png" $((FX + 211)) $((FY + 77)) 330 270)
  [ "${dark:-0}" -gt 1500 ] && ok "the design window draws its buttons and labels ($dark dark pixels)" ||
    bad "the design window draws its buttons and labels (${dark:-0} dark pixels)"
  xdotool mousemove --sync $((FX + 320)) $((FY + 164)) click 1  # Screening Designs…
  sleep 2
  # The factor count has the focus, its text selected: six factors, and
  # Return lists their designs while none are listed.
  xdotool type --delay 80 6
  sleep 0.3
  keys Return
  sleep 2
  shot doe-screening
  # The list's right part stands where the design window left the frame's
  # grey: white behind the resolution texts once the dialog lists.
  white=$(count_colour "$out/doe-screening.png" $((FX + 556)) $((FY + 97)) 70 150 '#FFFFFF')
  dark=$(count_dark "$out/doe-screening.png" $((FX + 556)) $((FY + 97)) 70 150)
  if [ "${white:-0}" -gt 5000 ] && [ "${dark:-0}" -gt 200 ]; then
    ok "the screening dialog lists the designs for six factors ($dark dark pixels)"
  else
    bad "the screening dialog lists the designs for six factors (${white:-0} white, ${dark:-0} dark pixels)"
  fi
else
  shot doe-nowindow
  bad "Tables > Design Experiment… opens the design window"
fi
quit_qob doe
summary
