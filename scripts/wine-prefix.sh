#!/usr/bin/env bash
# Makes the wine prefix the Windows tests run in (once; later calls only wait for it), and
# keeps one wineserver running for it so that each test program starts in a fraction of a
# second instead of setting wine up again.
#   scripts/wine-prefix.sh DIR
set -euo pipefail
prefix=$(realpath -m "${1:?usage: wine-prefix.sh DIR}")
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
if [ ! -f "$prefix/system.reg" ]; then
  echo "preparing the wine prefix $prefix"
  wineboot --init >/dev/null 2>&1 || true
fi
wineserver --wait
# Persistent for 10 minutes after the last wine program ends; detached from our output, so that
# nothing waiting for this script's output waits for the server. `wineserver -k` ends it.
wineserver --persistent=600 </dev/null >/dev/null 2>&1
# wine's own services start with the first program of a session and live as long as the server:
# started here, they hold none of the test programs' output pipes open.
wineboot </dev/null >/dev/null 2>&1
