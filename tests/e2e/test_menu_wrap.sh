#!/usr/bin/env bash
# The German menu over 64-pixel tiles, with and without a window manager:
# the bar wraps, and every title shows whole inside the frame, in reading
# order, and opens its own menu by its Alt mnemonic and by a click.
source "$(dirname "$0")/lib.sh"

tile=64
sheet=$pictures/small.jpg

start_display
make_sheet "$sheet" 4 1 $tile $tile palette_a "$(complete_options 4 1 4 175 -PLAY_FORWARD)"
# High on the screen, so that the longest menu (Animieren) drops below its title.
write_profile "Language=1|" "AutoLoad=1|" "ShowSettings=0|" "WindowPos=100|560|" "Loadpath=$sheet"
start_program
wait_for_window "Kalimbrosa Animation"
main=$window
focus "$main"
read_geometry "$main"
main_x=$win_x main_y=$win_y main_w=$win_w main_h=$win_h
menu_h=$((main_h - tile))
echo "frame inside at $main_x,$main_y, $main_w x $main_h; menu bar $menu_h rows"

# The open menu: Qt's popup, a window of the program's own without a frame,
# straight on the root (xdotool's search does not see it).
open_menu() {
  local id
  for id in $(xwininfo -root -children | awk '/"kalimbrosa": \("kalimbrosa" "kalimbrosa"\)/ { print $1 }'); do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && { echo "$id"; return; }
  done
  return 0
}
menu_is_open() { [ -n "$(open_menu)" ]; }
none_open() { [ -z "$(open_menu)" ]; }

# Sets menu_x, menu_y, menu_h of the menu that is open.
read_menu() {
  wait_until "a menu to open" menu_is_open
  read_geometry "$(open_menu)"
  menu_x=$win_x menu_y=$win_y menu_height=$win_h
}

close_menu() {
  key Escape
  wait_until "the menu to close" none_open
  key Escape  # and off the bar's keyboard mode
}

# "Datei", "Bearbeiten", "Animieren", "Hilfe" by their mnemonics; each menu
# drops from its title's lower-left corner.
mnemonics=(d b a h)
titles=(Datei Bearbeiten Animieren Hilfe)
declare -a title_x title_y heights
for i in "${!mnemonics[@]}"; do
  step "Alt+${mnemonics[$i]} opens \"${titles[$i]}\""
  focus "$main"
  key "alt+${mnemonics[$i]}"
  read_menu
  title_x[$i]=$menu_x title_y[$i]=$((menu_y - 1)) heights[$i]=$menu_height
  echo "${titles[$i]}: menu at $menu_x,$menu_y, $menu_height high"
  [ "$menu_x" -ge "$main_x" ] && [ "$menu_x" -lt $((main_x + main_w)) ] || fail "${titles[$i]} is not inside the frame"
  [ "${title_y[$i]}" -gt "$main_y" ] && [ "${title_y[$i]}" -lt $((main_y + menu_h)) ] ||
    fail "${titles[$i]} is not on the menu bar"
  close_menu
done

step "the titles in reading order, one menu each"
for ((i = 1; i < ${#titles[@]}; i++)); do
  [ "${title_y[$i]}" -gt "${title_y[$((i - 1))]}" ] ||
    { [ "${title_y[$i]}" -eq "${title_y[$((i - 1))]}" ] && [ "${title_x[$i]}" -gt "${title_x[$((i - 1))]}" ]; } ||
    fail "${titles[$i]} comes before ${titles[$((i - 1))]}"
done
[ "${title_y[3]}" -gt "${title_y[0]}" ] || fail "the bar did not wrap"
# Each title opened its own menu: Hilfe the shortest, then Bearbeiten (the
# turns and the backgrounds), Datei and Animieren.
[ "${heights[3]}" -lt "${heights[1]}" ] && [ "${heights[1]}" -lt "${heights[0]}" ] &&
  [ "${heights[0]}" -lt "${heights[2]}" ] || fail "the menus' heights ${heights[*]} do not match their titles"

step "every title shows whole: ink on its line, none at the frame's right edge"
snapshot "$main"
for i in "${!titles[@]}"; do
  row=$((title_y[i] - main_y - 8))
  ink=$(convert "xwd:$work/shot.xwd" -crop "${main_w}x3+0+$row" +repage -colorspace gray -threshold 50% txt:- |
    awk -F'[,:]' '/#000000/ { print $1 }' | sort -n | uniq)
  [ -n "$ink" ] || fail "no text on the line of ${titles[$i]}"
  last=$(tail -n 1 <<<"$ink")
  [ "$last" -lt $((main_w - 1)) ] || fail "${titles[$i]} runs into the frame's right edge"
done

step "a click on each title opens the same menu"
for i in "${!titles[@]}"; do
  focus "$main"
  xdotool mousemove $((title_x[i] + 4)) $((title_y[i] - 4)) click 1
  read_menu
  [ "$menu_x" -eq "${title_x[$i]}" ] && [ "$menu_height" -eq "${heights[$i]}" ] ||
    fail "the click on ${titles[$i]} opened the menu at $menu_x, $menu_height high"
  close_menu
done

step "the frame's client is the tile's height below the bar"
read_geometry "$main"
[ "$win_h" -eq "$main_h" ] || fail "the frame changed while the menus opened"
key ctrl+q
wait_for_exit
