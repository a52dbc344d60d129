# Sourced by the tests of scripts/run: a copy of it that installs and builds
# nothing, and a build folder of stand-ins for the programs it starts.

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
