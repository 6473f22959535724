# Sourced by the win_*.sh scripts: the check counters, the closing line,
# and starting the program until its frame window shows.
pass=0; fail=0
ok() { echo "ok: $1"; pass=$((pass + 1)); }
bad() { echo "FAILED: $1"; fail=$((fail + 1)); }
out=$QOB_E2E_OUT
exe=$QOB_EXE
# Every bound a script gives for something to show or end is multiplied by
# this: a bound costs nothing when what it waits for comes, and a loaded
# two-core machine takes several times as long as a free one.
slack=${QOB_E2E_SLACK:-3}
# A bound of $1 seconds, with the slack.
secs() { echo $(( $1 * slack )); }
# The scenarios' tables, found before a script changes folder.
e2e_data=$(cd "$(dirname "${BASH_SOURCE[0]}")/scenarios" && pwd)

# The settings file $1 (UTF-16, as the program keeps it) as UTF-8 text on
# stdout; nothing when there is none.
ini_text() {
  [ -f "$1" ] && iconv -f UTF-16 -t UTF-8 "$1" 2>/dev/null
}
# UTF-8 text from stdin written as the settings file $1, in UTF-16 with its
# byte-order mark, in one step.
ini_write() {
  local t
  t=$(mktemp "$1.XXXXXX") || return 1
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$t" && mv -f "$t" "$1"
}

# Prints the closing line and sets the exit status.
summary() {
  echo "$pass passed, $fail failed"
  [ "$fail" = 0 ]
}

# Starts QOB.exe in the background with its output in $1 and the rest as
# its arguments; sets app (the process) and wid (its frame window, empty if
# none showed).
start_qob() {
  local log=$1
  shift
  wine "$exe" "$@" >"$log" 2>&1 &
  app=$!
  # The frame by its caption: the splash screen and the palettes are
  # windows of the program's class too, and come and go during start-up.
  wid=$(timeout "$(secs 40)" xdotool search --sync --onlyvisible --name '^QOB$' 2>/dev/null | head -1)
  [ -n "$wid" ] || wid=$(timeout "$(secs 20)" xdotool search --sync --onlyvisible --classname 'qob.exe' 2>/dev/null | head -1)
}

# Waits up to $2 seconds (default 20) for a visible window whose caption
# matches the pattern $1 and prints its id; empty when none showed.
wait_window() {
  timeout "$(secs "${2:-20}")" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1
}

# Waits up to $2 seconds (default 20) until the window $1 is gone or hidden;
# false when it stays.
wait_gone() {
  local i
  for i in $(seq 1 $(($(secs "${2:-20}") * 10))); do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  return 1
}

# Saves the screen as $out/$1.png.
shot() {
  /usr/bin/import -window root "$out/$1.png" 2>/dev/null
}

# Pixels of the exact colour $6 (e.g. '#00FF00') in the rectangle $2 $3
# (left, top) $4 $5 (width, height) of the PNG $1.
count_colour() {
  /usr/bin/convert "$1" -crop "$4x$5+$2+$3" +repage txt:- 2>/dev/null | grep -ci " $6 "
}

# Dark pixels (text drawn smooth is black only at its strokes' cores) in
# the rectangle $2 $3 $4 $5 of the PNG $1.
count_dark() {
  /usr/bin/convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace Gray -threshold 60% txt:- 2>/dev/null | grep -c '#000000'
}

# Distinct colours in the rectangle $2 $3 $4 $5 of the PNG $1.
count_colours() {
  /usr/bin/convert "$1" -crop "$4x$5+$2+$3" +repage -unique-colors txt:- 2>/dev/null | grep -c '#'
}

# Polls the screen until the rectangle $2 $3 $4 $5 holds more than $6
# pixels of the colour $1, for up to $7 seconds (default 20); the last
# screen stays in $out/poll.png.
wait_colour() {
  local i n
  for i in $(seq 1 $(($(secs "${7:-20}") * 4))); do
    shot poll
    n=$(count_colour "$out/poll.png" "$2" "$3" "$4" "$5" "$1")
    [ "${n:-0}" -gt "$6" ] && return 0
    sleep 0.25
  done
  return 1
}

# Clicks at ($1, $2) in the frame window $wid (its own coordinates), the
# mouse moved there first so Wine sees it arrive.
click_frame() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove --sync $((X + $1)) $((Y + $2)) click ${3:-1} 2>/dev/null
}

