#!/usr/bin/env bash
# `notavo-sim new NAME [DIR]`: the names it refuses, the folders it will not
# write into, and a folder written whole or not at all. Building the module
# it writes is tests/sdk/sdk_test.sh.
#
# Environment: SIM (the program, in its build tree: it finds the template
# beside itself), WORK (a scratch folder).
set -euo pipefail
: "${SIM:?}" "${WORK:?}"

rm -rf "$WORK" && mkdir -p "$WORK"
cd "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the program; sets rc, out, err.
run() {
  set +e
  "$SIM" "$@" >out 2>err
  rc=$?
  set -e
  out=$(<out)
  err=$(<err)
}
# The exit status, a message after "notavo-sim:" and nothing written.
expect_refusal() {
  local status=$1 pattern=$2
  shift 2
  [[ $rc -eq $status ]] || fail "new $*: exit status $rc, not $status; stderr: $err"
  grep -Eq -- "^notavo-sim: .*$pattern" <<<"$err" || fail "new $*: stderr does not say /$pattern/: '$err'"
}
# Nothing but the files of the test itself in the scratch folder: no
# temporary folder left behind.
expect_nothing_left() {
  local left
  left=$(find . -mindepth 1 -maxdepth 1 ! -name out ! -name err ! -name keep ! -name taken ! -name a-file | sort)
  [[ -z "$left" ]] || fail "$1: left behind: $left"
}

# Names that are not a module's: paths, no identifier, too long for the
# menu texts, names CMake or Windows keep.
long=$(printf 'M%.0s' {1..41})
while IFS='|' read -r name pattern; do
  run new "$name"
  expect_refusal 2 "$pattern" "$name"
  expect_nothing_left "new '$name'"
done <<EOF
a/b|is a path
../Up|is a path
C:\\Mod|is a path
.|is a path
|the name is empty
1st|start with a letter
_hidden|start with a letter
my-module|'-' is not a letter
Straße|only the letters A-Z and a-z
$long|41 characters; at most 40
install|CMake or Windows keeps
NUL|CMake or Windows keeps
com1|Windows keeps for a device
LPT9|Windows keeps for a device
EOF

# Folders it will not write into: one that holds something, a file, one
# whose parent is a file. Each is left as it was.
mkdir taken && echo mine >taken/file
run new Mod taken
expect_refusal 1 "taken: exists and is not empty" taken
[[ "$(ls -A taken)" == file && "$(<taken/file)" == mine ]] || fail "the folder that was not empty changed"
echo mine >a-file
run new Mod a-file
expect_refusal 1 "a-file: exists and is not a folder" a-file
[[ "$(<a-file)" == mine ]] || fail "the file changed"
run new Mod a-file/deeper
expect_refusal 1 "a-file/deeper: .*a-file is not a folder" a-file/deeper
[[ "$(<a-file)" == mine ]] || fail "the file changed"
expect_nothing_left "refused folders"

# Missing parent folders are made; a write that fails takes them away again.
run new Deep missing/deeper/Deep
[[ $rc -eq 0 && -f missing/deeper/Deep/src/command.cpp ]] || fail "new into missing parents: exit status $rc: $err"
rm -rf missing
(ulimit -f 1 && "$SIM" new Deep gone/deeper/Deep >out 2>err) && fail "new Deep succeeded under a file-size limit"
[[ ! -e gone ]] || fail "the parents made for a folder that was not written were left: $(find gone)"
# Outside an installed SDK the printed steps name the SDK folders as
# variables to set, never as words to replace by hand.
run new Steps
grep -Fq 'NOTAVO_PDK: the folder the native SDK is installed in' <<<"$out" || fail "new Steps says: $out"
! grep -Eq '(^|[^_])SDK_PREFIX' <<<"$out" || fail "the steps hold a placeholder: $out"
rm -rf Steps
expect_nothing_left "refused folders"

# Written: into NAME by default, into an empty folder, with the name put in.
run new Hello
[[ $rc -eq 0 ]] || fail "new Hello: exit status $rc: $err"
grep -Fq "created module Hello in Hello" <<<"$out" || fail "new Hello says: $out"
for file in CMakeLists.txt README.md .gitignore src/command.cpp src/command.h src/module.cpp tests/score.json; do
  [[ -f Hello/$file ]] || fail "Hello/$file is missing"
done
grep -Fq "notavo_add_module(Hello SOURCES" Hello/CMakeLists.txt || fail "the CMakeLists.txt does not build Hello"
! grep -rq "@MODULE_NAME\|@SDK_VERSION" Hello || fail "placeholders left: $(grep -rl '@MODULE_NAME\|@SDK_VERSION' Hello)"
mkdir keep
run new Second keep/
[[ $rc -eq 0 && -f keep/src/command.cpp ]] || fail "new Second keep/: exit status $rc: $err"
grep -Fq '"Second: Reset Left Margins"' keep/src/command.cpp || fail "the command is not named after the module"
rm -rf Hello
expect_nothing_left "written folders"

# Whole or absent: a write that fails part way (a file-size limit below the
# size of the CMakeLists.txt, after the small .gitignore was written) leaves
# no folder and no temporary folder behind.
(ulimit -f 1 && "$SIM" new Partial >out 2>err) && fail "new Partial succeeded under a file-size limit"
grep -Eq "^notavo-sim: Partial: cannot be written|^notavo-sim: cannot write" err || fail "new Partial: stderr: $(<err)"
[[ ! -e Partial ]] || fail "a half-written Partial was left"
expect_nothing_left "a write that failed"
echo "ok: notavo-sim new"
