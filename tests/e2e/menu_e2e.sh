#!/usr/bin/env bash
# The Windows notavo-sim, named NOTAVO.EXE and once NTVDEMO.EXE, loads the
# DLL under Wine and prints the same menu as the native notavo-sim does for
# the native module: both commands on a current host, only command 0 on a
# host version 0x0F000200.
set -euo pipefail
source "$SOURCE_DIR/tests/e2e/e2e_lib.sh"

need_native tools/notavo-sim/notavo-sim IndentSystem.so
need_cross NOTAVO.EXE NTVDEMO.EXE IndentSystem.dll

# check LABEL EXE EXPECTED_COUNT ARGS...
check() {
  local label=$1 exe=$2 count=$3
  shift 3
  native_sim menu --wide "$NATIVE_BUILD/IndentSystem.so" "$@" >"$e2e_tmp/native" || fail "$label: native run failed"
  wine_run "$exe" menu --wide IndentSystem.dll "$@" >"$e2e_tmp/wine" || fail "$label: $exe under Wine failed"
  same_output "$label" "$e2e_tmp/native" "$e2e_tmp/wine"
  local registered
  if [[ $count -eq 1 ]]; then registered="1 command registered"; else registered="$count commands registered"; fi
  grep -Fxq "$registered" "$e2e_tmp/wine" || fail "$label: expected '$registered':
$(cat "$e2e_tmp/wine")"
  grep -Fq "Quarvo Indent System (after Final Barlines)" "$e2e_tmp/wine" || fail "$label: command 0 missing"
  if [[ $count -eq 2 ]]; then
    grep -Fq "Quarvo Indent System (for Show Full Names)" "$e2e_tmp/wine" || fail "$label: command 1 missing"
  else
    ! grep -Fq "Show Full Names" "$e2e_tmp/wine" || fail "$label: command 1 offered to an old host"
  fi
  echo "ok: $label"
}

check "NOTAVO.EXE, current host" NOTAVO.EXE 2
check "NOTAVO.EXE, host version 0x0F000200" NOTAVO.EXE 1 --host-version 0x0F000200
check "NTVDEMO.EXE, current host" NTVDEMO.EXE 2
