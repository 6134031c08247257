#!/usr/bin/env bash
# Runs a GoogleTest program under valgrind, split into shards that run side by
# side, one a core: reads of bytes never written that the sanitizers do not
# look for. There are four shards a core, so that a shard holding a slow test
# leaves the other cores to the rest. Each shard's output is kept and printed
# only when it fails.
#
#   scripts/valgrind-shards.sh TEST_PROGRAM [JOBS]
#
# JOBS (shards running at once) defaults to the number of cores. The exit
# status is 0 when every shard passed, 1 otherwise.
set -uo pipefail

if [[ $# -lt 1 || $1 == -h || $1 == --help ]]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
  [[ $# -lt 1 ]] && exit 2 || exit 0
fi
program=$1
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
if [[ ! -x $program ]]; then
  echo "valgrind-shards: $program is not a program" >&2
  exit 2
fi
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "valgrind-shards: JOBS must be a positive number, not '$jobs'" >&2
  exit 2
fi
shards=$((jobs * 4))

logs=$(mktemp -d "${TMPDIR:-/tmp}/ntvvalgrind.XXXXXX") || exit 2
trap 'rm -rf "$logs"' EXIT INT TERM

export program shards logs
seq 0 $((shards - 1)) | xargs -P "$jobs" -I{} bash -c '
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX={} \
    valgrind -q --error-exitcode=3 --leak-check=no "$program" --gtest_brief=1 >"$logs/{}.log" 2>&1
  echo $? >"$logs/{}.status"'

failed=0
for ((i = 0; i < shards; i++)); do
  if [[ "$(cat "$logs/$i.status" 2>/dev/null)" != 0 ]]; then
    failed=1
    echo "--- shard $((i + 1)) of $shards failed:"
    cat "$logs/$i.log"
  fi
done
tests=$(cat "$logs"/*.log | awk '/^\[  PASSED  \] [0-9]+ tests?\./ { n += $4 } END { print n + 0 }')
if [[ $failed -eq 0 ]]; then
  echo "valgrind-shards: $tests tests passed in $shards shards, $jobs at a time"
  exit 0
fi
echo "valgrind-shards: FAILED"
exit 1
