#!/usr/bin/env bash
# Installs what is missing, builds the module natively, and runs it in the
# simulated host: the handshake and the commands the module registers.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ROOT/scripts/install-deps.sh"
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

# Hook: once notavo-sim can run a command on a score, the bundled example of
# examples/ runs here as well.
