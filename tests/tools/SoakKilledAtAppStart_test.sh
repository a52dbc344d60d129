#!/usr/bin/env bash
# scripts/soak killed in the instant it starts the app, after the fork and
# before the death signal is set, leaves no app running (as scripts/run).
# Runs a copy of scripts/soak, over a simulator that writes its settings at
# once and the stand-ins of RunStandIns.sh.
#
#   SoakKilledAtAppStart_test.sh SOURCE_DIR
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
mkdir -p "$work/scripts" "$work/fake-build/tools/simulator" "$work/tmp"
cp "$source_dir/scripts/soak" "$work/scripts/soak"
cp -r "$source_dir/scripts/lib" "$work/scripts/"
cat >"$work/fake-build/tools/simulator/brenmoor-simulator" <<'SHIM'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do [ "$1" = --config ] && config=$2; shift; done
echo '{}' >"$config"
trap 'exit 0' TERM
while :; do sleep 0.1; done
SHIM
chmod +x "$work/fake-build/tools/simulator/brenmoor-simulator"
killing_at_app_start "$source_dir" "$work"

status=0
(cd "$work" && PATH="$work/bin:$PATH" BUILD_DIR="$work/fake-build" TMPDIR="$work/tmp" \
  exec scripts/soak --no-build --minutes 1 --report "$work/report" >"$work/out" 2>"$work/err") || status=$?
expect_no_app_left scripts/soak "$status" "$work"
