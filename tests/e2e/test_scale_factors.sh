#!/usr/bin/env bash
# At a fractional or whole scale factor every row and column of a tile lands
# one image pixel to one device pixel: a tile with a one-pixel black edge
# shows its edge rows and columns whole, the bottom row on the client's
# bottom row, at an even and an odd tile size.
source "$(dirname "$0")/lib.sh"

black="0 0 0" inside="220 30 30"
start_display

# tile WIDTH HEIGHT: a sheet of one tile, black edge around a red inside.
tile() {
  local file=$pictures/tile_$1x$2.jpg
  convert -size "$1x$2" xc:black -fill "rgb(${inside// /,})" -draw "rectangle 1,1 $(($1 - 2)),$(($2 - 2))" \
    -strip -quality 100 -sampling-factor 1x1 "$file"
  "$add_parameters" "$file" "$file" "$(complete_options 1 1 1 1000 -PLAY_FORWARD)"
  echo "$file"
}

tile_drawn() {
  read_geometry "$main"
  snapshot "$main"
  colour_near "$(pixel 0 $((win_h - 1)))" "$black" 40
}

expect_colour() {  # WHAT X Y COLOUR
  local shown
  shown=$(pixel "$2" "$3")
  colour_near "$shown" "$4" 40 || fail "$1 at $2,$3 is $shown, not $4"
}

for size in "200 200" "201 133"; do
  read -r w h <<<"$size"
  sheet=$(tile "$w" "$h")
  for scale in 1.25 1.5 2; do
    step "a $w x $h tile at a scale of $scale"
    write_profile "Language=2|" "AutoLoad=1|" "ShowSettings=0|" "WindowPos=100|100|" "Loadpath=$sheet"
    QT_SCALE_FACTOR=$scale start_program
    wait_for_window "Kalimbrosa Animation"
    main=$window
    # The first beat draws the tile a moment after the window shows.
    wait_until "the tile" tile_drawn
    bottom=$((win_h - 1)) top=$((win_h - h))
    expect_colour "the bottom row" $((w / 2)) $bottom "$black"
    expect_colour "the row above it" $((w / 2)) $((bottom - 1)) "$inside"
    expect_colour "the top row" $((w / 2)) $top "$black"
    expect_colour "the row below it" $((w / 2)) $((top + 1)) "$inside"
    expect_colour "the left column" 0 $((win_h - h / 2)) "$black"
    expect_colour "the column right of it" 1 $((win_h - h / 2)) "$inside"
    expect_colour "the right column" $((w - 1)) $((win_h - h / 2)) "$black"
    expect_colour "the column left of it" $((w - 2)) $((win_h - h / 2)) "$inside"
    # Above the tile: the menu bar, or a spare row where no whole number of
    # logical pixels makes the tile's height.
    above=$(pixel $((w / 2)) $((top - 1)))
    ! colour_near "$above" "$black" 40 && ! colour_near "$above" "$inside" 40 || fail "the tile goes on above row $top"
    [ "$win_w" -le $((w + 1)) ] || fail "the client is $win_w wide for a tile of $w"
    focus "$main"
    key ctrl+q
    wait_for_exit
  done
done
echo "PASS"
