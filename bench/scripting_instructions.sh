#!/usr/bin/env bash
# Instructions executed by the indent command as a Lua script and as C++,
# counted under callgrind, and by the start of a script (interpreter and
# compile) alone.
#
#   bench/scripting_instructions.sh [BENCH]   BENCH: the scripting_bench program
#                                             (default build/release/bench/scripting_bench)
#
# For 1,000, 8,000 and 32,000 measures it counts one run of each after a
# warm-up and checks the targets: the script at most 4 times the C++ command
# at 32,000 measures, and the script at 32,000 measures at most 33 times its
# instructions at 1,000. The exit status is non-zero when a target is missed.
set -euo pipefail

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-$here/../build/release/bench/scripting_bench}
source "$here/instruction_count.sh"
instruction_count_setup scripting_instructions.sh "$bench"

declare -A n
status=0
printf '%8s %14s %14s %10s\n' measures command script script/cmd
for size in 1000 8000 32000; do
  for kind in command script; do n[$kind,$size]=$(count "$kind" "$size"); done
  awk -v c="${n[command,$size]}" -v s="${n[script,$size]}" -v m="$size" \
    'BEGIN { printf "%8d %14.0f %14.0f %10.3f\n", m, c, s, s / c }'
done
ratio=$(awk -v s="${n[script,32000]}" -v c="${n[command,32000]}" 'BEGIN { printf "%.3f", s / c }')
if awk -v r="$ratio" 'BEGIN { exit !(r <= 4) }'; then v=met; else v=MISSED; status=1; fi
echo "script/command at 32000 measures: $ratio (at most 4) $v"
growth=$(awk -v a="${n[script,32000]}" -v b="${n[script,1000]}" 'BEGIN { printf "%.2f", a / b }')
if awk -v g="$growth" 'BEGIN { exit !(g <= 33) }'; then v=met; else v=MISSED; status=1; fi
echo "growth: the script at 32000 measures executes $growth times its instructions at 1000 (at most 33) $v"
echo "start: $(count start 1000) instructions to make an interpreter and compile the script"
[[ $status -eq 0 ]] && echo "all targets met" || echo "some targets MISSED"
exit $status
