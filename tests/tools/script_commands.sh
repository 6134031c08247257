#!/usr/bin/env bash
# The ScriptCommands module through notavo-sim, natively.
#
#   examples   each example script and its C++ command on every example score
#              (JSON and MusicXML), under several options: the same --changes
#   bad        bad scripts: each gets its one error box with file, line and
#              message, its edit is cancelled whole, and the next runs
#   folder     the Scripts folder: name order, header texts, the cut of long
#              names, the bound on how many are registered
#
# Environment: SIM (notavo-sim), SIM_DIR (where it runs), SCRIPTS_MODULE,
# INDENT, REHEARSAL (the built modules), EXAMPLES (the example scores),
# SCRIPTS (examples/scripts).
set -euo pipefail

: "${SIM:?}" "${SIM_DIR:?}" "${SCRIPTS_MODULE:?}" "${INDENT:?}" "${REHEARSAL:?}" "${EXAMPLES:?}" "${SCRIPTS:?}"
cd "$SIM_DIR"
work=$(mktemp -d script_commands.XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL (script commands, $case): $*" >&2; exit 1; }

run() {
  set +e
  "$SIM" "$@" >"$work/out" 2>"$work/err"
  rc=$?
  set -e
  out=$(tr -d '\r' <"$work/out")
  err=$(tr -d '\r' <"$work/err")
}
changes_of() { sed -n '/^records the command changed/,$p' <<<"$out"; }

# A folder with the module beside its Scripts.
module_folder() {
  rm -rf "$work/m"
  mkdir -p "$work/m/Scripts"
  cp "$SCRIPTS_MODULE" "$work/m/"
  echo "$work/m/$(basename "$SCRIPTS_MODULE")"
}

case=${1:?give a case}
suite=$EXAMPLES/suite-in-three-movements.json

case $case in
examples)
  compared=0 nonempty=0
  for score in "$EXAMPLES"/*.json "$EXAMPLES"/*.musicxml; do
    for pair in "indent-final-barlines.lua $INDENT 0" "indent-full-names.lua $INDENT 1" \
                "rehearsal-marks.lua $REHEARSAL 0"; do
      read -r script module index <<<"$pair"
      for options in "" "--part 1" "--answer yes" "--answer no" "--host-version 0x0F000200" "--refuse-saves" \
                     "--empty-selection" "--null-selection"; do
        # shellcheck disable=SC2086
        run run "$module" "$score" --command "$index" --changes $options
        # A score without parts has no part 1.
        [[ $rc -eq 2 && $err == *"has no such part"* ]] && continue
        # An older host is not offered the show-full-names command.
        [[ $rc -eq 2 && $err == *"did not register that command"* ]] && continue
        [[ $rc -eq 0 ]] || fail "run $module $score $options: exit $rc: $err"
        expected=$(changes_of)
        # shellcheck disable=SC2086
        run script "$SCRIPTS/$script" "$score" --module "$SCRIPTS_MODULE" --changes $options
        [[ $rc -eq 0 ]] || fail "script $script $score $options: exit $rc: $err"
        got=$(changes_of)
        [[ -n $expected ]] || fail "no changes section for $script on $score"
        [[ "$got" == "$expected" ]] || fail "$script on $(basename "$score") $options changes differ from the C++ command's:
--- C++
$expected
--- script
$got"
        [[ $(wc -l <<<"$expected") -gt 2 ]] && nonempty=$((nonempty + 1))
        compared=$((compared + 1))
      done
    done
  done
  # The comparison means something only where the commands change records.
  [[ $nonempty -ge 10 ]] || fail "only $nonempty of $compared comparisons had changes"
  echo "script commands: $compared comparisons, $nonempty with changes, all identical"
  ;;

bad)
  # Each script: what the one error box must say. All run inside an edit
  # that must end cancelled, with no records changed.
  printf -- '-- name: Syntax\nlocal x = = 1\n' >"$work/syntax.lua"
  printf -- '-- name: Runtime\nlocal function f(t) return t.x.y end\nlocal s = NCStaffSystem()\ns:SetLeftMargin(5)\nf({})\n' >"$work/runtime.lua"
  printf -- '-- name: Argument\nlocal s = NCStaffSystem()\ns:SetLeftMargin("wide")\n' >"$work/argument.lua"
  printf -- '-- name: Range\nlocal s = NCStaffSystem()\ns:SetLeftMargin(40000)\n' >"$work/range.lua"
  printf -- '-- name: Self\nlocal s = NCStaffSystem()\ns.SetLeftMargin(NCMeasure(), 1)\n' >"$work/self.lua"
  printf -- '-- name: Endless\nwhile true do end\n' >"$work/endless.lua"
  printf -- '-- name: Hungry\nlocal t = {}\nwhile true do t[#t + 1] = string.rep("x", 65536) .. #t end\n' >"$work/hungry.lua"
  printf -- '-- name: Io\nio.open("/tmp/x", "w")\n' >"$work/io.lua"
  printf -- '-- name: Os\nos.execute("true")\n' >"$work/os.lua"
  printf -- '-- name: Dofile\ndofile("/etc/passwd")\n' >"$work/dofile.lua"
  printf -- '-- name: Require\nrequire("os")\n' >"$work/require.lua"
  printf -- '-- name: Bytecode\nassert(load("\\27Lua"))\n' >"$work/bytecode.lua"
  printf -- '-- name: Latin1\n-- caf\xe9\n' >"$work/latin1.lua"
  # A whole edit undone: margins set and saved, then an error.
  printf -- '-- name: Undone\nlocal systems = NCStaffSystems()\nsystems:LoadAll()\nfor s in systems:Items() do s:SetLeftMargin(77) s:Save() end\nerror("stop here")\n' >"$work/undone.lua"
  # A stale element: the collection reloaded without it under it.
  printf -- '-- name: Stale\nlocal measures = NCMeasures()\nmeasures:LoadRegion(selection)\nlocal last = measures:GetItemAt(7)\nmeasures:LoadRegion(NCMusicRegion())\nlast:GetBarline()\n' >"$work/stale.lua"
  head -c $((1024 * 1024 + 1)) /dev/zero | tr '\0' ' ' >"$work/large.lua"
  expect() {
    local file=$1 text=$2
    run script "$work/$file" "$suite" --module "$SCRIPTS_MODULE" --changes
    [[ $rc -eq 0 ]] || fail "$file: exit $rc: $err"
    local boxes
    boxes=$(grep -c 'message box, error' <<<"$out" || true)
    [[ $boxes -eq 1 ]] || fail "$file: $boxes error boxes, not one:
$out"
    grep -Fq -- "$text" <<<"$out" || fail "$file: the error box lacks '$text':
$out"
    grep -Fq "records the command changed (0 records)" <<<"$out" || fail "$file: records changed:
$out"
  }
  expect_cancelled() {
    grep -Eq '" cancelled$' <<<"$out" || fail "$1: its edit was not cancelled:
$out"
  }
  expect syntax.lua 'Scripts/syntax.lua:2:' && expect_cancelled syntax.lua
  expect runtime.lua 'Scripts/runtime.lua:2: attempt to index a nil value'
  grep -Fq 'stack traceback:' <<<"$out" || fail "runtime.lua: no traceback: $out"
  grep -Fq 'Scripts/runtime.lua:5: in main chunk' <<<"$out" || fail "runtime.lua: the traceback lacks the caller: $out"
  expect_cancelled runtime.lua
  expect argument.lua 'Scripts/argument.lua:3: NCStaffSystem:SetLeftMargin: argument 1: expected an integer from -32768 to 32767, got string'
  expect range.lua 'NCStaffSystem:SetLeftMargin: argument 1: expected an integer from -32768 to 32767, got number'
  expect self.lua 'NCStaffSystem:SetLeftMargin: call it on NCStaffSystem object'
  expect endless.lua 'ran past its limit of 200000000 instructions'
  expect_cancelled endless.lua
  expect hungry.lua 'ran past its memory limit of 64 MiB'
  expect io.lua "attempt to index a nil value (global 'io')"
  expect os.lua "attempt to index a nil value (global 'os')"
  expect dofile.lua "attempt to call a nil value (global 'dofile')"
  expect require.lua "attempt to call a nil value (global 'require')"
  expect bytecode.lua 'attempt to load a binary chunk (mode is '"'"'t'"'"')'
  expect latin1.lua 'latin1.lua: the script is not UTF-8 text (byte 23)'
  expect large.lua 'large.lua: the script is 1048577 bytes, more than the 1048576 a script may have'
  expect undone.lua 'Scripts/undone.lua:5: stop here'
  expect_cancelled undone.lua
  expect stale.lua 'Scripts/stale.lua:6: NCMeasure:GetBarline: call it on NCMeasure object'

  # The limits a header raises: the same loop with a lower bound of its own
  # is not raised (a limit below the default keeps the default), a raised
  # one lets a long script finish.
  printf -- '-- name: Long\n-- instructions: 1000000000\nlocal n = 0\nfor i = 1, 120000000 do n = n + (i %% 8) end\nprint(n)\n' >"$work/long.lua"
  run script "$work/long.lua" "$suite" --module "$SCRIPTS_MODULE"
  grep -Fq 'text "420000000\n"' <<<"$out" || fail "long.lua: the raised limit did not let it finish: $out"
  sed -i '/instructions/d' "$work/long.lua"
  run script "$work/long.lua" "$suite" --module "$SCRIPTS_MODULE"
  grep -Fq 'ran past its limit of 200000000 instructions' <<<"$out" || fail "long.lua: no limit without the header: $out"

  # After every failure the module keeps working: one folder, a bad script
  # first, a good one next, in one process (validate-style reuse is the host's).
  m=$(module_folder)
  cp "$work/endless.lua" "$work/m/Scripts/a-endless.lua"
  cp "$SCRIPTS/indent-final-barlines.lua" "$work/m/Scripts/b-indent.lua"
  run run "$m" "$suite" --command 1 --changes
  grep -Fq 'left margin 216 -> 0' <<<"$out" || fail "the good script after a bad one: $out"
  echo "script commands: every bad script got its one error box"
  ;;

folder)
  m=$(module_folder)
  printf -- '-- name: Zeta\n-- group: Last\nprint(1)\n' >"$work/m/Scripts/b.lua"
  printf -- 'print(2)\n' >"$work/m/Scripts/a-plain.lua"
  printf -- '-- name: %s\nprint(3)\n' "$(printf 'N%.0s' $(seq 1 80))" >"$work/m/Scripts/c-long.lua"
  printf -- 'not a script\n' >"$work/m/Scripts/notes.txt"
  mkdir "$work/m/Scripts/d-folder.lua"
  run menu "$m" --wide
  [[ $rc -eq 0 ]] || fail "menu: exit $rc: $err"
  grep -Eq '^ +0 +a-plain +Runs the script a-plain.lua\. +Scripts/a-plain' <<<"$out" || fail "file name as the name: $out"
  grep -Eq '^ +1 +Zeta .* Last/Zeta' <<<"$out" || fail "the header's name and group: $out"
  grep -Eq "^ +2 +N{63} " <<<"$out" || fail "the long name cut at 63 characters: $out"
  grep -Fq "3 commands registered" <<<"$out" || fail "a folder and a .txt file registered: $out"
  grep -Fq "command 2: the name fills its whole 64-byte field" <<<"$err" || fail "no warning for the cut name: $err"
  # More scripts than the host registers: the first 63 in name order.
  for i in $(seq -w 1 70); do printf 'print("%s")\n' "$i" >"$work/m/Scripts/s$i.lua"; done
  run menu "$m" --wide
  [[ $rc -eq 0 ]] || fail "menu of 73 scripts: exit $rc: $err"
  grep -Fq "63 commands registered" <<<"$out" || fail "not 63 registered: $out"
  grep -Eq '^ +62 +s60 ' <<<"$out" || fail "not in name order up to s60: $out"
  run run "$m" "$suite" --command 62
  grep -Fq 'text "60\n"' <<<"$out" || fail "command 62 is not s60.lua: $out"
  # Index 63 is not registered: the host does not offer it.
  run run "$m" "$suite" --command 63
  [[ $rc -eq 2 ]] || fail "index 63 was accepted: exit $rc: $out"
  echo "script commands: the folder is listed as the host registers it"
  ;;

*) fail "unknown case" ;;
esac
