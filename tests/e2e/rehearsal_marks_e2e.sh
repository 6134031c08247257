#!/usr/bin/env bash
# The rehearsal-marks module: the DLL under Wine through NOTAVO.EXE and the
# native module through notavo-sim register the same command, make the same
# host calls in the same order, create the same records and leave the same
# scores. Only runs without a question: under Wine the DLL's message boxes
# are real ones (the question and its answers are tested natively).
set -euo pipefail
source "$SOURCE_DIR/tests/e2e/e2e_lib.sh"

need_native tools/notavo-sim/notavo-sim RehearsalMarks.so
need_cross NOTAVO.EXE RehearsalMarks.dll

suite=$SOURCE_DIR/examples/suite-in-three-movements.json
first_marked=suite-first-movement-marked.json
cp "$suite" "$CROSS_BUILD/"
trap 'rm -rf "$e2e_tmp"; rm -f "$CROSS_BUILD/$(basename "$suite")" "$CROSS_BUILD/$first_marked"' EXIT

native_sim menu --wide "$NATIVE_BUILD/RehearsalMarks.so" >"$e2e_tmp/menu.native" || fail "native menu failed"
wine_run NOTAVO.EXE menu --wide RehearsalMarks.dll >"$e2e_tmp/menu.wine" || fail "menu under Wine failed"
same_output "menu" "$e2e_tmp/menu.native" "$e2e_tmp/menu.wine"
grep -Fq "Rehearsal Marks at Section Starts" "$e2e_tmp/menu.wine" || fail "the DLL registers no rehearsal-marks command"

# compare LABEL SCORE ARGS...: one run on both hosts, report and result score.
compare() {
  local label=$1 score=$2
  shift 2
  local name
  name=$(basename "$score")
  # Both from the cross build directory, with the same relative score name.
  (cd "$CROSS_BUILD" && "$NATIVE_BUILD/tools/notavo-sim/notavo-sim" run "$NATIVE_BUILD/RehearsalMarks.so" \
      "$name" --command 0 --changes --trace "$@" --out "$e2e_tmp/$label.native.json") \
    | sed "s|$NATIVE_BUILD/RehearsalMarks.so|MODULE|g" >"$e2e_tmp/$label.native" || fail "$label: native run failed"
  wine_run NOTAVO.EXE run RehearsalMarks.dll "$name" --command 0 --changes --trace "$@" --out "$label.wine.json" \
    | sed "s|RehearsalMarks.dll|MODULE|g" >"$e2e_tmp/$label.wine" || fail "$label: run under Wine failed"
  mv "$CROSS_BUILD/$label.wine.json" "$e2e_tmp/"
  same_output "$label: report" "$e2e_tmp/$label.native" "$e2e_tmp/$label.wine"
  same_output "$label: result score" "$e2e_tmp/$label.native.json" "$e2e_tmp/$label.wine.json"
}

compare suite "$suite"
for m in 1 49 85; do
  grep -Fq "  created expression SODY $m/0/0/0" "$e2e_tmp/suite.wine" || fail "the DLL placed no mark at measure $m"
done
[[ $(grep -c '^  created ' "$e2e_tmp/suite.wine") -eq 4 ]] || fail "the DLL created other records"
grep -Fq '"Rehearsal Marks" ended' "$e2e_tmp/suite.wine" || fail "the DLL's edit was not ended"

# Marks before the selection and none after it or after a new mark in it:
# the suite with its first movement marked, from the second movement on. No
# question (each selection of the theme and variations that places a mark
# has a mark after it to letter anew, so it asks).
compare first "$suite" --select 1-48
cp "$e2e_tmp/first.native.json" "$CROSS_BUILD/$first_marked"
compare rest "$CROSS_BUILD/$first_marked" --select 49-144
[[ $(grep -c '^  created ' "$e2e_tmp/rest.wine") -eq 2 ]] || fail "the DLL did not add exactly two marks"
grep -Fq "dialogue with the user:" "$e2e_tmp/rest.wine" && ! grep -Fq "  message box, " "$e2e_tmp/rest.wine" ||
  fail "a question under Wine"
echo "ok: the rehearsal-marks DLL under Wine matches the native module"
