#!/usr/bin/env bash
# The keys of a playing animation: Ctrl+0 halts and resumes, Ctrl+L turns
# the tiles and refits the frame around its lower-left corner (Ctrl+R turns
# them back), Ctrl+1 ... Ctrl+8, Ctrl+F and Ctrl+S change the pace.
source "$(dirname "$0")/lib.sh"

columns=3 rows=2 count=6 tile_w=240 tile_h=120 interval=300
sheet=$pictures/controls.jpg

start_display
make_sheet "$sheet" $columns $rows $tile_w $tile_h palette_a \
  "$(complete_options $columns $rows $count $interval -PLAY_FORWARD)"
start_focused_on_sheet "$sheet"
first_h=$win_h
probe_x=$((win_w / 2)) probe_y=$((win_h - tile_h / 2))
corner=$(lower_left "$main")

step "Ctrl+0 halts"
key ctrl+0
sleep 0.3  # a beat may have been on its way
record_tiles "$main" $probe_x $probe_y palette_a $((5 * interval))
[ "${#tiles[@]}" -eq 1 ] || fail "still playing while halted: ${tiles[*]}"
step "Ctrl+0 again resumes"
key ctrl+0
record_tiles "$main" $probe_x $probe_y palette_a $((4 * interval))
[ "${#tiles[@]}" -ge 2 ] || fail "not playing again"

step "Ctrl+L turns the tiles left and refits the frame"
snapshot "$main"
[ "$(pixel 3 $((win_h - tile_h + 3)))" = "0 0 0" ] || fail "no mark in the tile's upper-left corner"
key ctrl+l
# The refit passes through its first estimate, a frame of the turned tile's
# width without the menu bar; the turned frame is the one that has it.
turned() { read_geometry "$main"; [ "$win_w" -eq $tile_h ] && [ "$win_h" -gt $tile_w ]; }
wait_until "the frame to refit" turned
expect_lower_left "$main" "$corner" "turned left"
menu_height=$((win_h - tile_w))
[ $menu_height -ge 10 ] && [ $menu_height -le 60 ] || fail "the turned frame is $win_w x $win_h"
# A quarter turn to the left takes the upper-left corner to the lower left.
mark_at_lower_left() {
  snapshot "$main"
  colour_near "$(pixel 3 $((win_h - 4)))" "0 0 0" 20 && ! colour_near "$(pixel 3 $((win_h - tile_w + 3)))" "0 0 0" 20
}
wait_until "the mark in the lower-left corner" mark_at_lower_left
record_tiles "$main" $((win_w / 2)) $((win_h - tile_w / 2)) palette_a $((3 * interval))
[ "${#tiles[@]}" -ge 2 ] || fail "the turned tiles do not play"
step "Ctrl+R turns them back"
key ctrl+r
# The narrower frame's menu bar may have wrapped; back at full width it
# takes one line again.
back() { read_geometry "$main"; [ "$win_w" -eq $tile_w ] && [ "$win_h" -eq "$first_h" ]; }
wait_until "the frame to refit" back
expect_lower_left "$main" "$corner" "turned back"

# The mean time from step to step, over steps that take about a second.
step_time() {
  local expected=$1 steps want last tile start now
  want=$((1000 / expected + 2))
  steps=0
  last=$(tile_at "$main" $probe_x $probe_y palette_a)
  local deadline=$(($(now_ms) + 20 * expected * want))
  while [ $steps -lt "$want" ]; do
    tile=$(tile_at "$main" $probe_x $probe_y palette_a)
    now=$(now_ms)
    [ "$now" -lt $deadline ] || fail "too few steps at $expected ms"
    [ "$tile" -ge 0 ] && [ "$tile" != "$last" ] || continue
    # Forward, so a late look counts every step it missed.
    [ $steps -gt 0 ] || start=$now
    [ $steps -eq 0 ] && steps=1 || steps=$((steps + (tile - last + count) % count))
    last=$tile
  done
  echo $(((now - start) / (steps - 1)))
}

# Near the interval: the beat, and a machine busy with other tests, add to it.
expect_pace() {
  local what=$1 expected=$2 measured
  measured=$(step_time "$expected")
  echo "$what: $measured ms a step at $expected ms"
  [ "$measured" -ge $((expected * 85 / 100)) ] && [ "$measured" -le $((expected * 125 / 100 + 20)) ] ||
    fail "$what: $measured ms a step, not about $expected"
}

step "the interval presets"
presets=(100 125 150 175 200 250 300 500)
for i in "${!presets[@]}"; do
  key "ctrl+$((i + 1))"
  expect_pace "Ctrl+$((i + 1))" "${presets[$i]}"
done

step "faster and slower"
key ctrl+7
for _ in $(seq 20); do key ctrl+f; done
expect_pace "20 x Ctrl+F from 300" 100
for _ in $(seq 30); do key ctrl+s; done
expect_pace "30 x Ctrl+S from 100" 400

key ctrl+q
wait_for_exit
echo "PASS"
