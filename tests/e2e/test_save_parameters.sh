#!/usr/bin/env bash
# Saving the parameter file from the File menu: the parameters dialog, then
# the file beside the picture; a second save asks before it replaces the
# file, and No leaves it alone.
source "$(dirname "$0")/lib.sh"

sheet=$pictures/walk.jpg
kla=$pictures/walk.KLA

start_display
make_sheet "$sheet" 3 2 240 120 palette_a "$(complete_options 3 2 6 175 "-PLAY_FORWARD -PLAY_BACKWARD" 2 1)"
start_with_sheet "$sheet"

expected_file() {  # the interval
  printf '%s\n' Kalimbrosa_Animation "-CX 3" "-CY 2" "-PICS 6" "-TIMER $1" -ROTATENONE "-WAITFIRST 2" \
    "-WAITLAST 1" "-GAMMA 1.00" -PLAY_FORWARD -PLAY_BACKWARD
}

step "the first save writes the file"
focus "$main"
key ctrl+2
save_parameters_from_menu "$main"
wait_until "the parameter file" test -s "$kla"
cmp "$kla" <(expected_file 125) || { cat "$kla"; fail "the file is not as written by the program"; }

step "the next save asks first; No keeps the file"
focus "$main"  # no window manager gives it back after a dialog
key ctrl+3
save_parameters_from_menu "$main"
wait_for_window "Create KLA file"
focus "$window"
key Escape
wait_until "the question to close" has_no_window "Create KLA file"
cmp "$kla" <(expected_file 125) || fail "the file changed after No"

step "Yes replaces it"
save_parameters_from_menu "$main"
wait_for_window "Create KLA file"
focus "$window"
key Return
wait_until "the replaced file" bash -c "grep -q '^-TIMER 150\$' '$kla'"
cmp "$kla" <(expected_file 150) || { cat "$kla"; fail "the replaced file is not as written by the program"; }

step "the animation plays on"
read_geometry "$main"
record_tiles "$main" $((win_w / 2)) $((win_h - 60)) palette_a 1500
[ "${#tiles[@]}" -ge 3 ] || fail "the animation stopped"
focus "$main"
key ctrl+q
wait_for_exit
echo "PASS"
