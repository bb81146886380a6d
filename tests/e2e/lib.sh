# Shared by the end-to-end tests: each test sources this with the program's
# path as its first argument and gets a display of its own, a fresh home and
# configuration folder, the program under its control, keys, and pixels read
# back from the screen. Everything goes when the test ends.
#
# Coordinates here are X's: origin at the top-left of the screen.
#
# KAL_E2E_WM picks the desktop: "none" (the default, bare Xvfb), or a window
# manager on the same display, as most users have one that decorates and
# places windows: "openbox", "fluxbox", "metacity" or "icewm", each with its
# stock settings but for a taskbar. ctest runs every test bare and under openbox; a test that names
# more managers in a line "# window managers: ..." runs under those too.

set -euo pipefail
export LC_ALL=C

program=$(realpath "$1")
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$e2e_dir/../.." && pwd)
add_parameters=$source_dir/examples/add_parameters

work=$(mktemp -d "${TMPDIR:-/tmp}/kal_e2e.XXXXXX")
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
# A sanitized program reports leaks at exit; Qt's system libraries have some.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$source_dir/tests/lsan.supp:print_suppressions=0}
unset SESSION_MANAGER
profile_file=$XDG_CONFIG_HOME/KalimbrosaAnimation.ini
pictures=$work/pictures
mkdir -p "$pictures"

screen_width=1024
screen_height=768
timeout_s=${KAL_E2E_TIMEOUT:-30}
window_manager=${KAL_E2E_WM:-none}
# How each manager is started: in the foreground, without a session manager.
declare -A window_manager_commands=(
  [openbox]="openbox --sm-disable"
  [fluxbox]="fluxbox"
  [metacity]="metacity --sm-disable"
  [icewm]="icewm"
)
if [ "$window_manager" != none ] && [ -z "${window_manager_commands[$window_manager]:-}" ]; then
  echo "KAL_E2E_WM is \"$window_manager\", not none or one of ${!window_manager_commands[*]}" >&2
  exit 2
fi

xvfb_pid=
wm_pid=
program_pid=

step() { echo "--- $*"; }

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$program_pid" ] && [ -s "$work/program.log" ]; then
    echo "--- program output:" >&2
    tail -n 40 "$work/program.log" >&2
  fi
  exit 1
}

cleanup() {
  local status=$?
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# Polls a command every 50 ms until it succeeds; fails after `timeout_s`.
wait_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + timeout_s))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for $what"
    sleep 0.05
  done
}

now_ms() { date +%s%3N; }

# An X server of this test's own: Xvfb picks a free display and tells its
# number once it accepts connections. With a KAL_E2E_WM manager, that
# manager runs on it too, before any window of the program.
start_display() {
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_until "the X server" test -s "$work/display"
  export DISPLAY=":$(head -n 1 "$work/display")"
  if with_window_manager; then
    # fluxbox's toolbar would lie over the bottom rows of a frame placed at
    # the screen's bottom, and the pictures taken of it would show the bar.
    mkdir -p "$HOME/.fluxbox"
    echo "session.screen0.toolbar.visible: false" >"$HOME/.fluxbox/init"
    # icewm's taskbar likewise; its preferences come from this folder alone.
    export ICEWM_PRIVCFG=$work/icewm
    mkdir -p "$ICEWM_PRIVCFG"
    echo "ShowTaskBar=0" >"$ICEWM_PRIVCFG/preferences"
    # shellcheck disable=SC2086 # the command's words
    ${window_manager_commands[$window_manager]} >"$work/wm.log" 2>&1 &
    wm_pid=$!
    wait_until "$window_manager" window_manager_running
  fi
}

# A window manager that follows the desktop conventions names itself on the
# root window once it manages the screen.
window_manager_running() {
  kill -0 "$wm_pid" 2>/dev/null || { cat "$work/wm.log" >&2; fail "$window_manager ended"; }
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

with_window_manager() { [ "$window_manager" != none ]; }

start_program() {
  "$program" "$@" >"$work/program.log" 2>&1 &
  program_pid=$!
}

program_running() { kill -0 "$program_pid" 2>/dev/null; }

# Waits for the program to end by itself and checks its exit code.
wait_for_exit() {
  wait_until "the program to end" bash -c "! kill -0 $program_pid 2>/dev/null"
  local status=0
  wait "$program_pid" || status=$?
  program_pid=
  [ "$status" -eq 0 ] || { cat "$work/program.log" >&2; fail "the program ended with $status"; }
}

# ---- Windows ----

# Visible top-level windows with exactly this title, one id a line.
windows_titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }

