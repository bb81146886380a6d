#!/usr/bin/env bash
# Ctrl+Q after a run of live reloads under a 10 ms frame timer ends the
# program within a few seconds, round after round. Rewrites alternate in
# place, by rename, cut short, and removed and written anew, each after the
# last reload settled; the last one comes shortly before Ctrl+Q, at another
# moment each round. An exit that takes longer gets the program's windows and
# every thread's stack printed before the test fails.
# KAL_EXIT_RELOADS and KAL_EXIT_ROUNDS make it the long form
# (tests/stress/exit_after_reloads).
source "$(dirname "$0")/lib.sh"

reloads=${KAL_EXIT_RELOADS:-12}
rounds=${KAL_EXIT_ROUNDS:-3}
exit_limit_s=5
# Longer than the program waits for changes to settle (ReloadSettleMs).
settle_s=0.4
# How long after a last rewrite Ctrl+Q comes, round by round: while the
# change settles, about when the reload runs, and after it.
quit_delays=(0.1 0.3 0.33 0.36 0.5)

columns=3 rows=2 count=6 tile_w=64 tile_h=48
options=$(complete_options $columns $rows $count 10 -PLAY_FORWARD)
sheet=$pictures/walk.jpg
make_sheet "$work/a.jpg" $columns $rows $tile_w $tile_h palette_a "$options"
make_sheet "$work/b.jpg" $columns $rows $tile_w $tile_h palette_b "$options"

# The program's windows and threads, then the failure.
dump_and_fail() {  # WHAT
  echo "--- visible windows:" >&2
  local id
  for id in $(xdotool search --onlyvisible --name "" 2>/dev/null || true); do
    echo "$id \"$(xdotool getwindowname "$id" 2>/dev/null || true)\"" >&2
  done
  echo "--- threads of $program_pid:" >&2
  gdb -batch -p "$program_pid" -ex 'thread apply all bt' >&2 2>&1 || true
  fail "$1"
}

# Rewrite number I, in one of four ways.
rewrite() {  # I
  local source=$work/a.jpg
  [ $(($1 % 2)) -eq 0 ] || source=$work/b.jpg
  case $(($1 % 4)) in
    0) cat "$source" >"$sheet" ;;
    1) cp "$source" "$pictures/.walk.part" && mv "$pictures/.walk.part" "$sheet" ;;
    2) head -c $(($(stat -c %s "$source") / 2)) "$source" >"$sheet" ;;
    3) rm -f "$sheet" && cp "$source" "$sheet" ;;
  esac
}

# Ctrl+Q within the limit, else the windows and stacks and the failure.
quits_in_time() {  # WHAT
  local start
  start=$(now_ms)
  key ctrl+q
  while program_running; do
    [ $(($(now_ms) - start)) -lt $((exit_limit_s * 1000)) ] || dump_and_fail "$1: no exit ${exit_limit_s} s after Ctrl+Q"
    sleep 0.05
  done
  wait_for_exit
}

start_display
for ((round = 1; round <= rounds; round++)); do
  step "round $round: $reloads reloads, then Ctrl+Q"
  cp "$work/a.jpg" "$sheet"
  write_profile "Language=2|" "AutoLoad=1|" "ShowSettings=0|" "LiveReload=1|" "WindowPos=100|100|" "Loadpath=$sheet"
  start_program
  wait_for_window "Kalimbrosa Animation"
  main=$window
  for ((i = 0; i < reloads; i++)); do
    rewrite "$i"
    sleep "$settle_s"
    program_running || fail "the program ended during reload $i"
  done
  # Each rewrite cut short was reloaded and refused with the library's warning.
  [ "$reloads" -lt 3 ] || grep -q "Premature end" "$work/program.log" || fail "round $round: nothing was reloaded"
  focus "$main"
  rewrite "$reloads"
  sleep "${quit_delays[$(((round - 1) % ${#quit_delays[@]}))]}"
  start=$(now_ms)
  quits_in_time "round $round"
  echo "exit after $(($(now_ms) - start)) ms"
done

# An editor's save that replaces the file may leave the name empty for a
# moment; gdb holds the reload at the decode's start while the file is away.
step "a file gone between the signature test and the decode of a reload"
cp "$work/a.jpg" "$sheet"
start_program
wait_for_window "Kalimbrosa Animation"
main=$window
timeout -s INT 20 gdb -batch -p "$program_pid" -ex 'break DecodeJpegFile' -ex continue \
  -ex "shell mv '$sheet' '$sheet.away'" -ex delete -ex detach >"$work/gdb.log" 2>&1 &
gdb_pid=$!
wait_until "gdb to attach" grep -q "^Breakpoint 1 at" "$work/gdb.log"
cp "$work/b.jpg" "$sheet"
wait "$gdb_pid" || true
grep -q "hit Breakpoint 1" "$work/gdb.log" || { cat "$work/gdb.log" >&2; fail "the reload never came to the decode"; }
mv "$sheet.away" "$sheet"
sleep 0.5
focus "$main"
quits_in_time "after the reload of a file gone"
echo "PASS"
