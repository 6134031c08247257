#!/usr/bin/env bash
# Creates the Wine prefix that the Wine tests of one build share, once: a
# prefix made ready by an earlier run is used as it is.
#
# Environment: WINE (the wine command), WINEPREFIX.
set -euo pipefail
: "${WINE:?}" "${WINEPREFIX:?}"
export WINEDEBUG=-all
ready=$WINEPREFIX/.ntv-prefix-ready
if [[ -f "$ready" ]]; then
  echo "Wine prefix $WINEPREFIX is ready"
  exit 0
fi
wine_path=$(command -v "$WINE")
wineserver=$(dirname "$wine_path")/wineserver
[[ -x "$wineserver" ]] || wineserver=wineserver
rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
"$WINE" wineboot -i
# The registry reaches the prefix when the server ends.
"$wineserver" -w
touch "$ready"
echo "Wine prefix $WINEPREFIX created"
