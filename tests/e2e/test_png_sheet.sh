#!/usr/bin/env bash
# A PNG sheet with transparency and its parameters in a text chunk plays
# without a dialog, tile after tile, every opaque pixel exactly as the file
# has it. (Live reload of a PNG: test_png_reload.sh.)
source "$(dirname "$0")/lib.sh"

columns=3 rows=2 count=6 tile_w=120 tile_h=80 interval=100
sheet=$pictures/walk.png
options=$(complete_options $columns $rows $count $interval -PLAY_FORWARD)

# make_png_sheet FILE PALETTE: tiles in the palette's colours, each with a
# transparent 8 x 8 corner, the options in a tEXt chunk.
make_png_sheet() {
  local file=$1
  local -n colours=$2
  local draws=() i x y
  for ((i = 0; i < columns * rows; i++)); do
    x=$(((i % columns) * tile_w))
    y=$(((i / columns) * tile_h))
    # Two rectangles that leave the corner unpainted.
    draws+=(-fill "rgb(${colours[$i]// /,})" -draw "rectangle $((x + 8)),$y $((x + tile_w - 1)),$((y + tile_h - 1))")
    draws+=(-draw "rectangle $x,$((y + 8)) $((x + 7)),$((y + tile_h - 1))")
  done
  convert -size "$((columns * tile_w))x$((rows * tile_h))" xc:none +antialias "${draws[@]}" \
    -define png:exclude-chunks=bKGD,cHRM,date,gAMA,sRGB,time,vpAg -set Kalimbrosa_Animation "$options" \
    "PNG32:$file"
}
original=$work/original.png
make_png_sheet "$original" palette_a

start_display
cp "$original" "$sheet"
start_focused_on_sheet "$sheet"
has_no_window "Animation Parameters" || fail "the text chunk's parameters were not taken"
probe_x=$((win_w / 2)) probe_y=$((win_h - tile_h / 2))

step "the sheet plays, tile after tile"
plays_palette palette_a || fail "the PNG sheet does not play: ${tiles[*]}"
order=(0 1 2 3 4 5)
follows_cycle tiles order || fail "the tiles come out of order: ${tiles[*]}"

step "opaque pixels exact"
# Across the tile of one snapshot, away from its transparent corner: every
# pixel is the tile's colour to the last bit.
snapshot "$main"
tile=$(tile_of_colour "$(pixel $probe_x $probe_y)" palette_a)
of_sheet "$tile" || fail "no tile of the sheet at the probe"
expected=${palette_a[$tile]}
for ((y = win_h - tile_h + 10; y < win_h; y += 9)); do
  for ((x = 10; x < tile_w; x += 11)); do
    got=$(pixel $x $y)
    [ "$got" = "$expected" ] || fail "pixel $x,$y is \"$got\", the sheet has \"$expected\""
  done
done

key ctrl+q
wait_for_exit
echo "PASS"
