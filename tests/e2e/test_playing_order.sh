#!/usr/bin/env bash
# Auto-load of a sheet with complete embedded parameters whose tiles have
# distinct colours: the client is exactly one tile large, drawn in its
# lower-left corner, and shows tile 0 and then the tiles in the playing
# order of each direction.
source "$(dirname "$0")/lib.sh"

columns=3 rows=2 count=6 tile_w=240 tile_h=120 interval=250
forward=(0 1 2 3 4 5)
backward=(5 4 3 2 1 0)
to_and_fro=(0 1 2 3 4 5 4 3 2 1)

start_display

play() {
  local name=$1 keywords=$2 cycle=$3 sheet=$pictures/$1.jpg
  local -n order=$3
  step "$name"
  make_sheet "$sheet" $columns $rows $tile_w $tile_h palette_a \
    "$(complete_options $columns $rows $count $interval "$keywords")"
  start_with_sheet "$sheet"
  read_geometry "$main"

  record_tiles "$main" $((win_w / 2)) $((win_h - tile_h / 2)) palette_a $(((${#order[@]} + 5) * interval))
  echo "shown: ${tiles[*]}"
  [ "${#tiles[@]}" -ge $((${#order[@]} + 2)) ] || fail "$name: only ${#tiles[@]} tiles seen"
  follows_cycle tiles "$cycle" || fail "$name: not in playing order"

  # Exactly one tile large: as wide as a tile, the tile's rows at the bottom
  # and the menu bar right above them.
  [ "$win_w" -eq $tile_w ] || fail "$name: the window is $win_w wide"
  snapshot "$main"
  local bottom_left top_right above
  bottom_left=$(tile_of_colour "$(pixel 0 $((win_h - 1)))" palette_a)
  top_right=$(tile_of_colour "$(pixel $((tile_w - 1)) $((win_h - tile_h)))" palette_a)
  above=$(tile_of_colour "$(pixel $((tile_w - 1)) $((win_h - tile_h - 1)))" palette_a)
  [ "$bottom_left" -ge 0 ] && [ "$top_right" -ge 0 ] || fail "$name: the tile does not fill the client"
  [ "$above" -lt 0 ] || fail "$name: the client is taller than a tile"
  local menu_height=$((win_h - tile_h))
  [ $menu_height -ge 10 ] && [ $menu_height -le 40 ] || fail "$name: $menu_height rows above the tile"

  focus "$main"
  key ctrl+q
  wait_for_exit
}

play forward -PLAY_FORWARD forward
[ "${tiles[0]}" = 0 ] || fail "forward play did not show tile 0 first"
play backward -PLAY_BACKWARD backward
play to-and-fro "-PLAY_FORWARD -PLAY_BACKWARD" to_and_fro
[ "${tiles[0]}" = 0 ] || fail "to-and-fro play did not show tile 0 first"
echo "PASS"
