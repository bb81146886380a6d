#!/usr/bin/env bash
# Placement whatever the window manager does with the first window of a run:
# a dialog before the main window (the parameters of an auto-load) is centred
# by its outer frame, as later ones are (a message box among them), and the main frame comes up fitted at
# "WindowPos", which stays byte for byte over three runs; at scale factors 1.25 and 1.5 every row
# and column of a tile is on the screen and the lower-left corner is where it
# was stored; a stored zoom never starts the title bar above the screen; a
# greyed zoom key changes neither the frame nor the profile.
# window managers: fluxbox metacity icewm
source "$(dirname "$0")/lib.sh"

black="0 0 0" inside="220 30 30"
start_display

# tile WIDTH HEIGHT: a sheet of one tile, black edge around a red inside.
tile() {
  local file=$pictures/tile_$1x$2.jpg
  [ -e "$file" ] || {
    convert -size "$1x$2" xc:black -fill "rgb(${inside// /,})" -draw "rectangle 1,1 $(($1 - 2)),$(($2 - 2))" \
      -strip -quality 100 -sampling-factor 1x1 "$file"
    "$add_parameters" "$file" "$file" "$(complete_options 1 1 1 1000 -PLAY_FORWARD)"
  }
  echo "$file"
}

# A window of a fixed size offers no maximise and no resizing: the manager
# allows neither.
no_maximise() {  # WINDOW WHAT
  local allowed
  allowed=$(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null || true)
  ! grep -q MAXIMIZE <<<"$allowed" || fail "$2 can be maximised: $allowed"
  ! grep -q RESIZE <<<"$allowed" || fail "$2 can be resized: $allowed"
}

quit() {
  focus "$1"
  key ctrl+q
  wait_for_exit
}

step "a dialog before the main window, three runs"
sheet=$(tile 240 120)
write_profile "Language=2|" "AutoLoad=1|" "ShowSettings=1|" "WindowPos=200|300|" "Loadpath=$sheet"
stored=$(grep '^WindowPos=' "$profile_file")
for run in 1 2 3; do
  start_program
  wait_for_window "Animation Parameters"
  dialog=$window
  wait_until "run $run: the first dialog centred by its outer frame" centred_on_screen "$dialog"
  [ "$run" -gt 1 ] || no_maximise "$dialog" "the parameters dialog"
  focus "$dialog"
  key Return
  wait_until "the dialog to close" has_no_window "Animation Parameters"
  wait_for_window "Kalimbrosa Animation"
  main=$window
  expect_lower_left "$main" "200 300" "run $run"
  read_geometry "$main"
  [ "$win_w" -eq 240 ] || fail "run $run: the frame is $win_w wide inside, not fitted to the 240 px tile"
  [ "$run" -gt 1 ] || no_maximise "$main" "the main frame"
  if [ "$run" -eq 3 ]; then
    # Later dialogs too, the help dialog that may be made larger among them.
    for dialog_key in "ctrl+h Hilfe" "ctrl+a Kalimbrosa Animation 1.01 Rev.20010326"; do
      focus "$main"
      key "${dialog_key%% *}"
      wait_for_window "${dialog_key#* }"
      wait_until "the dialog \"${dialog_key#* }\" centred by its outer frame" centred_on_screen "$window"
      focus "$window"
      key Escape
      wait_until "the dialog to close" has_no_window "${dialog_key#* }"
    done
    # A message box as well: the question before a parameter file beside the
    # sheet is replaced; No keeps the file.
    kla=${sheet%.jpg}.KLA
    : >"$kla"
    save_parameters_from_menu "$main"
    wait_for_window "Create KLA file"
    wait_until "the question \"Create KLA file\" centred by its outer frame" centred_on_screen "$window"
    focus "$window"
    key Escape
    wait_until "the question to close" has_no_window "Create KLA file"
    [ ! -s "$kla" ] || fail "No replaced the parameter file"
    rm "$kla"
  fi
  quit "$main"
  [ "$(grep '^WindowPos=' "$profile_file")" = "$stored" ] ||
    fail "run $run: $(grep '^WindowPos=' "$profile_file"), not $stored"
done

