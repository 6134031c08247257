#!/usr/bin/env bash
# Every example score through the native module with notavo-sim, and under
# Wine through the DLL with NOTAVO.EXE: the printed tables, the result scores
# and the drawings must be the same, byte for byte once Windows line ends are
# made plain.
#
# Environment (set by CTest in the cross build):
#   NATIVE_BUILD  native build directory (IndentSystem.so, tools/notavo-sim/notavo-sim)
#   CROSS_BUILD   cross build directory (NOTAVO.EXE, IndentSystem.dll)
#   SOURCE_DIR    the source tree (examples/)
#   WINE          the wine command; WINEPREFIX and WINEDEBUG are set already
set -euo pipefail

: "${NATIVE_BUILD:?}" "${CROSS_BUILD:?}" "${SOURCE_DIR:?}" "${WINE:?}"

native_tool="$NATIVE_BUILD/tools/notavo-sim/notavo-sim"
native_module="$NATIVE_BUILD/IndentSystem.so"
wine_host="$CROSS_BUILD/NOTAVO.EXE"
wine_module="$CROSS_BUILD/IndentSystem.dll"
for f in "$native_tool" "$native_module" "$wine_host" "$wine_module"; do
  [[ -f "$f" ]] || { echo "examples_e2e: $f is missing; build both trees first" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

passed=0
failed=0

fail() {
  echo "FAIL: $*" >&2
  failed=$((failed + 1))
}

# run_case NAME EXPECTED_STATUS SCORE ARGS...: the same command line on both hosts
# (with the table of staff systems, also where the command changes none).
run_case() {
  local name="$1" expect="$2" score="$3"
  shift 3
  local n="$work/$name.native" w="$work/$name.wine" rn=0 rw=0
  "$native_tool" run "$native_module" "$score" "$@" --systems --out "$n.json" --svg "$n.svg" >"$n.txt" 2>"$n.err" || rn=$?
  # shellcheck disable=SC2086  # WINE may carry options of its own
  $WINE "$wine_host" run "$wine_module" "$score" "$@" --systems --out "$w.json" --svg "$w.svg" >"$w.txt" 2>"$w.err" || rw=$?
  # The Windows build cannot watch a module's message boxes and says so
  # where the native one says "none"; that line alone may differ.
  tr -d '\r' <"$w.txt" | sed "s/^  not observed (the module's message boxes and beeps go to Windows itself)$/  none/" >"$w.out"
  tr -d '\r' <"$w.err" >"$w.errout"

  local ok=1
  if [[ "$expect" == 0 ]]; then
    [[ $rn -eq 0 ]] || { fail "$name: native run exited $rn: $(cat "$n.err")"; ok=0; }
    [[ $rw -eq 0 ]] || { fail "$name: Wine run exited $rw: $(cat "$w.errout")"; ok=0; }
    grep -q '^summary: ' "$n.txt" || { fail "$name: native run printed no summary"; ok=0; }
    diff -u "$n.txt" "$w.out" >"$work/$name.diff" || { fail "$name: the tables differ:"; cat "$work/$name.diff" >&2; ok=0; }
    cmp -s "$n.json" "$w.json" || { fail "$name: the result scores differ"; diff -u "$n.json" "$w.json" >&2 || true; ok=0; }
    cmp -s "$n.svg" "$w.svg" || { fail "$name: the drawings differ"; ok=0; }
  else
    [[ $rn -ne 0 ]] || { fail "$name: native run should have failed"; ok=0; }
    [[ $rw -ne 0 ]] || { fail "$name: Wine run should have failed"; ok=0; }
    [[ -s "$n.err" ]] || { fail "$name: native run failed without a message"; ok=0; }
    diff -u "$n.err" "$w.errout" >"$work/$name.diff" || { fail "$name: the messages differ:"; cat "$work/$name.diff" >&2; ok=0; }
  fi
  if [[ $ok -eq 1 ]]; then
    passed=$((passed + 1))
    echo "ok: $name"
  fi
}

shopt -s nullglob
examples=("$SOURCE_DIR"/examples/*.json)
[[ ${#examples[@]} -gt 0 ]] || { echo "examples_e2e: no examples in $SOURCE_DIR/examples" >&2; exit 1; }

for score in "${examples[@]}"; do
  base="$(basename "$score" .json)"
  run_case "$base-command0" 0 "$score" --command 0
  run_case "$base-command1" 0 "$score" --command 1
  # From measure 2 to the last: a selection must lie inside the score.
  count=$(grep -o '"count": *[0-9]*' "$score" | grep -o '[0-9]*$' | head -n 1)
  run_case "$base-select" 0 "$score" --command 0 --select "2-$count"
  run_case "$base-select-past-the-end" 2 "$score" --command 0 --select "2-$((count + 1))"
  # Each linked part makes the parts' page format the one in use.
  for part in $(grep -o '"id": *[0-9]*' "$score" | grep -o '[0-9]*$' | head -n 2); do
    run_case "$base-part$part" 0 "$score" --command 0 --part "$part"
  done
  # An older host has no show-full-names setting: the module offers command 0 only.
  run_case "$base-old-host" 0 "$score" --command 0 --host-version 0x0F000200
  run_case "$base-old-host-command1" 1 "$score" --command 1 --host-version 0x0F000200
done

# The demo edition: the module finds its host's callbacks under NTVDEMO.EXE too.
wine_host="$CROSS_BUILD/NTVDEMO.EXE"
run_case "demo-host" 0 "${examples[0]}" --command 0
wine_host="$CROSS_BUILD/NOTAVO.EXE"

# A malformed score is refused the same way by both hosts, before the module runs.
printf '{"staves": [{"instrument": 1}],\n "measures": {"count": 0}, "systems": {"measuresPerSystem": 4}}\n' >"$work/malformed.json"
run_case malformed-score 1 "$work/malformed.json" --command 0

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
