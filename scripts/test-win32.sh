#!/usr/bin/env bash
# Runs the tests of the win32 build (build-win32) under wine, all on one Xvfb display: wine keeps
# one desktop per wine server, tied to the display of its first window, so the page's real
# controls, the host's window and every other program share this one. Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEPREFIX=$PWD/build-win32/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A server left from an earlier run belongs to a display that is gone.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  trap "wineserver -k 2>/dev/null || true" EXIT
  scripts/wine-prefix.sh "$WINEPREFIX"
  ctest --preset win32 "$@"
' test-win32 "$@"
