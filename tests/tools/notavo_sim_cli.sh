#!/usr/bin/env bash
# notavo-sim from the command line: help, the menu of the real module, and
# the errors for files it must refuse. One case per run:
#
#   notavo_sim_cli.sh CASE
#
# Environment: SIM (the program), RUNNER (empty, or the command that runs it,
# e.g. wine), SIM_DIR (where it runs; relative paths below are relative to
# it), PLUGIN (the real module), INCOMPLETE (a module lacking an entry point),
# EXT (so or dll), WRITER (a module that writes records of several kinds), EXAMPLES (the example scores; a path the program can open),
# FIXTURES (the fixture modules, for the run_misbehaving case).
set -euo pipefail

: "${SIM:?}" "${SIM_DIR:?}" "${PLUGIN:?}" "${INCOMPLETE:?}" "${EXT:?}" "${EXAMPLES:?}" "${WRITER:?}"
case_name=${1:?usage: notavo_sim_cli.sh CASE}
cd "$SIM_DIR"
work=cli_tmp_$case_name
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }

# Runs the program; sets rc, out, err (carriage returns removed).
run() {
  set +e
  if [[ -n "${RUNNER:-}" ]]; then
    "$RUNNER" "$SIM" "$@" >"$work/out" 2>"$work/err"
  else
    "$SIM" "$@" >"$work/out" 2>"$work/err"
  fi
  rc=$?
  set -e
  out=$(tr -d '\r' <"$work/out")
  err=$(tr -d '\r' <"$work/err")
}

expect_ok() {
  [[ $rc -eq 0 ]] || fail "'$*' exited with $rc; stderr: $err"
}
# A refusal: a non-zero exit, a message on stderr matching $1, nothing on stdout.
expect_refusal() {
  local pattern=$1
  [[ $rc -ne 0 ]] || fail "exited with 0; stdout: $out"
  grep -Eq -- "$pattern" <<<"$err" || fail "stderr does not say /$pattern/: '$err'"
  [[ -z "$out" ]] || fail "printed on stdout: '$out'"
}
# The same with standard input from the file $1.
run_stdin() {
  local input=$1
  shift
  set +e
  if [[ -n "${RUNNER:-}" ]]; then
    "$RUNNER" "$SIM" "$@" <"$input" >"$work/out" 2>"$work/err"
  else
    "$SIM" "$@" <"$input" >"$work/out" 2>"$work/err"
  fi
  rc=$?
  set -e
  out=$(tr -d '\r' <"$work/out")
  err=$(tr -d '\r' <"$work/err")
}
json_check() {  # json_check PYTHON-EXPRESSIONS: asserts over r, the JSON on stdout
  python3 -c "import json, sys
r = json.load(sys.stdin)
$1" <<<"$out" || fail "the JSON is not as expected: $out"
}
expect_out() {
  grep -Fq -- "$1" <<<"$out" || fail "stdout lacks '$1':
$out"
}
expect_no_out() {
  ! grep -Fq -- "$1" <<<"$out" || fail "stdout has '$1':
$out"
}

name0='Quarvo Indent System (after Final Barlines)'
name1='Quarvo Indent System (for Show Full Names)'

case $case_name in
  help)
    run --help && expect_ok --help
    expect_out "menu" && expect_out "run" && expect_out "Usage: notavo-sim"
    expect_out "Exit status: 0 on success; 1 when the plug-in module or a file cannot be used"
    run menu --help && expect_ok menu --help
    expect_out "--host-version" && expect_out "PLUGIN" && expect_out "0x11000000"
    run run --help && expect_ok run --help
    ;;
  no_subcommand)
    run
    [[ $rc -ne 0 ]] || fail "exited with 0 without a subcommand"
    grep -q "subcommand" <<<"$err" || fail "stderr does not ask for a subcommand: '$err'"
    ;;
  menu_current_host)
    run menu "$PLUGIN" && expect_ok menu
    expect_out "host version 0x11000000; the module answered plug-in interface 0x0E010000"
    expect_out "initialisation flags at 0x00000001"
    expect_out "Indent System/Final Barlines" && expect_out "Indent System/Show Full Names"
    expect_out "2 commands registered"
    # The table fits 100 columns; what had to be shortened is marked.
    long=$(awk 'length($0) > 100' <<<"$out")
    [[ -z "$long" ]] || fail "lines wider than 100 columns: $long"
    expect_out '--wide shows them whole'
    # Command 1's description fills its whole field: the module cut it.
    grep -Fq "warning: command 1: the description fills its whole 64-byte field" <<<"$err" || fail "no warning: $err"
    [[ $(grep -c . <<<"$err") -eq 1 ]] || fail "more than the one warning: $err"
    run menu --wide "$PLUGIN" && expect_ok menu --wide
    expect_out "$name0" && expect_out "$name1"
    # The entry points in the trace; this module calls the host in none of them.
    run menu --trace "$PLUGIN" && expect_ok menu --trace
    expect_out "host calls (0 calls):"
    expect_out "  NotavoExtensionEnumerate(0, 2, registration) -> 0"
    ;;
  menu_old_host)
    run menu --wide --host-version 0x0F000200 "$PLUGIN" && expect_ok menu
    expect_out "host version 0x0F000200" && expect_out "$name0"
    expect_no_out "$name1" && expect_no_out "Show Full Names"
    expect_out "1 command registered"
    # The threshold: above 0x0FFFFFFF, command 1 is offered.
    run menu --host-version 0x0FFFFFFF "$PLUGIN" && expect_ok menu
    expect_out "1 command registered"
    run menu --host-version 268435456 "$PLUGIN" && expect_ok menu
    expect_out "2 commands registered"
    ;;
  bad_host_version)
    run menu --host-version banana "$PLUGIN"
    expect_refusal "host-version"
    run menu --host-version 0x100000000 "$PLUGIN"
    expect_refusal "host-version"
    ;;
  missing_file)
    run menu "$work/absent.$EXT"
    expect_refusal "absent\\.$EXT: no such file"
    ;;
  not_a_module)
    printf 'This is a text file, not a plug-in module.\n' >"$work/text.$EXT"
    run menu "$work/text.$EXT"
    expect_refusal "text\\.$EXT: not a loadable plug-in module"
    run menu "$work"
    expect_refusal "not a file"
    ;;
  incomplete_module)
    run menu "$INCOMPLETE"
    expect_refusal "not a Notavo plug-in module: entry point NotavoExtensionGetMenuStatus missing"
    ;;
  show)
    run show --help && expect_ok show --help
    expect_out "SCORE" && expect_out "--measures" && expect_out "--host-version"
    cat >"$work/score.json" <<'JSON'
{"title": "Show", "measures": {"count": 12}, "systems": {"measuresPerSystem": 4},
 "staves": [{"instrument": 2, "name": "^font(Arial,4096)^size(12)^nfx(0)Clarinet in B^^b",
             "transposition": {"interval": 1, "alteration": 2}},
            {"instrument": 7, "name": "Cello"}],
 "staffLists": [{"list": 3, "kind": "otio", "staves": [7, 2]}],
 "measureNumbers": [{"firstMeasure": 1, "lastMeasure": 4, "startCharacter": "a", "base": 26,
                     "countFromOne": false, "prefix": "Intro "},
                    {"firstMeasure": 5, "lastMeasure": 10, "startNumber": 1, "suffix": "'"}]}
