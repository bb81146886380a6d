#!/usr/bin/env bash
# Natively on Wayland (QT_QPA_PLATFORM=wayland) under weston's headless
# backend, with a runtime folder of this test's own: the program starts and
# keeps running with its first tile; and, driven from inside (the Qt test
# program, which nothing on Wayland can type into from outside), it plays,
# opens and closes every dialog and ends with the profile as it should be.
# Skipped, and says so, only where weston cannot start.
source "$(dirname "$0")/lib.sh"

tests_qt=$(dirname "$program")/tests/tests_qt
[ -x "$tests_qt" ] || fail "no $tests_qt beside the program"
sheet=$pictures/wayland.jpg
make_sheet "$sheet" 2 2 64 64 palette_a "$(complete_options 2 2 4 100 -PLAY_FORWARD)"

step "weston, headless"
unset DISPLAY
export WAYLAND_DISPLAY=kal-wayland-$$
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 --width=1024 --height=768 \
  >"$work/weston.log" 2>&1 &
weston_pid=$!
deadline=$((SECONDS + 10))
until [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]; do
  if ! kill -0 "$weston_pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
    echo "SKIPPED: weston could not start here:" >&2
    tail -n 5 "$work/weston.log" >&2
    echo "PASS (skipped)"
    exit 0
  fi
  sleep 0.05
done
stop_weston() { kill "$weston_pid" 2>/dev/null || true; }
trap 'stop_weston; cleanup' EXIT
export QT_QPA_PLATFORM=wayland
# The Wayland client library and the graphics driver it loads keep memory to
# the end that LeakSanitizer cannot tell from a leak (one of them is unloaded
# by then and has no name); leaks are looked for in the X11 runs.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

step "the program starts and keeps running"
write_profile "Language=2|" "AutoLoad=1|" "ShowSettings=0|" "WindowPos=100|100|" "Loadpath=$sheet"
cp "$profile_file" "$work/profile.before"
start_program
sleep 3
program_running || { cat "$work/program.log" >&2; fail "the program ended on Wayland"; }
! grep -qi 'could not\|failed to' "$work/program.log" || { cat "$work/program.log" >&2; fail "Qt complains"; }
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=
cmp -s "$profile_file" "$work/profile.before" || fail "the profile changed without an exit"

step "driven from inside: the first tile, playing, every dialog, the profile at exit"
write_profile "Language=2|" "AutoLoad=1|" "ShowSettings=1|" "WindowPos=100|100|" "Loadpath=$sheet"
KAL_WAYLAND_SHEET=$sheet "$tests_qt" --gtest_filter='WaylandRun.*' >"$work/run.log" 2>&1 ||
  { cat "$work/run.log" >&2; fail "the Wayland run failed"; }
grep -q '\[  PASSED  \] 1 test' "$work/run.log" || { cat "$work/run.log" >&2; fail "the Wayland run did not run"; }
cat "$profile_file"
echo "PASS"
