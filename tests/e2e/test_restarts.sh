#!/usr/bin/env bash
# The frame comes back exactly where it was closed: "WindowPos" stays byte
# for byte over three starts and exits, with a picture and with the
# program's own one.
source "$(dirname "$0")/lib.sh"

sheet=$pictures/restart.jpg
start_display
make_sheet "$sheet" 3 2 240 120 palette_a "$(complete_options 3 2 6 200 -PLAY_FORWARD)"

restarts() {  # WHAT, then the profile's entries
  local what=$1 stored
  shift
  step "$what"
  write_profile "$@"
  stored=$(grep '^WindowPos=' "$profile_file")
  for run in 1 2 3; do
    start_program
    wait_for_window "Kalimbrosa Animation"
    local main=$window x y
    IFS='|' read -r x y _ <<<"${stored#WindowPos=}"
    expect_lower_left "$main" "$x $y" "run $run"
    focus "$main"
    key ctrl+q
    wait_for_exit
    [ "$(grep '^WindowPos=' "$profile_file")" = "$stored" ] ||
      fail "run $run: $(grep '^WindowPos=' "$profile_file"), not $stored"
  done
}

restarts "an animation" "Language=2|" "AutoLoad=1|" "ShowSettings=0|" "WindowPos=123|45|" "Loadpath=$sheet"
restarts "the program's own picture" "Language=1|" "AutoLoad=0|" "WindowPos=600|400|" "Loadpath="
echo "PASS"
