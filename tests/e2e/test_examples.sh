#!/usr/bin/env bash
# The examples are what the README says: each brings all nine parameters
# (embedded or in its .KLA) with a grid that fits its picture, so with Ctrl+D
# unchecked it opens without the parameters dialog in a window one tile wide;
# the boat's wide tiles stand the window on end at a quarter turn.
source "$(dirname "$0")/lib.sh"

examples=$source_dir/examples
# NAME TILE-WIDTH TILE-HEIGHT WHERE-THE-PARAMETERS-ARE
table="
boat 288 144 embedded
coin 32 32 kla
bouncing_ball 200 200 embedded
windmill 200 200 kla
pendulum 200 200 embedded
"

least_width=64  # above the widest English menu title

option() {  # KEYWORD TEXT: the value after the keyword
  awk -v key="$1" '{ for (i = 1; i < NF; i++) if ($i == key) { print $(i + 1); exit } }' <<<"$2"
}

start_display
while read -r name tile_w tile_h source; do
  [ -n "$name" ] || continue
  step "$name"
  picture=$examples/$name.jpg
  if [ "$source" = kla ]; then
    [ -f "$examples/$name.KLA" ] || fail "$name: no $name.KLA"
    text=$(tr '\n' ' ' <"$examples/$name.KLA")
  else
    [ ! -e "$examples/$name.KLA" ] || fail "$name has a .KLA as well as embedded parameters"
    text=$(grep -a -o 'Kalimbrosa_Animation[ -~]*' "$picture" | head -n 1)
  fi
  [ "${text%% *}" = Kalimbrosa_Animation ] || fail "$name: no signed parameters"
  for keyword in -CX -CY -PICS -TIMER -WAITFIRST -WAITLAST -GAMMA; do
    [ -n "$(option "$keyword" "$text")" ] || fail "$name: no $keyword"
  done
  grep -q -- '-ROTATE' <<<"$text" || fail "$name: no rotation"
  grep -q -- '-PLAY_' <<<"$text" || fail "$name: no direction"
  columns=$(option -CX "$text") rows=$(option -CY "$text") count=$(option -PICS "$text")
  [ "$(identify -format '%wx%h' "$picture")" = "$((columns * tile_w))x$((rows * tile_h))" ] ||
    fail "$name: the grid does not cut the picture into $tile_w x $tile_h tiles"
  [ "$count" -le $((columns * rows)) ] || fail "$name: more tiles than the grid holds"

  write_profile "Language=2|" "AutoLoad=1|" "ShowSettings=0|" "SearchForKLA=1|" "WindowPos=100|100|" \
    "Loadpath=$picture"
  start_program
  wait_for_window "Kalimbrosa Animation"
  main=$window
  sleep 0.5  # time for a dialog that must not come
  has_no_window "Animation Parameters" || fail "$name: the parameters dialog came"
  read_geometry "$main"
  # A window is never narrower than the widest menu title, so the coin's may
  # be wider than its tiles.
  if [ "$tile_w" -ge "$least_width" ]; then
    [ "$win_w" -eq "$tile_w" ] || fail "$name: the window is $win_w wide, not $tile_w"
  else
    [ "$win_w" -ge "$tile_w" ] || fail "$name: the window is $win_w wide, narrower than a tile"
  fi
  [ "$win_h" -gt "$tile_h" ] || fail "$name: the window is $win_h high, no room for a $tile_h tile and the menu bar"
  if [ "$tile_w" -ne "$tile_h" ]; then
    focus "$main"
    key ctrl+l
    wait_until "$name to stand on end" bash -c "xwininfo -id $main | grep -q 'Width: $tile_h\$'"
    read_geometry "$main"
    [ "$win_h" -gt "$tile_w" ] || fail "$name: turned, the window is $win_h high, less than the tile"
  fi
  focus "$main"
  key ctrl+q
  wait_for_exit
done <<<"$table"
echo "PASS"
