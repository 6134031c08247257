#!/usr/bin/env bash
# Installs, on Debian 12, the packages that building and testing need, and
# only those that are missing. Runs as root, or through sudo otherwise.
#
#   scripts/install-deps.sh           everything: native, cross build, Wine, fuzzing
#   scripts/install-deps.sh --native  only what the native build and its tools need
#
# Both also fetch the Lua sources the scripting module is built from: Debian's
# lua5.4 source package, into build/_deps/lua5.4 (or NTV_LUA_SOURCE_DIR),
# once, through source entries made from the machine's own package sources.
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
  dpkg-dev                                   # apt-get source: the Lua sources of the scripting module
  g++-mingw-w64-i686                         # 32-bit Windows cross build
  wine wine32:i386                           # running the Windows build
)
if [[ $native_only -eq 1 ]]; then
  packages=(cmake ninja-build g++ googletest libgtest-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev
            libpugixml-dev libzip-dev libxml2-utils python3-jsonschema librsvg2-bin dpkg-dev)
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
else
  echo "install-deps: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

# The Lua sources: Debian's lua5.4 source package, unpacked outside git's view
# (build/ is ignored). apt checks the source index's signature with the same
# keyring as the binary packages'.
root=$(cd "$(dirname "$0")/.." && pwd)
lua_dir=${NTV_LUA_SOURCE_DIR:-$root/build/_deps/lua5.4}
if [[ -f $lua_dir/src/lua.h ]]; then
  echo "install-deps: the Lua sources are in $lua_dir"
else
  # Source entries for every entry of the machine's deb822 sources: the same
  # URIs, suites, components and signing key, in a file of their own.
  src_list=/etc/apt/sources.list.d/ntv-deb-src.sources
  if [[ ! -f $src_list ]]; then
    shopt -s nullglob
    entries=""
    for f in /etc/apt/sources.list.d/*.sources; do
      [[ $f == "$src_list" ]] && continue
      entries+=$(awk '
        function flush() { if (types ~ /(^| )deb( |$)/ && uris != "") {
            printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n", uris, suites, comps
            if (signed != "") printf "Signed-By: %s\n", signed
            printf "\n" }
          types = uris = suites = comps = signed = "" }
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        { key = $1; sub(/:$/, "", key); val = $0; sub(/^[^:]*:[ \t]*/, "", val)
          if (key == "Types") types = val; else if (key == "URIs") uris = val
          else if (key == "Suites") suites = val; else if (key == "Components") comps = val
          else if (key == "Signed-By") signed = val }
        END { flush() }' "$f")
      entries+=$'\n\n'
    done
    shopt -u nullglob
    if [[ -z ${entries//[$'\n']/} ]]; then
      echo "install-deps: no deb822 package sources in /etc/apt/sources.list.d to derive source entries from" >&2
      exit 1
    fi
    echo "install-deps: adding source entries ($src_list)"
    printf '%s' "$entries" | as_root tee "$src_list" >/dev/null
  fi
  if ! apt-cache showsrc lua5.4 2>/dev/null | grep -q '^Package: lua5.4'; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  fi
  echo "install-deps: fetching the lua5.4 source package into $lua_dir"
  parent=$(dirname "$lua_dir")
  mkdir -p "$parent"
  work=$(mktemp -d "$parent/.lua-source.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && apt-get source -q lua5.4 >/dev/null)
  unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'lua5.4-*' | head -n 1)
  if [[ -z $unpacked || ! -f $unpacked/src/lua.h ]]; then
    echo "install-deps: apt-get source lua5.4 gave no src/lua.h" >&2
    exit 1
  fi
  rm -rf "$lua_dir"
  mv "$unpacked" "$lua_dir"
fi
echo "install-deps: done"
