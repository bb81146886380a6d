#!/usr/bin/env bash
# The integer zoom: a 32 x 32 tile at 3 x shows each of its pixels as a 3 x 3
# square, pixel for pixel; the frame is refitted around it and stays where it
# is; Ctrl++, Ctrl+= and Ctrl+- step the factor; the factor comes back at the
# next start.
source "$(dirname "$0")/lib.sh"

tile=32
sheet=$pictures/sprites.jpg

start_display
make_sheet "$sheet" 2 2 $tile $tile palette_a "$(complete_options 2 2 4 300 -PLAY_FORWARD)"
write_profile "Language=2|" "AutoLoad=1|" "ShowSettings=0|" "WindowPos=200|200|" "Loadpath=$sheet"
start_program
wait_for_window "Kalimbrosa Animation"
main=$window
focus "$main"

# The client's picture: the square of that size at the window's lower left,
# where the tile is drawn (a frame at least as wide as its menu titles may
# be wider than a small tile).
shown_tile() {  # SIZE FILE
  read_geometry "$main"
  snapshot "$main"
  snapshot_part 0 $((win_h - $1)) "$1" "$1" "$2"
}
# The lower-left corner of the window, where a refit leaves it.
lower_left() { read_geometry "$main"; echo "$win_x,$((win_y + win_h))"; }
is_wide() { read_geometry "$main"; [ "$win_w" -eq "$1" ]; }
# The tile at 1 x, each pixel repeated as a square of the factor.
shows_zoomed() {  # FACTOR
  shown_tile $(($1 * tile)) "$work/zoomed.ppm"
  convert "$work/one.ppm" -scale "$(($1 * 100))%" "$work/expected.ppm"
  differing=$(compare -metric AE "$work/expected.ppm" "$work/zoomed.ppm" null: 2>&1 || true)
  [ "$differing" = 0 ]
}

sleep 0.5  # the first tiles
step "halted at 1 x"
key ctrl+0
sleep 0.4
corner=$(lower_left)
shown_tile $tile "$work/one.ppm"
read_geometry "$main"
width_at_one=$win_w

step "Zoom 3 x by the keys: Ctrl++ then Ctrl+="
key ctrl+plus
wait_until "every pixel shown as a 2 x 2 square" shows_zoomed 2
key ctrl+equal
wait_until "the frame fitted to the tile at 3 x" is_wide $((3 * tile))
wait_until "every pixel shown as a 3 x 3 square" shows_zoomed 3
[ "$(lower_left)" = "$corner" ] || fail "the frame moved from $corner to $(lower_left)"
# Not a smoothed picture that happens to be close: the mark's edge is sharp.
snapshot "$main"
read_geometry "$main"
[ "$(pixel 23 $((win_h - 3 * tile + 23)))" = "$(pixel 0 $((win_h - 3 * tile)))" ] || fail "the mark is not a block"
! colour_near "$(pixel 24 $((win_h - 3 * tile + 23)))" "0 0 0" 30 || fail "the mark's edge is smoothed or moved"

step "the animation plays on at 3 x"
key ctrl+0
record_tiles "$main" $((3 * tile / 2 + 20)) $((win_h - 3 * tile / 2)) palette_a 1500
[ "${#tiles[@]}" -ge 3 ] || fail "not playing at 3 x: ${tiles[*]}"

step "Ctrl+- steps back, and Ctrl++ up again"
key ctrl+0
sleep 0.4
# The tile halted on now, at 1 x: every third pixel of it at 3 x.
shown_tile $((3 * tile)) "$work/three.ppm"
convert "$work/three.ppm" -sample "${tile}x${tile}" "$work/one.ppm"
key ctrl+minus
wait_until "the tile at 2 x" shows_zoomed 2
key ctrl+plus
wait_until "the frame at 3 x again" is_wide $((3 * tile))
wait_until "the tile at 3 x again" shows_zoomed 3
[ "$(lower_left)" = "$corner" ] || fail "the frame moved from $corner to $(lower_left)"

step "the factor survives a restart"
key ctrl+q
wait_for_exit
[ "$(profile_value Zoom)" = "3|" ] || fail "Zoom is stored as \"$(profile_value Zoom)\""
start_program
wait_for_window "Kalimbrosa Animation"
main=$window
wait_until "the window fitted to the zoomed tile" is_wide $((3 * tile))
focus "$main"
# Three steps down, and the last one can go no further.
for _ in 1 2 3; do key ctrl+minus; done
wait_until "the frame back at 1 x" is_wide "$width_at_one"
key ctrl+q
wait_for_exit
[ "$(profile_value Zoom)" = "1|" ] || fail "Zoom is stored as \"$(profile_value Zoom)\""
echo "PASS"
