# Shared by the scripts: the source tree, the jobs to run at once (JOBS from
# the environment, a whole number from 1; by default every core), and
# configuring and building a preset with ninja.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ -n "${JOBS:-}" ]]; then
  if ! [[ $JOBS =~ ^[1-9][0-9]*$ ]]; then
    echo "$(basename "$0"): JOBS=$JOBS: give the number of jobs to run at once as a whole number from 1" >&2
    exit 2
  fi
else
  JOBS=$(nproc 2>/dev/null || echo 2)
fi

# build_preset NAME [TARGET...]: configures and builds build/NAME (all of it,
# or just the targets named).
build_preset() {
  local preset=$1
  shift
  local targets=()
  [[ $# -gt 0 ]] && targets=(--target "$@")
  (cd "$ROOT" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$JOBS" "${targets[@]}")
}