# The tile's four edges whole: its inside on the screen, its bottom row on
# the client's, nothing of it under the menu bar.
tile_whole() {  # WINDOW WIDTH HEIGHT
  read_geometry "$1"
  [ "$win_x" -ge 0 ] && [ $((win_y + win_h - $3)) -ge 0 ] && [ $((win_y + win_h)) -le "$screen_height" ] &&
    [ $((win_x + $2)) -le "$screen_width" ] || return 1
  snapshot "$1"
  local bottom=$((win_h - 1)) top=$((win_h - $3)) right=$(($2 - 1))
  local x_mid=$(($2 / 2)) y_mid=$((win_h - $3 / 2))
  colour_near "$(pixel "$x_mid" "$bottom")" "$black" &&
    colour_near "$(pixel "$x_mid" $((bottom - 1)))" "$inside" &&
    colour_near "$(pixel "$x_mid" "$top")" "$black" &&
    colour_near "$(pixel "$x_mid" $((top + 1)))" "$inside" &&
    colour_near "$(pixel 0 "$y_mid")" "$black" &&
    colour_near "$(pixel 1 "$y_mid")" "$inside" &&
    colour_near "$(pixel "$right" "$y_mid")" "$black" &&
    colour_near "$(pixel $((right - 1)) "$y_mid")" "$inside" || {
    echo "the tile at $win_x,$win_y in $win_w x $win_h: bottom $(pixel "$x_mid" "$bottom"), top $(pixel "$x_mid" "$top"), right $(pixel "$right" "$y_mid")"
    return 1
  }
}

# Each size once at the corner and once elsewhere over the two scales.
cases=(
  "1.25 200 200 0 0" "1.25 201 201 101 57" "1.25 288 144 0 0" "1.25 64 64 333 211"
  "1.5 200 200 100 100" "1.5 201 201 0 0" "1.5 288 144 250 40" "1.5 64 64 0 0"
)
for case in "${cases[@]}"; do
  read -r scale w h x y <<<"$case"
  step "a $w x $h tile at a scale of $scale, stored at $x|$y"
  write_profile "Language=2|" "AutoLoad=1|" "ShowSettings=0|" "WindowPos=$x|$y|" "Loadpath=$(tile "$w" "$h")"
  QT_SCALE_FACTOR=$scale start_program
  wait_for_window "Kalimbrosa Animation"
  main=$window
  wait_until "every row and column of the tile on the screen" tile_whole "$main" "$w" "$h"
  expect_lower_left "$main" "$x $y" "at $scale"
  quit "$main"
  [ "$(profile_value WindowPos)" = "$x|$y|" ] || fail "WindowPos is stored as $(profile_value WindowPos)"
done

step "a stored zoom starts with the title bar on the screen; a greyed Ctrl++ changes nothing"
write_profile "Language=2|" "AutoLoad=1|" "ShowSettings=0|" "Zoom=4|" "WindowPos=512|408|" \
  "Loadpath=$(tile 200 150)"
start_program
wait_for_window "Kalimbrosa Animation"
main=$window
top_on_screen() { read_frame "$main"; [ "$win_w" -eq 800 ] && [ "$frame_y" -ge 0 ]; }
wait_until "the zoomed frame with its title bar on the screen" top_on_screen
sleep 0.5  # settled
read_frame "$main"
before="$frame_x $frame_y $frame_w $frame_h"
focus "$main"
key ctrl+plus
sleep 0.5
read_frame "$main"
[ "$frame_x $frame_y $frame_w $frame_h" = "$before" ] || fail "Ctrl++ at 4 moved the frame from $before"
quit "$main"
[ "$(profile_value Zoom)" = "4|" ] || fail "Zoom is stored as $(profile_value Zoom)"

step "a greyed Ctrl+- leaves a frame off the right edge and the profile as they were"
write_profile "Language=2|" "AutoLoad=1|" "ShowSettings=0|" "Zoom=1|" "WindowPos=900|100|" \
  "Loadpath=$(tile 200 150)"
start_program
wait_for_window "Kalimbrosa Animation"
main=$window
# A manager may keep every frame on the screen (metacity does): then the
# frame is wherever it put it.
with_window_manager || expect_lower_left "$main" "900 100" "the frame off the right edge"
sleep 0.5  # settled
read_frame "$main"
before="$frame_x $frame_y $frame_w $frame_h"
corner=$(lower_left "$main")
focus "$main"
key ctrl+minus
sleep 0.5
read_frame "$main"
[ "$frame_x $frame_y $frame_w $frame_h" = "$before" ] || fail "Ctrl+- at 1 moved the frame from $before"
quit "$main"
[ "$(profile_value WindowPos)" = "${corner/ /|}|" ] || fail "WindowPos is stored as $(profile_value WindowPos), not $corner"
[ "$(profile_value Zoom)" = "1|" ] || fail "Zoom is stored as $(profile_value Zoom)"
echo "PASS"
