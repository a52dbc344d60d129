#!/usr/bin/env bash
# scripts/run whose simulator ends at its start says so at once, though the
# ended simulator's pid is by then another process's (the kernel hands pids
# out again once they wrap, within a minute on a busy machine). In a pid
# namespace of its own, where the test gives that pid to a stranger: the
# simulator, a stand-in, ends once the run has first looked at it, and the
# run's first wait (a stand-in sleep) starts the stranger on its pid once
# the run has reaped it. The copy of scripts/run gives up waiting for the
# settings after 20 s instead of 180. Its install and build steps do nothing.
#
#   RunSimulatorEndedAtStart_test.sh SOURCE_DIR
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
sed -i 's/^simulator_start_deadline=.*/simulator_start_deadline=20/' "$work/scripts/lib/started-programs.sh"
mkdir -p "$work/run" "$work/bin"
fake="$work/fake-build"
stand_in_build "$fake"
real_sleep=$(command -v sleep)
cat >"$fake/tools/simulator/brenmoor-simulator" <<SIMULATOR
#!/usr/bin/env bash
echo "the simulator's last words"
until [ -e "$work/go" ]; do "$real_sleep" 0.01; done
exit 3
SIMULATOR
cat >"$work/bin/sleep" <<SLEEP
#!/usr/bin/env bash
if [ ! -e "$work/go" ]; then
  simulator=\$(cat "$work/run/simulator.pid")
  read -r -a fields <<<"\$(sed 's/.*) //' /proc/\$simulator/stat)"
  touch "$work/go"
  # Ended, and reaped by scripts/run.
  while [ -e "/proc/\$simulator" ]; do "$real_sleep" 0.01; done
  # A pid and a start time name a process: the stranger starts a clock
  # tick (1/100 s) after the simulator, as it would a wrap later.
  until [ "\$(cut -d' ' -f1 /proc/uptime | tr -d .)" -gt "\$((fields[19] + 1))" ]; do "$real_sleep" 0.01; done
  echo \$((simulator - 1)) >/proc/sys/kernel/ns_last_pid
  setsid "$real_sleep" 600 </dev/null >/dev/null 2>&1 &
  echo "\$simulator \$!" >"$work/stranger"
fi
exec "$real_sleep" "\$@"
SLEEP
chmod +x "$fake/tools/simulator/brenmoor-simulator" "$work/bin/sleep"

status=0
(cd "$work" && PATH="$work/bin:$PATH" DISPLAY=:99 BUILD_DIR="$fake" BRENMOOR_RUN_FOLDER="$work/run" \
  scripts/run >"$work/out" 2>"$work/err") || status=$?
read -r simulator stranger <"$work/stranger" || true
failed=0
if [ "${stranger:-}" != "${simulator:-none}" ]; then
  echo "FAIL: the stranger took pid ${stranger:-(none)}, the ended simulator had ${simulator:-(none)}"
  failed=1
elif [ "$status" != 1 ] \
  || ! grep -qx "scripts/run: the simulator did not start (exit 3): the simulator's last words" "$work/err"; then
  echo "FAIL: the run ended with $status, and did not say that the simulator ended"
  failed=1
fi
kill -KILL "$stranger" 2>/dev/null || true
if [ "$failed" = 1 ]; then
  cat "$work/out" "$work/err"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
