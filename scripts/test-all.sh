#!/usr/bin/env bash
# Installs what is missing, then builds and tests everything: the native
# debug build (warnings as errors) and its unit suite under valgrind, the
# native ASan+UBSan build, and the
# 32-bit Windows cross build with its tests under Wine. Every step runs even
# after a failure; a summary follows, and the exit status is non-zero when
# any step failed.
set -uo pipefail
source "$(dirname "$0")/common.sh"

steps=()
results=()
seconds=()
failed=0

step() {
  local name=$1
  shift
  echo
  echo "=================== $name"
  local start=$SECONDS
  if "$@"; then
    results+=(passed)
  else
    results+=(FAILED)
    failed=1
  fi
  steps+=("$name")
  seconds+=($((SECONDS - start)))
}

ctest_preset() {
  (cd "$ROOT" && ctest --preset "$1" -j "$JOBS")
}

total_start=$SECONDS
if ! "$ROOT/scripts/install-deps.sh"; then
  echo "test-all: installing the packages failed" >&2
  exit 1
fi

# The cross build's end-to-end tests compare with the native debug build, so
# that one comes first.
step "build debug" build_preset debug
step "test debug" ctest_preset debug
# The unit suite once more under valgrind: reads of bytes never written that
# the sanitizers do not look for.
step "unit tests (valgrind)" valgrind -q --error-exitcode=3 --leak-check=no \
  "$ROOT/build/debug/tests/unit_tests" --gtest_brief=1
step "build asan" build_preset asan
step "test asan" ctest_preset asan
step "build mingw" build_preset mingw
step "test mingw (Wine)" ctest_preset mingw

# The fuzz targets, built with clang in build/fuzz, each run for a bounded
# time from its corpus; any finding fails the run.
step "build fuzz" build_preset fuzz tagged_text_fuzz raw_text_fuzz score_fuzz
step "fuzz" bash "$ROOT/fuzz/run.sh" "$ROOT/build/fuzz" "${NTV_FUZZ_SECONDS:-30}"

echo
echo "=================== summary"
for i in "${!steps[@]}"; do
  printf '  %-20s %-7s %4ss\n' "${steps[$i]}" "${results[$i]}" "${seconds[$i]}"
done
printf '  %-20s %-7s %4ss\n' "total" "" "$((SECONDS - total_start))"
if [[ $failed -ne 0 ]]; then
  echo "test-all: FAILED"
  exit 1
fi
echo "test-all: all passed"
