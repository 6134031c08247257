#!/usr/bin/env bash
# notavo-sim at the limits of what it is given: the memory of a run whose
# module makes 10 million host calls or opens 10,000 edits one inside the
# other on a score of 32767 measures (and its validate case: 10 million calls
# checked without a trace), the simulated host running out of memory, and
# MusicXML scores within their own limits whose score document is
# larger than a score file may be, imported, run and written back. The heavy
# checks: most cases take seconds to a minute in a debug build.
#
# Usage: large_scores.sh CASE. Environment: SIM (the program), SIM_DIR (where
# it runs), PLUGIN (the indent module), FIXTURES (the fixture modules), EXT
# (so), EXAMPLES (the example scores), PYTHON (python3).
set -euo pipefail

case_name=${1:?usage: large_scores.sh CASE}
: "${SIM:?}" "${SIM_DIR:?}" "${PLUGIN:?}" "${FIXTURES:?}" "${EXT:?}" "${EXAMPLES:?}" "${PYTHON:?}"
cd "$SIM_DIR"
work=large_scores_${case_name}_tmp
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL (large scores, $case_name): $*" >&2; exit 1; }

# The peak memory a run may take, in KiB: generous beside the 20 to 40 MiB a
# debug build takes (an ASan build takes more), far below what a host that
# keeps a copy of the document per edit, or an entry per call, needs (3.3 GB
# and more).
peak_bound_kib=$((256 * 1024))

# Runs the program, its standard output to $work/out and its error to
# $work/err; sets rc, and peak to the most memory (KiB) the program and its
# child process took. Outside ASan (whose shadow memory needs the address
# space) the address space is limited to 1 GiB, so that a host without bound
# fails there rather than taking the machine's memory.
measured() {
  local limit=1048576
  if ldd "$SIM" 2>/dev/null | grep -q libasan; then limit=unlimited; fi
  set +e
  local result
  result=$("$PYTHON" - "$limit" "$work/out" "$work/err" "$SIM" "$@" <<'EOF'
import resource, subprocess, sys
limit, out, err, *command = sys.argv[1:]
def cap():
    if limit != "unlimited":
        resource.setrlimit(resource.RLIMIT_AS, (int(limit) * 1024, int(limit) * 1024))
with open(out, "wb") as o, open(err, "wb") as e:
    rc = subprocess.run(command, stdout=o, stderr=e, preexec_fn=cap).returncode
print(rc, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
EOF
  )
  set -e
  read -r rc peak <<<"$result"
}

# A MusicXML score of MEASURES measures in PARTS parts, a whole rest in each
# measure and four measures to a system, on standard output.
musicxml() {
  "$PYTHON" - "$1" "$2" <<'EOF'
import sys
measures, parts = int(sys.argv[1]), int(sys.argv[2])
out = ['<?xml version="1.0" encoding="UTF-8"?>\n<score-partwise version="4.0">\n<part-list>\n']
out += [f'<score-part id="P{p}"><part-name>Part {p}</part-name></score-part>\n' for p in range(1, parts + 1)]
out.append('</part-list>\n')
for p in range(1, parts + 1):
    out.append(f'<part id="P{p}">\n')
    for m in range(1, measures + 1):
        head = ('<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>'
                if m == 1 else '<print new-system="yes"/>' if m % 4 == 1 else '')
        out.append(f'<measure number="{m}">{head}<note><rest/><duration>4</duration><voice>1</voice>'
                   '<type>whole</type></note></measure>\n')
    out.append('</part>\n')
out.append('</score-partwise>\n')
sys.stdout.write(''.join(out))
EOF
}

largest=$EXAMPLES/to-measure-32767.json
limit=16777216  # the most a score file read may hold

case "$case_name" in
  many_calls_memory)
    # 10 million calls, none of them kept one by one without --trace.
    measured run "$FIXTURES/run_fixture_many_calls.$EXT" "$largest" --command 0
    [[ $rc -eq 0 ]] || fail "exit $rc: $(cat "$work/err")"
    grep -Fq "NX_GetCurrentPartID 10000000" "$work/out" || fail "the calls are not counted: $(sed -n 6p "$work/out")"
    [[ $peak -le $peak_bound_kib ]] || fail "the run took $peak KiB, more than $peak_bound_kib"
    # validate checks each call's version as it is made, keeping none.
    measured validate-case invoke "$FIXTURES/run_fixture_many_calls.$EXT" --command 0 --score "$largest" \
      --report "$work/report"
    [[ $rc -eq 0 ]] || fail "validate-case: exit $rc: $(cat "$work/err")"
    grep -Fxq "done" "$work/report" || fail "validate-case: report: $(cat "$work/report")"
    [[ $peak -le $peak_bound_kib ]] || fail "validate-case took $peak KiB, more than $peak_bound_kib"
    ;;
  nested_edits_memory)
    # 10,000 edits open at once on 32767 measures, each changing a measure,
    # then all cancelled: the document comes back whole.
    measured run "$FIXTURES/run_fixture_nested_edits.$EXT" "$largest" --command 0 --changes
    [[ $rc -eq 0 ]] || fail "exit $rc: $(cat "$work/err")"
    grep -Fq "NX_SaveEData 10000" "$work/out" || fail "the saves did not all happen: $(sed -n 6p "$work/out")"
    grep -Fxq "records: the command changed none" "$work/out" || fail "the cancels left changes: $(grep -m1 records: "$work/out")"
    [[ $(grep -c '"Nested edit" cancelled' "$work/out") -eq 10000 ]] || fail "not every edit was cancelled"
    [[ $peak -le $peak_bound_kib ]] || fail "the run took $peak KiB, more than $peak_bound_kib"
    ;;
  musicxml_run_24000)
    # A 24,000-measure MusicXML score in 12 parts, whose score document is
    # larger than a score file may be, runs and is written back. The run's
    # time limit covers the import too, and a loaded machine: time is not
    # what this checks.
    musicxml 24000 12 >"$work/score.musicxml"
    "$SIM" run "$PLUGIN" "$work/score.musicxml" --command 0 --timeout 800 --out "$work/result.musicxml" \
      >"$work/out" 2>"$work/err" ||
      fail "run: $(cat "$work/err")"
    grep -Fq "24000 measures, 12 staves" "$work/out" || fail "report: $(sed -n 3p "$work/out")"
    [[ -s "$work/result.musicxml" ]] || fail "nothing was written back"
    "$SIM" check "$work/result.musicxml" >"$work/out" 2>"$work/err" || fail "check of the result: $(cat "$work/err")"
    ;;
  import_32767x12)
    # 32,767 measures in 12 parts: the pretty text would pass the limit, so
    # import writes compact JSON; that passes it too, and is written whole.
    musicxml 32767 12 >"$work/score.musicxml"
    "$SIM" import "$work/score.musicxml" --out "$work/score.json" 2>"$work/err" || fail "import: $(cat "$work/err")"
    size=$(stat -c %s "$work/score.json")
    [[ $size -gt $limit ]] || fail "the file is $size bytes: not the large case this tests"
    [[ $(head -c 2 "$work/score.json") == '{"' ]] || fail "a file past the limit is not written compact"
    "$PYTHON" - "$work/score.json" <<'EOF' || fail "the file is not the score"
