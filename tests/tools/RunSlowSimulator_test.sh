#!/usr/bin/env bash
# scripts/run on a busy machine: a simulator that takes 30 s before it even
# starts (a stand-in that sleeps, then runs the real one) still gets the
# window started against its settings; the run says, meanwhile, what it
# waits for. Runs a copy of scripts/run whose install and build steps do
# nothing, over a build folder of stand-ins: the slowed simulator, peers
# that wait to be stopped, and an app that checks its settings and ends.
#
#   RunSlowSimulator_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$source_dir/tests/tools/RunStandIns.sh"
copy_scripts_run "$source_dir" "$work"
mkdir -p "$work/run"

fake="$work/fake-build"
stand_in_build "$fake"
printf '#!/bin/sh\nsleep 30\nexec "%s" "$@"\n' "$build_dir/tools/simulator/brenmoor-simulator" \
  >"$fake/tools/simulator/brenmoor-simulator"
# The window's app: started without the tour's options, with the settings
# the simulator wrote (its ports among them).
cat >"$fake/tools/brenmoor/brenmoor" <<APP
#!/bin/sh
{ echo "arguments: \$*"; cat "\$BRENMOOR_CONFIG"; } >"$work/app-started"
grep -q '"baseUrl": "http://127.0.0.1:[0-9]' "\$BRENMOOR_CONFIG"
APP
chmod +x "$fake/tools/simulator/brenmoor-simulator" "$fake/tools/brenmoor/brenmoor"

status=0
(cd "$work" && DISPLAY=:99 BUILD_DIR="$fake" BRENMOOR_RUN_FOLDER="$work/run" scripts/run >"$work/out" 2>"$work/err") \
  || status=$?
failed=0
fail() { failed=1; echo "FAIL: $*"; }
[ "$status" = 0 ] || fail "scripts/run ended with $status"
[ -e "$work/app-started" ] || fail "the app was not started"
! grep -q -- '--headless\|--tour' "$work/app-started" 2>/dev/null || fail "the app was started for the tour"
grep -q "waiting for the simulator to start" "$work/out" || fail "the run did not say what it waits for"
[ ! -s "$work/err" ] || fail "scripts/run wrote on stderr"
if [ "$failed" = 1 ]; then
  cat "$work/out" "$work/err" "$work/app-started" "$work/run/simulator.log" 2>/dev/null
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
