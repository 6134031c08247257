#!/bin/sh
# Runs every fuzz target for a bounded time from its corpus, all of them side
# by side, and fails on any finding.
#
#   fuzz/run.sh BUILD_DIR [SECONDS]
#
# BUILD_DIR is a build configured with -DNTV_BUILD_FUZZ=ON and clang;
# SECONDS is the time for each target (default 30). The corpus of each target
# (fuzz/corpus/<target>/) is copied to a temporary directory first, so a run
# leaves the repository as it was. Inputs that crash or break a check are
# kept in BUILD_DIR/fuzz/findings/<target>/.
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
build_dir=$1
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
targets="tagged_text_fuzz raw_text_fuzz score_fuzz scripting_fuzz musicxml_fuzz"

work=$(mktemp -d "${TMPDIR:-/tmp}/ntvfuzz.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT INT TERM

# One target: its result line on standard output, a finding's log on
# standard error; the exit status says whether it found anything.
run_target() {
  target=$1
  exe=$build_dir/fuzz/$target
  if [ ! -x "$exe" ]; then
    echo "$target: $exe is missing (configure with -DNTV_BUILD_FUZZ=ON and clang)" >&2
    return 1
  fi
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  cp "$here/corpus/$target/"* "$work/$target/corpus/"
  log=$work/$target/log
  if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/$target/artifacts/" "$work/$target/corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: no findings in ${runs:-?} runs (${seconds} s)"
  else
    findings=$build_dir/fuzz/findings/$target
    mkdir -p "$findings"
    cp "$work/$target/artifacts/"* "$findings/" 2>/dev/null
    cp "$log" "$findings/log.txt"
    echo "$target: FINDING; inputs and log in $findings" >&2
    tail -n 60 "$log" >&2
    return 1
  fi
}

# The targets run side by side, each for the whole time; their reports are
# printed in the order of the list.
pids=""
for target in $targets; do
  run_target "$target" >"$work/$target.out" 2>"$work/$target.err" &
  pids="$pids $!"
done
status=0
set -- $pids
for target in $targets; do
  wait "$1" || status=1
  shift
  cat "$work/$target.out"
  cat "$work/$target.err" >&2
done
exit $status
