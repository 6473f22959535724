#!/usr/bin/env bash
# Runs inside xvfb-run: Wine managing the program's windows itself (its X11
# driver's Managed=N, no window manager's stacking), as Windows does, where
# activating a window lifts it over the others. Windows keeps a window
# owned by another above its owner; the modeless Fit Model launch dialog,
# owned by the frame, stays in front of it:
# - warpbreaks (fitmodel_warpbreaks.txt) with the frame maximised from its
#   caption's maximise box: Analyze > Fit Model, breaks to Y, tension
#   added, Run Model. The report opens and the frame takes the activation
#   from the dialog; the dialog's lower part, below the report, still shows
#   over the document area's gray.
# - a click on the frame's caption (the frame activated by Windows) leaves
#   the dialog in front too.
# Wine draws the captions here: a window's geometry is its outer one, its
# client area 3 pixels in and 22 down. The setting is the lane's prefix's,
# taken back when the script ends.
# Screenshots: unmanaged-run.png, unmanaged-caption.png.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit
key='HKCU\Software\Wine\X11 Driver'
restore() {
  wineserver -k 2>/dev/null
  wine reg delete "$key" /v Managed /f >/dev/null 2>&1
  wineserver -w
}
trap restore EXIT
wine reg add "$key" /v Managed /d N /f >/dev/null 2>&1
start_with_table fitmodel_warpbreaks.txt
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --sync $((X + WIDTH - 33)) $((Y + 13)) click 1  # the maximise box
sleep 2
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" -ge 1024 ] && ok "the frame is maximised from its caption" ||
  bad "the frame is maximised from its caption (${WIDTH}x$HEIGHT)"
wait_ready >/dev/null
menu_keys a Down Down Return
dlg=$(wait_window '^fitmodel_warpbreaks: Fit Model$' 20)
if [ -z "$dlg" ]; then
  shot unmanaged-nodialog
  bad "the Fit Model launch dialog opens (unmanaged-nodialog.png)"
  quit_qob unmanaged
  summary
  exit
fi
sleep 1
eval "$(xdotool getwindowgeometry --shell "$dlg")"
DX=$((X + 3)) DY=$((Y + 22))
warpbreaks_breaks_by_tension
xdotool mousemove --sync $((DX + 550)) $((DY + 110)) click 1  # Run Model
sleep 4
shot unmanaged-run
# The report stands over the dialog's upper part; below the report's
# bottom edge, right of the Attributes button (the dialog's rows 368 to
# 396 from column 372), only the dialog can show its white face, where the
# document area is gray without it.
dialog_shows() {
  local white gray
  white=$(count_colour "$out/$1.png" $((DX + 372)) $((DY + 368)) 260 28 '#FFFFFF')
  gray=$(count_colour "$out/$1.png" $((DX + 372)) $((DY + 368)) 260 28 '#808080')
  [ "${white:-0}" -gt 7000 ] && [ "${gray:-1}" = 0 ] && ok "$2 ($white white pixels)" ||
    bad "$2 (${white:-0} white, ${gray:-?} gray pixels of 7280; $1.png)"
}
dialog_shows unmanaged-run "after Run Model the launch dialog stays in front of the maximised frame"
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --sync $((X + 300)) $((Y + 10)) click 1  # the frame's caption
sleep 1.5
shot unmanaged-caption
dialog_shows unmanaged-caption "a click on the frame's caption leaves the launch dialog in front"
xdotool mousemove --sync $((DX + 550)) $((DY + 140)) click 1  # Close
wait_gone "$dlg" 10 && ok "the launch dialog's Close button closes it" || bad "the launch dialog's Close button closes it"
quit_qob unmanaged
summary
