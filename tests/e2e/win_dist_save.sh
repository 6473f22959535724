#!/usr/bin/env bash
# Runs inside xvfb-run: Analyze > Distribution of Y on heights named on the
# command line; the report's first box button drops the Distribution menu
# down, and its Save item, chosen, opens the Save menu beside the second
# box button, whose Ranks saves the ranks of Column 1 as a new column of
# the table; Don't Save at the question the new column raises on quit.
# Screenshots are kept as distsave-*.png. Points are in the frame's own
# coordinates, as in win_graph.sh.
set -u
source "$(dirname "$0")/lib.sh"
start_with_heights "$out/distsave.log"
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"
distribution_of_column1 && ok "the Distribution report shows its histogram" ||
  bad "the Distribution report shows its histogram"
# Save is the Distribution menu's seventh item, enabled.
click_frame 31 510
sleep 1
keys Down Down Down Down Down Down Down
sleep 0.5
shot distsave-menu
keys Return
sleep 1.5
shot distsave-submenu
[ -n "$(menu_popup)" ] && ok "Save opens the Save menu" || bad "Save opens the Save menu (distsave-submenu.png)"
# Ranks is the Save menu's third item.
keys Down Down Down Return
sleep 1.5
# The table in front, by a click on the part the report leaves in view:
# its third column holds the ranks, 1 to 21.
click_frame 320 300
sleep 1.5
shot distsave-table
eval "$(xdotool getwindowgeometry --shell "$wid")"
ink=$(count_dark "$out/distsave-table.png" $((X + 146)) $((Y + 116)) 70 310)
[ "${ink:-0}" -gt 150 ] && ok "Ranks adds the ranks as the table's third column ($ink dark pixels there)" ||
  bad "Ranks adds the ranks as the table's third column (${ink:-0} dark pixels there; distsave-table.png)"
quit_dont_save distsave
summary