JSON
    run show "$work/score.json" && expect_ok show
    expect_out "score: Show, 12 measures, 2 staves, 2 measure-number regions"
    expect_out "regions read in the current layout (196 bytes)"
    grep -Eq '^ +1 +2 +Clarinet in B\^b +interval 1, alteration 2 +otio 3$' <<<"$out" || fail "staff row: $out"
    grep -Eq '^ +2 +7 +Cello +none +otio 3$' <<<"$out" || fail "staff row: $out"
    grep -Eq '^ +4 +Intro d +1 \(measures 1-4\) +C major +4/4 +- +-$' <<<"$out" || fail "measure row: $out"
    grep -Eq "^ +10 +6' +2 \\(measures 5-10\\) +C major +4/4 +- +-$" <<<"$out" || fail "measure row: $out"
    grep -Eq '^ +11 +11 +none +C major +4/4 +- +-$' <<<"$out" || fail "measure row: $out"
    [[ -z "$err" ]] || fail "stderr: $err"
    # An earlier host: the same numbers, read in the earlier layout.
    run show --host-version 0x0E000000 --measures 4-5 "$work/score.json" && expect_ok show
    expect_out "regions read in the earlier layout (88 bytes)"
    expect_out "measures 4-5" && expect_out "Intro d" && expect_no_out "Intro c"
    run show --measures 5-13 "$work/score.json"
    expect_refusal "--measures 5-13: .*has measures 1 to 12"
    run show "$work/absent.json"
    expect_refusal "absent\\.json: cannot be read"
    sed 's/"base": 26/"base": "26"/' "$work/score.json" >"$work/bad.json"
    run show "$work/bad.json"
    expect_refusal "bad\\.json: /measureNumbers/0/base: must be a whole number"
    ;;
  show_expressions)
    cat >"$work/score.json" <<'JSON'
{"title": "Marks", "measures": {"count": 6}, "systems": {"measuresPerSystem": 4},
 "staves": [{"instrument": 1, "name": "Flute"}, {"instrument": 2, "name": "Horn"}],
 "staffLists": [{"list": 4, "staves": [1, 2]}],
 "measureNumbers": [{"firstMeasure": 1, "lastMeasure": 6, "prefix": "m"}],
 "expressionDefinitions": [
   {"number": 1, "text": "^fontTxt(Times New Roman,4096)^size(14)Allegro"},
   {"number": 2, "text": "^fontMus(Maestro,4096)mf"},
   {"number": 3, "text": "", "rehearsalMarkStyle": 2},
   {"number": 4, "text": "", "rehearsalMarkStyle": 6}],
 "expressions": [
   {"measure": 1, "definition": 1, "staff": 1, "staffList": 4},
   {"measure": 1, "definition": 3, "staff": 1},
   {"measure": 2, "definition": 2, "staff": 1, "position": -2147483648},
   {"measure": 3, "definition": 2, "staff": 2, "position": 1536},
   {"measure": 4, "definition": 3, "staff": 1},
   {"measure": 5, "definition": 4, "staff": 1},
   {"measure": 6, "notText": true, "staff": 2, "position": -256}]}
