#!/usr/bin/env bash
# Runs inside xvfb-run: a report pop-up's item opens its submenu, and the
# submenu's item is the one taken. Cars' table (ybx_cars.txt) through
# Fit Y by X (dist by speed); the scatterplot's fit pop-up, Fit Polynomial
# (its fourth item), its submenu's second item "3, cubic": the report's
# text, copied with Ctrl+C and read by xclip, names the cubic fit and has
# R's coefficients. The
# screen with the submenu open is kept as submenu-open.png, the report
# with its cubic as submenu-cubic.png.
set -u
source "$(dirname "$0")/lib.sh"
if ! command -v xclip >/dev/null; then
  echo "skipped: the report's text is read through xclip (scripts/setup installs it)"
  summary
  exit 0
fi
cd "$(dirname "$exe")" || exit
start_with_table ybx_cars.txt
fit_y_by_x submenu "79 138" "63 82"
wait_colour '#00FFFF' 30 130 280 250 200 60 && ok "the report opens" || bad "the report opens"
click_frame 40 372
for _ in $(seq 1 30); do [ -n "$(menu_popup)" ] && break; sleep 0.1; done
sleep 0.3
keys Down Down Down Down Right
sleep 0.5
keys Down
sleep 0.5
shot submenu-open
# Two menu windows stand open: the pop-up and the submenu beside it.
menus=$(xdotool search --onlyvisible --classname 'qob.exe' 2>/dev/null | while read -r w; do
  [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] && xdotool getwindowgeometry "$w" 2>/dev/null |
    grep -q 'Geometry: [0-9][0-9]' && echo "$w"
done | wc -l)
[ "$menus" -ge 2 ] && ok "Fit Polynomial opens its submenu" || bad "Fit Polynomial opens its submenu ($menus menu windows)"
keys Return
# The cubic is drawn in red, as every fitted line.
wait_colour '#FF0000' 30 130 280 220 20 20 && ok "the chosen fit is drawn" || bad "the chosen fit is drawn"
sleep 1
shot submenu-cubic
printf '' | timeout 10 xclip -selection clipboard -i 2>/dev/null
click_frame 300 140
keys ctrl+c
text=""
for _ in $(seq 1 40); do
  text=$(timeout 10 xclip -o -selection clipboard 2>/dev/null | tr '\r' '\n')
  [ -n "$text" ] && break
  sleep 0.25
done
# R: coef(lm(dist ~ speed + I(speed^2) + I(speed^3), cars)) gives
# -19.50504910, 6.80110597, -0.34965781, 0.01025205.
printf "%s\n" "$text" >"$out/submenu-report.txt"
if grep -q '^Polynomial Fit Degree=3' <<<"$text" &&
  grep -qF 'dist = -19.505 + 6.80111 speed – 0.34966 speed^2 + 0.01025 speed^3' <<<"$text"; then
  ok "the submenu's item gives the cubic fit"
else
  bad "the submenu's item gives the cubic fit (the report has: $(grep -o 'Polynomial Fit Degree=[0-9]*' <<<"$text" | head -1))"
fi
quit_qob submenu
summary
