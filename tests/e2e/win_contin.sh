#!/usr/bin/env bash
# Runs inside xvfb-run: File > Preferences… and the contingency
# preferences reached from its Analyze Menu box, the Expected cell line
# ticked there; then HairEyeColor as rows with a count column
# (contin_haireye.txt: Hair, Eye, Sex, Count) named on the command line,
# Analyze > Fit Y by X through its launch dialog (Hair as Y, Eye as X,
# Count as Freq): the contingency report's mosaic plot in its colours and
# the crosstab below it. The screenshot is kept as contin-report.png.
# Points are in the dialog's own coordinates, as in win_survival.sh.
set -u
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$exe")" || exit
start_with_table contin_haireye.txt
# File > Preferences…, its Analyze Menu box's Contingency... item: the
# contingency preferences with the Expected cell line ticked, which new
# reports then show.
platform_prefs contin 3 "Fit Nom-by-Nom" "200 118" "181 276"  # OK, left of Cancel
# Hair to Y, Eye to X, Count to Freq
fit_y_by_x contin "63 138" "79 82" "111 226"
# The mosaic's tiles: Brown hair's blue among them, inside the plot.
if wait_colour '#0000FF' 30 130 280 250 500 60; then
  sleep 1
  shot contin-report
  ok "the contingency report draws its mosaic plot"
  dark=$(count_dark "$out/contin-report.png" 40 380 280 110)
  [ "${dark:-0}" -gt 500 ] && ok "the crosstab shows its counts ($dark dark pixels)" ||
    bad "the crosstab shows its counts (${dark:-0} dark pixels)"
  # The crosstab's corner names its cell lines: "Count" and, from the
  # preferences, "Expected" below it (about 50 dark pixels for Count alone).
  corner=$(count_dark "$out/contin-report.png" 55 433 45 14)
  [ "${corner:-0}" -gt 75 ] && ok "the preferences' Expected line shows in the crosstab ($corner dark pixels)" ||
    bad "the preferences' Expected line shows in the crosstab (${corner:-0} dark pixels)"
else
  cp "$out/poll.png" "$out/contin-report.png"
  bad "the contingency report draws its mosaic plot"
fi
quit_qob contin
clear_prefs_file
summary
