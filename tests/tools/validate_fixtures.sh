#!/usr/bin/env bash
# notavo-sim validate on modules with one fault each: every fixture is
# reported with exactly its finding (the kind of every failed check, and
# which checks fail), and the sound modules pass. One case per run:
#
#   validate_fixtures.sh CASE
#
# Environment: SIM (the program), RUNNER (empty, or the command that runs it,
# e.g. wine), SIM_DIR (where it runs; relative paths are relative to it),
# FIXTURES (the directory of the fixture modules), PLUGIN (this module),
# REHEARSAL (the rehearsal-marks module, for the rehearsal case),
# SCRIPTS_MODULE (the script-commands module with the example scripts
# beside it, for the scripts case),
# EXT (so or dll), PYTHON (python3), SCORE (the score validate runs on, for
# the reproductions case).
set -euo pipefail

: "${SIM:?}" "${SIM_DIR:?}" "${FIXTURES:?}" "${PLUGIN:?}" "${EXT:?}"
case_name=${1:?usage: validate_fixtures.sh CASE}
cd "$SIM_DIR"
work=validate_tmp_$case_name
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }

# case; module; level; exit status; failing kinds; checks that fail (regex, whole name); warnings (regex)
# A check's kinds are those of its failed findings; every failed check must
# match the checks regex, and every check matching it must fail.
cases=(
  "sound;$FIXTURES/fixture_sound.$EXT;full;0;;;command 0, a host without NX_EndNotavoEdit"
  "module;$PLUGIN;full;0;;;enumeration, host 0x11000000"
  "rehearsal;${REHEARSAL:-};full;0;;;command 0, a host without NX_EndNotavoEdit"
  "scripts;${SCRIPTS_MODULE:-};full;0;;;enumeration, host .*|command [0-2], a host without NX_EndNotavoEdit"
  "unterminated_text;$FIXTURES/fixture_unterminated_text.$EXT;quick;1;text;enumeration, host .*;"
  "null_selection_crash;$FIXTURES/fixture_null_selection_crash.$EXT;quick;1;crash;command 0, a null selection;"
  "loop_at_32767;$FIXTURES/fixture_loop_at_32767.$EXT;quick;1;hang;command 0, a selection ending at measure 32767;"
  "edit_left_open;$FIXTURES/fixture_edit_left_open.$EXT;quick;1;edit;command 0, (?!a null selection).*;"
  "frame_not_freed;$FIXTURES/fixture_frame_not_freed.$EXT;quick;1;frame;command 0, (?!a null selection).*;"
  "token_not_released;$FIXTURES/fixture_token_not_released.$EXT;quick;1;clipboard;command 0, (?!a null selection|an empty selection).*;"
  "wrong_version;$FIXTURES/fixture_wrong_version.$EXT;quick;1;version;command 0, (?!a null selection).*;"
  "exception;$FIXTURES/fixture_exception.$EXT;quick;1;exception;command 0, (?!a null selection).*;"
  "shell_caught;$FIXTURES/shell_caught_module.$EXT;quick;1;exception;command 0, .*;"
  "extra_export;$FIXTURES/fixture_extra_export.$EXT;quick;1;export;exports;"
  "bad_menu_path;$FIXTURES/fixture_bad_menu_path.$EXT;quick;1;text;enumeration, host .*;"
  "writes_when_refusing;$FIXTURES/fixture_writes_when_refusing.$EXT;quick;1;enumerate;enumeration, host .*;"
  "writes_past_record;$FIXTURES/fixture_writes_past_record.$EXT;quick;1;enumerate;enumeration, host .*;"
  "null_record;$FIXTURES/fixture_null_record.$EXT;quick;1;crash;enumeration of a null record;"
  "clears_init_flags;$FIXTURES/fixture_clears_init_flags.$EXT;quick;1;init;initialisation flags;"
  "wrong_convention;$FIXTURES/fixture_wrong_convention.$EXT;quick;1;stack;menu status;"
  "incomplete;$FIXTURES/incomplete_module.$EXT;quick;1;export,load;exports|handshake, host 0x0F000200;"
)