JSON
    run show "$work/score.json" && expect_ok show
    expect_out "7 expressions, 3 rehearsal marks"
    grep -Eq '^ +1 +m1 .* +A \(staff 1, beat 1\) +"Allegro" \(staff 1 \+ staff list 4, beat 1\)$' <<<"$out" ||
      fail "measure 1: $out"
    # The lowest position the record holds is beat 1 less 2097152 quarters.
    grep -Eq '^ +2 +m2 .* +- +"mf" \(staff 1, beat -2097151\)$' <<<"$out" || fail "measure 2: $out"
    grep -Eq '^ +3 +m3 .* +- +"mf" \(staff 2, beat 2\.5\)$' <<<"$out" || fail "measure 3: $out"
    grep -Eq '^ +4 +m4 .* +B \(staff 1, beat 1\) +-$' <<<"$out" || fail "measure 4: $out"
    grep -Eq '^ +5 +m5 .* +5 \(staff 1, beat 1\) +-$' <<<"$out" || fail "measure 5: $out"
    grep -Eq '^ +6 +m6 .* +- +\(no text: staff 2, beat 0\.75\)$' <<<"$out" || fail "measure 6: $out"
    [[ -z "$err" ]] || fail "stderr: $err"
    run show --help && expect_ok show --help
    expect_out "rehearsal marks"
    ;;
  exit_statuses)
    # Exit status and message for each kind of mistake: 0 success, 1 a file
    # or the module cannot be used, 2 a usage error; every message on stderr
    # with the program's prefix.
    suite=$EXAMPLES/suite-in-three-movements.json
    while IFS='|' read -r status pattern args; do
      [[ -z "$status" || "$status" == \#* ]] && continue
      eval "set -- $args"
      run "$@"
      [[ $rc -eq $status ]] || fail "'$args' exited with $rc, not $status; stderr: $err"
      if [[ -n "$pattern" ]]; then
        grep -Eq -- "^notavo-sim: .*$pattern" <<<"$err" || fail "'$args': stderr does not say /$pattern/: '$err'"
      fi
    done <<TABLE
0||--version
0||menu --version
0||help
0||help run
2|unknown subcommand 'mneu'; did you mean 'menu'\?|mneu "$PLUGIN"
2|unknown subcommand 'rnu'; did you mean 'run'\?|rnu
2|help: unknown subcommand 'mneu'; did you mean 'menu'\?|help mneu
2|run: unknown option '--selct'; did you mean '--select'\?|run "$PLUGIN" "$suite" --command 0 --selct 1-4
2|menu: unknown option '--host-versoin'; did you mean '--host-version'\?|menu --host-versoin 0 "$PLUGIN"
2|PLUGIN is required|menu
2|--command is required|run "$PLUGIN" "$suite"
2|--host-version banana: not a 32-bit version word|menu --host-version banana "$PLUGIN"
2|--select 1-145: measures 1-145 are outside the score, which has measures 1 to 144|run "$PLUGIN" "$suite" --command 0 --select 1-145
2|--select 0-4: must be a range of measures|run "$PLUGIN" "$suite" --command 0 --select 0-4
2|--command 7: the module did not register that command|run "$PLUGIN" "$suite" --command 7
2|--part 9: |run "$PLUGIN" "$suite" --command 0 --part 9
2|--pages 4-2: give the pages as A-B|run "$PLUGIN" "$suite" --command 0 --svg "$work/x.svg" --pages 4-2
2|--trace-only LoadEDta: the host has no such callback; did you mean 'NX_LoadEData'\?|run "$PLUGIN" "$suite" --command 0 --trace --trace-only LoadEDta
2|only one of --out, --svg and --trace-json can be '-'|run "$PLUGIN" "$suite" --command 0 --out - --svg -
1|absent\.$EXT: no such file|menu "$work/absent.$EXT"
1|absent\.json: cannot be read|run "$PLUGIN" "$work/absent.json" --command 0
1|cannot be read|check "$work/absent.json"
0||check "$suite"
2|a subcommand is required: one of menu, run, script, show, validate, check, import, new, help|
2|menu: unexpected argument 'extra'|menu "$PLUGIN" extra
2|run: --command: give the index of a command|run "$PLUGIN" "$suite" --command x
2|run: --command: give the index of a command|run "$PLUGIN" "$suite" --command ''
2|--command 99999999999999999999: the module did not register that command|run "$PLUGIN" "$suite" --command 99999999999999999999
2|run: --timeout: nan is not a number: give a number of seconds from 0\.1 to 86400|run "$PLUGIN" "$suite" --command 0 --timeout nan
2|run: --timeout: inf is out of range: give a number of seconds|run "$PLUGIN" "$suite" --command 0 --timeout inf
2|validate: --timeout: nan is not a number: give a number of seconds from 0\.1 to 3600|validate "$PLUGIN" --timeout nan
2|run: --out: give a file name, or '-' for standard output|run "$PLUGIN" "$suite" --command 0 --out ''
2|run: --svg: give a file name|run "$PLUGIN" "$suite" --command 0 --svg ''
2|run: --trace-json: give a file name|run "$PLUGIN" "$suite" --command 0 --trace-json ''
2|import: --out: give a file name|import "$suite" --out ''
2|--pages 1000-2000: .*suite-in-three-movements\.json has 6 pages|run "$PLUGIN" "$suite" --command 0 --svg "$work/x.svg" --pages 1000-2000
2|run: --timeout: 0 is out of range: give a number of seconds from 0.1 to 86400 \(see|run "$PLUGIN" "$suite" --command 0 --timeout 0
2|validate: --timeout: soon is not a number: give a number of seconds from 0.1 to 3600|validate "$PLUGIN" --timeout soon
2|validate: --jobs: 0 is out of range: give a whole number of cases from 1 to 256|validate "$PLUGIN" -j 0
2|validate: --score was given 2 times; give it once|validate "$PLUGIN" --score "$suite" --score "$suite"
2|--host-version 17: a decimal number, which would be the version word 0x00000011; version words are hexadecimal: did you mean 0x17\?|menu --host-version 17 "$PLUGIN"
2|--host-version 11000000: .*did you mean 0x11000000\?|run "$PLUGIN" "$suite" --command 0 --host-version 11000000
2|suite-in-three-movements.json: it is a score file; PLUGIN is the module|validate "$suite"
TABLE
    ;;
  select_rules)
    # The command line and the score file hold a selection to the same rules:
    # what --select accepts, the result score keeps and the loader accepts.
    suite=$EXAMPLES/suite-in-three-movements.json
    run run "$PLUGIN" "$suite" --command 0 --select 140-144 --out "$work/sel.json" && expect_ok run
    expect_out "selection: measures 140-144"
    run check "$work/sel.json" && expect_ok check "$work/sel.json"
    run run "$PLUGIN" "$suite" --command 0 --select 1-145 --out "$work/past.json"
    expect_refusal "measures 1-145 are outside the score"
    [[ ! -e "$work/past.json" ]] || fail "a refused selection left a result score"
    ;;
  trace_and_changes)
    # The "after final barlines" command on the suite: the calls in order and
    # the three staff systems it changed.
    suite=$EXAMPLES/suite-in-three-movements.json
    run run "$PLUGIN" "$suite" --command 0 --trace --trace-only SaveEData,NX_GetCurrentPartID --changes \
      --trace-json "$work/trace.jsonl" && expect_ok run
    expect_out "  NotavoExtensionInvoke(0, 0, selection, 0) -> 1"
    expect_out "NX_GetCurrentPartID(version 0x0F000200) -> 0"
    expect_out "NX_SaveEData(SOSS, ids 13/0/0/0, 28 bytes; version 0x0F000200) -> 1"
    [[ $(grep -c 'NX_SaveEData(SOSS' <<<"$out") -eq 33 ]] || fail "not 33 saves in the trace"
    [[ $(grep -c 'NX_LoadEData(' <<<"$out") -eq 0 ]] || fail "the filter let loads through"
    expect_out "records the command changed (3 records):"
    expect_out "  changed staff system SOSS 7/0/0/0: left margin 216 -> 0"
    expect_out "  changed staff system SOSS 13/0/0/0: left margin 0 -> 216"
    expect_out "  changed staff system SOSS 22/0/0/0: left margin 0 -> 216"
    lines=$(tr -d '\r' <"$work/trace.jsonl" | python3 -c '
import json, sys
calls = [json.loads(l) for l in sys.stdin]
assert all(c["callback"] in ("NX_SaveEData", "NX_GetCurrentPartID") for c in calls), calls
saves = [c for c in calls if c["callback"] == "NX_SaveEData"]
assert saves[0]["tag"] == "SOSS" and saves[0]["ids"] == [1, 0, 0, 0] and saves[0]["size"] == 28, saves[0]
assert all(c["entryPoint"] == "NotavoExtensionInvoke" and c["result"] == (c["callback"] == "NX_SaveEData") for c in calls)
assert [c["seq"] for c in calls] == sorted(c["seq"] for c in calls)
print(len(calls))')
    [[ "$lines" == 34 ]] || fail "the JSON trace has $lines calls, not 34"
    # The trace on standard output, the report on standard error.
    run run "$PLUGIN" "$suite" --command 0 --trace-json - --trace-only NextEData && expect_ok --trace-json -
    [[ $(grep -c '"callback":"NX_NextEData"' <<<"$out") -eq 33 ]] || fail "stdout is not the 33 NX_NextEData calls"
    grep -Fq "summary: 33 staff systems" <<<"$err" || fail "the report is not on stderr"
    # The table and summary as JSON, and only the changed systems.
    run run "$PLUGIN" "$suite" --command 0 --json --changed-only && expect_ok run --json
    python3 -c '
import json, sys
r = json.loads(sys.stdin.read())
assert [s["system"] for s in r["systems"]] == [7, 13, 22], r["systems"]
assert r["systems"][1]["finalBarlineMeasure"] == 48 and r["systems"][1]["facts"] == ["after a final barline in measure 48"]
assert r["systems"][0]["facts"] == [] and r["systems"][0]["finalBarlineMeasure"] is None, r["systems"][0]
assert r["summary"] == {"systems": 33, "changed": 3, "indented": 2, "unindented": 1}, r["summary"]
assert len(r["changes"]) == 3, r["changes"]
c = r["changes"][0]
assert (c["change"], c["kind"], c["tag"], c["ids"], c["field"], c["before"], c["after"]) == \
    ("changed", "staff system", "SOSS", [7, 0, 0, 0], "left margin", 216, 0), c
assert r["format"] == 1
assert r["records"]["changed"] == 3 and r["records"]["created"] == 0, r["records"]
assert r["records"]["byKind"] == [{"change": "changed", "kind": "staff system", "records": 3}], r["records"]
' <<<"$out" || fail "the JSON report is not as expected"
    run run "$PLUGIN" "$suite" --command 0 --changed-only && expect_ok run --changed-only
    [[ $(grep -cE '^ +[0-9]+ +[0-9]+ ' <<<"$out") -eq 3 ]] || fail "--changed-only listed other systems"
    expect_out "score: Suite in Three Movements for String Quartet, 144 measures, 4 staves, 33 staff systems on 6 pages"
    expect_out "invoke: the module answered 1 (it answers 1 whatever the command did)"
    ;;
  changes_any_module)
    # Another module's changes: a record of a kind the tool does not know,
    # a named field and an uncovered byte, a longer record, a deletion.
    printf '%s\n' '{"staves": [{"instrument": 1}], "measures": {"count": 8},' \
      ' "systems": [{"firstMeasure": 1}, {"firstMeasure": 5}],' \
      ' "pageFormat": {"score": {"firstSystemLeftMargin": 216, "otherSystemsLeftMargin": 0}}}' >"$work/two.json"
    run run "$WRITER" "$work/two.json" --command 0 --changes --trace && expect_ok run
    expect_out "score: (untitled), 8 measures, 1 staff, 2 staff systems on 1 page"
    expect_out "summary: 1 staff system, 0 changed"
    expect_out "NX_CreateEData(Zz01, ids 65535/0/0/0, 6 bytes; version 0x0F000200) -> 1, ids 1/0/0/0"
    expect_out "NX_DeleteEData(SOSS, ids 2/0/0/0; version 0x0F000200) -> 1"
    expect_out "records the command changed (4 records):"
    expect_out "  changed measure SOMS 2/0/0/0: right barline 0 -> 5, byte 24: 00 -> 7F"
    expect_out "  deleted staff system SOSS 2/0/0/0: 28 bytes"
    expect_out "  created record Zz01 1/0/0/0: 6 bytes, bytes 0-5: 01 02 03 04 05 06"
    expect_out "  changed page format pfPF 0/0/0/0: first-system left margin 216 -> 99, bytes 48-49: -- -- -> 00 00, size 48 -> 50 bytes"
    ;;
  neutral_facts)
    # The table of staff systems states the facts of the score at each
    # system, the same for any module: the template's module, which resets
    # every margin and reads no barline, gets no indent module's reasoning.
    : "${FIXTURES:?}"
    suite=$EXAMPLES/suite-in-three-movements.json
    run run "$FIXTURES/template_module.$EXT" "$suite" --command 0 && expect_ok run
    row7=$(grep -E '^ +7 ' <<<"$out")
    [[ $row7 =~ ^\ +7\ +25\ +216\ +0\ \*$ ]] || fail "system 7 is not '216 -> 0' with no facts: '$row7'"
    row13=$(grep -E '^ +13 ' <<<"$out")
    [[ $row13 =~ ^\ +13\ +49\ +0\ +0\ +after\ a\ final\ barline\ in\ measure\ 48$ ]] ||
      fail "system 13 does not state the final barline before it: '$row13'"
    expect_no_out "no final barline" && expect_no_out "full names in measure"
    run run "$FIXTURES/template_module.$EXT" "$suite" --command 0 --json --select 30-144 && expect_ok run --json
    json_check '
