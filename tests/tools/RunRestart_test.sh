#!/usr/bin/env bash
# scripts/run --restart-simulator when the simulator its run folder recorded
# has ended: it starts a new one and says nothing on stderr about the old
# one. Runs a copy of scripts/run whose install and build steps do nothing,
# on the build this test belongs to.
#
#   RunRestart_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
. "$source_dir/scripts/lib/started-programs.sh"
work=$(mktemp -d)
run_pid=
run=
finish() {
  if [ -n "$run" ]; then signal_process TERM "$run"; wait "$run_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT

. "$source_dir/tests/tools/RunStandIns.sh"
copy_scripts_run "$source_dir" "$work"
mkdir -p "$work/run"
# Above any process id the kernel hands out (at most 2^22).
echo 99999999 >"$work/run/simulator.pid"

BUILD_DIR="$build_dir" BRENMOOR_RUN_FOLDER="$work/run" "$work/scripts/run" --restart-simulator \
  >"$work/out" 2>"$work/err" &
run_pid=$!
# (By pid and start time: should it end, its pid may become another's.)
run=$(process_named "$run_pid")
# As long as the run lives: a sanitized simulator on a loaded machine starts
# slowly, and scripts/run has its own deadline.
until grep -q "simulator running again" "$work/out" || ! still_runs "$run"; do
  sleep 0.1
done
if ! grep -q "simulator running again" "$work/out"; then
  echo "FAIL: the simulator did not start again"; cat "$work/out" "$work/err"
  echo "0 passed, 1 failed"; exit 1
fi
signal_process TERM "$run"
wait "$run_pid" || true
run=
if [ -s "$work/err" ]; then
  echo "FAIL: scripts/run wrote on stderr:"; cat "$work/err"
  echo "0 passed, 1 failed"; exit 1
fi
echo "1 passed, 0 failed"
