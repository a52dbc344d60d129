#!/usr/bin/env bash
# The shipped program carries no test framework: no GoogleTest or
# GoogleMock symbol is linked into it (the program's own ui::testing helpers
# are no part of that).
#
#   NoTestFramework_test.sh PROGRAM
set -euo pipefail
symbols=$(nm -C "$1")
found=$(grep -E '(^| )(testing::|gtest|gmock)' <<<"$symbols" || true)
if [ -n "$found" ]; then
  echo "$1 holds test framework symbols, such as:"
  head -5 <<<"$found"
  exit 1
fi
echo "no test framework symbol in $1"