# The one visible window with this title (the language dialog shares the
# main window's, but the two never show at once).
window_titled() {
  local ids
  ids=$(windows_titled "$1")
  [ -n "$ids" ] && [ "$(wc -l <<<"$ids")" -eq 1 ] && echo "$ids"
}

has_window() { [ -n "$(windows_titled "$1")" ]; }
has_no_window() { [ -z "$(windows_titled "$1")" ]; }

main_window() { window_titled "Kalimbrosa Animation"; }

# Waits for the window with this title and sets `window` to its id.
wait_for_window() {
  wait_until "the window \"$1\"" has_window "$1"
  window=$(window_titled "$1") || fail "more than one window \"$1\""
}

# Sets win_x, win_y (top-left), win_w, win_h of a window's inside: what
# the program draws, without the window manager's decoration.
read_geometry() {
  local info
  info=$(xwininfo -id "$1")
  win_x=$(sed -n 's/.*Absolute upper-left X: *\(-\?[0-9]*\).*/\1/p' <<<"$info")
  win_y=$(sed -n 's/.*Absolute upper-left Y: *\(-\?[0-9]*\).*/\1/p' <<<"$info")
  win_w=$(sed -n 's/.*Width: *\([0-9]*\).*/\1/p' <<<"$info")
  win_h=$(sed -n 's/.*Height: *\([0-9]*\).*/\1/p' <<<"$info")
}

# Sets frame_x, frame_y (top-left), frame_w, frame_h of a window's outside:
# its inside with the decoration that the window manager reports (none
# without one), as a user sees the window.
read_frame() {
  read_geometry "$1"
  local left=0 right=0 top=0 bottom=0 extents
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
  if [ -n "$extents" ]; then IFS=, read -r left right top bottom <<<"$extents"; fi
  frame_x=$((win_x - left)) frame_y=$((win_y - top))
  frame_w=$((win_w + left + right)) frame_h=$((win_h + top + bottom))
}

# Succeeds when a window's outside is centred on the screen within 1 px, as
# (screen - size) / 2 rounds either way.
centred_on_screen() {
  read_frame "$1"
  local dx=$((frame_x - (screen_width - frame_w) / 2)) dy=$((frame_y - (screen_height - frame_h) / 2))
  echo "centred? outside at $frame_x,$frame_y, $frame_w x $frame_h (off by $dx,$dy)"
  [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ]
}

# The outside's lower-left corner as the program counts it: "x y", y upwards
# from the bottom of the screen.
lower_left() {
  read_frame "$1"
  echo "$frame_x $((screen_height - frame_y - frame_h))"
}

# expect_lower_left WINDOW "X Y" WHAT: waits until the window's lower-left
# corner is there (a window manager may show it elsewhere for a moment).
expect_lower_left() {
  local deadline=$((SECONDS + timeout_s))
  until [ "$(lower_left "$1")" = "$2" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$3: the lower-left corner is at $(lower_left "$1"), not $2"
    sleep 0.05
  done
}

# Without a window manager nothing gives the focus but the program or us;
# with one, activation asks it, as a click on the window would.
focus() {
  if with_window_manager; then
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
  else
    xdotool windowfocus --sync "$1"
  fi
}

key() { xdotool key --clearmodifiers "$@"; }

# File > Save animation parameters in KLA file... in window MAIN, then OK in
# the parameters dialog.
save_parameters_from_menu() {
  focus "$1"
  key alt+f
  key a
  wait_for_window "Animation Parameters"
  focus "$window"
  key Return
  wait_until "the parameters dialog to close" has_no_window "Animation Parameters"
}

type_text() { xdotool type --delay 5 -- "$1"; }

# ---- Pixels ----

# Takes one picture of a window (the whole screen without an id); `pixel`
# reads it, in the window's coordinates, until the next one.
snapshot() {
  # A window resized between xwd's look at its size and its grab answers
  # BadMatch; a refit passes through a size of its own, so look again.
  local tries
  for tries in 1 2 3 4 5; do
    if [ $# -gt 0 ]; then xwd -id "$1" -silent >"$work/shot.xwd"; else xwd -root -silent >"$work/shot.xwd"; fi &&
      break
    [ "$tries" -lt 5 ] || fail "xwd could not take the window"
    sleep 0.05
  done
  # The header: its own size, the bytes of a row, the colour map's entries.
  local fields
  read -r -a fields < <(od -An -tu4 --endian=big -N 80 -w80 "$work/shot.xwd")
  shot_data=$((fields[0] + fields[19] * 12))
  shot_line=${fields[12]}
}

# "r g b" of one pixel of the last snapshot (32 bits a pixel, least
# significant byte first: blue, green, red).
pixel() {
  od -An -tu1 -j "$((shot_data + $2 * shot_line + $1 * 4))" -N3 "$work/shot.xwd" | awk '{ print $3, $2, $1 }'
}

# The part of the last snapshot at x, y (width w, height h) as a PPM file.
snapshot_part() {
  convert "xwd:$work/shot.xwd" -crop "$3x$4+$1+$2" +repage "$5"
}

# True when two "r g b" colours differ by at most `tolerance` in each channel.
colour_near() {
  local tolerance=${3:-40}
  awk -v a="$1" -v b="$2" -v t="$tolerance" 'BEGIN {
    split(a, p, " "); split(b, q, " ")
    for (i = 1; i <= 3; i++) { d = p[i] - q[i]; if (d < 0) d = -d; if (d > t) exit 1 }
  }'
}

# ---- Tile sheets ----

# Flat, far-apart colours, so that tiles are told apart after compression;
# none of them near black (the marks) or the light grey of the menu bar.
palette_a=("220 30 30" "30 190 40" "40 50 220" "230 220 40" "40 210 210" "210 40 210" "240 140 30" "110 50 20")
palette_b=("120 60 200" "128 128 128" "20 110 50" "250 160 190" "140 80 30" "20 30 110" "160 200 60" "0 120 140")

# The index of the colour "r g b" in the palette named by $2, or -1.
tile_of_colour() {
  local -n colours=$2
  awk -v colour="$1" -v palette="$(printf '%s,' "${colours[@]}")" 'BEGIN {
    split(colour, c, " "); n = split(palette, entries, ",")
    for (i = 1; i < n; i++) {
      split(entries[i], p, " "); near = 1
      for (k = 1; k <= 3; k++) { d = c[k] - p[k]; if (d < 0) d = -d; if (d > 40) near = 0 }
      if (near) { print i - 1; exit }
    }
    print -1
  }'
}

