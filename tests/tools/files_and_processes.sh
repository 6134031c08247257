#!/usr/bin/env bash
# What notavo-sim promises about users' files and the processes it starts,
# tried as a hostile world tries them: two runs writing one file, special
# files as outputs, symlinks planted where it once put temporary files, a
# module that prints, forks, closes the host's descriptors or raises a
# signal, a parent killed during a run, scores from FIFOs and pipes, a full
# disk for the second of two outputs. Natively only. One case per call:
# files_and_processes.sh CASE. Exit 77: the case cannot run here (skipped).
#
# Environment: SIM (the program), PLUGIN (the indent module), FIXTURES (the
# fixture modules), EXAMPLES (the example scores), WORK (a scratch folder).
set -euo pipefail

: "${SIM:?}" "${PLUGIN:?}" "${FIXTURES:?}" "${EXAMPLES:?}" "${WORK:?}"
case_name=${1:?usage: files_and_processes.sh CASE}
work=$WORK/$case_name
rm -rf "$work" && mkdir -p "$work"
work=$(cd "$work" && pwd)
trap 'rm -rf "$work"' EXIT
# The program's private temporary files go here, where the test sees them.
export TMPDIR=$work/tmp
mkdir "$TMPDIR"

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }

quartet=$EXAMPLES/validation-quartet.json
suite=$EXAMPLES/suite-in-three-movements.json

# Runs the program; sets rc, out, err.
run() {
  set +e
  "$SIM" "$@" >"$work/out" 2>"$work/err"
  rc=$?
  set -e
  out=$(<"$work/out")
  err=$(<"$work/err")
}
expect_ok() { [[ $rc -eq 0 ]] || fail "$1: exited with $rc; stderr: $err"; }
expect_failure() {  # LABEL PATTERN: exit 1 and one message matching PATTERN
  [[ $rc -eq 1 ]] || fail "$1: exited with $rc, not 1; stderr: $err"
  grep -Eq -- "^notavo-sim: $2" <<<"$err" || fail "$1: stderr does not say /$2/: '$err'"
}
# Nothing in the folder but what the test put there.
expect_only() {  # FOLDER NAME...
  local folder=$1
  shift
  local left
  left=$(ls -A "$folder" | grep -vxF -f <(printf '%s\n' "$@") || true)
  [[ -z "$left" ]] || fail "left behind in $folder: $left"
}
# No process runs with WORD in its command line.
expect_no_process() {  # LABEL WORD
  local found
  for _ in $(seq 50); do
    found=$(pgrep -f -- "$2" || true)
    [[ -z "$found" ]] && return 0
    sleep 0.1
  done
  fail "$1: processes still running: $(ps -o pid,ppid,stat,args -e | grep -F -- "$2" | grep -v grep || true)"
}