rows = {s["system"]: s for s in r["systems"]}
assert rows[1]["facts"] == ["first system of the score", "outside the selection"], rows[1]
assert rows[1]["firstSystem"] and not rows[1]["inSelection"], rows[1]
assert rows[13]["finalBarlineMeasure"] == 48 and rows[13]["facts"] == ["after a final barline in measure 48"], rows[13]
assert all(not s["showsFullNames"] for s in r["systems"])'
    run run "$FIXTURES/template_module.$EXT" "$EXAMPLES/variations-with-full-names-sections.json" --command 0 --json \
      && expect_ok run --json
    json_check '
rows = {s["system"]: s for s in r["systems"]}
assert rows[5]["showsFullNames"] and rows[5]["facts"] == ["shows full staff names"], rows[5]'
    ;;
  output_files)
    # An output file that cannot be written is refused before the command
    # runs, with the system's reason, and nothing is printed.
    suite=$EXAMPLES/suite-in-three-movements.json
    run run "$PLUGIN" "$suite" --command 0 --svg "$work/no/such/dir/x.svg"
    expect_refusal "--svg .*x\.svg: cannot be written: No such file or directory"
    # Refused before the run: no other output is written either.
    run run "$PLUGIN" "$suite" --command 0 --out "$work/good.json" --svg "$work/no/such/dir/x.svg"
    expect_refusal "--svg .*x\.svg: cannot be written: No such file or directory"
    [[ ! -e "$work/good.json" ]] || fail "--out was written although --svg was refused"
    mkdir "$work/adir"
    run run "$PLUGIN" "$suite" --command 0 --out "$work/adir"
    expect_refusal "--out .*adir: cannot be written: Is a directory"
    # '-' writes to standard output; the report then goes to stderr.
    run run "$PLUGIN" "$suite" --command 0 --svg - && expect_ok --svg -
    [[ "$out" == "<?xml"* ]] || fail "stdout is not the drawing"
    grep -Fq "summary: 33 staff systems" <<<"$err" || fail "the report is not on stderr"
    # A file that exists is replaced whole, and no temporary file is left.
    echo old >"$work/r.json"
    run run "$PLUGIN" "$suite" --command 0 --out "$work/r.json" && expect_ok --out
    run check "$work/r.json" && expect_ok check
    [[ -z "$(ls -A "$work" | grep tmp || true)" ]] || fail "temporary files left: $(ls -A "$work")"
    if [[ -z "${RUNNER:-}" ]]; then
      # --out - has no name to tell a format by: a MusicXML score comes out
      # as MusicXML, as it would into a .musicxml file.
      run run "$PLUGIN" "$EXAMPLES/three-songs-of-the-seasons.musicxml" --command 0 --out - && expect_ok --out -
      [[ "$out" == "<?xml"* && "$out" == *"<score-partwise"* ]] || fail "--out - on MusicXML is not MusicXML: ${out:0:200}"
      run run "$PLUGIN" "$EXAMPLES/three-songs-of-the-seasons.musicxml" --command 0 --out "$work/songs.musicxml"
      expect_ok --out songs.musicxml
      run run "$PLUGIN" "$EXAMPLES/three-songs-of-the-seasons.musicxml" --command 0 --out -
      [[ "$out" == "$(tr -d '\r' <"$work/songs.musicxml")" ]] || fail "--out - and --out FILE.musicxml differ"
      # A write that fails part-way (here a file-size limit; a full disk is
      # the same) leaves neither a partial file nor a temporary one.
      set +e
      (ulimit -f 8; "$SIM" run "$PLUGIN" "$suite" --command 0 --svg "$work/big.svg" >"$work/out" 2>"$work/err")
      rc=$?
      set -e
      [[ $rc -eq 1 ]] || fail "a write past the size limit exited with $rc"
      grep -Fq "cannot be written: File too large" "$work/err" || fail "stderr: $(cat "$work/err")"
      [[ -z "$(ls -A "$work" | grep -E 'big|tmp' || true)" ]] || fail "left behind: $(ls -A "$work")"
      # The report piped into head: the files are still written, whole.
      python3 -c '
