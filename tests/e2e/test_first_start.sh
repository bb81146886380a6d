#!/usr/bin/env bash
# First start with an empty profile: the language dialog comes before any
# window; after "English" the main window shows the program's own picture,
# one to one, with its lower-left corner at 2/5 of the screen; Ctrl+Q ends
# the program and writes the profile.
source "$(dirname "$0")/lib.sh"

# The built-in picture as the program carries it: 247 x 96, rows bottom-up,
# 744 bytes each, blue-green-red.
default_picture_ppm() {
  awk 'BEGIN { width = 247; height = 96; stride = 744 }
       /= *\{/ { inside = 1; next }
       inside && /^\};/ { inside = 0 }
       inside { gsub(/[ ,]+/, " "); n = split($0, values, " "); for (i = 1; i <= n; i++) bytes[count++] = values[i] }
       END {
         print "P3"; print width, height; print 255
         for (y = height - 1; y >= 0; y--)
           for (x = 0; x < width; x++) { at = y * stride + x * 3; print bytes[at + 2], bytes[at + 1], bytes[at] }
       }' "$source_dir/image/default_picture_pixels.cpp" >"$1"
}

start_display
[ ! -e "$profile_file" ] || fail "the profile is not empty"
start_program

step "the language dialog comes first, alone"
wait_for_window "Kalimbrosa Animation"
dialog=$window
# Dialogs centre themselves on the screen; the main window would sit at 2/5.
wait_until "the first window centred on the screen, as the language dialog is" centred_on_screen "$dialog"
[ ! -e "$profile_file" ] || fail "the profile was written before a language was chosen"

step "English"
focus "$dialog"
key Return  # the focus starts on "English"
wait_until "the main window" bash -c "xdotool search --onlyvisible --name '^Kalimbrosa Animation\$' | grep -qv '^$dialog\$'"
main=$(main_window) || fail "the dialog is still open beside the main window"
[ "$main" != "$dialog" ] || fail "the dialog is still open"

step "the default picture at 2/5 of the screen"
# A window manager may show it a moment elsewhere while it frames it.
at_two_fifths() {
  read_frame "$main"
  [ "$frame_x" -eq $((2 * screen_width / 5)) ] && [ $((screen_height - (frame_y + frame_h))) -eq $((2 * screen_height / 5)) ]
}
wait_until "the main window's lower-left corner at 2/5" at_two_fifths
echo "main window at $frame_x,$frame_y, $frame_w x $frame_h outside"
[ "$win_w" -eq 247 ] || fail "the client is $win_w wide, not as wide as the picture"
default_picture_ppm "$work/expected.ppm"
wait_until "the picture" bash -c "
  xwd -id $main -silent | convert xwd:- -crop 247x96+0+$((win_h - 96)) +repage $work/shown.ppm &&
  [ \"\$(compare -metric AE $work/expected.ppm $work/shown.ppm null: 2>&1)\" = 0 ]"

step "Ctrl+Q writes the profile"
focus "$main"
key ctrl+q
wait_for_exit
cat "$profile_file"
expect_entry() {
  [ "$(profile_value "$1")" = "$2" ] || fail "$1 is \"$(profile_value "$1")\", not \"$2\""
}
expect_entry WindowPos "$((2 * screen_width / 5))|$((2 * screen_height / 5))|"
expect_entry Language "2|"
expect_entry ShowSettings "1|"
expect_entry SearchForKLA "1|"
expect_entry AutoLoad "0|"
expect_entry Loadpath ""
grep -q '^Loadpath=$' "$profile_file" || fail "Loadpath is not stored"
echo "PASS"
