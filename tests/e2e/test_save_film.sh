#!/usr/bin/env bash
# Saving the film from the File menu: the save dialog beside the sheet with
# NAME.webp, the film written as it plays (read back by Pillow: to and fro
# with its pauses, every frame a tile of the sheet); the next save asks
# before it replaces the file, and No leaves it alone.
source "$(dirname "$0")/lib.sh"

sheet=$pictures/walk.jpg
film=$pictures/walk.webp
title="Save the film as animated WebP"
python=/usr/bin/python3
"$python" -c "from PIL import features; assert features.check('webp_anim')" 2>/dev/null ||
  { echo "SKIP: no $python with Pillow's WebP animation"; exit 0; }

start_display
make_sheet "$sheet" 2 2 80 60 palette_a "$(complete_options 2 2 4 100 "-PLAY_FORWARD -PLAY_BACKWARD" 2 1)"
start_with_sheet "$sheet"

# File > Save the film as animated WebP..., then Save in the dialog.
save_from_menu() {
  focus "$main"
  key alt+f
  key f
  wait_for_window "$title"
  focus "$window"
  key Return
  wait_until "the save dialog to close" has_no_window "$title"
}

step "the dialog starts beside the sheet with walk.webp"
save_from_menu
wait_until "the film" test -s "$film"

step "the film as it plays: 0 1 2 3 2 1, the first tile 300 ms, the last 200 ms"
frames=$("$python" - "$film" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1])
print(im.info.get("loop"), end=" ")
for i in range(im.n_frames):
    im.seek(i)
    f = im.convert("RGB")
    r, g, b = f.getpixel((f.width // 2, f.height // 2))
    print(f"{im.info['duration']}:{r},{g},{b}", end=" ")
PY
)
echo "read back: $frames"
read -r -a fields <<<"$frames"
[ "${fields[0]}" = 0 ] || fail "does not loop forever: ${fields[0]}"
[ "${#fields[@]}" -eq 7 ] || fail "not six frames: $frames"
expected=(0:300 1:100 2:100 3:200 2:100 1:100)
for i in "${!expected[@]}"; do
  tile=${expected[$i]%%:*} duration=${expected[$i]#*:}
  got=${fields[$((i + 1))]}
  [ "${got%%:*}" = "$duration" ] || fail "frame $i lasts ${got%%:*} ms, not $duration"
  colour=${got#*:}
  [ "$(tile_of_colour "${colour//,/ }" palette_a)" = "$tile" ] || fail "frame $i is not tile $tile: $colour"
done

step "the next save asks first; No keeps the file"
before=$(md5sum <"$film")
touch -d @1000000000 "$film"
save_from_menu
wait_for_window "Create WebP file"
focus "$window"
key Escape
wait_until "the question to close" has_no_window "Create WebP file"
[ "$(md5sum <"$film")" = "$before" ] && [ "$(stat -c %Y "$film")" = 1000000000 ] || fail "the film changed after No"
[ "$(ls -A "$pictures" | grep -c '^\.')" = 0 ] || fail "a temporary was left: $(ls -A "$pictures")"

step "the animation plays on"
focus "$main"
read_geometry "$main"
record_tiles "$main" $((win_w / 2)) $((win_h - 30)) palette_a 1200
[ "${#tiles[@]}" -ge 3 ] || fail "not playing: ${tiles[*]}"

focus "$main"  # no window manager gives it back after a dialog
key ctrl+q
wait_for_exit
echo "PASS"