import json
print(json.dumps({"title": "Long", "staves": [{"instrument": 1}], "measures": {"count": 20000},
                  "systems": {"measuresPerSystem": 1}, "pageFormat": {"score": {"firstSystemLeftMargin": 100, "otherSystemsLeftMargin": 0}}}))' >"$work/long.json"
      set +e
      "$SIM" run "$PLUGIN" "$work/long.json" --command 0 --out "$work/long-out.json" --svg "$work/long.svg" 2>"$work/err" | head -c 100 >/dev/null
      status=${PIPESTATUS[0]}
      set -e
      [[ $status -eq 0 ]] || fail "a closed pipe made it exit with $status: $(cat "$work/err")"
      run check "$work/long-out.json" && expect_ok check long-out.json
      tail -c 7 "$work/long.svg" | grep -q '</svg>' || fail "the drawing is not whole"
      # Standard output closed altogether: the files are written, and the
      # report that could not be printed is an error.
      rm -f "$work/long-out.json" "$work/long.svg"
      set +e
      "$SIM" run "$PLUGIN" "$suite" --command 0 --out "$work/closed.json" --svg "$work/closed.svg" >&- 2>"$work/err"
      rc=$?
      set -e
      [[ $rc -eq 1 ]] || fail "a closed standard output exited with $rc"
      grep -Fq "notavo-sim: standard output: " "$work/err" || fail "stderr: $(cat "$work/err")"
      run check "$work/closed.json" && expect_ok check closed.json
      tail -c 7 "$work/closed.svg" | grep -q '</svg>' || fail "the drawing is not whole"
    fi
    ;;
  drawing)
    # The drawing explains itself, and a 20,000-measure score gives one that
    # renders.
    suite=$EXAMPLES/suite-in-three-movements.json
    run run "$PLUGIN" "$suite" --command 0 --svg "$work/suite.svg" && expect_ok --svg
    svg=$(tr -d '\r' <"$work/suite.svg")
    for text in "indented (first-system margin), not changed" "not indented, not changed" \
        "before: a system the command changes" "after: changed, now indented" \
        "after: changed, now unindented" "a final barline just before the system, or full staff names at its start" "dashed lines:" \
        "selection: measures 1-144, slots 1-4 (the whole document)" \
        "current part: 0 (the score); its page format: first-system margin 216, other-systems margin 0" \
        "m. 49 – after a final barline in measure 48" "measure 48: after a final barline in measure 48" "pages drawn: 6 of 6"; do
      grep -Fq -- "$text" <<<"$svg" || fail "the drawing lacks '$text'"
    done
    # Every colour a system or a mark is drawn in has its row in the legend.
    python3 -c '