# The host situations as options of run, so that a finding's reproduction
# shows it again: a callback left out is never reached, refused saves change
# nothing, and the null selection crashes the module that does not look.
if [[ $case_name == reproductions ]]; then
  run_sim() {
    set +e
    if [[ -n "${RUNNER:-}" ]]; then "$RUNNER" "$SIM" "$@" >"$work/out" 2>"$work/err"; else "$SIM" "$@" >"$work/out" 2>"$work/err"; fi
    rc=$?
    set -e
    tr -d '\r' <"$work/out" >"$work/out.txt"
  }
  sound=$FIXTURES/fixture_sound.$EXT
  score=${SCORE:?}
  run_sim run "$sound" "$score" --command 0 --trace
  [[ $rc -eq 0 ]] || fail "run on the sound fixture exited with $rc: $(cat "$work/err")"
  grep -q "NX_LoadTGF(" "$work/out.txt" || fail "the sound fixture loads no entry frame: $(cat "$work/out.txt")"
  run_sim run "$sound" "$score" --command 0 --trace --without NX_LoadTGF --without NX_GetCurrentVellixDocument
  [[ $rc -eq 0 ]] || fail "run --without exited with $rc: $(cat "$work/err")"
  ! grep -Eq "NX_LoadTGF\(|NX_GetCurrentVellixDocument\(" "$work/out.txt" || fail "a callback left out was reached"
  grep -q "NX_StartNotavoEdit(" "$work/out.txt" || fail "the other callbacks were not reached"
  run_sim run "$PLUGIN" "$score" --command 0 --changes
  grep -q "changed staff system" "$work/out.txt" || fail "the command changed no staff system: $(cat "$work/out.txt")"
  run_sim run "$PLUGIN" "$score" --command 0 --changes --refuse-saves
  ! grep -q "changed staff system" "$work/out.txt" || fail "a host that refuses saves took one"
  run_sim run "$FIXTURES/fixture_null_selection_crash.$EXT" "$score" --command 0 --null-selection
  [[ $rc -ne 0 ]] || fail "the null selection did not crash the module that reads it"
  run_sim run "$FIXTURES/fixture_null_selection_crash.$EXT" "$score" --command 0
  [[ $rc -eq 0 ]] || fail "the module that reads the selection crashed on a real one"
  run_sim run "$PLUGIN" "$score" --command 0 --without NX_NoSuchCallback
  [[ $rc -eq 2 ]] && grep -q "not a host callback" "$work/err" || fail "an unknown callback was not a usage error ($rc)"
  echo "ok: $case_name"
  exit 0
fi

# The cases run side by side: a module that hangs in every invocation is
# reported within twice one timeout (each case still stopped on its own), and
# the cases' reports, in a private folder of TMPDIR, are gone afterwards.
if [[ $case_name == parallel ]]; then
  # A timeout long beside a case's start (a sanitizer's, a loaded machine's):
  # one after the other the cases would take six times the bound.
  limit=10
  [[ -n "${RUNNER:-}" ]] && limit=20
  mkdir -p "$work/tmp"
  start=$(date +%s.%N)
  set +e
  TMPDIR=$PWD/$work/tmp ${RUNNER:-} "$SIM" validate "$FIXTURES/run_fixture_hang.$EXT" --timeout $limit -j 16 --json \
    >"$work/out" 2>"$work/err"
  rc=$?
  set -e
  elapsed=$(python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$start" "$(date +%s.%N)")
  [[ $rc -eq 1 ]] || fail "the hanging module exited with $rc: $(cat "$work/err")"
  python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < 2 * float(sys.argv[2]) else 1)" "$elapsed" "$limit" ||
    fail "the hanging module took $elapsed s, not less than twice the $limit s timeout"
  "${PYTHON:-python3}" - "$work/out" <<'PY' || fail "see above"
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
hangs = [c for c in r["checks"] if c["verdict"] == "fail"]
assert len(hangs) >= 10 and all(c["check"].startswith("command 0") and "no answer within" in c["reason"] for c in hangs), hangs
PY
  # (Wine keeps folders of its own in TMPDIR; the Windows program's
  # temporary folder is Windows' own.)
  if [[ -z "${RUNNER:-}" ]]; then
    [[ -z "$(ls -A "$work/tmp")" ]] || fail "validate left files in TMPDIR: $(ls -A "$work/tmp")"
  fi
  echo "ok: $case_name ($elapsed s)"
  exit 0
fi

# The registry of case kinds: --list shows every kind, --only runs the cases
# of the kinds it names and refuses an unknown one; every row names its kind
# and the score it ran on. An edit left open is a finding in every situation:
# a failure where the host could close it, a warning where it lacks the
# callback that would.
if [[ $case_name == registry ]]; then
  run_sim() {
    set +e
    if [[ -n "${RUNNER:-}" ]]; then "$RUNNER" "$SIM" "$@" >"$work/out" 2>"$work/err"; else "$SIM" "$@" >"$work/out" 2>"$work/err"; fi
    rc=$?
    set -e
    tr -d '\r' <"$work/out" >"$work/out.txt"
  }
  timeout=5
  [[ -n "${RUNNER:-}" ]] && timeout=20
  run_sim validate --list
  [[ $rc -eq 0 ]] || fail "--list exited with $rc: $(cat "$work/err")"
  for id in exports handshake init enumerate enumerate-null menu-status terminate invoke invoke-empty-selection \
      invoke-end-of-range invoke-null-selection invoke-refused-saves invoke-lying-sizes invoke-host-versions \
      invoke-without-callback; do
    grep -Eq "^$id +per (module|command) +(quick|full) +[a-z]" "$work/out.txt" || fail "--list lacks $id: $(cat "$work/out.txt")"
  done
  run_sim validate "$PLUGIN" --only handshek
  [[ $rc -eq 2 ]] && grep -Fq "did you mean 'handshake'?" "$work/err" || fail "an unknown --only: $rc $(cat "$work/err")"
  run_sim validate "$PLUGIN" --only handshake,invoke-null-selection --json --timeout $timeout
  [[ $rc -eq 0 ]] || fail "--only exited with $rc: $(cat "$work/err")"
  "${PYTHON:-python3}" - "$work/out.txt" "$SCORE" <<'PY' || fail "see above"
