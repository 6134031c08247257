#!/usr/bin/env bash
# Reads a built module's tables and checks what it exports and imports.
#
#   check_exports.sh so-exports  MODULE.so    (NM: the nm to use)
#   check_exports.sh dll-exports MODULE.dll   (OBJDUMP: the mingw objdump)
#   check_exports.sh dll-imports MODULE.dll   (OBJDUMP)
#   check_exports.sh dll-returns MODULE.dll   (OBJDUMP): each export removes
#       its own arguments: its first return instruction is "ret $N" with N
#       the bytes of its arguments (stdcall)
set -euo pipefail

mode=${1:?mode}
file=${2:?module file}
[[ -f "$file" ]] || { echo "FAIL: $file is missing" >&2; exit 1; }

expected=$(printf '%s\n' NotavoExtensionEnumerate NotavoExtensionGetMenuStatus NotavoExtensionInit \
  NotavoExtensionInvoke NotavoExtensionTerminate NotavoExtensionVersion)

compare_exports() {
  local actual=$1
  if [[ "$actual" != "$expected" ]]; then
    echo "FAIL: $file exports" >&2
    echo "$actual" >&2
    echo "instead of exactly" >&2
    echo "$expected" >&2
    exit 1
  fi
}

case $mode in
  so-exports)
    actual=$("${NM:-nm}" -D --defined-only "$file" | awk 'NF >= 3 { print $3 }' | LC_ALL=C sort)
    compare_exports "$actual"
    ;;
  dll-exports)
    dump=$("${OBJDUMP:?}" -p "$file")
    # The names of the export table: "[   0] NotavoExtensionEnumerate".
    actual=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
                  on && /^[ \t]*\[ *[0-9]+\]/ { print $NF; next }
                  on { on = 0 }' <<<"$dump" | LC_ALL=C sort)
    compare_exports "$actual"
    # No entry without a name: the address table holds the same six.
    count=$(awk '/^[ \t]*Export Address Table[ \t]+[0-9a-fA-F]+$/ { print $NF; exit }' <<<"$dump")
    [[ -n "$count" && $((16#$count)) -eq 6 ]] || { echo "FAIL: export address table holds 0x$count entries" >&2; exit 1; }
    ;;
  dll-imports)
    dlls=$("${OBJDUMP:?}" -p "$file" | awk '/DLL Name:/ { print $3 }')
    [[ -n "$dlls" ]] || { echo "FAIL: no import table found in $file" >&2; exit 1; }
    bad=0
    while read -r dll; do
      case ${dll,,} in
        kernel32.dll | user32.dll | msvcrt.dll | advapi32.dll | gdi32.dll | ntdll.dll | shell32.dll | \
          ole32.dll | oleaut32.dll | ws2_32.dll | api-ms-win-*.dll) ;;
        *)
          echo "FAIL: $file needs $dll, which is not a Windows system DLL" >&2
          bad=1
          ;;
      esac
    done <<<"$dlls"
    [[ $bad -eq 0 ]] || exit 1
    echo "imports:" $dlls
    ;;
  dll-returns)
    dump=$("${OBJDUMP:?}" -p "$file")
    base=$(awk '$1 == "ImageBase" { print $2; exit }' <<<"$dump")
    # "[   0] +base[   1] 0000 NotavoExtensionEnumerate" gives no address; the
    # export address table does: "[   0] +base[   1] 000014d0 Export RVA".
    declare -A rva
    while read -r ordinal address; do rva[$ordinal]=$address; done < <(
      awk '/^Export Address Table/ { on = 1; next }
           on && /Export RVA/ { gsub(/[][+]/, " "); print $1, $(NF-2); next }
           on && /^$/ { on = 0 }' <<<"$dump")
    bad=0
    for entry in NotavoExtensionVersion:4 NotavoExtensionInit:8 NotavoExtensionEnumerate:12 \
        NotavoExtensionInvoke:16 NotavoExtensionTerminate:4 NotavoExtensionGetMenuStatus:4; do
      name=${entry%%:*}
      bytes=${entry##*:}
      ordinal=$(awk -v n="$name" '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
                     on && $NF == n { gsub(/[][]/, " "); print $1; exit }' <<<"$dump")
      address=${rva[$ordinal]:-}
      [[ -n "$address" ]] || { echo "FAIL: no address for $name" >&2; bad=1; continue; }
      start=$((16#$base + 16#$address))
      ret=$("${OBJDUMP:?}" -d --no-show-raw-insn --start-address=$start --stop-address=$((start + 4096)) "$file" |
            awk '!found && $2 ~ /^ret/ { print $2, $3; found = 1 }')
      expected=$(printf 'ret $0x%x' "$bytes")
      if [[ "$ret" != "$expected" ]]; then
        echo "FAIL: $name returns with \"$ret\" instead of \"$expected\"" >&2
        bad=1
      fi
    done
    [[ $bad -eq 0 ]] || exit 1
    ;;
  *)
    echo "usage: check_exports.sh so-exports|dll-exports|dll-imports|dll-returns FILE" >&2
    exit 2
    ;;
esac
echo "ok: $mode $file"
