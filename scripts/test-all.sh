#!/usr/bin/env bash
# Installs what is missing, then builds and tests everything: the native
# debug build (warnings as errors) and its unit suite under valgrind, the
# native ASan+UBSan build, the 32-bit Windows cross build with its tests
# under Wine, and the fuzz targets. Every step runs even after a failure and
# prints its time when it ends; a summary follows, and the exit status is
# non-zero when any step failed. Each step spreads over every core, or over
# JOBS of them (JOBS=4 scripts/test-all.sh on a shared machine): the valgrind
# run in shards beside the later builds, the fuzz targets side by side.
set -uo pipefail
source "$(dirname "$0")/common.sh"

steps=()
results=()
seconds=()
cpu=()
failed=0

# The processor time, in whole seconds, of every finished child so far: a
# step's share over its wall time tells how the step would fare on fewer cores.
cpu_seconds() {
  local ticks
  ticks=$(getconf CLK_TCK 2>/dev/null || echo 100)
  sed 's/^.*) //' "/proc/$$/stat" | awk -v hz="$ticks" '{ printf "%d\n", ($14 + $15) / hz }'
}

step() {
  local name=$1
  shift
  echo
  echo "=================== $name"
  # A step that began in the background gives its own start.
  local start=${step_started:-$SECONDS}
  step_started=
  local cpu_start
  cpu_start=$(cpu_seconds)
  if "$@"; then
    results+=(passed)
  else
    results+=(FAILED)
    failed=1
  fi
  steps+=("$name")
  seconds+=($((SECONDS - start)))
  cpu+=($(($(cpu_seconds) - cpu_start)))
  echo "=================== $name: ${results[-1]} in ${seconds[-1]} s (${cpu[-1]} s of processor time)"
}

# ctest_preset NAME [CTEST ARGS...]
ctest_preset() {
  local preset=$1
  shift
  (cd "$ROOT" && ctest --preset "$preset" -j "$JOBS" "$@")
}

# background NAME COMMAND...: starts a step that runs beside the next ones,
# its output kept until background_done NAME prints it and answers its status.
declare -A bg_pid bg_log bg_start
background() {
  local name=$1
  shift
  bg_log[$name]=$(mktemp "${TMPDIR:-/tmp}/ntvtestall.XXXXXX")
  bg_start[$name]=$SECONDS
  echo
  echo "=================== $name: started, run beside the builds"
  "$@" >"${bg_log[$name]}" 2>&1 &
  bg_pid[$name]=$!
}
background_done() {
  local status=0
  wait "${bg_pid[$1]}" || status=$?
  cat "${bg_log[$1]}"
  rm -f "${bg_log[$1]}"
  return $status
}

total_start=$SECONDS
if ! "$ROOT/scripts/install-deps.sh"; then
  echo "test-all: installing the packages failed" >&2
  exit 1
fi

# The cross build's end-to-end tests compare with the native debug build, so
# that one comes first.
step "build debug" build_preset debug
# The SDK test installs and builds on its own for minutes, so it runs beside
# the builds below.
step "test debug" ctest_preset debug -E '^sdk_'
background "test debug (SDK)" ctest_preset debug -R '^sdk_'
# The unit suite once more under valgrind: reads of bytes never written that
# the sanitizers do not look for. Its shards run beside the other builds,
# whose cores its slowest shards leave idle; the suites that time their cases
# (ASan's, Wine's) start only after it has ended.
background "unit tests (valgrind)" "$ROOT/scripts/valgrind-shards.sh" "$ROOT/build/debug/tests/unit_tests" "$JOBS"

step "build asan" build_preset asan
step "build mingw" build_preset mingw
# The fuzz targets, built with clang in build/fuzz.
step "build fuzz" build_preset fuzz tagged_text_fuzz raw_text_fuzz score_fuzz musicxml_fuzz scripting_fuzz

# The steps that ran beside the builds, each as long as it ran. The processor
# time of one that ended during a build is counted in that build's; the
# total holds every step's.
step_started=${bg_start["test debug (SDK)"]} step "test debug (SDK)" background_done "test debug (SDK)"
step_started=${bg_start["unit tests (valgrind)"]} step "unit tests (valgrind)" background_done "unit tests (valgrind)"

step "test asan" ctest_preset asan
step "test mingw (Wine)" ctest_preset mingw
# Each fuzz target runs for a bounded time from its corpus; any finding
# fails the run.
step "fuzz" bash "$ROOT/fuzz/run.sh" "$ROOT/build/fuzz" "${NTV_FUZZ_SECONDS:-30}"

echo
echo "=================== summary"
printf '  %-22s %-7s %6s %10s\n' "step" "result" "wall" "processor"
cpu_total=0
for i in "${!steps[@]}"; do
  printf '  %-22s %-7s %5ss %9ss\n' "${steps[$i]}" "${results[$i]}" "${seconds[$i]}" "${cpu[$i]}"
  cpu_total=$((cpu_total + cpu[i]))
done
printf '  %-22s %-7s %5ss %9ss\n' "total ($JOBS cores)" "" "$((SECONDS - total_start))" "$cpu_total"
if [[ $failed -ne 0 ]]; then
  echo "test-all: FAILED"
  exit 1
fi
echo "test-all: all passed"
