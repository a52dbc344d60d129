# Sourced by the tests of scripts/run and scripts/soak: a copy of it that
# installs and builds nothing, a build folder of stand-ins for the programs
# it starts, and the check that a script killed as it starts the app leaves
# no app running.

# copy_scripts_run SOURCE_DIR FOLDER [STEPS_FILE]: FOLDER/scripts/run, with
# the scripts it sources; its install and build steps only write their
# names into STEPS_FILE, when one is given.
copy_scripts_run() {
  local source_dir=$1 folder=$2 steps=${3:-} step
  mkdir -p "$folder/scripts"
  cp "$source_dir/scripts/run" "$folder/scripts/run"
  cp -r "$source_dir/scripts/lib" "$folder/scripts/"
  for step in install-deps build; do
    if [ -n "$steps" ]; then
      printf '#!/bin/sh\necho %s >>"%s"\n' "$step" "$steps" >"$folder/scripts/$step"
    else
      printf '#!/bin/sh\n' >"$folder/scripts/$step"
    fi
    chmod +x "$folder/scripts/$step"
  done
}

# stand_in_build FOLDER: a build folder (BUILD_DIR) whose simulator writes
# its settings at once and whose peer apps wait to be stopped; the test
# writes FOLDER/tools/brenmoor/brenmoor, and replaces any of them.
stand_in_build() {
  local fake=$1 peer
  mkdir -p "$fake/tools/simulator" "$fake/tools/mingle-peer" "$fake/tools/blipper-peer" "$fake/tools/brenmoor"
  cat >"$fake/tools/simulator/brenmoor-simulator" <<'SHIM'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do [ "$1" = --run-folder ] && folder=$2; shift; done
echo '{}' >"$folder/settings.json"
trap 'exit 0' TERM
while :; do sleep 0.1; done
SHIM
  for peer in mingle-peer/brenmoor-mingle-peer blipper-peer/brenmoor-blipper-peer; do
    printf '#!/bin/sh\ntrap "exit 0" TERM\nwhile :; do sleep 0.1; done\n' >"$fake/tools/$peer"
  done
  chmod +x "$fake/tools/simulator/brenmoor-simulator" "$fake/tools/"*-peer/*
}

# killing_at_app_start SOURCE_DIR WORK: WORK/bin/setpriv, a stand-in that,
# when it starts the app (tools/brenmoor/brenmoor), names itself (pid and
# start time) in WORK/starting and kills the script that forked it, in the
# instant between the fork and the death signal, then does what setpriv
# does; and WORK/fake-build/tools/brenmoor/brenmoor, an app that names
# itself in WORK/app and waits to be ended. WORK/bin goes first on PATH.
killing_at_app_start() {
  local source_dir=$1 work=$2
  mkdir -p "$work/bin" "$work/fake-build/tools/brenmoor"
  cat >"$work/fake-build/tools/brenmoor/brenmoor" <<APP
#!/usr/bin/env bash
. "$source_dir/scripts/lib/started-programs.sh"
process_named \$\$ >"$work/app"
exec sleep 600
APP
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
  chmod +x "$work/fake-build/tools/brenmoor/brenmoor" "$work/bin/setpriv"
}

# expect_no_app_left SCRIPT STATUS WORK: after SCRIPT, whose exit status was
# STATUS, was killed as it started the app (killing_at_app_start), no app
# runs (it never started, or died with the script). Prints the test's
# result and exits with it; an app found running is WORK/app, to be killed.
expect_no_app_left() {
  local script=$1 status=$2 work=$3 failed=0 starting app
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
}
