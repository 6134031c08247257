#!/usr/bin/env bash
# The SDK as an outside developer meets it, in a temporary folder outside the
# source tree:
#
#   1. the native SDK installed from this build into a prefix, which is then
#      moved (nothing may point back at the build, the sources or the first
#      prefix); its release archive, with what it must hold;
#   2. a module from `notavo-sim new`, built against the moved SDK, its
#      exports checked and its tests run (validate --level full, run);
#   3. an outer project of a few lines that takes this repository in with
#      add_subdirectory and builds the same module;
#   4. the same for the 32-bit Windows SDK, built here with the mingw
#      toolchain: installed and moved, its archive, the module's DLL checked
#      for its six undecorated stdcall exports, its tests run under Wine with
#      NOTAVO.EXE, and the outer project cross-built.
#
# Without the mingw toolchain or Wine the Windows half is skipped with a
# message and exit status 77, which CTest shows as a skip; the native half
# runs regardless.
#
# Environment: SOURCE_DIR (this repository), BUILD_DIR (this native build,
# already built), WORK (a folder kept between runs: the Windows SDK's build,
# the outer project's builds and the Wine prefix, so that a second run
# builds only what changed),
# VERSION (the project version), CMAKE, CPACK, CTEST, JOBS.
set -euo pipefail
: "${SOURCE_DIR:?}" "${BUILD_DIR:?}" "${WORK:?}" "${VERSION:?}"
CMAKE=${CMAKE:-cmake}
CPACK=${CPACK:-cpack}
CTEST=${CTEST:-ctest}
JOBS=${JOBS:-4}
checks=$SOURCE_DIR/tests/tools/check_exports.sh

