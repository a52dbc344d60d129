#!/usr/bin/env bash
# scripts/run (or scripts/soak) killed in the instant it starts the app,
# after the fork and before the death signal is set, leaves no app running:
# a stand-in setpriv kills the script (SIGKILL) as the app's start reaches
# it, then does what setpriv does. Runs a copy of the script over stand-ins
# of the programs it starts (scripts/run's install and build steps doing
# nothing).
#
#   KilledAtAppStart_test.sh SOURCE_DIR run|soak
set -euo pipefail
source_dir=$1
script=scripts/$2
. "$source_dir/scripts/lib/started-programs.sh"
work=$(mktemp -d)
finish() {
  if [ -s "$work/app" ]; then signal_process KILL "$(cat "$work/app")"; fi
  rm -rf "$work"
}
trap finish EXIT

. "$source_dir/tests/tools/RunStandIns.sh"
fake="$work/fake-build"
if [ "$script" = scripts/run ]; then
  copy_scripts_run "$source_dir" "$work"
  mkdir -p "$work/run"
  stand_in_build "$fake"
else
  mkdir -p "$work/scripts" "$fake/tools/simulator" "$work/tmp"
  cp "$source_dir/scripts/soak" "$work/scripts/soak"
  cp -r "$source_dir/scripts/lib" "$work/scripts/"
  # A simulator that writes its settings at once.
  cat >"$fake/tools/simulator/brenmoor-simulator" <<'SHIM'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do [ "$1" = --config ] && config=$2; shift; done
echo '{}' >"$config"
trap 'exit 0' TERM
while :; do sleep 0.1; done
SHIM
  chmod +x "$fake/tools/simulator/brenmoor-simulator"
fi
# The app: names itself, then waits to be ended.
mkdir -p "$work/bin" "$fake/tools/brenmoor"
cat >"$fake/tools/brenmoor/brenmoor" <<APP
#!/usr/bin/env bash
. "$source_dir/scripts/lib/started-programs.sh"
process_named \$\$ >"$work/app"
exec sleep 600
APP
# The stand-in setpriv: the app's start names itself (pid and start time),
# and kills the script that forked it.
cat >"$work/bin/setpriv" <<SETPRIV
#!/usr/bin/env bash
case "\$*" in
  *tools/brenmoor/brenmoor*)
    . "$source_dir/scripts/lib/started-programs.sh"
    process_named \$\$ >"$work/starting"
    kill -KILL \$PPID ;;
esac
exec "$(command -v setpriv)" "\$@"
SETPRIV
chmod +x "$fake/tools/brenmoor/brenmoor" "$work/bin/setpriv"

status=0
if [ "$script" = scripts/run ]; then
  (cd "$work" && PATH="$work/bin:$PATH" DISPLAY=:99 BUILD_DIR="$fake" BRENMOOR_RUN_FOLDER="$work/run" \
    exec scripts/run >"$work/out" 2>"$work/err") || status=$?
else
  (cd "$work" && PATH="$work/bin:$PATH" BUILD_DIR="$fake" TMPDIR="$work/tmp" \
    exec scripts/soak --no-build --minutes 1 --report "$work/report" >"$work/out" 2>"$work/err") || status=$?
fi
failed=0
if [ "$status" != 137 ] || [ ! -s "$work/starting" ]; then
  echo "FAIL: $script was not killed as it started the app (exit $status)"
  failed=1
else
  # What the start became: the app, or nothing once it has ended.
  starting=$(cat "$work/starting")
  until [ -s "$work/app" ] || ! still_runs "$starting"; do sleep 0.05; done
  app=$(cat "$work/app" 2>/dev/null || true)
  if [ -n "$app" ] && still_runs "$app"; then
    echo "FAIL: the app (pid ${app%%:*}) runs on after $script was killed"
    failed=1
  fi
fi
if [ "$failed" = 1 ]; then
  cat "$work/out" "$work/err"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
