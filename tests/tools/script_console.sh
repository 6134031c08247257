#!/usr/bin/env bash
# notavo-sim script --console with its input from a pipe: values printed as
# Lua values, multi-line input, errors that leave the prompt working,
# .changes and .undo, and --out writing the document at the end.
#
# Environment: SIM (notavo-sim), SIM_DIR (where it runs), EXAMPLES.
set -euo pipefail
: "${SIM:?}" "${SIM_DIR:?}" "${EXAMPLES:?}"
cd "$SIM_DIR"
work=$(mktemp -d script_console.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL (script console): $*" >&2; exit 1; }
suite=$EXAMPLES/suite-in-three-movements.json

cat >"$work/session.lua" <<'LUA'
system = NCStaffSystem()
system:Load(3)
system:GetFirstMeasure(), system:GetLeftMargin()
"quoted"
for s in (function() local c = NCStaffSystems() c:LoadAll() return c end)():Items() do
  s:SetLeftMargin(99)
  s:Save()
end
.changes
.undo
.changes
system:Load(2)
system:SetLeftMargin(123)
system:Save()
NCMeasure():Load("x")
print("still", "here")
.nonsense
function unfinished(
LUA
"$SIM" script --console "$suite" --out "$work/out.json" <"$work/session.lua" >"$work/out" 2>"$work/err" ||
  fail "exit $?: $(cat "$work/err")"
out=$(tr -d '\r' <"$work/out")
expect() { grep -Fq -- "$1" <<<"$out" || fail "the output lacks '$1':
$out"; }
expect $'true\n9\t0'
expect '"quoted"'
expect 'changed staff system SOSS 33/0/0/0: left margin 0 -> 99'
expect $'undone\nno records changed'
expect 'error: console:1: NCMeasure:Load: argument 1: expected an integer from 0 to 65535, got string'
expect $'still\there'
expect 'unknown command .nonsense'
expect 'error: the input ended inside an unfinished chunk'
# The undone loop is not in the document; the last margin is.
"$SIM" show "$work/out.json" >"$work/show" || fail "show of the written document failed"
grep -Eq '^ +2 +[0-9]+-[0-9]+ +123 ' "$work/show" || fail "system 2 has not margin 123: $(cat "$work/show")"
grep -Eq '^ +[0-9]+ +[0-9]+-[0-9]+ +99 ' "$work/show" && fail "the undone margins were written: $(cat "$work/show")"
# The console takes SCORE alone, and no option of run.
set +e
"$SIM" script --console "$suite" --changes </dev/null >/dev/null 2>"$work/err"; rc=$?
set -e
[[ $rc -eq 2 ]] || fail "--console --changes: exit $rc"
echo "script console: a piped session answered as expected"