import json, os, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
ids = [c["id"] for c in r["checks"]]
assert ids == ["handshake", "handshake", "invoke-null-selection", "invoke-null-selection"], ids
for c in r["checks"]:
    if c["id"] == "handshake":
        assert c["score"] is None, c
    else:
        # Under Wine the score is named by its Windows path.
        assert os.path.basename(c["score"].replace("\\", "/")) == os.path.basename(sys.argv[2]), c
        assert c["check"].endswith(", a null selection"), c
PY
  edit=$FIXTURES/fixture_edit_left_open.$EXT
  run_sim validate "$edit" --only invoke-without-callback --json --timeout $timeout
  [[ $rc -eq 1 ]] || fail "the edit left open passed: $rc $(cat "$work/err")"
  "${PYTHON:-python3}" - "$work/out.txt" <<'PY' || fail "see above"
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
rows = {c["check"]: c for c in r["checks"]}
def kinds(name, verdict):
    return {f["kind"] for f in rows[name]["findings"] if f["verdict"] == verdict}
end = "command 0, a host without NX_EndNotavoEdit"
cancel = "command 0, a host without NX_CancelNotavoEdit"
start = "command 0, a host without NX_StartNotavoEdit"
assert rows[end]["verdict"] == "warn" and kinds(end, "warn") == {"edit"}, rows[end]
assert rows[cancel]["verdict"] == "fail" and kinds(cancel, "fail") == {"edit"}, rows[cancel]
assert rows[start]["verdict"] == "pass", rows[start]
assert all(c["id"] == "invoke-without-callback" for c in r["checks"]), r["checks"]
PY
  # The text table names the score of each row.
  run_sim validate "$PLUGIN" --only invoke --score "$SCORE" --timeout $timeout
  [[ $rc -eq 0 ]] || fail "--only invoke exited with $rc"
  grep -Eq "^command 0, the (bundled score|score $(basename "$SCORE")) +$(basename "$SCORE") +pass" "$work/out.txt" ||
    fail "the row does not name its score: $(cat "$work/out.txt")"
  echo "ok: $case_name"
  exit 0
fi

row=""
for c in "${cases[@]}"; do
  [[ ${c%%;*} == "$case_name" ]] && row=$c
done
[[ -n "$row" ]] || fail "no such case"
IFS=';' read -r _ module level status kinds checks warnings <<<"$row"
[[ -f "$module" ]] || fail "$module is missing"

# A case's time limit: a Windows process under Wine starts far slower than a
# native one, and many tests run at once, so its cases get longer.
set +e
if [[ -n "${RUNNER:-}" ]]; then
  "$RUNNER" "$SIM" validate "$module" --level "$level" --timeout 20 --json >"$work/out" 2>"$work/err"
else
  "$SIM" validate "$module" --level "$level" --timeout 5 --json >"$work/out" 2>"$work/err"
fi
rc=$?
set -e
[[ $rc -eq $status ]] || fail "exit status $rc, not $status; stderr: $(cat "$work/err")"

"${PYTHON:-python3}" - "$work/out" "$kinds" "$checks" "$warnings" <<'PY' || fail "see above"
import json, re, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
kinds = set(k for k in sys.argv[2].split(",") if k)
checks = re.compile(sys.argv[3]) if sys.argv[3] else None
warnings = re.compile(sys.argv[4]) if sys.argv[4] else None
bad = []
failed = [c for c in report["checks"] if c["verdict"] == "fail"]
seen = set()
for c in failed:
    got = {f["kind"] for f in c["findings"] if f["verdict"] == "fail"}
    seen |= got
    if not checks or not checks.fullmatch(c["check"]):
        bad.append("unexpected failure: %s: %s" % (c["check"], c["reason"]))
    elif not got <= kinds:
        bad.append("%s failed for %s, not %s: %s" % (c["check"], ",".join(sorted(got)), ",".join(sorted(kinds)), c["reason"]))
if seen != kinds:
    bad.append("the failures are of kinds {%s}, not {%s}" % (",".join(sorted(seen)), ",".join(sorted(kinds))))
for c in report["checks"]:
    if checks and checks.fullmatch(c["check"]) and c["verdict"] not in ("fail", "skip"):
        bad.append("%s did not fail: %s" % (c["check"], c["reason"]))
    warns = warnings and warnings.fullmatch(c["check"])
    if c["verdict"] == "warn" and not warns:
        bad.append("unexpected warning: %s: %s" % (c["check"], c["reason"]))
    if warns and c["verdict"] != "warn":
        bad.append("%s gave no warning: %s" % (c["check"], c["reason"]))
if report["passed"] != (not failed):
    bad.append("passed is %s with %d failed checks" % (report["passed"], len(failed)))
for c in report["checks"]:
    if not c["reproduction"]:
        bad.append("%s has no reproduction" % c["check"])
for b in bad:
    print("  " + b, file=sys.stderr)
sys.exit(1 if bad else 0)
PY
echo "ok: $case_name"
