#!/usr/bin/env bash
# Installs, on Debian 12, the packages that building and testing need, and
# only those that are missing. Runs as root, or through sudo otherwise.
#
#   scripts/install-deps.sh           everything: native, cross build, Wine, fuzzing
#   scripts/install-deps.sh --native  only what the native build and its tools need
set -euo pipefail

native_only=0
case "${1:-}" in
  "") ;;
  --native) native_only=1 ;;
  -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "install-deps: unknown option '$1' (try --help)" >&2; exit 2 ;;
esac

packages=(
  cmake ninja-build g++                      # native build
  googletest libgtest-dev                    # unit tests (googletest: sources for the cross build)
  libbenchmark-dev                           # benchmarks
  nlohmann-json3-dev libcli11-dev            # tools
  libpugixml-dev libzip-dev libxml2-utils    # MusicXML: XML, .mxl archives; xmllint checks written files
  python3-jsonschema librsvg2-bin            # tool tests: the score schema, drawings that render
  clang libclang-rt-14-dev                   # fuzz targets (libFuzzer, sanitizers)
  valgrind                                   # the unit suite under valgrind, instruction counts
  g++-mingw-w64-i686                         # 32-bit Windows cross build
  wine wine32:i386                           # running the Windows build
)
if [[ $native_only -eq 1 ]]; then
  packages=(cmake ninja-build g++ googletest libgtest-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev
            libpugixml-dev libzip-dev libxml2-utils python3-jsonschema librsvg2-bin)
fi

as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "install-deps: '$*' needs root, and sudo is not installed" >&2
    exit 1
  fi
}

installed() {
  [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" == "install ok installed" ]]
}

command -v dpkg >/dev/null 2>&1 || { echo "install-deps: this script expects Debian (dpkg, apt-get)" >&2; exit 1; }

# wine32 is an i386 package.
if [[ $native_only -eq 0 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-deps: adding the i386 architecture"
  as_root dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "install-deps: all packages are installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
echo "install-deps: done"
