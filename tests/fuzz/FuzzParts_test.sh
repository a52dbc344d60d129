#!/usr/bin/env bash
# The parts of a fuzz replay together replay every input of the corpus
# once: none twice, none left out.
#
#   FuzzParts_test.sh FUZZ_REPLAY CORPUS-FOLDER PARTS
set -euo pipefail
replay=$1
corpus=$2
parts=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

find "$corpus" -mindepth 1 -maxdepth 1 | sort >"$work/corpus"
: >"$work/taken"
for ((part = 0; part < parts; part++)); do
  "$replay" --inputs "$corpus" "$part" "$parts" >>"$work/taken"
done
sort "$work/taken" >"$work/taken-sorted"
twice=$(uniq -d "$work/taken-sorted" | wc -l)
missed=$(sort -u "$work/taken-sorted" | comm -23 "$work/corpus" - | wc -l)
if [ "$twice" != 0 ] || [ "$missed" != 0 ] || [ "$(wc -l <"$work/taken")" != "$(wc -l <"$work/corpus")" ]; then
  echo "FAIL: of $(wc -l <"$work/corpus") inputs in $parts parts, $missed never replayed, $twice replayed more than once"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
