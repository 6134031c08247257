#!/usr/bin/env bash
# Instructions executed to parse the generated MusicXML score as XML alone and
# to import it, counted under callgrind: figures that other work on the
# machine cannot swing, beside the times musicxml_bench prints.
#
#   bench/musicxml_instructions.sh [BENCH] [MEASURES...]
#       BENCH: the musicxml_bench program (default build/release/bench/musicxml_bench)
#       MEASURES: the score sizes (default 1000 8000 32767), 12 parts each
#
# For each size it counts one parse and one import (after a warm-up that is
# not counted) and checks the targets: the import in the same order as the
# parse (at most 10 times its instructions; an import executes more
# instructions a byte than pugixml's parse, which spends its time on memory,
# so musicxml_bench's time target of 4 is the tighter one), and the import's
# instructions a measure at the largest size at most twice those at the
# smallest. Then the import of one measure of 1000 and of 8000 voices, and
# of 1000 and of 8000 directions: linear, 8000 within 10 times 1000. And
# the write of each size after indenting (its instructions at most twice the
# import's, a measure at the largest size at most twice one at the
# smallest), and of one measure of 1000 and of 8000 new expressions (8000
# within 10 times 1000). The exit status is non-zero when a target is
# missed or a count cannot be taken.
set -euo pipefail

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
here=$(cd "$(dirname "$0")" && pwd)
bench=$here/../build/release/bench/musicxml_bench
if [[ $# -gt 0 && ! $1 =~ ^[0-9]+$ ]]; then
  bench=$1
  shift
fi
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1000 8000 32767)
source "$here/instruction_count.sh"
instruction_count_setup musicxml_instructions.sh "$bench"

status=0
first=
last=
printf '%8s %16s %16s %14s\n' measures parse import import/parse
for size in "${sizes[@]}"; do
  p=$(count parse "$size")
  i=$(count import "$size")
  line=$(awk -v p="$p" -v i="$i" -v m="$size" 'BEGIN {
    r = i / p; printf "%8d %16.0f %16.0f %9.2f %-4s", m, p, i, r, (r <= 10 ? "met" : "MISS"); exit (r <= 10) ? 0 : 1 }') || status=1
  echo "$line"
  [[ -n $first ]] || first="$i $size"
  last="$i $size"
done
if [[ ${#sizes[@]} -gt 1 ]]; then
  read -r i1 m1 <<<"$first"
  read -r i2 m2 <<<"$last"
  growth=$(awk -v a="$i2" -v b="$i1" -v ma="$m2" -v mb="$m1" 'BEGIN { printf "%.2f", (a / ma) / (b / mb) }')
  if awk -v g="$growth" 'BEGIN { exit !(g <= 2) }'; then verdict=met; else verdict=MISSED; status=1; fi
  echo "growth: import instructions a measure at $m2 measures are $growth times those at $m1 (at most 2) $verdict"
fi
for kind in voices directions; do
  small=$(count "$kind" 1000)
  large=$(count "$kind" 8000)
  awk -v a="$large" -v b="$small" -v k="$kind" 'BEGIN { g = a / b
    printf "one measure of 8000 %s: %.0f instructions, %.2f times those of 1000 (at most 10) %s\n", k, a, g, (g <= 10 ? "met" : "MISSED")
    exit (g <= 10) ? 0 : 1 }' || status=1
done
wfirst=
wlast=
for size in "${sizes[@]}"; do
  i=$(count import "$size")
  w=$(count write "$size")
  awk -v i="$i" -v w="$w" -v m="$size" 'BEGIN { r = w / i
    printf "write of %d measures after indenting: %.0f instructions, %.2f times the import (at most 2) %s\n", m, w, r, (r <= 2 ? "met" : "MISSED")
    exit (r <= 2) ? 0 : 1 }' || status=1
  [[ -n $wfirst ]] || wfirst="$w $size"
  wlast="$w $size"
done
if [[ ${#sizes[@]} -gt 1 ]]; then
  read -r w1 m1 <<<"$wfirst"
  read -r w2 m2 <<<"$wlast"
  awk -v a="$w2" -v b="$w1" -v ma="$m2" -v mb="$m1" 'BEGIN { g = (a / ma) / (b / mb)
    printf "growth: write instructions a measure at %d measures are %.2f times those at %d (at most 2) %s\n", ma, g, mb, (g <= 2 ? "met" : "MISSED")
    exit (g <= 2) ? 0 : 1 }' || status=1
fi
small=$(count write-directions 1000)
large=$(count write-directions 8000)
awk -v a="$large" -v b="$small" 'BEGIN { g = a / b
  printf "one measure of 8000 new expressions written: %.0f instructions, %.2f times those of 1000 (at most 10) %s\n", a, g, (g <= 10 ? "met" : "MISSED")
  exit (g <= 10) ? 0 : 1 }' || status=1
[[ $status -eq 0 ]] && echo "all targets met" || echo "some targets MISSED"
exit $status