# The tile a window shows at x, y now, by the palette named by $4.
tile_at() {
  snapshot "$1"
  tile_of_colour "$(pixel "$2" "$3")" "$4"
}

# record_tiles WINDOW X Y PALETTE MS: the tiles shown at x, y for that long,
# each change once, into the array `tiles`.
record_tiles() {
  local end=$(($(now_ms) + $5)) last=none tile
  tiles=()
  while [ "$(now_ms)" -lt "$end" ]; do
    tile=$(tile_at "$1" "$2" "$3" "$4")
    if [ "$tile" != "$last" ] && [ "$tile" -ge 0 ]; then
      tiles+=("$tile")
      last=$tile
    fi
  done
}

# A tile of the sheet of `count` tiles: the palettes have more colours than
# a sheet has tiles, and a colour past them may be near one of the other.
of_sheet() { [ "$1" -ge 0 ] && [ "$1" -lt $count ]; }

# plays_palette PALETTE: `main` plays tiles of its sheet in that palette at
# probe_x, probe_y, three or more in 800 ms, recorded in `tiles`.
plays_palette() {
  record_tiles "$main" $probe_x $probe_y "$1" 800
  local tile
  for tile in "${tiles[@]}"; do of_sheet "$tile" || return 1; done
  [ "${#tiles[@]}" -ge 3 ]
}

