# Shared by the scripts: the source tree, the core count, and configuring and
# building a preset with ninja.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=$(nproc 2>/dev/null || echo 2)

# build_preset NAME [TARGET...]: configures and builds build/NAME (all of it,
# or just the targets named).
build_preset() {
  local preset=$1
  shift
  local targets=()
  [[ $# -gt 0 ]] && targets=(--target "$@")
  (cd "$ROOT" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$JOBS" "${targets[@]}")
}
