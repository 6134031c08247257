#!/usr/bin/env bash
# Installs what is missing, builds the module natively, and runs it in the
# simulated host: the handshake and the commands the module registers, then
# the "after final barlines" command on the bundled example, a suite in three
# movements (its staff systems before and after, and a drawing of its pages).
#
#   scripts/run-example.sh [--help]
set -euo pipefail

case "${1:-}" in
  "") ;;
  -h|--help) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; echo "Usage: scripts/run-example.sh   (no options)"; exit 0 ;;
  *) echo "run-example: unknown option '$1' (try --help)" >&2; exit 2 ;;
esac
source "$(dirname "$0")/common.sh"

"$ROOT/scripts/install-deps.sh" --native
echo "== building (build/debug)"
build_preset debug IndentSystem notavo-sim

sim=$ROOT/build/debug/tools/notavo-sim/notavo-sim
module=$ROOT/build/debug/IndentSystem.so

echo
echo "== the module in a current host: notavo-sim menu build/debug/IndentSystem.so"
"$sim" menu "$module"
echo
echo "== the module in an older host: notavo-sim menu --host-version 0x0F000200 build/debug/IndentSystem.so"
"$sim" menu --host-version 0x0F000200 "$module"

score=examples/suite-in-three-movements.json
echo
echo "== notavo-sim run build/debug/IndentSystem.so $score --command 0 --svg build/debug/suite.svg"
(cd "$ROOT" && "$sim" run "$module" "$score" --command 0 --svg build/debug/suite.svg)
echo
echo "The pages before and after are drawn in build/debug/suite.svg: open it in a web browser,"
echo "or make a PNG with: rsvg-convert -o suite.png build/debug/suite.svg"
echo "To see every host call the module made and the records it changed:"
echo "  build/debug/tools/notavo-sim/notavo-sim run build/debug/IndentSystem.so $score --command 0 --trace --changes"
