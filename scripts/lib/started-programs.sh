# The programs a script starts in the background (sourced by scripts/run and
# scripts/soak): waiting for the simulator's settings, and signalling a
# program only while it is the one that was started.

# The time the simulator may take to write its settings while it lives:
# it took 13 s at a load of 40, and a slower machine is no reason to give up.
simulator_start_deadline=180
# After this long a person is told what is being waited for.
simulator_start_patience=5

# wait_for_settings WHO SETTINGS PID:START LOG: waits until the simulator
# (started by this script, named as process_named names it, or "PID:" when
# it ended before it could be named) has written SETTINGS, for as long as it
# lives and at most simulator_start_deadline seconds. Fails, saying why on
# stderr as WHO with the last line of its LOG, when it ends first or the
# time runs out. Its pid alone would not tell: once it has ended, the pid
# may be another process's by the next look.
wait_for_settings() {
  local who=$1 settings=$2 process=$3 log=$4 status told=0
  local started=$SECONDS
  until [ -s "$settings" ]; do
    if ! still_runs "$process"; then
      wait "${process%%:*}" 2>/dev/null && status=0 || status=$?
      echo "$who: the simulator did not start (exit $status): $(tail -n 1 "$log")" >&2
      return 1
    fi
    if [ $((SECONDS - started)) -ge "$simulator_start_deadline" ]; then
      echo "$who: the simulator wrote no settings in $simulator_start_deadline s: $(tail -n 1 "$log")" >&2
      return 1
    fi
    if [ "$told" = 0 ] && [ $((SECONDS - started)) -ge "$simulator_start_patience" ]; then
      echo "$who: waiting for the simulator to start (a busy machine slows it; its log: $log)"
      told=1
    fi
    sleep 0.1
  done
}

# dying_with PARENT PROGRAM ARGUMENTS...: becomes PROGRAM with the kernel's
# death signal (SIGKILL) set, so that it dies with PARENT, the script that
# started it. The signal is set in the new process, after its fork: were
# PARENT killed in between, it would never come, so PROGRAM starts only if
# PARENT is still its parent then (else exit 1). The whole of a background
# command, PARENT read before the fork: `dying_with "$starter" PROGRAM ... &`.
dying_with() {
  local parent=$1
  shift
  # shellcheck disable=SC2016 # (expanded by that shell)
  exec setpriv --pdeathsig KILL -- bash -c '[ "$PPID" = "$1" ] || exit 1; shift; exec "$@"' starter "$parent" "$@"
}

# A process is named PID:START, its pid and its start time (clock ticks
# since boot): once a process has ended (and bash reaps its own at once),
# the kernel gives its pid to the next process when the pids wrap, within
# a minute on a busy machine, and a signal by pid alone hits a stranger.

# process_named PID: the process that has that pid now as PID:START, nothing
# when none has.
process_named() {
  local stat fields
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 0
  # "pid (command) state ppid ...": the command may hold spaces and parentheses.
  read -r -a fields <<<"${stat##*) }"
  echo "$1:${fields[19]}"
}

# still_runs PID:START: whether that process runs (one that has ended, reaped
# or not, runs no more).
still_runs() {
  local stat fields
  { read -r stat <"/proc/${1%%:*}/stat"; } 2>/dev/null || return 1
  read -r -a fields <<<"${stat##*) }"
  [ "${fields[19]}" = "${1#*:}" ] && [ "${fields[0]}" != Z ]
}

# signal_process SIGNAL PID:START: sends SIGNAL to that process if it still runs.
signal_process() {
  if still_runs "$2"; then kill "-$1" "${2%%:*}" 2>/dev/null || true; fi
}
