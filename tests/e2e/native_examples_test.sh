#!/usr/bin/env bash
# The example scores through the native module with notavo-sim run: the
# margins the staff systems end up with, the reasons shown, the summary, the
# result score, and the refusals.
#
# Environment: NATIVE_BUILD (build directory with IndentSystem.so and
# tools/notavo-sim/notavo-sim), SOURCE_DIR (the source tree).
set -euo pipefail

: "${NATIVE_BUILD:?}" "${SOURCE_DIR:?}"
tool="$NATIVE_BUILD/tools/notavo-sim/notavo-sim"
module="$NATIVE_BUILD/IndentSystem.so"
examples="$SOURCE_DIR/examples"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
check() {  # check DESCRIPTION EXPECTED ACTUAL
  if [[ "$2" == "$3" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $1: expected '$2', got '$3'" >&2
  fi
}

# The row of a staff system in a printed table: "after-margin|reason".
row() {  # row OUTPUT SYSTEM
  awk -v n="$2" '$1 == n && $2 ~ /^[0-9]+$/ {
      reason = ""; start = ($5 == "*") ? 6 : 5
      for (i = start; i <= NF; ++i) reason = reason (reason == "" ? "" : " ") $i
      print $4 "|" reason; exit }' "$1"
}
summary() { grep '^summary: ' "$1" | sed 's/^summary: //'; }
run() {  # run NAME ARGS... : output in $work/NAME.txt, status in $work/NAME.rc
  local name="$1"
  shift
  local rc=0
  "$tool" run "$module" "$@" >"$work/$name.txt" 2>"$work/$name.err" || rc=$?
  echo "$rc" >"$work/$name.rc"
}

# A suite: each movement after the first starts on a system after a final barline.
run suite "$examples/suite-in-three-movements.json" --command 0 --out "$work/suite-out.json"
check "suite runs" 0 "$(cat "$work/suite.rc")"
check "suite: system 1" "216|first system of the score" "$(row "$work/suite.txt" 1)"
check "suite: second movement" "216|after a final barline in measure 48" "$(row "$work/suite.txt" 13)"
check "suite: third movement" "216|after a final barline in measure 84" "$(row "$work/suite.txt" 22)"
check "suite: system indented by hand" "0|" "$(row "$work/suite.txt" 7)"
check "suite: a plain system" "0|" "$(row "$work/suite.txt" 14)"
check "suite: summary" "33 staff systems, 3 changed (2 indented, 1 unindented)" "$(summary "$work/suite.txt")"
check "suite: result keeps the new margin" 1 \
  "$(grep -c '{"firstMeasure": 49, "leftMargin": 216}' "$work/suite-out.json")"

# The result is a score of its own: running the command again changes nothing.
run suite-again "$work/suite-out.json" --command 0 --systems
check "suite: second run" "33 staff systems, 0 changed (0 indented, 0 unindented)" "$(summary "$work/suite-again.txt")"
# Without --systems a command that changes no staff system shows no table of them.
run suite-quiet "$work/suite-out.json" --command 0
check "suite: no table when nothing changed" 0 "$(grep -c '^summary: ' "$work/suite-quiet.txt" || true)"
check "suite: the records line says so" 1 "$(grep -c '^records: the command changed none$' "$work/suite-quiet.txt")"

# Entries and records attached to cells pass through a run into the result.
cat >"$work/cells.json" <<'EOF'
{"staves": [{"instrument": 1}, {"instrument": 2}], "measures": {"count": 4}, "systems": {"measuresPerSystem": 2},
 "entries": [{"staff": 2, "measure": 3, "layer": 2, "duration": 3072}],
 "midiExpressions": [{"staff": 1, "measure": 4, "position": 1024, "hostBytes": "0102030405ff"}],
 "details": [{"tag": "dtXY", "ids": [7, 3, 0], "data": "0a0b"}]}
EOF
run cells "$work/cells.json" --command 0 --out "$work/cells-out.json"
check "cells runs" 0 "$(cat "$work/cells.rc")"
check "cells: entries kept" 1 \
  "$(grep -c '{"staff": 2, "measure": 3, "layer": 2, "duration": 3072}' "$work/cells-out.json")"
check "cells: MIDI expressions kept" 1 \
  "$(grep -c '{"staff": 1, "measure": 4, "position": 1024, "hostBytes": "0102030405ff"}' "$work/cells-out.json")"
check "cells: detail records kept" 1 \
  "$(tr -d ' \n' <"$work/cells-out.json" | grep -c '{"tag":"dtXY","ids":\[7,3,0\],"data":"0a0b"}')"

# Variations: each section starts with full staff names.
run variations "$examples/variations-with-full-names-sections.json" --command 1
check "variations: variation I" "300|shows full staff names" "$(row "$work/variations.txt" 5)"
check "variations: finale" "300|shows full staff names" "$(row "$work/variations.txt" 19)"
check "variations: the description numbers the last section like the others" 1 \
  "$(grep -c 'Variation III (57-72), Variation IV (73-100)\.' "$examples/variations-with-full-names-sections.json")"
check "variations: inside a section" "120|" "$(row "$work/variations.txt" 6)"
check "variations: summary" "25 staff systems, 4 changed (4 indented, 0 unindented)" "$(summary "$work/variations.txt")"
# The other command looks at final barlines, and the only one ends the piece.
run variations-barlines "$examples/variations-with-full-names-sections.json" --command 0 --systems
check "variations, final barlines" "25 staff systems, 0 changed (0 indented, 0 unindented)" \
  "$(summary "$work/variations-barlines.txt")"
# A selection that starts inside the first variation leaves its system alone.
run variations-select "$examples/variations-with-full-names-sections.json" --command 1 --select 18-60
check "variations, selection: variation I" "120|shows full staff names; outside the selection" "$(row "$work/variations-select.txt" 5)"
check "variations, selection: variation II" "300|shows full staff names" "$(row "$work/variations-select.txt" 9)"
check "variations, selection: summary" "25 staff systems, 2 changed (2 indented, 0 unindented)" \
  "$(summary "$work/variations-select.txt")"

# Linked parts: with a part current the parts' page format gives the margins.
run quintet-part "$examples/wind-quintet-with-linked-parts.json" --command 0 --part 2
check "quintet, part: system 1" "144|first system of the score" "$(row "$work/quintet-part.txt" 1)"
check "quintet, part: second movement" "144|after a final barline in measure 40" "$(row "$work/quintet-part.txt" 11)"
check "quintet, part: others" "0|" "$(row "$work/quintet-part.txt" 2)"
check "quintet, part: summary" "18 staff systems, 18 changed (2 indented, 16 unindented)" \
  "$(summary "$work/quintet-part.txt")"
run quintet-score "$examples/wind-quintet-with-linked-parts.json" --command 0
check "quintet, score: second movement" "216|after a final barline in measure 40" "$(row "$work/quintet-score.txt" 11)"
check "quintet, score: summary" "18 staff systems, 1 changed (1 indented, 0 unindented)" \
  "$(summary "$work/quintet-score.txt")"
# A selection that runs to the last measure of the score, and one past it:
# the command line holds a selection to the rules of a score file's own.
run quintet-far "$examples/wind-quintet-with-linked-parts.json" --command 0 --select 40-72
check "quintet, selection to the end" 0 "$(cat "$work/quintet-far.rc")"
check "quintet, selection to the end: summary" "18 staff systems, 1 changed (1 indented, 0 unindented)" \
  "$(summary "$work/quintet-far.txt")"

# Refusals: a message, a non-zero status (2: the command line does not fit
# the score or the module; 1: a file cannot be used), and no table.
refused() {  # refused NAME STATUS MESSAGE-PART ARGS...
  local name="$1" status="$2" part="$3"
  shift 3
  run "$name" "$@"
  check "$name: status" "$status" "$(cat "$work/$name.rc")"
  check "$name: message" 1 "$(grep -c -F -- "$part" "$work/$name.err")"
  check "$name: no table" 0 "$(grep -c '^summary: ' "$work/$name.txt" || true)"
}
refused unregistered 2 "--command 2: the module did not register that command" \
  "$examples/suite-in-three-movements.json" --command 2
refused old-host 2 "with host version 0x0F000200 it registered 0 " \
  "$examples/variations-with-full-names-sections.json" --command 1 --host-version 0x0F000200
refused no-such-part 2 "--part 9: " "$examples/wind-quintet-with-linked-parts.json" --command 0 --part 9
refused bad-selection 2 "--select 12-5: " "$examples/suite-in-three-movements.json" --command 0 --select 12-5
refused selection-past-the-end 2 "--select 1-145: measures 1-145 are outside the score, which has measures 1 to 144" \
  "$examples/suite-in-three-movements.json" --command 0 --select 1-145 --out "$work/past.json"
check "selection-past-the-end: no result score" 0 "$(ls "$work" | grep -c '^past.json' || true)"
printf '{"staves": [{"instrument": 1}], "measures": {"count": 8, "settings": [{"measure": 9}]},\n "systems": {"measuresPerSystem": 4}}\n' \
  >"$work/bad.json"
refused malformed 1 "$work/bad.json: /measures/settings/0/measure: must be a whole number from 1 to 8, not 9" \
  "$work/bad.json" --command 0
# A module that is not there.
module="$work/missing.so" refused no-module 1 "$work/missing.so: no such file" \
  "$examples/suite-in-three-movements.json" --command 0

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
