# Helpers for the end-to-end scripts (see tests/e2e/CMakeLists.txt):
#   source "$SOURCE_DIR/tests/e2e/e2e_lib.sh"
: "${NATIVE_BUILD:?}" "${CROSS_BUILD:?}" "${SOURCE_DIR:?}" "${WINE:?}" "${WINEPREFIX:?}"
export WINEDEBUG=-all WINEPREFIX

e2e_name=$(basename "$0" _e2e.sh)

fail() {
  echo "FAIL (e2e $e2e_name): $*" >&2
  exit 1
}

# Fails unless each file exists in the native build.
need_native() {
  local f
  for f in "$@"; do
    [[ -e "$NATIVE_BUILD/$f" ]] || fail "$NATIVE_BUILD/$f is missing: build the native build first"
  done
}

# Fails unless each file exists in the cross build.
need_cross() {
  local f
  for f in "$@"; do
    [[ -e "$CROSS_BUILD/$f" ]] || fail "$CROSS_BUILD/$f is missing"
  done
}

# native_sim ARGS...: the native notavo-sim.
native_sim() {
  "$NATIVE_BUILD/tools/notavo-sim/notavo-sim" "$@"
}

# wine_run EXE ARGS...: a Windows program of the cross build under Wine, run
# in the cross build directory, its output without carriage returns.
wine_run() {
  local exe=$1
  shift
  (cd "$CROSS_BUILD" && "$WINE" "$exe" "$@") | tr -d '\r'
}

# same_output LABEL FILE_A FILE_B: fails, showing the difference, unless equal.
# The Windows build cannot watch a module's message boxes and says so where
# the native one says "none"; that line alone may differ.
same_output() {
  diff -u --label "native" "$2" --label "wine" \
    <(sed "s/^  not observed (the module's message boxes and beeps go to Windows itself)$/  none/" "$3") >&2 ||
    fail "$1: the outputs differ"
}

# A scratch directory removed at exit.
e2e_tmp=$(mktemp -d "${TMPDIR:-/tmp}/e2e-$e2e_name.XXXXXX")
trap 'rm -rf "$e2e_tmp"' EXIT
