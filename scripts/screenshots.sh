#!/usr/bin/env bash
# Renders both views of the preferences page, as the Windows plug-in shows them, into docs/:
# gatelink.exe --show-prefs under wine on a virtual display, a screenshot of its window, a
# click on the "...more" link (found by its blue text), and a second screenshot.
#   scripts/screenshots.sh        (after: cmake --preset win32 && cmake --build --preset win32)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build-win32/gatelink.exe ] || { echo "build the win32 preset first" >&2; exit 1; }
export WINEPREFIX=$PWD/build-win32/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
set -euo pipefail
trap "wineserver -k 2>/dev/null || true" EXIT
scripts/wine-prefix.sh "$WINEPREFIX"
settings=$(mktemp -d)
# The defaults, but a local port nobody else uses, so the page shows a running listener.
printf "[Settings]\r\nEdit3=6667\r\n" > "$settings/GATELINK.INI"
wine build-win32/gatelink.exe --show-prefs --settings-dir "Z:${settings//\//\\}\\" \
  </dev/null >"$settings/host.log" 2>&1 &
host=$!
window=$(xdotool search --sync --onlyvisible --name "^Gatelink preferences$" | head -1)
sleep 1
import -window "$window" docs/prefs-disclaimer.png

# The link is the one pure blue text on the page: click the middle of its pixels.
import -window "$window" "$settings/find.png"
read -r x y < <(convert "$settings/find.png" txt:- |
  awk -F"[,: ]+" "/#0000FF/ { sx += \$1; sy += \$2; n++ } END { if (n) printf \"%d %d\n\", sx / n, sy / n }")
[ -n "${x:-}" ] || { echo "no link found on the page" >&2; exit 1; }
xdotool mousemove --window "$window" "$x" "$y" click 1
sleep 1
import -window "$window" docs/prefs-information.png

kill -INT "$host"
wait "$host" || true
rm -rf "$settings"
echo "wrote docs/prefs-disclaimer.png and docs/prefs-information.png"
'
