#!/usr/bin/env bash
# Instructions executed to number every measure of a 32,767-measure score
# through NCMeasureNumberRegions::CalcMeasureNumber, counted by callgrind:
# a figure that does not depend on how busy the machine is.
#
#   bench/measure_number_instructions.sh BUILD_DIR [REGIONS...]
#
# BUILD_DIR holds bench/measure_number_bench (an optimised build gives the
# figure that matters). REGIONS default to 1 10 100 1000.
set -euo pipefail

if [[ $# -lt 1 || $1 == -h || $1 == --help ]]; then
  sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
  [[ $# -ge 1 ]] && exit 0 || exit 2
fi
bench=$1/bench/measure_number_bench
shift
[[ -x $bench ]] || { echo "measure_number_instructions: $bench is missing; build the benchmarks first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "measure_number_instructions: valgrind is not installed" >&2; exit 1; }
regions=("$@")
[[ ${#regions[@]} -gt 0 ]] || regions=(1 10 100 1000)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%8s  %15s  %12s  %s\n' regions instructions per_measure "host calls"
for n in "${regions[@]}"; do
  out=$(valgrind --tool=callgrind --callgrind-out-file="$work/out.$n" --toggle-collect='*NumberEveryMeasure*' \
    "$bench" --once "$n" 2>/dev/null)
  ir=$(sed -n 's/^summary: *//p; s/^totals: *//p' "$work/out.$n" | head -1 | awk '{print $1}')
  calls=$(sed -n 's/.*host calls: \(.*\) (checksum.*/\1/p' <<<"$out")
  printf '%8s  %15s  %12.1f  %s\n' "$n" "$ir" "$(awk -v i="$ir" 'BEGIN{print i/32767}')" "$calls"
done
