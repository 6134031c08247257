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
  *)
    fail "no such case"
    ;;
esac
echo "ok: $case_name"
