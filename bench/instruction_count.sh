# The instruction count both instruction scripts take, sourced by them:
#   instruction_count_setup NAME BENCH   checks BENCH and valgrind, makes $work
#   count KIND MEASURES                  the instructions executed inside
#                                        MeasuredRun by BENCH --instructions=KIND
#                                        --measures=MEASURES (exit 2 on failure)
instruction_count_setup() {
  local name=$1
  bench=$2
  [[ -x "$bench" ]] || { echo "$name: $bench is missing (build it: see README, Builds)" >&2; exit 2; }
  command -v valgrind >/dev/null || { echo "$name: valgrind is not installed" >&2; exit 2; }
  work=$(mktemp -d "${TMPDIR:-/tmp}/ntvinstr.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}

count() {
  local out=$work/$1-$2.out
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*MeasuredRun*' \
    --callgrind-out-file="$out" "$bench" --instructions="$1" --measures="$2" >/dev/null 2>"$work/log" ||
    { cat "$work/log" >&2; exit 2; }
  awk '/^(summary|totals):/ { print $2; exit }' "$out"
}