# Sends the keys to the frame: without a window manager the focus follows
# the click that click_frame gave, so the keys go to the focused window.
keys() {
  xdotool key --delay 80 "$@" 2>/dev/null
}

# The program's menus drop down as unnamed windows of its class.
menu_popup() {
  xdotool search --onlyvisible --classname 'qob.exe' 2>/dev/null | while read -r w; do
    [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] && xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: [0-9][0-9]' && echo "$w"
  done | head -1
}

# Waits up to $1 seconds (default 10) for a menu to drop down or pop up;
# false when none did.
wait_menu() {
  local j
  for j in $(seq 1 $(($(secs "${1:-10}") * 10))); do
    [ -n "$(menu_popup)" ] && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to $1 seconds (default 10) until no menu is down.
wait_menu_gone() {
  local j
  for j in $(seq 1 $(($(secs "${1:-10}") * 10))); do
    [ -z "$(menu_popup)" ] && return 0
    sleep 0.1
  done
  return 1
}

# Drops the menu of the Alt key $1 down, waits for it, then presses the
# keys that follow (arrows, Return); false when it never dropped down.
menu_keys() {
  local letter=$1 j
  shift
  keys "alt+$letter"
  for j in $(seq 1 $((50 * slack))); do
    if [ -n "$(menu_popup)" ]; then
      sleep 0.2
      keys "$@"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# A visible window of the program other than the frame and the palettes
# (an alert, a dialog; no menu may be down), waited for up to $1 seconds (default 10).
wait_other_window() {
  local i w n
  for i in $(seq 1 $(($(secs "${1:-10}") * 10))); do
    for w in $(xdotool search --onlyvisible --classname 'qob.exe' 2>/dev/null); do
      n=$(xdotool getwindowname "$w" 2>/dev/null)
      case $n in
        QOB | Tools | Colors | Markers | "Default IME") ;;
        "") # alerts have no caption; the program's 1-pixel helpers are skipped
          xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: [0-9]\{3,\}x[0-9]\{2,\}' && { echo "$w"; return 0; } ;;
        *) echo "$w"; return 0 ;;
      esac
    done
    sleep 0.1
  done
  return 1
}

# Waits until the program answers the keyboard: gives the frame the mouse
# (its status bar), presses Alt+F until the File menu drops down (a key
# sent while start-up still runs, or while the splash screen holds the
# mouse, is lost), then closes the menu. False after $1 seconds (default
# 30).
wait_ready() {
  local i j
  for i in $(seq 1 $((($(secs "${1:-30}") + 2) / 3))); do
    xdotool search --onlyvisible --name '^About QOB$' >/dev/null 2>&1 && { sleep 0.5; continue; }
    eval "$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null)" || return 1
    xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT - 10)) click 1 2>/dev/null
    keys alt+f
    for j in $(seq 1 30); do
      if [ -n "$(menu_popup)" ]; then
        keys Escape Escape
        for j in $(seq 1 20); do [ -z "$(menu_popup)" ] && return 0; sleep 0.1; done
        return 0
      fi
      sleep 0.1
    done
  done
  return 1
}

# Ends the program with File > Exit's key (Ctrl+Q) once it answers the
# keyboard, and waits up to $2 seconds (default 20) for it to end; a
# program still there has its screen kept (a question or an alert would
# hold it).
quit_qob() {
  local label=$1
  wait_ready || echo "$label: the File menu never dropped down before Ctrl+Q" >&2
  keys ctrl+q
  wait_program_end "$label" "${2:-20}"
}

# Ctrl+Q, and Don't Save at the save question when one comes; then as quit_qob.
quit_dont_save() {
  local label=$1 ask
  wait_ready >/dev/null
  keys ctrl+q
  if ask=$(wait_other_window 15); then
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$ask")"
    xdotool mousemove --sync $((X + 89)) $((Y + 88)) click 1
  fi
  wait_program_end "$label" "${2:-20}"
}

# Waits up to $2 seconds (scaled) for the program to end; counts its exit code.
wait_program_end() {
  local label=$1 limit=$(secs "$2") i
  for i in $(seq 1 $((limit * 10))); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app" 2>/dev/null; then
    shot "stuck-${label// /_}"
    bad "$label ends the program (screen in stuck-${label// /_}.png)"
    kill "$app" 2>/dev/null
    return 1
  fi
  wait "$app"
  local rc=$?
  if [ "$rc" = 0 ]; then ok "$label ends the program with exit code 0"; else bad "$label exit code 0 (got $rc)"; fi
}

