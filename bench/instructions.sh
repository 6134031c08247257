#!/usr/bin/env bash
# Instructions executed by the indent command and its two baselines, counted
# under callgrind: a figure that other work on the machine cannot swing.
#
#   bench/instructions.sh [BENCH]    BENCH: the indent_bench program
#                                    (default build/release/bench/indent_bench)
#
# For 1,000, 8,000 and 32,000 measures it counts one run of each (after a
# warm-up that is not counted) and checks the targets: the command at most
# 1.2 times its host calls alone and at most 1.5 times the bare sweep, and
# 32,000 measures at most 33 times 1,000. The exit status is non-zero when a
# target is missed or a count cannot be taken.
set -euo pipefail

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-$here/../build/release/bench/indent_bench}
source "$here/instruction_count.sh"
instruction_count_setup instructions.sh "$bench"

declare -A n
status=0
printf '%8s %14s %14s %14s %14s %14s\n' measures command sweep "calls alone" "cmd/sweep" "cmd/calls"
for size in 1000 8000 32000; do
  for kind in command sweep calls; do n[$kind,$size]=$(count "$kind" "$size"); done
  line=$(awk -v c="${n[command,$size]}" -v s="${n[sweep,$size]}" -v a="${n[calls,$size]}" -v m="$size" 'BEGIN {
    rs = c / s; ra = c / a
    printf "%8d %14.0f %14.0f %14.0f %9.3f %-4s %9.3f %-4s", m, c, s, a, rs, (rs <= 1.5 ? "met" : "MISS"), ra, (ra <= 1.2 ? "met" : "MISS")
    exit (rs <= 1.5 && ra <= 1.2) ? 0 : 1 }') || status=1
  echo "$line"
done
growth=$(awk -v a="${n[command,32000]}" -v b="${n[command,1000]}" 'BEGIN { printf "%.2f", a / b }')
if awk -v g="$growth" 'BEGIN { exit !(g <= 33) }'; then verdict=met; else verdict=MISSED; status=1; fi
echo "growth: the command at 32000 measures executes $growth times its instructions at 1000 (at most 33) $verdict"
echo "targets: cmd/sweep at most 1.5, cmd/calls at most 1.2"
[[ $status -eq 0 ]] && echo "all targets met" || echo "some targets MISSED"
exit $status