import re, sys
svg = sys.stdin.read()
legend = set(re.findall(r"width=\"16\.0\" height=\"10\.0\" fill=\"(#[0-9a-f]+)\"", svg))
used = set(re.findall(r"rx=\"2\" fill=\"(#[0-9a-f]+)\"", svg)) | set(re.findall(r"fill=\"(#[0-9a-f]+)\"><title>measure", svg))
assert len(used) >= 5 and used <= legend, (used, legend)
' <<<"$svg" || fail "a colour of the drawing is not in its legend"
    run run "$PLUGIN" "$suite" --command 0 --svg "$work/changed.svg" --changed-pages && expect_ok --changed-pages
    grep -Fq "pages drawn: 3 of 6 (only pages with a change)" "$work/changed.svg" || fail "--changed-pages"
    run run "$PLUGIN" "$suite" --command 0 --svg "$work/two.svg" --pages 2-3 && expect_ok --pages
    [[ $(grep -c '>page [0-9]*<' "$work/two.svg") -eq 4 ]] || fail "--pages 2-3 did not draw two pages before and after"
    if [[ -z "${RUNNER:-}" ]]; then
      python3 -c '
import json
print(json.dumps({"staves": [{"instrument": 1}], "measures": {"count": 20000},
                  "systems": {"measuresPerSystem": 4}, "pageFormat": {"score": {"firstSystemLeftMargin": 100, "otherSystemsLeftMargin": 0}}}))' >"$work/long.json"
      for pages in "" "--pages 1200-1250"; do
        run run "$PLUGIN" "$work/long.json" --command 0 --svg "$work/long.svg" $pages && expect_ok "$pages"
        xmllint --noout "$work/long.svg" || fail "not well-formed XML ($pages)"
        rsvg-convert -o "$work/long.png" "$work/long.svg" 2>"$work/rsvg.err" || fail "rsvg-convert: $(cat "$work/rsvg.err")"
      done
    fi
    ;;
  show_signatures)
    cat >"$work/score.json" <<'JSON'
{"measures": {"count": 6, "settings": [{"measure": 4, "timeSignature": "6/8"}]},
 "systems": {"measuresPerSystem": 3},
 "staves": [{"instrument": 1}, {"instrument": 2}],
 "keySignatures": [{"measure": 2, "key": "B flat major"}, {"measure": 3, "key": "f sharp minor"},
                   {"measure": 5, "keyWord": 512}],
 "staffTimeSignatures": [{"staff": 2, "measure": 2, "timeSignature": "3/4"},
                         {"staff": 1, "measure": 6, "beats": 1, "beatDuration": 8192}]}
