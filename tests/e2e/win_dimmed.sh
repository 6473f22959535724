#!/usr/bin/env bash
# Runs inside xvfb-run: a dialog's disabled buttons are drawn dimmed. Cars'
# table (ybx_cars.txt), Tables > Summary…: with no group and no statistic
# chosen its OK is disabled, drawn in grey (#808080, not a black pixel in
# its box), beside Cancel, enabled, in black. The dialog is kept as
# dimmed-summary.png.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit
start_with_table ybx_cars.txt
menu_keys t Return
dlg=$(wait_other_window 20)
if [ -z "$dlg" ] || [ "$(xdotool getwindowname "$dlg" 2>/dev/null)" != Summary ]; then
  shot dimmed-nodialog
  bad "Tables > Summary… opens its dialog"
  quit_qob dimmed
  summary
  exit
fi
ok "Tables > Summary… opens its dialog"
sleep 1
shot dimmed-summary
eval "$(xdotool getwindowgeometry --shell "$dlg")"
# OK and Cancel stand in the boxes at (18, 339) and (326, 339) of the
# dialog, 72 x 22.
okBlack=$(count_colour "$out/dimmed-summary.png" $((X + 18)) $((Y + 339)) 72 22 '#000000')
okGrey=$(count_colour "$out/dimmed-summary.png" $((X + 18)) $((Y + 339)) 72 22 '#808080')
cancelBlack=$(count_colour "$out/dimmed-summary.png" $((X + 326)) $((Y + 339)) 72 22 '#000000')
if [ "${okBlack:-1}" = 0 ] && [ "${okGrey:-0}" -gt 100 ]; then ok "the disabled OK is drawn in grey"
else bad "the disabled OK is drawn in grey (${okBlack:-?} black, ${okGrey:-?} grey pixels)"; fi
[ "${cancelBlack:-0}" -gt 100 ] && ok "the enabled Cancel is drawn in black" ||
  bad "the enabled Cancel is drawn in black (${cancelBlack:-0} black pixels)"
keys Escape
wait_gone "$dlg" 10 && ok "Escape cancels the dialog" || bad "Escape cancels the dialog"
quit_qob dimmed
summary
