#!/usr/bin/env bash
# scripts/run signals only the programs it started: one that ended early
# (a peer that failed) is not signalled at the end of the run, though its
# pid now names another process (the kernel hands pids out again once they
# wrap, within a minute on a busy machine). In a pid namespace of its own,
# where the test gives that pid to a stranger: the window's app, a
# stand-in, waits for the peer to end, then starts the stranger with the
# peer's pid and ends. The stranger must outlive the run. Runs a copy of
# scripts/run whose install and build steps do nothing, over stand-ins.
#
#   RunEndedProgram_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
if [ "${2:-}" != --in-namespace ]; then
  # (Needs unprivileged user namespaces, as Debian allows by default.)
  if ! unshare --pid --fork --mount-proc --map-root-user true 2>/dev/null; then
    echo "this machine gives no user its own pid namespace: skipped"
    exit 77
  fi
  exec unshare --pid --fork --mount-proc --map-root-user bash "$0" "$source_dir" --in-namespace
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$source_dir/tests/tools/RunStandIns.sh"
copy_scripts_run "$source_dir" "$work"
mkdir -p "$work/run"
fake="$work/fake-build"
stand_in_build "$fake"
# The peer that fails at once.
printf '#!/bin/sh\nexit 1\n' >"$fake/tools/mingle-peer/brenmoor-mingle-peer"
cat >"$fake/tools/brenmoor/brenmoor" <<APP
#!/usr/bin/env bash
set -eu
peer=\$(cat "$work/run/mingle-peer.pid")
echo "\$peer" >"$work/peer"
# Ended, and reaped by scripts/run.
while [ -e "/proc/\$peer" ]; do sleep 0.01; done
# A pid and a start time name a process: the stranger starts a clock tick
# (1/100 s) after anything scripts/run started, as it would a wrap later.
read -r -a mine <<<"\$(sed 's/.*) //' /proc/\$\$/stat)"
until [ "\$(cut -d' ' -f1 /proc/uptime | tr -d .)" -gt "\$((mine[19] + 1))" ]; do sleep 0.01; done
echo \$((peer - 1)) >/proc/sys/kernel/ns_last_pid
setsid sleep 600 </dev/null >/dev/null 2>&1 &
echo \$! >"$work/stranger"
APP
chmod +x "$fake/tools/mingle-peer/brenmoor-mingle-peer" "$fake/tools/brenmoor/brenmoor"

status=0
(cd "$work" && DISPLAY=:99 BUILD_DIR="$fake" BRENMOOR_RUN_FOLDER="$work/run" scripts/run >"$work/out" 2>"$work/err") \
  || status=$?
peer=$(cat "$work/peer" 2>/dev/null || echo "(none)")
stranger=$(cat "$work/stranger" 2>/dev/null || echo "(none)")
failed=0
if [ "$status" != 0 ] || [ "$stranger" != "$peer" ]; then
  echo "FAIL: the run ended with $status; the stranger took pid $stranger, the ended peer had $peer"
  failed=1
elif ! kill -0 "$stranger" 2>/dev/null; then
  echo "FAIL: the run signalled its ended peer's pid, now another process's"
  failed=1
fi
kill -KILL "$stranger" 2>/dev/null || true
if [ "$failed" = 1 ]; then
  cat "$work/out" "$work/err"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
