#!/usr/bin/env bash
# scripts/run killed in the instant it starts the app, after the fork and
# before the death signal is set, leaves no app running: a stand-in setpriv
# kills the run (SIGKILL) as the app's start reaches it, then does what
# setpriv does. Runs a copy of scripts/run whose install and build steps do
# nothing, over stand-ins.
#
#   RunKilledAtAppStart_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
. "$source_dir/scripts/lib/started-programs.sh"
work=$(mktemp -d)
finish() {
  if [ -s "$work/app" ]; then signal_process KILL "$(cat "$work/app")"; fi
  rm -rf "$work"
}
trap finish EXIT

. "$source_dir/tests/tools/RunStandIns.sh"
copy_scripts_run "$source_dir" "$work"
mkdir -p "$work/run"
stand_in_build "$work/fake-build"
killing_at_app_start "$source_dir" "$work"

status=0
(cd "$work" && PATH="$work/bin:$PATH" DISPLAY=:99 BUILD_DIR="$work/fake-build" BRENMOOR_RUN_FOLDER="$work/run" \
  exec scripts/run >"$work/out" 2>"$work/err") || status=$?
expect_no_app_left scripts/run "$status" "$work"
