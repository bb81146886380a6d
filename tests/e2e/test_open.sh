#!/usr/bin/env bash
# The open command: Ctrl+O, the dialog centred on the screen, a file typed
# into it, the parameters dialog, OK, and the new animation plays in a
# window refitted around its lower-left corner; a file that is not a JPEG
# leaves the old one playing.
source "$(dirname "$0")/lib.sh"

first=$pictures/first.jpg
second=$pictures/second.jpg
not_a_picture=$pictures/notes.jpg

start_display
make_sheet "$first" 3 2 240 120 palette_a "$(complete_options 3 2 6 200 -PLAY_FORWARD)"
# No parameters of its own: the dialog shows those of the animation before.
make_sheet "$second" 3 2 200 100 palette_b
echo "a shopping list, not a picture" >"$not_a_picture"
write_profile "Language=2|" "AutoLoad=1|" "ShowSettings=0|" "WindowPos=100|100|" "Loadpath=$first"
start_program
wait_for_window "Kalimbrosa Animation"
main=$window

plays() {  # WINDOW-WIDTH TILE-HEIGHT PALETTE
  read_geometry "$main"
  [ "$win_w" -eq "$1" ] || fail "the window is $win_w wide, not $1"
  record_tiles "$main" $((win_w / 2)) $((win_h - $2 / 2)) "$3" 1200
  echo "shown: ${tiles[*]}"
  [ "${#tiles[@]}" -ge 4 ] || fail "not playing the expected tiles"
}
plays 240 120 palette_a
corner=$(lower_left "$main")

# Types a path into the open dialog's name field and confirms it.
open_file() {
  focus "$main"
  key ctrl+o
  wait_for_window "Load JPEG Animation"
  wait_until "the open dialog centred on the screen" centred_on_screen "$window"
  focus "$window"
  key ctrl+a
  type_text "$1"
  key Return
  wait_until "the file dialog to close" has_no_window "Load JPEG Animation"
}

step "Ctrl+O, a JPEG without parameters"
open_file "$second"
wait_for_window "Animation Parameters"
focus "$window"
key Return
wait_until "the parameters dialog to close" has_no_window "Animation Parameters"
wait_until "the window to fit the new tiles" bash -c "xwininfo -id $main | grep -q 'Width: 200$'"
step "the new animation plays, the frame's lower-left corner where it was"
plays 200 100 palette_b
expect_lower_left "$main" "$corner" "after the new animation"

step "Ctrl+O, the first one again"
open_file "$first"
wait_until "the window to fit the tiles again" bash -c "xwininfo -id $main | grep -q 'Width: 240$'"
plays 240 120 palette_a
expect_lower_left "$main" "$corner" "after the first animation again"

step "Ctrl+O, a file that is not a JPEG"
open_file "$not_a_picture"
sleep 0.5  # time for a dialog that must not come
has_no_window "Animation Parameters" || fail "a dialog came for a file that is no JPEG"
plays 240 120 palette_a
expect_lower_left "$main" "$corner" "after a file that is no JPEG"

focus "$main"
key ctrl+q
wait_for_exit
[ "$(profile_value Loadpath)" = "$not_a_picture" ] || fail "the chosen file is not remembered"
echo "PASS"
