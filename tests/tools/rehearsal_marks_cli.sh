#!/usr/bin/env bash
# The rehearsal-marks module through notavo-sim, natively: its menu, the
# suite's section starts, exactly the records it creates, and the question
# with both answers (the module's message boxes are scripted natively only).
#
# Environment: SIM (notavo-sim), SIM_DIR (where it runs), MODULE (the built
# RehearsalMarks module), EXAMPLES (the example scores).
set -euo pipefail

: "${SIM:?}" "${SIM_DIR:?}" "${MODULE:?}" "${EXAMPLES:?}"
cd "$SIM_DIR"
work=$(mktemp -d rehearsal_cli.XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL (rehearsal marks): $*" >&2; exit 1; }

# Runs notavo-sim; sets rc, out, err.
run() {
  set +e
  "$SIM" "$@" >"$work/out" 2>"$work/err"
  rc=$?
  set -e
  out=$(tr -d '\r' <"$work/out")
  err=$(tr -d '\r' <"$work/err")
}
expect_ok() { [[ $rc -eq 0 ]] || fail "'$*' exited with $rc; stderr: $err"; }
expect_out() {
  grep -Fq -- "$1" <<<"$out" || fail "stdout lacks '$1':
$out"
}
# The rehearsal marks a score shows, one "MEASURE LETTER" a line.
marks_of() {
  run show "$1" && expect_ok show "$1"
  sed -nE 's/^ +([0-9]+) +.* ([A-Z]+) \(staff ([0-9]+), beat 1\).*/\1 \2 staff \3/p' <<<"$out"
}

suite=$EXAMPLES/suite-in-three-movements.json
theme=$EXAMPLES/theme-and-variations-with-rehearsal-marks.json

# The menu: one command.
run menu --wide "$MODULE" && expect_ok menu
expect_out "Rehearsal Marks at Section Starts"
expect_out "Rehearsal Marks/Section Starts"
expect_out "1 command registered"

# The suite in three movements: A, B and C at its three section starts, on
# the top staff, in one edit; the records created are one definition and the
# three marks, and the only other change is each marked measure's flag.
run run "$MODULE" "$suite" --command 0 --changes --out "$work/suite.json" && expect_ok run suite
expect_out "document 1 ($suite): \"Rehearsal Marks\" ended"
expect_out "dialogue with the user:
  none"
created=$(grep -E '^  created ' <<<"$out" | sed -E 's/: .*//')
[[ "$created" == "  created text expression definition SODT 1/0/0/0
  created expression SODY 1/0/0/0
  created expression SODY 49/0/0/0
  created expression SODY 85/0/0/0" ]] || fail "the records created: $created"
expect_out "created text expression definition SODT 1/0/0/0: 50 bytes, text block 0, rehearsal-mark style 1"
for m in 1 49 85; do
  expect_out "created expression SODY $m/0/0/0: 24 bytes, definition 1, position (low part) 0, staff 1,"
done
[[ $(grep -cE '^  (changed|deleted) ' <<<"$out") -eq 3 ]] || fail "changes beside the creations: $out"
for m in 1 49 85; do
  expect_out "  changed measure SOMS $m/0/0/0: has expressions 0 -> 1"
done
[[ "$(marks_of "$work/suite.json")" == "1 A staff 1
49 B staff 1
85 C staff 1" ]] || fail "the suite's marks: $(marks_of "$work/suite.json")"

# Run again on the result: every section start has its mark; nothing changes.
run run "$MODULE" "$work/suite.json" --command 0 --changes && expect_ok run again
expect_out "records the command changed (0 records)"
expect_out "document 1 ($work/suite.json): none"

# A selection from the second movement: the marks start at A there.
run run "$MODULE" "$suite" --command 0 --select 49-144 --out "$work/late.json" && expect_ok run --select
[[ "$(marks_of "$work/late.json")" == "49 A staff 1
85 B staff 1" ]] || fail "marks from measure 49: $(marks_of "$work/late.json")"

# The theme and variations has marks after its selection (the theme and
# Variation I): one question; "no" changes nothing, "yes" places A and B and
# letters the engraver's marks anew.
for answer in no closed; do
  run run "$MODULE" "$theme" --command 0 --answer "$answer" --changes --out "$work/$answer.json" && expect_ok run "$answer"
  expect_out "message box, yes/no: caption \"Rehearsal Marks\", text \"The score has 2 rehearsal marks after the selection"
  [[ $(grep -c 'message box' <<<"$out") -eq 1 ]] || fail "more than one question: $out"
  expect_out "records the command changed (0 records)"
  expect_out "document 1 ($theme): none"
  [[ "$(marks_of "$work/$answer.json")" == "33 A staff 1
81 B staff 1" ]] || fail "'$answer' changed the marks: $(marks_of "$work/$answer.json")"
done
run run "$MODULE" "$theme" --command 0 --answer yes --changes --out "$work/yes.json" && expect_ok run yes
[[ $(grep -c 'message box' <<<"$out") -eq 1 ]] || fail "more than one question: $out"
expect_out "document 1 ($theme): \"Rehearsal Marks\" ended"
created=$(grep -E '^  created ' <<<"$out" | sed -E 's/: .*//')
[[ "$created" == "  created expression SODY 1/0/0/0
  created expression SODY 17/0/0/0" ]] || fail "'yes' created: $created"
[[ "$(marks_of "$work/yes.json")" == "1 A staff 1
17 B staff 1
33 C staff 1
81 D staff 1" ]] || fail "'yes' gave the marks: $(marks_of "$work/yes.json")"

# A host that refuses every create and save: the edit is cancelled, the
# score keeps every record, and the user is told.
run run "$MODULE" "$suite" --command 0 --refuse-saves --changes --out "$work/refused.json" && expect_ok run --refuse-saves
expect_out "document 1 ($suite): \"Rehearsal Marks\" cancelled"
expect_out "records the command changed (0 records)"
expect_out "caption \"Rehearsal Marks\", text \"The rehearsal marks could not be placed; the score is unchanged.\""
[[ -z "$(marks_of "$work/refused.json")" ]] || fail "marks after a refused save: $(marks_of "$work/refused.json")"

echo "ok: rehearsal marks through notavo-sim"
