#!/usr/bin/env bash
# notavo-sim from the command line: help, the menu of the real module, and
# the errors for files it must refuse. One case per run:
#
#   notavo_sim_cli.sh CASE
#
# Environment: SIM (the program), RUNNER (empty, or the command that runs it,
# e.g. wine), SIM_DIR (where it runs; relative paths below are relative to
# it), PLUGIN (the real module), INCOMPLETE (a module lacking an entry point),
# EXT (so or dll).
set -euo pipefail

: "${SIM:?}" "${SIM_DIR:?}" "${PLUGIN:?}" "${INCOMPLETE:?}" "${EXT:?}"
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
    expect_out "host version 0x11000000, plug-in interface 0x0E010000"
    expect_out "flags 0x00000001"
    expect_out "$name0" && expect_out "$name1"
    expect_out "Indent System/Final Barlines" && expect_out "Indent System/Show Full Names"
    expect_out "2 commands registered"
    [[ -z "$err" ]] || fail "stderr: $err"
    ;;
  menu_old_host)
    run menu --host-version 0x0F000200 "$PLUGIN" && expect_ok menu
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
    grep -Eq '^ +4 +Intro d +1 \(measures 1-4\) +C major +4/4$' <<<"$out" || fail "measure row: $out"
    grep -Eq "^ +10 +6' +2 \\(measures 5-10\\) +C major +4/4$" <<<"$out" || fail "measure row: $out"
    grep -Eq '^ +11 +11 +none +C major +4/4$' <<<"$out" || fail "measure row: $out"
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
    grep -Eq '^ +1 +1 +none +C major +4/4$' <<<"$out" || fail "measure row: $out"
    grep -Eq '^ +2 +2 +none +B flat major +1: 4/4, 2: 3/4$' <<<"$out" || fail "measure row: $out"
    grep -Eq '^ +3 +3 +none +f sharp minor +1: 4/4, 2: 3/4$' <<<"$out" || fail "measure row: $out"
    grep -Eq '^ +4 +4 +none +f sharp minor +6/8$' <<<"$out" || fail "measure row: $out"
    grep -Eq '^ +5 +5 +none +key word 0x0200 +6/8$' <<<"$out" || fail "measure row: $out"
    grep -Eq '^ +6 +6 +none +key word 0x0200 +1: \?\?\?, 2: 6/8$' <<<"$out" || fail "measure row: $out"
    ;;
  *)
    fail "no such case"
    ;;
esac
echo "ok: $case_name"
