#!/usr/bin/env bash
# A transparent PNG sheet plays: every opaque pixel exact, clear pixels show
# the checkerboard (8-pixel squares from the client's lower-left corner),
# partly clear ones the exact blend, and the window beside the narrow tile the
# checkerboard too; Modify > Grey background switches at once without loading
# the sheet again (a sheet changed on disk meanwhile is not shown); at 3 x the
# squares stay 8 pixels; the choice is stored and comes back at the next start.
source "$(dirname "$0")/lib.sh"

tile=40 columns=2 rows=2 count=4
sheet=$pictures/sprite.png
# Debian's Python, which has Pillow.
checker=(/usr/bin/python3 "$e2e_dir/transparency.py")

# The sheet: each tile a body of its own colour, every pixel a little
# different, a half-clear ring around it and a clear rim whose stored colour
# is loud (it must never show).
"${checker[@]}" make "$sheet" $columns $rows $tile
cp "$sheet" "$work/original.png"
printf '%s\n' Kalimbrosa_Animation "-CX $columns" "-CY $rows" "-PICS $count" "-TIMER 150" -ROTATENONE \
  "-WAITFIRST 0" "-WAITLAST 0" "-GAMMA 1.00" -PLAY_FORWARD >"${sheet%.png}.KLA"

start_display
write_profile "Language=2|" "AutoLoad=1|" "ShowSettings=0|" "WindowPos=100|300|" "Loadpath=$sheet"
start_program
wait_for_window "Kalimbrosa Animation"
main=$window
focus "$main"

zoom=1
# The client's rows: the zoomed tile's height at the bottom of the window,
# its whole width (wider than the tile: the menu titles).
client_shot() {  # FILE
  read_geometry "$main"
  snapshot "$main"
  snapshot_part 0 $((win_h - zoom * tile)) "$win_w" $((zoom * tile)) "$1"
}
# True when the client shows one of the sheet's tiles over the background
# (checkerboard or "r g b"), pixel for pixel, the strip beside it included.
shows_over() {  # BACKGROUND [SHEET]
  client_shot "$work/client.ppm"
  "${checker[@]}" check "${2:-$work/original.png}" $columns $rows $tile "$1" "$work/client.ppm" $zoom
}

step "the sheet plays over the checkerboard, every pixel of every tile exact"
wait_until "a tile over the checkerboard" shows_over checkerboard
declare -A seen=()
end=$(($(now_ms) + 3000))
while [ "$(now_ms)" -lt "$end" ] && [ "${#seen[@]}" -lt $count ]; do
  client_shot "$work/client.ppm"
  shown=$("${checker[@]}" which "$work/original.png" $columns $rows $tile checkerboard "$work/client.ppm" || true)
  [ "$shown" != -1 ] && seen[$shown]=1
done
[ "${#seen[@]}" -eq $count ] || fail "only tiles ${!seen[*]} were seen exact"
key ctrl+0
sleep 0.4
shows_over checkerboard || fail "the halted tile is not exact over the checkerboard"
halted_on=$("${checker[@]}" which "$work/original.png" $columns $rows $tile checkerboard "$work/client.ppm")
echo "halted on tile $halted_on"

step "Modify > Grey background, with the sheet changed on disk meanwhile"
"${checker[@]}" make "$sheet" $columns $rows $tile shifted
read_geometry "$main"
corner="$win_x,$((win_y + win_h))"
key alt+m
sleep 0.3
key g
wait_until "grey under the clear pixels" shows_over "128 128 128"
now_on=$("${checker[@]}" which "$work/original.png" $columns $rows $tile "128 128 128" "$work/client.ppm")
[ "$now_on" = "$halted_on" ] || fail "the film moved from tile $halted_on to $now_on: it was loaded again"
sleep 0.5
shows_over "128 128 128" || fail "the grey did not stay"
read_geometry "$main"
[ "$win_x,$((win_y + win_h))" = "$corner" ] || fail "the window moved"

step "at 3 x each pixel is a square of 3, the checkerboard's squares still 8"
key alt+m
sleep 0.3
key c
zoom=3
key ctrl+plus ctrl+plus
wait_until "the tile at 3 x over the checkerboard" shows_over checkerboard
key alt+m
sleep 0.3
key g
wait_until "the tile at 3 x over grey" shows_over "128 128 128"
key ctrl+minus ctrl+minus
zoom=1
wait_until "the tile at 1 x over grey" shows_over "128 128 128"

step "the grey is stored and comes back"
key ctrl+q
wait_for_exit
[ "$(profile_value Background)" = "8421504|" ] || fail "Background is stored as \"$(profile_value Background)\""
start_program
wait_for_window "Kalimbrosa Animation"
main=$window
focus "$main"
key ctrl+0
wait_until "the changed sheet over grey" shows_over "128 128 128" "$sheet"
key ctrl+q
wait_for_exit
echo "PASS"