mkdir -p "$WORK"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/notavo-sdk-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
case $tmp in "$SOURCE_DIR"/*) echo "FAIL: the scratch folder $tmp is inside the source tree" >&2; exit 1 ;; esac

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo; echo "== $*"; }
# Runs a command quietly; on failure shows its output and stops.
quiet() {
  local log=$tmp/log
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    fail "$*"
  fi
}

# No file of the package names the places the SDK was built or first
# installed in: it computes every path from where it lies.
expect_relocatable() {
  local prefix=$1 first=$2 hits
  hits=$(grep -rlF -e "$SOURCE_DIR" -e "$BUILD_DIR" -e "$WORK" -e "$first" "$prefix/lib/cmake/NotavoPDK" || true)
  [[ -z "$hits" ]] || fail "these package files hold an absolute path of the build: $hits"
}

# The archive's name carries the version, and it holds the headers, the
# libraries, the package, notavo-sim, the example modules and the docs.
expect_archive() {
  local archive=$1 listing=$2
  shift 2
  [[ -f "$archive" ]] || fail "no archive $archive (made: $(ls "$(dirname "$archive")"))"
  local top
  top=$(basename "$archive")
  top=${top%.tar.gz}
  top=${top%.zip}
  for file in include/NotavoPDK/pdk/notavo_abi.h include/NotavoPDK/pdk/le.h include/NotavoPDK/shell/module_shell.h \
      include/NotavoPDK/platform/ntvplatform.h include/NotavoPDK/framework/layout/nclayout.h \
      include/NotavoPDK/framework/ui/ncui.h lib/libntvframework.a lib/libntvshell.a lib/libntvpdk.a \
      lib/libntvplatform.a lib/cmake/NotavoPDK/NotavoPDKConfig.cmake lib/cmake/NotavoPDK/NotavoPDKConfigVersion.cmake \
      lib/cmake/NotavoPDK/NotavoModule.cmake lib/cmake/NotavoPDK/exports.def lib/cmake/NotavoPDK/exports.map \
      share/NotavoPDK/template/CMakeLists.txt share/NotavoPDK/examples/validation-quartet.json \
      share/doc/NotavoPDK/README.md share/doc/NotavoPDK/writing-a-module.md share/doc/NotavoPDK/score-format.md \
      share/doc/NotavoPDK/musicxml.md share/doc/NotavoPDK/run-report.md share/doc/NotavoPDK/run-report.schema.json \
      share/NotavoPDK/examples/three-songs-of-the-seasons.musicxml share/NotavoPDK/scripts/check_exports.sh \
      share/NotavoPDK/examples/rehearsal-marks/CMakeLists.txt share/NotavoPDK/examples/rehearsal-marks/rehearsal_marks.cpp \
      "$@"; do
    grep -qxF "$top/$file" <<<"$listing" || fail "$(basename "$archive") lacks $file"
  done
  echo "ok: $(basename "$archive") holds the SDK"
}

# A module from the template, built against an SDK and tested.
build_template() {
  local build=$1
  shift
  quiet "$CMAKE" -S "$tmp/Hello" -B "$build" -G Ninja "$@"
  quiet "$CMAKE" --build "$build" -j "$JOBS"
  if ! "$CTEST" --test-dir "$build" --output-on-failure >"$tmp/ctest.log" 2>&1; then
    cat "$tmp/ctest.log" >&2
    fail "the template's tests fail in $build"
  fi
  grep -E "tests passed" "$tmp/ctest.log"
}

# An outer project of a few lines: this repository through add_subdirectory
# (its sources named relative to the outer project's own folder), the
# template's module built from a copy of its sources.
make_outer_project() {
  rm -rf "$WORK/outer" && mkdir -p "$WORK/outer"
  cp -r "$tmp/Hello/src" "$WORK/outer/src"
  cat >"$WORK/outer/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(Outer LANGUAGES CXX)
add_subdirectory("$SOURCE_DIR" notavo-pdk EXCLUDE_FROM_ALL)
notavo_add_module(Outer SOURCES src/command.cpp src/module.cpp)
EOF
}

# ---------------------------------------------------------------- native
step "the native SDK: installed, moved, archived"
quiet "$CMAKE" --install "$BUILD_DIR" --prefix "$tmp/first-prefix"
mv "$tmp/first-prefix" "$tmp/native-sdk"
expect_relocatable "$tmp/native-sdk" "$tmp/first-prefix"
python3 "$SOURCE_DIR/tests/sdk/installed_references.py" "$tmp/native-sdk"
sim=$tmp/native-sdk/bin/notavo-sim
[[ "$("$sim" --version)" == "notavo-sim $VERSION "* ]] || fail "notavo-sim --version says '$("$sim" --version)', not $VERSION"
quiet "$CPACK" --config "$BUILD_DIR/CPackConfig.cmake" -B "$tmp/packages"
archive=$tmp/packages/NotavoPDK-$VERSION-Linux.tar.gz
expect_archive "$archive" "$(tar -tzf "$archive" | sed 's|/$||')" bin/notavo-sim \
  lib/NotavoPDK/modules/IndentSystem.so lib/NotavoPDK/modules/RehearsalMarks.so

step "a module from the template, against the moved native SDK"
(cd "$tmp" && "$sim" new Hello) >"$tmp/new.txt"
head -1 "$tmp/new.txt"
grep -Fq -- "-DCMAKE_PREFIX_PATH=$tmp/native-sdk" "$tmp/new.txt" || fail "new does not name its own SDK: $(cat "$tmp/new.txt")"
[[ "$(grep -c 'SDK_PREFIX' "$tmp/new.txt")" == 0 ]] || fail "new prints a placeholder: $(cat "$tmp/new.txt")"
build_template "$tmp/Hello/build" -DCMAKE_PREFIX_PATH="$tmp/native-sdk"
sdkchecks=$tmp/native-sdk/share/NotavoPDK/scripts/check_exports.sh
bash "$sdkchecks" so-exports "$tmp/Hello/build/Hello.so"

step "the newcomer's path from the SDK alone: run, validate, MusicXML out, the worked example"
songs=$tmp/native-sdk/share/NotavoPDK/examples/three-songs-of-the-seasons.musicxml
quiet "$sim" run "$tmp/Hello/build/Hello.so" "$tmp/Hello/tests/score.json" --command 0 --changes
quiet "$sim" validate "$tmp/Hello/build/Hello.so" --score "$tmp/Hello/tests/score.json"
quiet "$sim" run "$tmp/Hello/build/Hello.so" "$songs" --command 0 --out "$tmp/songs-out.musicxml"
quiet "$sim" check "$tmp/songs-out.musicxml"
"$sim" run "$tmp/Hello/build/Hello.so" "$songs" --command 0 --out - 2>/dev/null | head -c 5 | grep -q '<?xml' ||
  fail "--out - on a MusicXML score is not MusicXML"
cp -r "$tmp/native-sdk/share/NotavoPDK/examples/rehearsal-marks" "$tmp/rehearsal-marks"
quiet "$CMAKE" -S "$tmp/rehearsal-marks" -B "$tmp/rehearsal-marks/build" -G Ninja -DCMAKE_PREFIX_PATH="$tmp/native-sdk"
quiet "$CMAKE" --build "$tmp/rehearsal-marks/build" -j "$JOBS"
quiet "$CTEST" --test-dir "$tmp/rehearsal-marks/build" --output-on-failure
echo "ok: the worked example builds and passes its tests from the SDK"

step "the template's run test fails a command that throws, though the shell catches it"
cp -r "$tmp/Hello" "$tmp/Broken" && rm -rf "$tmp/Broken/build"
sed -i 's|^void ResetLeftMargins(uint32_t /\*commandIndex\*/, EREGION\* selection) {$|&\n  if (selection) throw std::runtime_error("boom");|' \
  "$tmp/Broken/src/command.cpp"
sed -i '1i #include <stdexcept>' "$tmp/Broken/src/command.cpp"
grep -q 'throw std::runtime_error("boom")' "$tmp/Broken/src/command.cpp" || fail "the command could not be made to throw"
quiet "$CMAKE" -S "$tmp/Broken" -B "$tmp/Broken/build" -G Ninja -DCMAKE_PREFIX_PATH="$tmp/native-sdk"
quiet "$CMAKE" --build "$tmp/Broken/build" -j "$JOBS"
if "$CTEST" --test-dir "$tmp/Broken/build" -R '^Hello_run$' --output-on-failure >"$tmp/ctest.log" 2>&1; then
  cat "$tmp/ctest.log" >&2
  fail "the template's run test passes a command that throws"
fi
grep -Fq "the command threw std::runtime_error: boom in NotavoExtensionInvoke; the shell caught it" "$tmp/ctest.log" ||
  fail "the failed run test does not say what the shell caught: $(cat "$tmp/ctest.log")"
echo "ok: the run test fails on what the shell caught"

step "an outer project with add_subdirectory of the repository, natively"
make_outer_project
quiet "$CMAKE" -S "$WORK/outer" -B "$WORK/outer-native" -G Ninja
quiet "$CMAKE" --build "$WORK/outer-native" -j "$JOBS"
bash "$checks" so-exports "$WORK/outer-native/Outer.so"
quiet "$sim" validate "$WORK/outer-native/Outer.so"
echo "ok: notavo-sim validate passes the outer project's module"

# ---------------------------------------------------------------- Windows
toolchain=$SOURCE_DIR/cmake/mingw-i686.cmake
missing=""
command -v i686-w64-mingw32-g++-posix >/dev/null || missing="the mingw-w64 i686 compiler (i686-w64-mingw32-g++-posix)"
command -v wine >/dev/null || missing="${missing:+$missing and }wine"
if [[ -n "$missing" ]]; then
  echo
  echo "SKIPPED: the 32-bit Windows half of the SDK test: $missing not installed (scripts/install-deps.sh installs it)"
  echo "ok: the native SDK"
  exit 77
fi
export WINE=wine WINEPREFIX=$WORK/wineprefix WINEDEBUG=-all
objdump=i686-w64-mingw32-objdump

step "the Windows SDK: built with the mingw toolchain, installed, moved, archived"
quiet "$CMAKE" -S "$SOURCE_DIR" -B "$WORK/windows-sdk-build" -G Ninja --toolchain "$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DNTV_BUILD_TESTS=OFF -DNTV_BUILD_BENCH=OFF
quiet "$CMAKE" --build "$WORK/windows-sdk-build" -j "$JOBS"
quiet "$CMAKE" --install "$WORK/windows-sdk-build" --prefix "$tmp/first-windows-prefix"
mv "$tmp/first-windows-prefix" "$tmp/windows-sdk"
expect_relocatable "$tmp/windows-sdk" "$tmp/first-windows-prefix"
python3 "$SOURCE_DIR/tests/sdk/installed_references.py" "$tmp/windows-sdk"
quiet "$CPACK" --config "$WORK/windows-sdk-build/CPackConfig.cmake" -B "$tmp/windows-packages"
archive=$tmp/windows-packages/NotavoPDK-$VERSION-win32.zip
expect_archive "$archive" "$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$archive" | sed 's|/$||')" bin/notavo-sim.exe bin/NOTAVO.EXE \
  lib/NotavoPDK/modules/IndentSystem.dll lib/NotavoPDK/modules/RehearsalMarks.dll lib/cmake/NotavoPDK/mingw-i686.cmake
