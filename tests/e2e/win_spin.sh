#!/usr/bin/env bash
# Runs inside xvfb-run: Graph > Spinning Plot of randu (a table named on the
# command line) through its role dialog, drawn through the off-screen
# buffer; the arrow keys turn the cloud, and a click on a point selects its
# row in the table. Then again with SpinUseGDIOnly=1 in the settings file,
# where every marker is drawn by lines, and with SpinWin32UseDDB=1, where
# the buffer is a device-dependent bitmap (on a screen of more than 16 bits
# its markers are lines too). Each buffer is GDI's own, copied to the
# window by BitBlt. Screenshots are kept as spin-*.png.
# Points are in the frame's own coordinates, as in win_report.sh.
set -u
source "$(dirname "$0")/lib.sh"
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/scenarios" && pwd)
cd "$(dirname "$exe")" || exit
cp "$data/spin_randu.txt" "$out/spin_randu.txt"
ini=$WINEPREFIX/drive_c/windows/QOB.INI

# The plot's frame: white and grey points on black inside the report.
spin_of_randu() {
  local tag=$1 dlg
  menu_keys g Down Down Return
  dlg=$(wait_window '^Spinning Plot$' 20)
  if [ -z "$dlg" ]; then
    shot "spin-$tag-nodialog"
    bad "the Spinning Plot role dialog opens ($tag)"
    return 1
  fi
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  for row in 63 79 95; do
    xdotool mousemove --sync $((X + 66)) $((Y + row)) click 1
    sleep 0.3
    xdotool mousemove --sync $((X + 245)) $((Y + 82)) click 1
    sleep 0.3
  done
  shot "spin-$tag-launch"
  xdotool mousemove --sync $((X + 53)) $((Y + 310)) click 1
  wait_gone "$dlg" 20 || { bad "OK ends the role dialog ($tag)"; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  wait_colour '#000000' $((X + 150)) $((Y + 100)) 200 200 20000 30
}

# The frame's black square in screen coordinates (fx, fy, size), from the
# frame window's place: a fresh settings file puts the first report there,
# and the program cascades the next one 20 pixels down and right.
frame_box() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  fx=$((X + 160 + $1)) fy=$((Y + 110 + $1)) fs=250
}

# White pixels in the 9 x 9 box around ($2, $3) of the PNG $1.
white_near() { count_colour "$1" $(($2 - 4)) $(($3 - 4)) 9 9 '#FFFFFF'; }

# Left arrow ten times turns the cloud: the frame's pixels change. Then a
# click on a white point selects its row, which is drawn larger.
turn_and_pick() {
  local tag=$1 how=$2 diff px py before after
  frame_box "$3"
  keys Left Left Left Left Left Left Left Left Left Left
  # Polled: the shot is taken once the frame has moved, up to 10 s.
  for _ in $(seq 1 40); do
    shot "spin-$tag-turned"
    diff=$(/usr/bin/compare -metric AE -crop "${fs}x${fs}+$fx+$fy" "$out/spin-$tag-report.png" "$out/spin-$tag-turned.png" null: 2>&1)
    [ "${diff%%.*}" -gt 200 ] 2>/dev/null && break
    sleep 0.25
  done
  # Ten keys turn it further than one: let the last of them land.
  sleep 0.5
  shot "spin-$tag-turned"
  diff=$(/usr/bin/compare -metric AE -crop "${fs}x${fs}+$fx+$fy" "$out/spin-$tag-report.png" "$out/spin-$tag-turned.png" null: 2>&1)
  [ "${diff%%.*}" -gt 200 ] 2>/dev/null && ok "the arrow keys turn the cloud ($how)" ||
    bad "the arrow keys turn the cloud ($how: $diff pixels changed)"
  # A white point in the cloud's lower left quarter, away from the axes
  # (white lines from the centre) and their letters.
  read -r px py < <(/usr/bin/convert "$out/spin-$tag-turned.png" -crop "${fs}x${fs}+$fx+$fy" +repage txt:- 2>/dev/null |
    sed -n 's/^\([0-9]*\),\([0-9]*\):.*#FFFFFF.*/\1 \2/p' |
    awk -v x=$fx -v y=$fy -v c=$((fs / 2)) '$1 < c - 12 && $1 > c - 60 && $2 > c + 12 && $2 < c + 60 {print $1 + x, $2 + y; exit}')
  echo "frame at $fx $fy; clicking $px $py" >>"$out/spin-clicks.log"
  if [ -z "${px:-}" ]; then bad "a white point to click ($how)"; return; fi
  before=$(white_near "$out/spin-$tag-turned.png" "$px" "$py")
  xdotool mousemove --sync "$px" "$py" click 1
  for _ in $(seq 1 40); do
    shot "spin-$tag-picked"
    after=$(white_near "$out/spin-$tag-picked.png" "$px" "$py")
    [ "${after:-0}" -gt "${before:-0}" ] && break
    sleep 0.25
  done
  [ "${after:-0}" -gt "${before:-0}" ] && ok "a click selects a point, drawn larger ($how: $before to $after white pixels)" ||
    bad "a click selects a point, drawn larger ($how: $before to $after white pixels)"
}

# One start: the plot through the DIB section, closed (Ctrl+W), then a
# setting written into the settings file, which the next plot reads when it
# opens its buffer.
spin_plot() {
  local tag=$1 how=$2 shift=$3
  if spin_of_randu "$tag"; then
    sleep 1
    shot "spin-$tag-report"
    ok "the spinning plot draws its frame ($how)"
    turn_and_pick "$tag" "$how" "$shift"
  else
    cp "$out/poll.png" "$out/spin-$tag-report.png" 2>/dev/null
    bad "the spinning plot draws its frame ($how)"
  fi
}

# Sets one [Preferences] key of the settings file (UTF-16) to 1, the other
# spin key to 0.
spin_key() {
  local on=$1 off=$2 t
  t=$(mktemp)
  ini_text "$ini" | sed "/^$on=/d;/^$off=/d" >"$t"
  if grep -q '^\[Preferences\]' "$t"; then
    sed -i "s/^\[Preferences\]\r\?\$/&\n$on=1\r\n$off=0\r/" "$t"
  else
    printf '[Preferences]\r\n%s=1\r\n%s=0\r\n' "$on" "$off" >>"$t"
  fi
  ini_write "$ini" <"$t"
  rm -f "$t"
}

rm -f "$ini"
start_qob "$out/spin.log" "$(winepath -w "$out/spin_randu.txt")"
if [ -z "$wid" ]; then bad "frame window appears with spin_randu.txt named"; summary; exit; fi
wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"
spin_plot dib "DIB section" 0
keys ctrl+w
sleep 1
spin_key SpinUseGDIOnly SpinWin32UseDDB
wait_ready >/dev/null
spin_plot gdi "GDI only" 20
keys ctrl+w
sleep 1
spin_key SpinWin32UseDDB SpinUseGDIOnly
wait_ready >/dev/null
spin_plot ddb "device bitmap" 40
quit_qob spin
rm -f "$ini"
summary