JSON
    run show "$work/score.json" && expect_ok show
    grep -Eq '^ +1 +1 +none +C major +4/4 +- +-$' <<<"$out" || fail "measure row: $out"
    grep -Eq '^ +2 +2 +none +B flat major +1: 4/4, 2: 3/4 +- +-$' <<<"$out" || fail "measure row: $out"
    grep -Eq '^ +3 +3 +none +f sharp minor +1: 4/4, 2: 3/4 +- +-$' <<<"$out" || fail "measure row: $out"
    grep -Eq '^ +4 +4 +none +f sharp minor +6/8 +- +-$' <<<"$out" || fail "measure row: $out"
    grep -Eq '^ +5 +5 +none +key word 0x0200 +6/8 +- +-$' <<<"$out" || fail "measure row: $out"
    grep -Eq '^ +6 +6 +none +key word 0x0200 +1: \?\?\?, 2: 6/8 +- +-$' <<<"$out" || fail "measure row: $out"
    ;;
  help_agrees)
    # git's and cargo's way: help lists the subcommands, and help NAME is NAME --help.
    run help && expect_ok help
    for sub in menu run show validate check help; do
      grep -Eq "^  $sub +" <<<"$out" || fail "help does not list $sub: $out"
    done
    expect_no_out "validate-case"
    for sub in run validate menu show check; do
      run help "$sub" && expect_ok help "$sub"
      cp "$work/out" "$work/help.txt"
      run "$sub" --help && expect_ok "$sub" --help
      cmp -s "$work/out" "$work/help.txt" || fail "help $sub and $sub --help differ"
    done
    run help runn
    [[ $rc -eq 2 ]] || fail "help of an unknown subcommand exited with $rc"
    grep -Fq "did you mean 'run'?" <<<"$err" || fail "no suggestion: $err"
    ;;
  version_short)
    run --version && expect_ok --version
    long=$out
    [[ $long == "notavo-sim "* ]] || fail "--version: $long"
    for args in "-V" "run -V" "check -V"; do
      run $args && expect_ok "$args"
      [[ $out == "$long" ]] || fail "'$args' printed '$out', not '$long'"
    done
    ;;
  score_from_stdin)
    suite=$EXAMPLES/suite-in-three-movements.json
    run_stdin "$suite" check - && expect_ok check -
    expect_out "standard input: 144 measures, 4 staves, 33 staff systems on 6 pages"
    run_stdin "$suite" show - --measures 1-2 && expect_ok show -
    expect_out "score: Suite in Three Movements for String Quartet, 144 measures"
    run_stdin "$suite" run "$PLUGIN" - --command 0 && expect_ok run -
    expect_out "summary: 33 staff systems, 3 changed (2 indented, 1 unindented)"
    printf '{"staves": 3}' >"$work/broken.json"
    run_stdin "$work/broken.json" check -
    expect_refusal "^notavo-sim: standard input: "
    ;;
  check_many)
    suite=$EXAMPLES/suite-in-three-movements.json
    quartet=$EXAMPLES/validation-quartet.json
    run check "$suite" "$quartet" && expect_ok check two files
    [[ $(grep -c . <<<"$out") -eq 2 ]] || fail "not one line a file: $out"
    expect_out "$suite: 144 measures" && expect_out "$quartet: "
    printf '{"staves": 3}' >"$work/broken.json"
    run check "$suite" "$work/broken.json" "$quartet"
    [[ $rc -eq 1 ]] || fail "a refused file among others exited with $rc"
    expect_out "$suite: 144 measures" && expect_out "$quartet: "
    grep -Fq "broken.json" <<<"$err" || fail "the refused file is not named: $err"
    grep -Fq "notavo-sim: 1 of 3 scores refused" <<<"$err" || fail "no count of refusals: $err"
    ;;
  json_outputs)
    suite=$EXAMPLES/suite-in-three-movements.json
    run check --json "$suite" "$work/absent.json"
    [[ $rc -eq 1 ]] || fail "check --json with a missing file exited with $rc"
    json_check '
assert r["refused"] == 1, r
a, b = r["scores"]
assert a["accepted"] and a["measures"] == 144 and a["systems"] == 33 and a["pages"] == 6, a
assert not b["accepted"] and "absent.json" in b["error"], b'
    run show --json "$suite" --measures 48-49 && expect_ok show --json
    json_check '
assert r["score"]["measures"] == 144 and r["score"]["staves"] == 4, r["score"]
assert len(r["staves"]) == 4 and len(r["measures"]) == 2, r
assert r["regionLayout"]["layout"] == "current", r["regionLayout"]'
    run menu --json "$PLUGIN" && expect_ok menu --json
    json_check '
