#!/usr/bin/env bash
# What notavo-sim run shows of a command's dialogue and edits, with the
# user's answers scripted and a second score open as another document.
#
# Environment: SIM (the program), MODULE (tests/fixtures/dialogue_module),
# EXAMPLES (the examples directory).
set -euo pipefail

: "${SIM:?}" "${MODULE:?}" "${EXAMPLES:?}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
score="$EXAMPLES/suite-in-three-movements.json"
other="$EXAMPLES/wind-quintet-with-linked-parts.json"

fail() { echo "FAIL: $*" >&2; exit 1; }
has() { grep -Fq -- "$2" "$1" || { echo "--- $1:" >&2; cat "$1" >&2; fail "no line '$2'"; }; }
margin() {  # margin SCOREFILE: the left margin of staff system 1
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["systems"][0].get("leftMargin"))' "$1"
}

# No: the undo block is cancelled, the visit of the documents ends its edits.
"$SIM" run "$MODULE" "$score" --command 0 --answer no --document "$other" --out "$work/no.json" >"$work/no.txt"
has "$work/no.txt" 'message box, yes/no: caption "Dialogue Check", text "Widen the first system?"; answer no'
has "$work/no.txt" 'message box, information: caption "Information", text "Done"; answer ok'
has "$work/no.txt" 'beep: warning'
has "$work/no.txt" 'menu command 12106: answered 1'
has "$work/no.txt" 'scroll to measure 9 on staff 2'
has "$work/no.txt" 'redraw of measures 1-'
has "$work/no.txt" "document 1 ($score): \"Widen\" cancelled"
has "$work/no.txt" "document 1 ($score): \"Widen each document\" ended"
has "$work/no.txt" "document 2 ($other): \"Widen each document\" ended"
[[ -f "$work/no.doc2.json" ]] || fail "the second document was not written"
before=$(margin "$score")
[[ "$(margin "$work/no.json")" == "$((${before:-0} + 1))" ]] || fail "document 1: the cancel did not restore the margin"

# The same as one JSON document: a script reads that the edit was cancelled.
"$SIM" run "$MODULE" "$score" --command 0 --answer no --document "$other" --json >"$work/no.json.txt"
python3 - "$work/no.json.txt" "$score" <<'PY' || fail "the JSON report is not as expected"
import json, sys
r = json.load(open(sys.argv[1]))
edits = [(e["document"], e["title"], e["state"]) for e in r["edits"]]
assert (1, "Widen", "cancelled") in edits, edits
assert (1, "Widen each document", "ended") in edits and (2, "Widen each document", "ended") in edits, edits
assert [e["path"] for e in r["edits"] if e["document"] == 1][0] == sys.argv[2], r["edits"]
boxes = r["dialogue"]["messageBoxes"]
assert boxes[0] == {"kind": "yes/no", "caption": "Dialogue Check", "text": "Widen the first system?", "answer": "no"}, boxes
assert "warning" in r["dialogue"]["beeps"], r["dialogue"]
menu = [c for c in r["hostCommands"] if c["kind"] == "menu command"]
assert menu and menu[0]["args"] == [12106] and menu[0]["answer"] == 1, r["hostCommands"]
assert "trace" not in r
PY
# With --trace the JSON report holds the trace too, entry points and all.
"$SIM" run "$MODULE" "$score" --command 0 --answer no --json --trace --trace-only NX_StartNotavoEdit,NX_CancelNotavoEdit >"$work/trace.json.txt"
python3 - "$work/trace.json.txt" <<'PY' || fail "the JSON report has no trace"
import json, sys
r = json.load(open(sys.argv[1]))
calls = [(t["entryPoint"], t["callback"]) for t in r["trace"]]
assert ("NotavoExtensionInvoke", "NX_StartNotavoEdit") in calls and ("NotavoExtensionInvoke", "NX_CancelNotavoEdit") in calls, calls
assert {c for _, c in calls} == {"NX_StartNotavoEdit", "NX_CancelNotavoEdit"}, calls
PY

# Yes: the undo block is kept.
"$SIM" run "$MODULE" "$score" --command 0 --answer yes,closed,no --out "$work/yes.json" >"$work/yes.txt"
has "$work/yes.txt" "document 1 ($score): \"Widen\" ended"
has "$work/yes.txt" 'answer closed'
has "$work/yes.txt" '(1 of the 3 scripted answers not used)'
[[ "$(margin "$work/yes.json")" == "$((${before:-0} + 11))" ]] || fail "document 1: the kept edit is missing"

# A wrong answer or a document that cannot be loaded: refused before anything runs.
if "$SIM" run "$MODULE" "$score" --command 0 --answer maybe >"$work/bad.txt" 2>"$work/bad.err"; then
  fail "--answer maybe was accepted"
fi
grep -q "maybe" "$work/bad.err" || fail "the refusal does not name the answer: $(cat "$work/bad.err")"
echo '{"staves": 3}' >"$work/broken.json"
if "$SIM" run "$MODULE" "$score" --command 0 --document "$work/broken.json" >"$work/bad.txt" 2>"$work/bad.err"; then
  fail "a broken --document was accepted"
fi
grep -q "broken.json" "$work/bad.err" || fail "the refusal does not name the file: $(cat "$work/bad.err")"
[[ ! -s "$work/bad.txt" ]] || fail "printed on stdout before refusing"
echo "notavo-sim dialogue: all checks passed"
