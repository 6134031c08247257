#!/usr/bin/env bash
# notavo-sim's output files are whole or untouched: a run that fails leaves
# every file it was told to write as it was before, and no temporary file
# beside it. The failures: a usage error, a PLUGIN that is no module, and a
# write stopped part-way by a file-size limit (natively only).
#
# Environment: SIM (the program), RUNNER (empty, or the command that runs it,
# e.g. wine), SIM_DIR (where it runs), PLUGIN (the real module), EXT (so or
# dll), EXAMPLES (the example scores).
set -euo pipefail

: "${SIM:?}" "${SIM_DIR:?}" "${PLUGIN:?}" "${EXT:?}" "${EXAMPLES:?}"
cd "$SIM_DIR"
work=atomic_outputs_tmp
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL (atomic outputs): $*" >&2; exit 1; }

suite=$EXAMPLES/suite-in-three-movements.json

# Runs the program with a size limit (0: none); sets rc and err.
run() {
  local limit=$1
  shift
  set +e
  if [[ -n "${RUNNER:-}" ]]; then
    "$RUNNER" "$SIM" "$@" >"$work/out" 2>"$work/err"
  else
    # A write past the limit fails with "File too large" instead of ending
    # the program: the limit stands for a full disk.
    (if [[ $limit -gt 0 ]]; then ulimit -f "$limit"; trap '' XFSZ; fi; exec "$SIM" "$@") >"$work/out" 2>"$work/err"
  fi
  rc=$?
  set -e
  err=$(tr -d '\r' <"$work/err")
}

# Targets that exist before the run, each with its own old content.
prepare() {
  echo '{"old": "score"}' >"$work/result.json"
  echo '<old drawing/>' >"$work/drawing.svg"
}
# LABEL: the run failed, and both targets are as they were, alone in the
# folder with what the test put there.
expect_untouched() {
  local label=$1
  [[ $rc -ne 0 ]] || fail "$label: exited with 0"
  grep -q '^notavo-sim: ' <<<"$err" || fail "$label: no error on stderr: '$err'"
  [[ "$(cat "$work/result.json")" == '{"old": "score"}' ]] || fail "$label: --out was changed: $(head -c 200 "$work/result.json")"
  [[ "$(cat "$work/drawing.svg")" == '<old drawing/>' ]] || fail "$label: --svg was changed: $(head -c 200 "$work/drawing.svg")"
  local left
  left=$(ls -A "$work" | grep -vxE 'result\.json|drawing\.svg|out|err|not-a-module\..*' || true)
  [[ -z "$left" ]] || fail "$label: left behind: $left"
}

outputs=(--out "$work/result.json" --svg "$work/drawing.svg")

# Usage errors: an unknown option, a command index that is no number.
prepare
run 0 run "$PLUGIN" "$suite" --command 0 "${outputs[@]}" --no-such-option
expect_untouched "an unknown option"
run 0 run "$PLUGIN" "$suite" --command first "${outputs[@]}"
expect_untouched "a command that is no number"

# A PLUGIN that is no module: a text file under a module's name.
echo "not a module" >"$work/not-a-module.$EXT"
prepare
run 0 run "$work/not-a-module.$EXT" "$suite" --command 0 "${outputs[@]}"
expect_untouched "a PLUGIN that is no module"

if [[ -z "${RUNNER:-}" ]]; then
  # A write that stops part-way: one block holds neither the drawing nor the
  # result score of the suite, each tried alone and both together.
  for given in "--out $work/result.json" "--svg $work/drawing.svg" "${outputs[*]}"; do
    prepare
    # shellcheck disable=SC2086 # the options and paths hold no spaces
    run 1 run "$PLUGIN" "$suite" --command 0 $given
    expect_untouched "a file-size limit ($given)"
  done
  grep -Fq "cannot be written: File too large" <<<"$err" || fail "a file-size limit: stderr: '$err'"
  # Without the limit the same run replaces both whole.
  run 0 run "$PLUGIN" "$suite" --command 0 "${outputs[@]}"
  [[ $rc -eq 0 ]] || fail "the run without a limit exited with $rc: $err"
  tail -c 7 "$work/drawing.svg" | grep -q '</svg>' || fail "the drawing is not whole"
  run 0 check "$work/result.json"
  [[ $rc -eq 0 ]] || fail "the result score does not load: $err"
fi

echo "ok: notavo-sim leaves its output files whole or untouched"