case $case_name in
  two_writers)
    # Two runs writing the same file at once: every round ends with the
    # whole text of one of them, and neither fails.
    "$SIM" run "$PLUGIN" "$quartet" --command 0 --out "$work/a.json" >/dev/null
    "$SIM" run "$PLUGIN" "$suite" --command 0 --out "$work/b.json" >/dev/null
    for round in $(seq 150); do
      "$SIM" run "$PLUGIN" "$quartet" --command 0 --out "$work/same.json" >/dev/null 2>"$work/err1" &
      first=$!
      "$SIM" run "$PLUGIN" "$suite" --command 0 --out "$work/same.json" >/dev/null 2>"$work/err2" &
      second=$!
      wait $first || fail "round $round: the first writer failed: $(<"$work/err1")"
      wait $second || fail "round $round: the second writer failed: $(<"$work/err2")"
      cmp -s "$work/same.json" "$work/a.json" || cmp -s "$work/same.json" "$work/b.json" ||
        fail "round $round: the file is neither run's whole text ($(wc -c <"$work/same.json") bytes)"
    done
    expect_only "$work" a.json b.json same.json err1 err2 tmp out err
    ;;
  special_outputs)
    # A FIFO, a process substitution and a symlink's target get the text; a
    # FIFO stays a FIFO and a link stays a link.
    mkfifo "$work/fifo"
    cat "$work/fifo" >"$work/from-fifo" &
    reader=$!
    run run "$PLUGIN" "$quartet" --command 0 --out "$work/fifo" && expect_ok "--out FIFO"
    wait $reader
    [[ -p "$work/fifo" ]] || fail "the FIFO was replaced by a $(stat -c %F "$work/fifo")"
    run check "$work/from-fifo" && expect_ok "the score written into the FIFO"
    run run "$PLUGIN" "$quartet" --command 0 --svg >(cat >"$work/from-substitution") && expect_ok "--svg >(...)"
    for _ in $(seq 50); do grep -q '</svg>' "$work/from-substitution" 2>/dev/null && break; sleep 0.1; done
    tail -c 7 "$work/from-substitution" | grep -q '</svg>' || fail "the drawing did not reach the process substitution"
    # A reader that stops early (head) is its own choice: no failure.
    set +e
    "$SIM" run "$PLUGIN" "$EXAMPLES/to-measure-32767.json" --command 0 --out - 2>"$work/err" | head -c 1 >/dev/null
    rc=${PIPESTATUS[0]}
    set -e
    [[ $rc -eq 0 ]] || fail "--out - into a closed pipe exited with $rc: $(<"$work/err")"
    mkdir "$work/real"
    echo old >"$work/real/target.json"
    ln -s real/target.json "$work/link.json"
    run run "$PLUGIN" "$quartet" --command 0 --out "$work/link.json" && expect_ok "--out symlink"
    [[ -L "$work/link.json" ]] || fail "the symlink was replaced by a $(stat -c %F "$work/link.json")"
    run check "$work/real/target.json" && expect_ok "the symlink's target"
    expect_only "$work/real" target.json
    # A dangling link: its target is made.
    ln -s real/new.json "$work/dangling.json"
    run run "$PLUGIN" "$quartet" --command 0 --out "$work/dangling.json" && expect_ok "--out dangling symlink"
    [[ -L "$work/dangling.json" && -f "$work/real/new.json" ]] || fail "the dangling link's target was not made"
    ;;
  device_output)
    # A character device made here (the null device's numbers) is written
    # through and stays a device. Making one needs root.
    if ! mknod "$work/null" c 1 3 2>/dev/null; then
      echo "skipped: mknod needs root"
      exit 77
    fi
    run run "$PLUGIN" "$quartet" --command 0 --out "$work/null" --svg "$work/null" && expect_ok "--out device"
    [[ -c "$work/null" ]] || fail "the device was replaced by a $(stat -c %F "$work/null")"
    expect_only "$work" null tmp out err
    ;;
  modes)
    # A file keeps its mode; a new one gets what the umask leaves.
    echo old >"$work/private.json"
    chmod 600 "$work/private.json"
    run run "$PLUGIN" "$quartet" --command 0 --out "$work/private.json" && expect_ok "--out 600"
    [[ $(stat -c %a "$work/private.json") == 600 ]] || fail "the mode became $(stat -c %a "$work/private.json")"
    (umask 027 && "$SIM" run "$PLUGIN" "$quartet" --command 0 --out "$work/new.json" >/dev/null)
    [[ $(stat -c %a "$work/new.json") == 640 ]] || fail "a new file under umask 027 got $(stat -c %a "$work/new.json")"
    # A name as long as a file name may be: the temporary name is no longer.
    long=$(printf 'n%.0s' $(seq 250)).json
    run run "$PLUGIN" "$quartet" --command 0 --out "$work/$long" && expect_ok "a 255-byte name"
    [[ -f "$work/$long" ]] || fail "the 255-byte name was not written"
    # A name with a space, a percent sign and a line break, handed from the
    # child to the parent intact.
    odd=$'odd name %41\n.json'
    run run "$PLUGIN" "$quartet" --command 0 --out "$work/$odd" && expect_ok "an odd name"
    [[ -f "$work/$odd" ]] || fail "the odd name was not written: $(ls -A "$work")"
    ;;
  planted_temporaries)
    # Symlinks planted where notavo-sim once named its temporary files (in
    # TMPDIR by process id, beside the output by a counter) are not
    # followed: what they point at stays as it was, or absent.
    echo victim >"$work/victim"
    # shellcheck disable=SC2016 # expanded by the inner shell, whose pid the program gets
    bash -c 'ln -s "$1" "$TMPDIR/notavo-sim-run-$$-1.steps"; ln -s "$1" "$TMPDIR/notavo-sim-validate-$$-1.txt"
             ln -s "$1" "$TMPDIR/notavo-sim-validate-$$-1.txt.err"; exec "$2" run "$3" "$4" --command 0 --out "$5"' \
      _ "$work/victim" "$SIM" "$PLUGIN" "$quartet" "$work/result.json" >/dev/null 2>"$work/err" ||
      fail "run with planted links failed: $(<"$work/err")"
    ln -s "$work/created-by-run" "$work/.result.json.tmp0"
    run run "$PLUGIN" "$quartet" --command 0 --out "$work/result.json" && expect_ok "a planted .tmp0"
    # shellcheck disable=SC2016
    bash -c 'ln -s "$1" "$TMPDIR/notavo-sim-validate-$$-1.txt"; ln -s "$1" "$TMPDIR/notavo-sim-validate-$$-1.txt.err"
             exec "$2" validate "$3" --score "$4"' _ "$work/victim" "$SIM" "$FIXTURES/fixture_sound.so" "$quartet" \
      >/dev/null 2>"$work/err" || fail "validate with planted links failed: $(<"$work/err")"
    [[ $(<"$work/victim") == victim ]] || fail "the planted link's target was written: $(head -c 200 "$work/victim")"
    [[ ! -e "$work/created-by-run" ]] || fail "the planted dangling link's target was made"
    # The private folders are gone with the runs.
    left=$(find "$TMPDIR" -mindepth 1 ! -name 'notavo-sim-run-*' ! -name 'notavo-sim-validate-*')
    [[ -z "$left" ]] || fail "left in TMPDIR: $left"
    ;;
  dead_runs)
    # A run that dies leaves no file behind: a timeout, a crash, a kill, and
    # a module that dies after the outputs were staged (as it is unloaded):
    # the parent removes what the child staged, and nothing is replaced.
    echo '{"old": "score"}' >"$work/result.json"
    outputs=(--out "$work/result.json" --svg "$work/drawing.svg" --trace-json "$work/trace.jsonl")
    # (Long enough for the module to be inside its command on a loaded
    # machine, under a sanitizer too.)
    for i in $(seq 3); do
      run run "$FIXTURES/run_fixture_hang.so" "$quartet" --command 0 "${outputs[@]}" --timeout 2
      expect_failure "a timeout ($i)" "the module did not return from NotavoExtensionInvoke within 2 s"
    done
    run run "$FIXTURES/run_fixture_crash.so" "$quartet" --command 0 "${outputs[@]}"
    [[ $rc -eq 1 ]] || fail "a crash exited with $rc"
    run run "$FIXTURES/run_fixture_sigterm_at_exit.so" "$quartet" --command 0 "${outputs[@]}"
    expect_failure "a signal at unloading" "the module crashed \(SIGTERM\)$"
    [[ -z "$out" ]] || fail "a run that failed printed its report: $out"
    "$SIM" run "$FIXTURES/run_fixture_hang.so" "$quartet" --command 0 "${outputs[@]}" >"$work/killed.out" 2>&1 &
    parent=$!
    sleep 0.5
    kill -KILL $parent
    wait $parent || true
    [[ $(<"$work/result.json") == '{"old": "score"}' ]] || fail "--out was replaced"
    expect_only "$work" result.json tmp out err killed.out
    run run "$PLUGIN" "$quartet" --command 0 "${outputs[@]}" && expect_ok "a run after them"
    ;;
  parent_killed)
    # notavo-sim stopped during a run takes the module's process with it,
    # and the process the module forked, by a signal it can handle and by
    # one it cannot.
    cp "$quartet" "$work/parent-killed-score.json"
    for signal in TERM KILL; do
      "$SIM" run "$FIXTURES/run_fixture_forks_and_hangs.so" "$work/parent-killed-score.json" --command 0 --timeout 60 \
        --out "$work/result.json" >/dev/null 2>&1 &
      parent=$!
      for _ in $(seq 100); do pgrep -f -- "--child-steps.*$work/parent-killed-score" >/dev/null && break; sleep 0.05; done
      pgrep -f -- "--child-steps.*$work/parent-killed-score" >/dev/null || fail "the module's process never started"
      kill -$signal $parent
      wait $parent || true
      expect_no_process "SIG$signal to the parent" "$work/parent-killed-score"
      [[ ! -e "$work/result.json" ]] || fail "SIG$signal: the output was written after the parent died"
    done
    ;;
  forked_children)
    # A module's forked process ends with the run: a pipe from notavo-sim
    # ends when it does, and validate leaves no process either.
    cp "$quartet" "$work/forked-children-score.json"
    start=$SECONDS
    "$SIM" run "$FIXTURES/run_fixture_forks.so" "$work/forked-children-score.json" --command 0 | cat >"$work/report"
    ((SECONDS - start < 20)) || fail "run | cat waited $((SECONDS - start)) s for the forked process"
    grep -q "^invoke: the module answered 1" "$work/report" || fail "no report: $(<"$work/report")"
    expect_no_process "run" "$work/forked-children-score"
    run validate "$FIXTURES/run_fixture_forks.so" --score "$work/forked-children-score.json"
    expect_no_process "validate" "$work/forked-children-score"
    ;;
  module_output)
    # What a module prints is shown in the report as its own, never mixed
    # into a score on standard output or into the JSON report.
    run run "$FIXTURES/run_fixture_prints.so" "$quartet" --command 0 --out - && expect_ok "--out -"
    python3 -c "import json, sys; json.load(open(sys.argv[1]))" "$work/out" || fail "stdout is not the score: $out"
    grep -Fq "the module's standard output (22 bytes):" <<<"$err" || fail "the report on stderr lacks the output: $err"
    run run "$FIXTURES/run_fixture_prints.so" "$quartet" --command 0 --json && expect_ok "--json"
    python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
