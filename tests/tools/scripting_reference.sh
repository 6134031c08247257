#!/usr/bin/env bash
# docs/scripting.md's class reference is the one the binding tables make:
# the text between its two markers, exactly.
#
#   tests/tools/scripting_reference.sh PRINTER DOC            compare
#   tests/tools/scripting_reference.sh PRINTER DOC --update   rewrite the doc's reference
set -euo pipefail
printer=${1:?} doc=${2:?}
begin='<!-- reference: made by tests/scripting/print_reference.cpp; do not edit -->'
end='<!-- end of reference -->'
made=$("$printer")
grep -Fxq -- "$begin" "$doc" && grep -Fxq -- "$end" "$doc" || { echo "FAIL: $doc lacks the reference markers" >&2; exit 1; }
if [[ ${3:-} == --update ]]; then
  tmp=$(mktemp "$doc.XXXXXX")
  awk -v b="$begin" -v e="$end" -v f=<(printf '%s\n' "$made") '
    $0 == b { print; while ((getline line < f) > 0) print line; skip = 1; next }
    $0 == e { skip = 0 }
    !skip { print }' "$doc" >"$tmp"
  mv "$tmp" "$doc"
  exit 0
fi
written=$(awk -v b="$begin" -v e="$end" '$0 == e { inside = 0 } inside { print } $0 == b { inside = 1 }' "$doc")
if [[ "$written" != "$made" ]]; then
  echo "FAIL: $doc's reference differs from the binding's (rerun with --update):" >&2
  diff <(printf '%s\n' "$written") <(printf '%s\n' "$made") >&2 || true
  exit 1
fi
echo "scripting reference: docs and binding agree"
