#!/usr/bin/env bash
# A test program's home goes when the program ends, and when it is killed
# the next program's start removes it; the home of a program that lives
# (running, or stopped) stays. And a program ended by SIGTERM names the
# sender. Over a test program given, running one of its tests.
#
#   TestHome_test.sh PROGRAM TEST
set -uo pipefail
program=$1
test=$2
work=$(mktemp -d)
started=()
finish() {
  local pid
  for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap finish EXIT
export TMPDIR=$work
passed=0
failed=0
check() {  # what, then the command that must succeed
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $what"; ls -l "$work"; fi
}
homes() { find "$work" -mindepth 1 -maxdepth 1 -name 'brenmoor-test-*' | sort; }
# run_forever NAME: a program that repeats its test until it is killed; its
# pid in NAME_pid, its home in NAME_home once made.
run_forever() {
  local before
  before=$(homes)
  "$program" --gtest_filter="$test" --gtest_repeat=-1 >"$work/$1.log" 2>&1 &
  started+=($!)
  printf -v "$1_pid" %s "$!"
  local made=
  while [ -z "$made" ] && kill -0 "$!" 2>/dev/null; do
    made=$(comm -13 <(echo "$before") <(homes))
    [ -n "$made" ] || sleep 0.02
  done
  printf -v "$1_home" %s "$made"
}
once() { "$program" --gtest_filter="$test" >"$work/once.log" 2>&1; }

run_forever living
run_forever killed
check "two programs made a home each" test -d "$living_home" -a -d "$killed_home"
kill -KILL "$killed_pid"
wait "$killed_pid" 2>/dev/null
kill -STOP "$living_pid"
check "a program passes" once
check "the home of a killed program is removed by the next start" test ! -e "$killed_home"
check "the home of a stopped program stays" test -d "$living_home"
check "the program's own home goes with it" test "$(homes)" = "$living_home"

kill -TERM "$living_pid"
kill -CONT "$living_pid"
wait "$living_pid" 2>/dev/null
check "a program ended by SIGTERM names its sender" grep -q "SIGTERM from pid $$: .*bash" "$work/living.log"
once
check "no home is left" test -z "$(homes)"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
