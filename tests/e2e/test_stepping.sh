#!/usr/bin/env bash
# Stepping on a real window: Right and "." show the next tile and halt, Left
# and "," the previous one, Home the first and End the last; the title shows
# the tile while halted; Space plays on from it and halts again.
source "$(dirname "$0")/lib.sh"

columns=3 rows=2 count=6 tile_w=160 tile_h=100 interval=250
sheet=$pictures/stepping.jpg

start_display
make_sheet "$sheet" $columns $rows $tile_w $tile_h palette_a \
  "$(complete_options $columns $rows $count $interval -PLAY_FORWARD)"
start_focused_on_sheet "$sheet"
probe_x=$((win_w / 2)) probe_y=$((win_h - tile_h / 2))

shown() { tile_at "$main" $probe_x $probe_y palette_a; }
title() { xdotool getwindowname "$main"; }
# After a key: the tile (checked by a screenshot) and the title.
expect_tile() {
  local what=$1 tile=$2
  is_shown() { [ "$(shown)" = "$tile" ] && [ "$(title)" = "Kalimbrosa Animation - $((tile + 1))/$count" ]; }
  wait_until "$what: tile $tile and its title" is_shown
  # Halted: it stays.
  sleep $((3 * interval / 1000)).$((3 * interval % 1000))
  [ "$(shown)" = "$tile" ] || fail "$what: tile $tile did not stay"
}

sleep 0.6  # a few tiles play
step "Home shows the first tile and halts"
key Home
expect_tile "Home" 0
step "Right and . step on, Left and , back"
key Right
expect_tile "Right" 1
key period
expect_tile "." 2
key Left
expect_tile "Left" 1
key comma
expect_tile "," 0
step "at the ends they wrap as playing does"
key Left
expect_tile "Left at the first" 5
key Right
expect_tile "Right at the last" 0
key End
expect_tile "End" 5

step "Space plays on from the tile shown"
key space
plain_title() { [ "$(title)" = "Kalimbrosa Animation" ]; }
wait_until "the plain title" plain_title
record_tiles "$main" $probe_x $probe_y palette_a $((4 * interval))
[ "${#tiles[@]}" -ge 3 ] || fail "not playing again: ${tiles[*]}"
cycle=(0 1 2 3 4 5)
follows_cycle tiles cycle || fail "not the playing order: ${tiles[*]}"
[ "${tiles[0]}" = 5 ] || [ "${tiles[0]}" = 0 ] || fail "did not go on from tile 5: ${tiles[*]}"
step "Space halts again"
key space
halted_title() { [[ "$(title)" =~ ^"Kalimbrosa Animation - "[1-6]/6$ ]]; }
wait_until "the tile in the title" halted_title
sleep 0.3
held=$(shown)
[ "$(title)" = "Kalimbrosa Animation - $((held + 1))/$count" ] || fail "title $(title) for tile $held"
record_tiles "$main" $probe_x $probe_y palette_a $((3 * interval))
[ "${#tiles[@]}" -eq 1 ] || fail "still playing while halted: ${tiles[*]}"

key ctrl+q
wait_for_exit
echo "PASS"