import json, sys
score = json.load(open(sys.argv[1]))
assert score["measures"]["count"] == 32767, score["measures"]
assert len(score["staves"]) == 12, len(score["staves"])
EOF
    ;;
  write_back_compact)
    # A score file check accepts (14.4 MB of compact JSON), written back by
    # run: pretty-printed it would pass the limit, so it is written compact,
    # and check accepts the result.
    "$PYTHON" - "$work/score.json" <<'EOF'
import json, sys
staves, measures = 12, 24000
entries = [{"staff": s, "measure": m, "layer": 1, "duration": 4096}
           for s in range(1, staves + 1) for m in range(1, measures + 1)]
score = {"staves": [{"instrument": s, "name": f"Part {s}"} for s in range(1, staves + 1)],
         "measures": {"count": measures}, "systems": {"measuresPerSystem": 4}, "pages": {"systemsPerPage": 8},
         "entries": entries}
open(sys.argv[1], "w").write(json.dumps(score, separators=(",", ":")) + "\n")
EOF
    size=$(stat -c %s "$work/score.json")
    [[ $size -gt 14000000 && $size -lt $limit ]] || fail "the input is $size bytes: not the case this tests"
    "$SIM" check "$work/score.json" >/dev/null 2>"$work/err" || fail "check of the input: $(cat "$work/err")"
    "$SIM" run "$PLUGIN" "$work/score.json" --command 0 --timeout 800 --out "$work/result.json" >"$work/out" 2>"$work/err" ||
      fail "run: $(cat "$work/err")"
    [[ $(head -c 2 "$work/result.json") == '{"' ]] || fail "the result is not compact"
    "$SIM" check "$work/result.json" >"$work/out" 2>"$work/err" || fail "check of the result: $(cat "$work/err")"
    grep -Fq "24000 measures, 12 staves" "$work/out" || fail "check: $(cat "$work/out")"
    ;;
  host_out_of_memory)
    # The simulated host runs out of memory holding the records a module
    # creates without end, within --memory-limit: reported as the host's,
    # naming the limit, never blamed on the module; validate's case says so
    # too, not a hang. ASan needs the address space for its shadow memory:
    # no limit there.
    if ldd "$SIM" 2>/dev/null | grep -q libasan; then
      echo "SKIPPED: --memory-limit cannot be used with AddressSanitizer"
      exit 77
    fi
    module=$FIXTURES/run_fixture_many_records.$EXT
    set +e
    "$SIM" run "$module" "$largest" --command 0 --memory-limit 256 >"$work/out" 2>"$work/err"
    rc=$?
    set -e
    [[ $rc -eq 1 ]] || fail "run: exit $rc"
    grep -Fxq "notavo-sim: the simulated host ran out of memory in NX_CreateEData in NotavoExtensionInvoke (its address space is limited to 256 MiB by --memory-limit): a limit of the host, not a fault of the module" "$work/err" ||
      fail "run: stderr: $(cat "$work/err")"
    set +e
    "$SIM" validate-case invoke "$module" --command 0 --score "$largest" --memory-limit 256 --report "$work/report" \
      >"$work/out" 2>"$work/err"
    rc=$?
    set -e
    [[ $rc -eq 1 ]] || fail "validate-case: exit $rc"
    grep -Fxq "error the simulated host ran out of memory in NX_CreateEData (its address space is limited to 256 MiB by --memory-limit)" "$work/report" ||
      fail "validate-case: report: $(cat "$work/report")"
    ;;
  *)
    fail "no such case"
    ;;
esac
echo "large scores, $case_name: passed"