assert r["pluginInterface"] == "0x0E010000", r
assert [c["menuPath"]["text"] for c in r["commands"]] == ["Indent System/Final Barlines", "Indent System/Show Full Names"], r
assert r["commands"][1]["description"]["fillsField"] and not r["commands"][0]["name"]["fillsField"], r'
    ;;
  swapped_arguments)
    suite=$EXAMPLES/suite-in-three-movements.json
    run run "$suite" "$PLUGIN" --command 0
    [[ $rc -eq 2 ]] || fail "swapped arguments exited with $rc"
    expect_refusal "PLUGIN and SCORE are the wrong way round"
    grep -Fq "give the module first" <<<"$err" || fail "the message does not say which comes first: $err"
    run menu "$suite"
    [[ $rc -eq 2 ]] || fail "a score given as PLUGIN exited with $rc"
    expect_refusal "it is a score file; PLUGIN is the module"
    ;;
  run_misbehaving)
    # A module that crashes, aborts, throws or hangs ends only the child the
    # command runs in; the report names the entry point and what happened.
    : "${FIXTURES:?}"
    score=$EXAMPLES/validation-quartet.json
    run run "$FIXTURES/run_fixture_crash.$EXT" "$score" --command 0
    # A sanitizer build stops the child at the fault with an exit status of
    # its own, after its report.
    if grep -Eq "runtime error: |ERROR: AddressSanitizer" <<<"$err"; then
      expect_refusal '^notavo-sim: the module ended the process in NotavoExtensionInvoke \(exit status [0-9]+\)$'
    else
      expect_refusal '^notavo-sim: the module crashed in NotavoExtensionInvoke \((SIGSEGV|access violation)\)$'
    fi
    [[ $rc -eq 1 ]] || fail "a crash exited with $rc"
    [[ $(grep -c "^notavo-sim:" <<<"$err") -eq 1 ]] || fail "not one message: $err"
    run run "$FIXTURES/run_fixture_abort.$EXT" "$score" --command 0
    expect_refusal '^notavo-sim: the module ended the process through abort\(\) in NotavoExtensionInvoke'
    [[ $rc -eq 1 ]] || fail "an abort exited with $rc"
    [[ $(grep -c "^notavo-sim:" <<<"$err") -eq 1 ]] || fail "not one message: $err"
    run run "$FIXTURES/fixture_exception.$EXT" "$score" --command 0
    expect_refusal "NotavoExtensionInvoke"
    grep -Eq "^notavo-sim: (the module let an exception leave NotavoExtensionInvoke: the fixture's command failed \?|the module ended the process through abort\(\) in NotavoExtensionInvoke: a C\+\+ exception)" <<<"$err" ||
      fail "the exception is not reported: $err"
    [[ $(grep -c "^notavo-sim:" <<<"$err") -eq 1 ]] || fail "not one message: $err"
    [[ $rc -eq 1 ]] || fail "an exception exited with $rc"
    limit=2
    [[ -n "${RUNNER:-}" ]] && limit=20
    start=$SECONDS
    run run "$FIXTURES/run_fixture_hang.$EXT" "$score" --command 0 --timeout $limit
    expect_refusal "^notavo-sim: the module did not return from NotavoExtensionInvoke within $limit s, so it was stopped"
    [[ $rc -eq 1 ]] || fail "a hang exited with $rc"
    [[ $(grep -c "^notavo-sim:" <<<"$err") -eq 1 ]] || fail "not one message: $err"
    (( SECONDS - start < limit + 30 )) || fail "the hang was stopped after $((SECONDS - start)) s"
    # An edit the command leaves open is in the report as such, and fails the
    # run with the document and the edit named.
    run run "$FIXTURES/fixture_edit_left_open.$EXT" "$score" --command 0 --json
    [[ $rc -eq 1 ]] || fail "an edit left open exited with $rc"
    grep -Eq '^notavo-sim: the edit "Fixture edit" of document 1 \(.*validation-quartet.json\) was left open' <<<"$err" ||
      fail "the edit left open is not reported: $err"
    json_check '
assert [(e["title"], e["state"]) for e in r["edits"]] == [("Fixture edit", "left open")], r["edits"]
assert len(r["failures"]) == 1 and "was left open" in r["failures"][0], r["failures"]'
    run run "$FIXTURES/fixture_edit_left_open.$EXT" "$score" --command 0
    [[ $rc -eq 1 ]] && grep -q '"Fixture edit" left open' <<<"$out" || fail "the text report lacks the open edit: $rc $out"
    # An exception the module's shell caught, so that the host never saw it,
    # still fails the run: its type, its what() and the entry point, after
    # the report of what the command did up to it.
    caught="the command threw std::runtime_error: boom in NotavoExtensionInvoke; the shell caught it"
    run run "$FIXTURES/shell_caught_module.$EXT" "$score" --command 0
    [[ $rc -eq 1 ]] || fail "an exception the shell caught exited with $rc"
    [[ $err == "notavo-sim: $caught" ]] || fail "the caught exception is not reported: $err"
    grep -Fq "caught by the module's shell: $caught" <<<"$out" || fail "the report lacks the exception: $out"
    # The Windows build cannot watch a module's message boxes, and says so
    # instead of "none".
    run run "$PLUGIN" "$score" --command 0 --json && expect_ok run --json
    if [[ -n "${RUNNER:-}" ]]; then json_check 'assert r["dialogue"]["observed"] is False, r["dialogue"]'
    else json_check 'assert r["dialogue"]["observed"] is True, r["dialogue"]'; fi
    run run "$PLUGIN" "$score" --command 0 && expect_ok run
    if [[ -n "${RUNNER:-}" ]]; then expect_out "dialogue with the user:
  not observed (the module's message boxes and beeps go to Windows itself)"
    else expect_out "dialogue with the user:
  none"; fi
    run run "$FIXTURES/shell_caught_module.$EXT" "$score" --command 0 --json
    [[ $rc -eq 1 ]] || fail "an exception the shell caught exited with $rc (--json)"
    json_check '
assert r["caughtExceptions"] == [{"entryPoint": "NotavoExtensionInvoke", "type": "std::runtime_error", "what": "boom",
    "text": "'"$caught"'"}], r["caughtExceptions"]'
    ;;
  *)
    fail "no such case"
    ;;
esac
echo "ok: $case_name"
