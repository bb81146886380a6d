#!/usr/bin/env bash
# Live reload: with File > Reload animation when its file changes checked, a
# sheet rewritten on disk shows its new tiles within a second, whether it is
# written in place or saved aside and renamed over the old one; a write cut
# short leaves the old tiles playing, and finishing it shows the new ones.
source "$(dirname "$0")/lib.sh"

columns=3 rows=2 count=6 tile_w=120 tile_h=80 interval=100
sheet=$pictures/walk.jpg
options=$(complete_options $columns $rows $count $interval -PLAY_FORWARD)
# Redrawn tiles: the same layout in other colours.
redrawn=$work/redrawn.jpg
make_sheet "$redrawn" $columns $rows $tile_w $tile_h palette_b "$options"
original=$work/original.jpg
make_sheet "$original" $columns $rows $tile_w $tile_h palette_a "$options"

start_display
cp "$original" "$sheet"
start_focused_on_sheet "$sheet"
probe_x=$((win_w / 2)) probe_y=$((win_h - tile_h / 2))
corner="$win_x,$((win_y + win_h))"

plays_palette palette_a || fail "the sheet does not play: ${tiles[*]}"

step "switched on from the File menu, by its mnemonics"
key alt+f
sleep 0.3
key r
sleep 0.3

# Waits for the tile at the probe to come from the palette; prints how long.
shows_within() {  # PALETTE MS-SINCE
  local start=$2 tile
  while :; do
    tile=$(tile_at "$main" $probe_x $probe_y "$1")
    of_sheet "$tile" && break
    [ $(($(now_ms) - start)) -lt 5000 ] || fail "no tile of $1 after 5 s"
  done
  local took=$(($(now_ms) - start))
  echo "new tiles after $took ms"
  [ "$took" -le 1000 ] || fail "the new tiles took $took ms"
}

step "rewritten in place"
start=$(now_ms)
cat "$redrawn" >"$sheet"
shows_within palette_b "$start"
plays_palette palette_b || fail "the redrawn sheet does not play: ${tiles[*]}"

step "saved aside and renamed over it"
cp "$original" "$pictures/.walk.jpg.part"
start=$(now_ms)
mv "$pictures/.walk.jpg.part" "$sheet"
shows_within palette_a "$start"

step "a write cut short leaves the old tiles playing"
head -c $(($(stat -c %s "$redrawn") / 2)) "$redrawn" >"$sheet"
sleep 1
plays_palette palette_a || fail "the old tiles stopped: ${tiles[*]}"
step "finishing the write shows the new tiles"
start=$(now_ms)
cat "$redrawn" >"$sheet"
shows_within palette_b "$start"

read_geometry "$main"
[ "$win_x,$((win_y + win_h))" = "$corner" ] || fail "the frame moved from $corner to $win_x,$((win_y + win_h))"
key ctrl+q
wait_for_exit
[ "$(profile_value LiveReload)" = "1|" ] || fail "LiveReload is stored as \"$(profile_value LiveReload)\""
echo "PASS"