for module in IndentSystem RehearsalMarks; do
  OBJDUMP=$objdump bash "$checks" dll-exports "$tmp/windows-sdk/lib/NotavoPDK/modules/$module.dll"
done

quiet bash "$SOURCE_DIR/tests/tools/wine_prefix.sh"
winsim() { (cd "$tmp" && "$WINE" "$tmp/windows-sdk/bin/NOTAVO.EXE" "$@") | tr -d '\r'; }
[[ "$(winsim --version)" == "notavo-sim $VERSION "* ]] || fail "NOTAVO.EXE --version says '$(winsim --version)', not $VERSION"
# The Windows program writes the same template.
winsim new Hello HelloWindows >"$tmp/winnew.txt"
head -1 "$tmp/winnew.txt"
grep -Fq -- "--toolchain $tmp/windows-sdk/lib/cmake/NotavoPDK/mingw-i686.cmake" "$tmp/winnew.txt" ||
  fail "NOTAVO.EXE new does not name its own SDK: $(cat "$tmp/winnew.txt")"
diff -r "$tmp/Hello" "$tmp/HelloWindows" -x build >/dev/null || fail "NOTAVO.EXE new writes another module than notavo-sim new"

step "the module from the template as a DLL, against the moved Windows SDK"
build_template "$tmp/Hello/build-windows" --toolchain "$tmp/windows-sdk/lib/cmake/NotavoPDK/mingw-i686.cmake"
for mode in dll-exports dll-returns dll-imports; do
  OBJDUMP=$objdump bash "$checks" $mode "$tmp/Hello/build-windows/Hello.dll"
done

step "the outer project with add_subdirectory of the repository, as a DLL"
quiet "$CMAKE" -S "$WORK/outer" -B "$WORK/outer-windows" -G Ninja --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release
quiet "$CMAKE" --build "$WORK/outer-windows" -j "$JOBS"
for mode in dll-exports dll-returns; do
  OBJDUMP=$objdump bash "$checks" $mode "$WORK/outer-windows/Outer.dll"
done
echo
echo "ok: the native and the Windows SDK"