# A fresh settings file and heights.txt copied beside the logs, then the
# program started on it ($1: the log); says so and ends the script when no
# frame window appears.
start_with_heights() {
  local data
  data=$(cd "$(dirname "${BASH_SOURCE[0]}")/scenarios" && pwd)
  cd "$(dirname "$exe")" || exit
  rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
  cp "$data/heights.txt" "$out/heights.txt"
  start_qob "$1" "$(winepath -w "$out/heights.txt")"
  if [ -z "$wid" ]; then bad "frame window appears with heights.txt named"; summary; exit; fi
}

# Analyze > Distribution of Y with Column 1 in the Columns role, OK; the
# report shows its histogram (bars dotted in green) within 20 seconds.
distribution_of_column1() {
  local dlg
  menu_keys a Return
  dlg=$(wait_window '^Distribution$' 20)
  if [ -n "$dlg" ]; then
    eval "$(xdotool getwindowgeometry --shell "$dlg")"
    xdotool mousemove --sync $((X + 66)) $((Y + 63)) click 1
    sleep 0.4
    xdotool mousemove --sync $((X + 245)) $((Y + 82)) click 1
    sleep 0.4
    xdotool mousemove --sync $((X + 53)) $((Y + 310)) click 1
    wait_gone "$dlg" 20 || bad "OK ends the launch dialog"
  else
    bad "launch dialog opens as its own window"
  fi
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  wait_colour '#00FF00' $((X + 30)) $((Y + 120)) 200 250 200 30
}

# The table's row-header cells: black where the row is selected. Row r's
# header lies at (12, 120 + 16 (r - 1)) in the frame.
selected_rows() {
  local png=$1 r rows=""
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  for r in $(seq 1 20); do
    [ "$(count_colour "$png" $((X + 12)) $((Y + 120 + 16 * (r - 1))) 1 1 '#000000')" = 1 ] && rows="$rows $r"
  done
  echo "${rows# }"
}

# Starts the program with the scenario table $1 (tests/e2e/scenarios)
# named on the command line, on fresh settings, and waits until it takes
# keys; no frame ends the script.
start_with_table() {
  rm -f "$WINEPREFIX/drive_c/windows/QOB.INI"
  cp "$e2e_data/$1" "$out/$1"
  start_qob "$out/${1%.txt}.log" "$(winepath -w "$out/$1")"
  if [ -z "$wid" ]; then bad "frame window appears with $1 named"; summary; exit; fi
  wait_ready && ok "the program answers the keyboard" || bad "the program answers the keyboard"
}

# A table named on the command line (start_with_table), then Analyze > Fit
# Model (the menu's third item): dlg is the modeless launch dialog, DX and
# DY (and X and Y) its corner. When it never shows, $2-nodialog.png is kept
# and the script ends.
start_fit_model() {
  local table=$1 name=$2
  start_with_table "$table"
  menu_keys a Down Down Return
  dlg=$(wait_window "^${table%.*}: Fit Model\$" 20)
  if [ -z "$dlg" ]; then
    shot "$name-nodialog"
    bad "the Fit Model launch dialog opens"
    quit_qob "$name"
    summary
    exit
  fi
  ok "the Fit Model launch dialog opens"
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  DX=$X DY=$Y
}

# Cols > New Column…, its Source pop-up's Formula item, OK: the new
# column's calculator opens. Answers false, having taken the shot $1-newcolumn
# and said so, when the dialog never shows.
new_formula_column() {
  local name=$1 dlg
  menu_keys c Down Down Return
  # By its caption: with the documents maximised the frame's caption names
  # the front one, and another window would be the frame.
  dlg=$(wait_window '^New Column$' 15)
  if [ -z "$dlg" ]; then
    shot "$name-newcolumn"
    bad "Cols > New Column… opens its dialog ($name-newcolumn.png)"
    return 1
  fi
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  xdotool mousemove --sync $((X + 400)) $((Y + 50)) click 1
  # The Source item is picked once its pop-up shows, and OK once it closed.
  wait_menu 10 || { shot "$name-newcolumn"; bad "the Source pop-up opens ($name-newcolumn.png)"; return 1; }
  sleep 0.3
  # The menu drops below the button (its bottom at 60), 17 pixels an item.
  xdotool mousemove --sync $((X + 380)) $((Y + 89)) click 1
  wait_menu_gone 10
  sleep 0.5
  xdotool mousemove --sync $((X + 335)) $((Y + 354)) click 1
  wait_gone "$dlg" 10 && ok "OK ends the New Column dialog" || bad "OK ends the New Column dialog"
  sleep 2
}

