#!/usr/bin/env bash
# scripts/run's options: --help and -h print the usage and do nothing else
# (no install, no build, no simulator, the last tour's pictures kept); an
# unknown option, or one without its value or with an empty one, is refused
# with the usage.
# And scripts/install-deps with nothing to install asks dpkg once for every
# package (one call, where one per package took seconds) and touches apt
# not at all; with a package missing it updates and installs that one alone.
#
#   RunOptions_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

# A copy of scripts/run whose steps only say that they ran.
. "$source_dir/tests/tools/RunStandIns.sh"
copy_scripts_run "$source_dir" "$work" "$work/steps"
mkdir -p "$work/run-output"
touch "$work/run-output/01-home.png"

for option in --help -h; do
  rm -f "$work/steps"
  (cd "$work" && BRENMOOR_RUN_FOLDER="$work/folder" scripts/run "$option" >"$work/out" 2>"$work/err")
  status=$?
  if [ "$status" = 0 ] && grep -q '^usage: scripts/run' "$work/out" && [ ! -s "$work/err" ] \
    && [ ! -e "$work/steps" ] && [ ! -e "$work/folder" ] && [ -e "$work/run-output/01-home.png" ]; then
    pass
  else
    fail "scripts/run $option: exit $status, steps: $(cat "$work/steps" 2>/dev/null)"; cat "$work/out" "$work/err"
  fi
done

for arguments in "--bogus" "--headless --frobnicate" "--device" "help"; do
  rm -f "$work/steps"
  # (word splitting wanted: each case is a list of arguments)
  # shellcheck disable=SC2086
  (cd "$work" && BRENMOOR_RUN_FOLDER="$work/folder" scripts/run $arguments >"$work/out" 2>"$work/err")
  status=$?
  if [ "$status" = 2 ] && grep -q '^scripts/run: ' "$work/err" && grep -q '^usage: scripts/run' "$work/err" \
    && [ ! -s "$work/out" ] && [ ! -e "$work/steps" ] && [ ! -e "$work/folder" ]; then
    pass
  else
    fail "scripts/run $arguments: exit $status, steps: $(cat "$work/steps" 2>/dev/null)"; cat "$work/out" "$work/err"
  fi
done

# An empty value is no value: refused with the option named, before any step.
for option in --device --screen --timeout; do
  rm -f "$work/steps"
  (cd "$work" && BRENMOOR_RUN_FOLDER="$work/folder" scripts/run "$option" "" >"$work/out" 2>"$work/err")
  status=$?
  if [ "$status" = 2 ] && grep -q "^scripts/run: $option needs a value" "$work/err" \
    && grep -q '^usage: scripts/run' "$work/err" && [ ! -s "$work/out" ] && [ ! -e "$work/steps" ] \
    && [ ! -e "$work/folder" ]; then
    pass
  else
    fail "scripts/run $option \"\": exit $status, steps: $(cat "$work/steps" 2>/dev/null)"; cat "$work/out" "$work/err"
  fi
done

# A tour that fails says why, also when the program's log has no
# "brenmoor:" line: over stand-ins of the built programs, the simulator
# writing its settings, the program ending as a refused option does.
fake="$work/fake-build"
stand_in_build "$fake"
printf '#!/bin/sh
echo "usage: brenmoor [--device NAME]" >&2
exit 2
' >"$fake/tools/brenmoor/brenmoor"
chmod +x "$fake/tools/brenmoor/brenmoor"
(cd "$work" && BUILD_DIR="$fake" BRENMOOR_RUN_FOLDER="$work/folder" scripts/run --headless >"$work/out" 2>"$work/err")
status=$?
reason=$(grep '^scripts/run: the tour failed (exit 2): ' "$work/err" | sed 's/^scripts\/run: the tour failed (exit 2): //')
if [ "$status" = 2 ] && [ -n "$reason" ]; then
  pass
else
  fail "a failed tour: exit $status, reason \"$reason\""; cat "$work/out" "$work/err"
fi

# install-deps over a package manager that answers for itself: dpkg-query
# counts its calls and reports every package installed but those named in
# MISSING; apt-get and sudo record theirs.
mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<SHIM
#!/usr/bin/env bash
echo call >>"$work/dpkg-calls"
for argument in "\$@"; do
  case "\$argument" in -*) continue ;; esac
  case " \${MISSING:-} " in *" \$argument "*) continue ;; esac
  echo "\${argument%%:*} install ok installed"
done
SHIM
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/apt-calls"\n' "$tool" "$work" >"$work/bin/$tool"
done
chmod +x "$work/bin/"*

rm -f "$work/dpkg-calls" "$work/apt-calls"
PATH="$work/bin:$PATH" "$source_dir/scripts/install-deps" clang-16 >"$work/out" 2>&1
status=$?
calls=$(wc -l <"$work/dpkg-calls" 2>/dev/null || echo 0)
if [ "$status" = 0 ] && [ "$calls" = 1 ] && [ ! -e "$work/apt-calls" ]; then
  pass
else
  fail "install-deps with nothing missing: exit $status, $calls dpkg-query calls, apt: $(cat "$work/apt-calls" 2>/dev/null)"
  cat "$work/out"
fi

rm -f "$work/dpkg-calls" "$work/apt-calls"
MISSING="xdotool clang-16" PATH="$work/bin:$PATH" "$source_dir/scripts/install-deps" clang-16 >"$work/out" 2>&1
status=$?
calls=$(wc -l <"$work/dpkg-calls" 2>/dev/null || echo 0)
if [ "$status" = 0 ] && [ "$calls" = 1 ] && grep -q 'apt-get update' "$work/apt-calls" \
  && grep -q 'apt-get install .* xdotool clang-16$' "$work/apt-calls"; then
  pass
else
  fail "install-deps with two missing: exit $status, $calls dpkg-query calls, apt: $(cat "$work/apt-calls" 2>/dev/null)"
  cat "$work/out"
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
