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
app=
finish() {
  if [ -n "$app" ]; then signal_process KILL "$app"; fi
  rm -rf "$work"
}
trap finish EXIT

. "$source_dir/tests/tools/RunStandIns.sh"
copy_scripts_run "$source_dir" "$work"
mkdir -p "$work/run" "$work/bin"
fake="$work/fake-build"
stand_in_build "$fake"
# The window's app: names itself, then waits to be ended.
cat >"$fake/tools/brenmoor/brenmoor" <<APP
#!/usr/bin/env bash
. "$source_dir/scripts/lib/started-programs.sh"
process_named \$\$ >"$work/app"
exec sleep 600
APP
# The stand-in setpriv: the app's start names itself (pid and start time),
# and kills the run that forked it.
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
(cd "$work" && PATH="$work/bin:$PATH" DISPLAY=:99 BUILD_DIR="$fake" BRENMOOR_RUN_FOLDER="$work/run" \
  exec scripts/run >"$work/out" 2>"$work/err") || status=$?
failed=0
if [ "$status" != 137 ] || [ ! -s "$work/starting" ]; then
  echo "FAIL: the run was not killed as it started the app (exit $status)"
  failed=1
else
  # What the start became: the app, or nothing once it has ended.
  starting=$(cat "$work/starting")
  until [ -s "$work/app" ] || ! still_runs "$starting"; do sleep 0.05; done
  app=$(cat "$work/app" 2>/dev/null || true)
  if [ -n "$app" ] && still_runs "$app"; then
    echo "FAIL: the app (pid ${app%%:*}) runs on after its run was killed"
    failed=1
  fi
fi
if [ "$failed" = 1 ]; then
  cat "$work/out" "$work/err"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