# In warpbreaks' Fit Model launch dialog, its face at ($DX, $DY): breaks to
# Y and tension added. The column list's rows are 16 pixels from its top
# at 30: breaks, wool, tension.
warpbreaks_breaks_by_tension() {
  xdotool mousemove --sync $((DX + 60)) $((DY + 38)) click 1  # breaks
  sleep 0.4
  xdotool mousemove --sync $((DX + 220)) $((DY + 50)) click 1  # > Y >
  sleep 0.4
  xdotool mousemove --sync $((DX + 60)) $((DY + 70)) click 1  # tension
  sleep 0.4
  xdotool mousemove --sync $((DX + 220)) $((DY + 215)) click 1  # Add
  sleep 0.6
}

# Analyze > Fit Y by X (the menu's second item) through its launch dialog:
# each further argument is "ROW BUTTON", a column's row and its role's
# button in the dialog's own coordinates; $1 names the screenshots
# ($1-launch.png, or $1-nodialog.png when the dialog never showed).
fit_y_by_x() {
  local name=$1 dlg pick
  shift
  menu_keys a Down Return
  dlg=$(wait_window '^Fit Y by X$' 20)
  if [ -z "$dlg" ]; then
    shot "$name-nodialog"
    bad "the Fit Y by X launch dialog opens"
    return 1
  fi
  ok "the Fit Y by X launch dialog opens"
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  for pick in "$@"; do
    set -- $pick
    xdotool mousemove --sync $((X + 66)) $((Y + $1)) click 1
    sleep 0.4
    xdotool mousemove --sync $((X + 245)) $((Y + $2)) click 1
    sleep 0.4
  done
  shot "$name-launch"
  xdotool mousemove --sync $((X + 53)) $((Y + 330)) click 1  # OK stands at the left here
  wait_gone "$dlg" 20 && ok "OK ends the launch dialog" || bad "OK ends the launch dialog"
}

# The preferences file of the prefix, which keeps the platforms' records
# from one start to the next: removed, so that a script's boxes start from
# the defaults and leave none for the scripts after it.
clear_prefs_file() {
  rm -f "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/QOB/"QOB Prefs"
}

# File > Preferences… (the File menu's eighth item), a click on its untitled
# "Analyze Menu" box (at 286 14 304 160 in the dialog) and the box menu's
# item $2 (from 1): the platform's own preferences dialog, titled $3, opens
# over it. Each further argument is "H V", a point of that dialog clicked
# in turn (its boxes, then its OK); then the Preferences dialog's OK. $1
# names the screenshots ($1-prefs.png, the platform's dialog before its
# OK). False when a dialog never showed or stayed.
platform_prefs() {
  local name=$1 downs=$2 title=$3 pref dlg j pick keys_down=()
  shift 3
  clear_prefs_file
  menu_keys f Down Down Down Down Down Down Down Return
  pref=$(wait_window '^Preferences$' 20)
  [ -n "$pref" ] || { shot "$name-prefs"; bad "File > Preferences… shows its dialog"; return 1; }
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$pref")"
  local px=$X py=$Y
  xdotool mousemove --sync $((px + 80)) $((py + 295)) click 1
  wait_menu 10
  sleep 0.3
  for j in $(seq 1 "$downs"); do keys_down+=(Down); done
  keys "${keys_down[@]}" Return
  dlg=$(wait_window "^$title\$" 20)
  [ -n "$dlg" ] || { shot "$name-prefs"; bad "the Analyze Menu box opens the $title preferences"; return 1; }
  ok "the Analyze Menu box opens the $title preferences"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$dlg")"
  local n=$# k=0 h v
  for pick in "$@"; do
    k=$((k + 1))
    [ "$k" -eq "$n" ] && shot "$name-prefs"
    read -r h v <<<"$pick"
    xdotool mousemove --sync $((X + h)) $((Y + v)) click 1
    sleep 0.4
  done
  wait_gone "$dlg" 10 || { bad "OK ends the $title preferences"; return 1; }
  xdotool mousemove --sync $((px + 580)) $((py + 336)) click 1  # OK, left of Cancel
  wait_gone "$pref" 10 || { bad "OK ends the Preferences dialog"; return 1; }
  ok "OK ends the $title preferences and the Preferences dialog"
}