printed = r["moduleOutput"]
assert printed["stdout"] == {"bytes": 22, "shown": "hello from the module\n"}, printed
assert printed["stderr"]["shown"] == "a word from the module on standard error\n", printed
assert r["invoke"]["answer"] == 0, r["invoke"]' "$work/out" || fail "the JSON report: $out"
    run run "$FIXTURES/run_fixture_prints.so" "$quartet" --command 0 && expect_ok "the text report"
    grep -Fxq "  hello from the module" <<<"$out" || fail "the text report lacks the module's line: $out"
    # The answer as it was: the note on answering 1 is for a module that did.
    grep -Eq "^invoke: the module answered 0; it made" <<<"$out" || fail "the answer 0: $out"
    [[ -z "$err" ]] || fail "stderr: $err"
    ;;
  closed_descriptors)
    # A module that closes every descriptor it does not own and opens files
    # of its own: the score given as input and as --out is replaced whole,
    # the exit status and the report agree.
    cp "$quartet" "$work/score.json"
    run run "$FIXTURES/run_fixture_closes_descriptors.so" "$work/score.json" --command 0 --out "$work/score.json"
    expect_ok "a module that closes descriptors"
    grep -q "^invoke: the module answered 1" <<<"$out" || fail "no report: $out"
    run check "$work/score.json" && expect_ok "the score written back"
    ;;
  second_output_fails)
    # The second output cannot be written whole (a file-size limit stands
    # for a full disk): exit 1, and the first is not replaced either.
    echo '{"old": "score"}' >"$work/ok.json"
    set +e
    (ulimit -f 8 && trap '' XFSZ && exec "$SIM" run "$PLUGIN" "$quartet" --command 0 --out "$work/ok.json" \
      --svg "$work/d.svg") >"$work/out" 2>"$work/err"
    rc=$?
    set -e
    err=$(<"$work/err")
    expect_failure "a full disk for --svg" "--svg .*d\.svg: cannot be written: File too large"
    [[ $(<"$work/ok.json") == '{"old": "score"}' ]] || fail "--out was replaced: $(head -c 100 "$work/ok.json")"
    expect_only "$work" ok.json tmp out err
    ;;
  fifo_scores)
    # A score read once from whatever it is: a process substitution, a FIFO
    # with a writer, standard input; a FIFO nobody writes to is given up.
    for sub in check show run; do
      args=("$sub")
      [[ $sub == run ]] && args=(run "$PLUGIN")
      run "${args[@]}" <(cat "$quartet") $([[ $sub == run ]] && echo --command 0)
      expect_ok "$sub <(cat score)"
      mkfifo "$work/fifo"
      cat "$quartet" >"$work/fifo" &
      run "${args[@]}" "$work/fifo" $([[ $sub == run ]] && echo --command 0)
      expect_ok "$sub FIFO"
      wait
      rm "$work/fifo"
    done
    mkfifo "$work/silent"
    start=$SECONDS
    run check "$work/silent"
    expect_failure "a FIFO without a writer" ".*silent: nothing was written to it within 10 s"
    ((SECONDS - start < 30)) || fail "a FIFO without a writer took $((SECONDS - start)) s"
    ;;
  signals)
    # A signal without a handler is a crash, inside an entry point or after
    # them all: run says so and validate fails the module.
    run run "$FIXTURES/run_fixture_sigterm.so" "$quartet" --command 0
    expect_failure "SIGTERM in Invoke" "the module crashed in NotavoExtensionInvoke \(SIGTERM\)$"
    [[ -z "$out" ]] || fail "printed a report: $out"
    run run "$FIXTURES/run_fixture_sigterm_at_exit.so" "$quartet" --command 0
    expect_failure "SIGTERM at unloading" "the module crashed \(SIGTERM\)$"
    for fixture in sigterm sigterm_at_exit; do
      run validate "$FIXTURES/run_fixture_$fixture.so" --score "$quartet"
      [[ $rc -eq 1 ]] || fail "validate $fixture exited with $rc: $out"
      grep -Eq "FAIL +crashed \(SIGTERM\)" <<<"$out" || fail "validate $fixture: no crash found: $out"
    done
    ;;
  *)
    fail "no such case"
    ;;
esac
echo "ok: $case_name"