# True when the array named by $1 runs along the cycle named by $2 (from
# any place in it), tile after tile, nothing skipped.
follows_cycle() {
  local -n seen=$1 cycle=$2
  local length=${#cycle[@]} start i
  for ((start = 0; start < length; start++)); do
    for ((i = 0; i < ${#seen[@]}; i++)); do
      [ "${seen[$i]}" = "${cycle[$(((start + i) % length))]}" ] || continue 2
    done
    return 0
  done
  return 1
}

# make_sheet FILE COLUMNS ROWS TILE_WIDTH TILE_HEIGHT PALETTE [OPTIONS]
# Tiles row by row in the palette's colours, each with a black 8 x 8 mark
# in its top-left corner (so that turns show); OPTIONS, when given, are
# embedded as the sheet's playing parameters.
make_sheet() {
  local file=$1 columns=$2 rows=$3 tw=$4 th=$5 options=${7:-}
  local -n colours=$6
  local draws=() i x y
  for ((i = 0; i < columns * rows; i++)); do
    x=$(((i % columns) * tw))
    y=$(((i / columns) * th))
    draws+=(-fill "rgb(${colours[$i]// /,})" -draw "rectangle $x,$y $((x + tw - 1)),$((y + th - 1))")
    draws+=(-fill black -draw "rectangle $x,$y $((x + 7)),$((y + 7))")
  done
  convert -size "$((columns * tw))x$((rows * th))" xc:black "${draws[@]}" \
    -strip -quality 95 -sampling-factor 1x1 "$file"
  if [ -n "$options" ]; then "$add_parameters" "$file" "$file" "$options"; fi
}

complete_options() {
  # columns rows tiles interval direction-keywords [waitFirst waitLast]
  echo "-CX $1 -CY $2 -PICS $3 -TIMER $4 -ROTATENONE -WAITFIRST ${6:-0} -WAITLAST ${7:-0} -GAMMA 1.00 $5"
}

# ---- The profile ----

# write_profile KEY=VALUE... : the settings file as the program keeps it.
write_profile() {
  {
    echo "[KalimbrosaAnimation]"
    local entry
    for entry in "$@"; do echo "$entry"; done
  } >"$profile_file"
}

profile_value() { sed -n "s/^$1=//p" "$profile_file"; }

# start_with_sheet SHEET: the program started on a profile that loads SHEET
# at once, at 100,100 and without the settings dialog; sets `main` to its
# window.
start_with_sheet() {
  write_profile "Language=2|" "AutoLoad=1|" "ShowSettings=0|" "WindowPos=100|100|" "Loadpath=$1"
  start_program
  wait_for_window "Kalimbrosa Animation"
  main=$window
}

# start_focused_on_sheet SHEET: start_with_sheet, then `main` focused and its
# geometry read.
start_focused_on_sheet() {
  start_with_sheet "$1"
  focus "$main"
  read_geometry "$main"
}

# ---- Installed files ----

# check_desktop_files ROOT: under ROOT (a prefix such as /usr), the menu entry
# validates and launches the program in ROOT/bin, its icon is in the hicolor
# tree at the sizes the desktop uses and as a scalable picture, the AppStream
# metadata validates, the licences and change log are there, the manual page
# renders and the help is there.
check_desktop_files() {
  local root=$1
  local entry=$root/share/applications/kalimbrosa.desktop
  [ -f "$entry" ] || fail "no menu entry in $root/share/applications"
  desktop-file-validate "$entry" || fail "the entry does not validate"
  local value
  value() { sed -n "s/^$1=//p" "$entry"; }
  [ "$(value Type)" = Application ] || fail "Type"
  [ "$(value Name)" = "Kalimbrosa Animation" ] || fail "Name"
  # A launcher: a picture handed over by a file manager would open only with
  # auto-load on, so the entry takes no file and claims no file types.
  [ "$(value Exec)" = kalimbrosa ] || fail "Exec is '$(value Exec)'"
  [ -z "$(value MimeType)" ] || fail "the entry claims file types"
  [ -x "$root/bin/$(value Exec)" ] || fail "the entry's program is not in $root/bin"
  local icon size png
  icon=$(value Icon)
  for size in 16 22 24 32 48 64 128 256; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    [ "$(identify -format '%m %wx%h' "$png")" = "PNG ${size}x${size}" ] || fail "$png is not a ${size}x${size} PNG"
  done
  local svg=$root/share/icons/hicolor/scalable/apps/$icon.svg
  [ -f "$svg" ] || fail "no scalable icon"
  rsvg-convert -w 64 -h 64 -o "$work/scalable.png" "$svg" || fail "the scalable icon does not render"
  # Software centres take the program from its AppStream metadata, which
  # names this entry.
  local metainfo
  metainfo=$(find "$root/share/metainfo" -name '*.metainfo.xml' 2>/dev/null)
  [ -n "$metainfo" ] || fail "no AppStream metadata in $root/share/metainfo"
  appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" || { cat "$work/appstream.log"; fail "the metadata does not validate"; }
  grep -q '<launchable type="desktop-id">kalimbrosa.desktop</launchable>' "$metainfo" || fail "the metadata does not name the entry"
  local doc=$root/share/doc/kalimbrosa
  grep -q '^License: Expat' "$doc/copyright" || fail "no machine-readable copyright"
  zcat "$doc/changelog.Debian.gz" | head -1 | grep -q '^kalimbrosa (' || fail "no changelog.Debian.gz"
  local page=$root/share/man/man1/kalimbrosa.1.gz
  [ -f "$page" ] || fail "no manual page in $root/share/man/man1"
  MANWIDTH=80 man -l "$page" 2>"$work/man.err" | grep -q '^NAME' || fail "the manual page does not render"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man warns about the page"; }
  MANPATH=$root/share/man man -w kalimbrosa >/dev/null || fail "man does not find the page under $root/share/man"
  local language
  for language in en de; do
    grep -q '</html>' "$root/share/doc/kalimbrosa/help-$language.html" || fail "no help in $language"
  done
}
