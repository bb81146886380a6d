#!/usr/bin/env bash
# A large film shows a progress window while it is encoded; Escape (its
# Cancel) ends the save, and no file is left, nor a temporary of one; the
# animation plays on.
source "$(dirname "$0")/lib.sh"

sheet=$pictures/big.jpg
film=$pictures/big.webp
# 256 tiles of 128 x 128 at a zoom of 4: frames of 512 x 512, some seconds of
# encoding.
columns=16 rows=16 tile=128

start_display
big_palette=()
for ((i = 0; i < columns * rows; i++)); do big_palette+=("${palette_a[$((i % 8))]}"); done
make_sheet "$sheet" $columns $rows $tile $tile big_palette \
  "$(complete_options $columns $rows $((columns * rows)) 100 -PLAY_FORWARD)"
write_profile "Language=2|" "AutoLoad=1|" "ShowSettings=0|" "WindowPos=100|100|" "Zoom=4|" "Loadpath=$sheet"
start_program
wait_for_window "Kalimbrosa Animation"
main=$window

# The progress window: titled as the program, beside the main window.
progress_window() { windows_titled "Kalimbrosa Animation" | grep -vx "$main" | head -1; }
progress_shown() { [ -n "$(progress_window)" ]; }

step "the save shows its progress"
focus "$main"
key alt+f
key f
wait_for_window "Save the film as animated WebP"
focus "$window"
key Return
wait_until "the progress window" progress_shown
progress=$(progress_window)
step "Escape cancels it"
focus "$progress"
key Escape
no_progress() { ! progress_shown; }
wait_until "the progress window to close" no_progress
sleep 0.5
[ ! -e "$film" ] || fail "a cancelled film left $film"
[ "$(ls -A "$pictures" | grep -c '^\.')" = 0 ] || fail "a temporary was left: $(ls -A "$pictures")"

step "the animation plays on"
focus "$main"
read_geometry "$main"
record_tiles "$main" $((win_w / 2)) $((win_h - 2 * tile)) palette_a 1500
[ "${#tiles[@]}" -ge 3 ] || fail "not playing: ${tiles[*]}"

key ctrl+q
wait_for_exit
echo "PASS"
