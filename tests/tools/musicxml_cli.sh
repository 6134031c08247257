#!/usr/bin/env bash
# notavo-sim on MusicXML: import, run --out FILE.musicxml and .mxl on the
# example, the round trip, the indent command on an engraved score, the
# written files against the MusicXML schema, show, and the refusal of every
# bad file. One case per run:
#
#   musicxml_cli.sh CASE
#
# Environment: SIM (the program), PLUGIN (the indent module), REHEARSAL (the
# rehearsal-marks module), WRITER (a module that changes what MusicXML
# cannot hold, tests/fixtures/record_writer_module.cpp), EXAMPLES, FIXTURES (tests/musicxml/fixtures),
# SCHEMA (the MusicXML 4.0 schema folder; the schema case is skipped when it
# is absent), WORK (a folder to write in).
set -euo pipefail

: "${SIM:?}" "${PLUGIN:?}" "${REHEARSAL:?}" "${WRITER:?}" "${EXAMPLES:?}" "${FIXTURES:?}" "${SCHEMA:?}" "${WORK:?}"
case_name=${1:?usage: musicxml_cli.sh CASE}
work=$WORK/musicxml_cli_$case_name
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
example=$EXAMPLES/three-songs-of-the-seasons.musicxml

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }
run() {
  set +e
  "$SIM" "$@" >"$work/out" 2>"$work/err"
  rc=$?
  set -e
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}
expect_ok() { [[ $rc -eq 0 ]] || fail "exited with $rc; stderr: $err"; }
expect_out() { grep -Fq -- "$1" <<<"$out" || fail "stdout lacks '$1':
$out"; }
# Every written file is well-formed MusicXML 4.0, as the example declares.
validate() {
  XML_CATALOG_FILES=$SCHEMA/catalog.xml xmllint --noout --schema "$SCHEMA/musicxml.xsd" "$1" 2>"$work/xmllint" ||
    fail "$1 does not validate: $(cat "$work/xmllint")"
}

case $case_name in
  round_trip)
    # Import, run the indent command, write MusicXML, read it again: the
    # same document as the command left it.
    for ext in musicxml mxl; do
      run run "$PLUGIN" "$example" --command 0 --out "$work/result.$ext" && expect_ok
      expect_out "summary: 6 staff systems, 3 changed (2 indented, 1 unindented)"
      run run "$PLUGIN" "$example" --command 0 --out "$work/result.json" && expect_ok
      run import "$work/result.$ext" --out "$work/again.json" && expect_ok
      cmp -s "$work/result.json" "$work/again.json" ||
        fail "$ext: read back, the result is not the document: $(diff "$work/result.json" "$work/again.json" | head)"
    done
    grep -q 'version="4.0"' "$work/result.musicxml" || fail "the written file does not declare its version"
    # Run again on the result: nothing left to change.
    run run "$PLUGIN" "$work/result.mxl" --command 0 --systems && expect_ok
    expect_out "summary: 6 staff systems, 0 changed"
    ;;
  engraved)
    # A song whose engraver set every system at 156 units: the indent
    # command finds them where its page format says and moves none.
    run run "$PLUGIN" "$FIXTURES/read/engraved-song.musicxml" --command 0 --systems && expect_ok
    expect_out "summary: 8 staff systems, 0 changed"
    ;;
  rehearsal)
    run run "$REHEARSAL" "$example" --command 0 --out "$work/marked.musicxml" && expect_ok
    run show "$work/marked.musicxml" && expect_ok
    expect_out "3 rehearsal marks"
    for m in "A (staff 1, beat 1)" "B (staff 1, beat 1)" "C (staff 1, beat 1)"; do expect_out "$m"; done
    grep -c '<rehearsal>' "$work/marked.musicxml" | grep -qx 3 || fail "three <rehearsal> marks are not written"
    ;;
  schema)
    if ! command -v xmllint >/dev/null || [[ ! -f $SCHEMA/musicxml.xsd ]]; then
      echo "SKIPPED: the MusicXML schema ($SCHEMA) or xmllint (libxml2-utils) is absent"
      exit 77
    fi
    validate "$example"
    run run "$PLUGIN" "$example" --command 0 --out "$work/indented.musicxml" && expect_ok
    validate "$work/indented.musicxml"
    run run "$REHEARSAL" "$example" --command 0 --out "$work/marked.mxl" && expect_ok
    python3 -c "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])" "$work/marked.mxl" "$work/marked" ||
      fail "the .mxl is no zip archive"
    validate "$work/marked/score.musicxml"
    for f in "$FIXTURES"/*.musicxml; do
      run run "$PLUGIN" "$f" --command 0 --out "$work/fixture.musicxml" && expect_ok
      validate "$work/fixture.musicxml"
    done
    # The writer's fixtures, given rehearsal marks and margins: still valid.
    for f in "$FIXTURES"/write/*.musicxml; do
      for module in "$REHEARSAL" "$PLUGIN"; do
        run run "$module" "$f" --command 0 --out "$work/fixture.musicxml" && expect_ok
        validate "$work/fixture.musicxml"
      done
    done
    ;;
  show)
    run show "$example" && expect_ok
    expect_out "score: Three Songs of the Seasons, 24 measures, 3 staves, 2 measure-number regions"
    expect_out "Voice" && expect_out "Piano"
    expect_out "D major" && expect_out "b minor" && expect_out "G major" && expect_out "6/8"
    expect_out '"I. Spring" (staff 1, beat 1)'
    expect_out "staff systems"
    run run "$PLUGIN" "$example" --command 0 --svg "$work/songs.svg" && expect_ok
    grep -q "<svg" "$work/songs.svg" || fail "no drawing"
    ;;
  standard_input)
    # A MusicXML score longer than a score file may be is read from standard
    # input as from a file: to MusicXML's own bound, not cut at the score
    # format's. A score file that long is still refused as one.
    big=$work/long.musicxml
    { sed -n '1,/<part-list>/{/<part-list>/!p}' "$example"
      printf '<!-- %s -->\n' "$(head -c 17000000 /dev/zero | tr '\0' x)"
      sed -n '/<part-list>/,$p' "$example"; } >"$big"
    run show - <"$big" && expect_ok
    expect_out "score: Three Songs of the Seasons, 24 measures, 3 staves"
    head -c 17000000 /dev/zero | tr '\0' ' ' >"$work/long.json"
    run show - <"$work/long.json"
    [[ $rc -eq 1 ]] || fail "a 17 MB score file on standard input exited with $rc"
    grep -Fq "standard input: byte 16777217: the file is larger than 16777216 bytes" <<<"$err" || fail "stderr: $err"
    ;;
  refusals)
    # Each bad file: exit 1, the file and the place after "notavo-sim:", and
    # no output file, from import and from run alike.
    for f in "$FIXTURES"/bad/*; do
      name=$(basename "$f")
      for cmd in import run; do
        if [[ $cmd == import ]]; then
          run import "$f" --out "$work/out.json"
        else
          run run "$PLUGIN" "$f" --command 0 --out "$work/out.musicxml"
        fi
        [[ $rc -eq 1 ]] || fail "$cmd $name: exit status $rc, not 1"
        grep -Eq "^notavo-sim: .*$name[^:]*: " <<<"$err" || fail "$cmd $name: the message does not name the file: $err"
        [[ ! -e $work/out.json && ! -e $work/out.musicxml ]] || fail "$cmd $name: an output file was written"
      done
    done
    # A file too large, even one that never ends.
    ln -s /dev/zero "$work/endless.musicxml"
    run import "$work/endless.musicxml" && [[ $rc -eq 1 ]] || fail "an endless file: exit $rc"
    grep -q "byte 268435457: the file is larger than the 268435456 bytes" <<<"$err" || fail "an endless file: $err"
    # MusicXML is written onto a MusicXML score only.
    run run "$PLUGIN" "$EXAMPLES/suite-in-three-movements.json" --command 0 --out "$work/out.musicxml"
    [[ $rc -eq 1 && ! -e $work/out.musicxml ]] || fail "MusicXML out of a JSON score: exit $rc"
    grep -q "this score is not one" <<<"$err" || fail "MusicXML out of a JSON score: $err"
    # import writes the score format only.
    run import "$example" --out "$work/out.musicxml"
    [[ $rc -eq 2 && ! -e $work/out.musicxml ]] || fail "import --out FILE.musicxml: exit $rc"
    ;;
  patched)
    # The indent command's file differs from the example in its margin lines
    # alone; a command that changes nothing writes the file back identical,
    # compressed or not.
    run run "$PLUGIN" "$example" --command 0 --out "$work/indented.musicxml" && expect_ok
    diff "$example" "$work/indented.musicxml" >"$work/diff" || true
    changed=$(grep -E '^[<>]' "$work/diff" | grep -Ev '<(/?print|/?system-layout|/?system-margins|left-margin|right-margin)[ >/]' || true)
    [[ -z $changed ]] || fail "diff shows more than the margins: $changed"
    [[ $(grep -Ec '^[0-9]' "$work/diff") -eq 3 ]] || fail "not the three margins: $(cat "$work/diff")"
    for ext in musicxml mxl; do
      run run "$PLUGIN" "$work/indented.musicxml" --command 0 --out "$work/again.$ext" && expect_ok
    done
    cmp -s "$work/indented.musicxml" "$work/again.musicxml" || fail "an unchanged file comes back changed"
    python3 -c "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); sys.stdout.buffer.write(z.read('score.musicxml'))" \
      "$work/again.mxl" >"$work/inside.musicxml" || fail "the .mxl is no zip archive"
    cmp -s "$work/indented.musicxml" "$work/inside.musicxml" || fail "the score inside the .mxl is not the file"
    ;;
  lossy)
    # A change the file cannot be given (the page format): refused, one line
    # naming it, no file; --lossy writes the rest and warns with that line.
    line="the score's page format changed: not written"
    run run "$WRITER" "$example" --command 0 --out "$work/written.musicxml"
    [[ $rc -eq 1 ]] || fail "refused: exit $rc"
    [[ ! -e $work/written.musicxml ]] || fail "refused, and still written"
    grep -Fxq "notavo-sim: --out $work/written.musicxml: $line" <<<"$err" || fail "refused: stderr: $err"
    run run "$WRITER" "$example" --command 0 --out "$work/written.musicxml" --lossy && expect_ok
    grep -Fxq "notavo-sim: warning: --out $work/written.musicxml: $line" <<<"$err" || fail "--lossy: stderr: $err"
    grep -q 'light-heavy' "$work/written.musicxml" || fail "--lossy: the barline the module made is not written"
    run import "$work/written.musicxml" --out "$work/again.json" && expect_ok
    run help run && expect_ok
    expect_out "--lossy"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case_name)"
