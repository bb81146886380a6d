#!/usr/bin/env bash
# Live reload of a PNG sheet whose parameters are in a text chunk: the sheet
# rewritten in place, or saved aside and renamed over it, with tiles of
# another size, refits the window to its new tiles without a dialog; a write
# cut in its pixels, or one whose pixels are all there but not its end,
# leaves the old tiles playing until the write is finished.
source "$(dirname "$0")/lib.sh"

sheet=$pictures/walk.png

# make_png_sheet FILE TILE_WIDTH TILE_HEIGHT: 3 x 2 tiles, transparent
# around a coloured block, the options in a text chunk after the pixels.
make_png_sheet() {
  local file=$1 tw=$2 th=$3 draws=() i x y
  for ((i = 0; i < 6; i++)); do
    x=$(((i % 3) * tw)) y=$(((i / 3) * th))
    draws+=(-fill "rgb(${palette_a[$i]// /,})" -draw "rectangle $((x + 8)),$((y + 8)) $((x + tw - 9)),$((y + th - 9))")
  done
  convert -size "$((3 * tw))x$((2 * th))" xc:none +antialias "${draws[@]}" \
    -define png:exclude-chunks=bKGD,cHRM,date,gAMA,sRGB,time,vpAg \
    -set Kalimbrosa_Animation "$(complete_options 3 2 6 100 -PLAY_FORWARD)" "PNG32:$file"
}
small=$work/small.png
make_png_sheet "$small" 400 150
large=$work/large.png
make_png_sheet "$large" 480 220

start_display
cp "$small" "$sheet"
start_focused_on_sheet "$sheet"
has_no_window "Animation Parameters" || fail "the text chunk's parameters were not taken"
small_w=$win_w small_h=$win_h
[ "$small_w" = 400 ] || fail "the window is $small_w wide, not one 400-pixel tile"

step "live reload switched on"
key alt+f
sleep 0.3
key r
sleep 0.3

# Waits until the window's inside is W x H.
fits_within() {  # W H MS-SINCE
  local start=$3
  while :; do
    read_geometry "$main"
    [ "$win_w" = "$1" ] && [ "$win_h" = "$2" ] && break
    [ $(($(now_ms) - start)) -lt 5000 ] || fail "the window is $win_w x $win_h, not $1 x $2, after 5 s"
    sleep 0.05
  done
  echo "refitted after $(($(now_ms) - start)) ms"
}
large_h=$((small_h + 70))

step "rewritten in place"
start=$(now_ms)
cat "$large" >"$sheet"
fits_within 480 $large_h "$start"

step "saved aside and renamed over it"
cp "$small" "$pictures/.walk.png.part"
start=$(now_ms)
mv "$pictures/.walk.png.part" "$sheet"
fits_within "$small_w" "$small_h" "$start"

stays() {  # WHAT
  sleep 1.5
  read_geometry "$main"
  [ "$win_w" = "$small_w" ] && [ "$win_h" = "$small_h" ] || fail "$1: the window became $win_w x $win_h"
  has_no_window "Animation Parameters" || fail "$1: a dialog came"
}
step "a write cut in its pixels leaves the old tiles"
head -c $(($(stat -c %s "$large") / 2)) "$large" >"$sheet"
stays "cut in the pixels"
step "so does a write whose pixels are all there but not its end"
head -c $(($(stat -c %s "$large") - 20)) "$large" >"$sheet"
stays "cut after the pixels"
step "finishing the write shows the new tiles"
start=$(now_ms)
cat "$large" >"$sheet"
fits_within 480 $large_h "$start"

key ctrl+q
wait_for_exit
echo "PASS"
