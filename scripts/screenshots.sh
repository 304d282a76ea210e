#!/usr/bin/env bash
# Renders the preferences page, as the Windows plug-in shows it, into docs/: gatelink.exe
# --show-prefs under wine on a virtual display, a screenshot of its window, a click on the
# "...more" link (found by its blue text), and a second screenshot; then, with another program
# holding the local port, a third one of the status line that says so.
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

# Another program listens on the local port the page is set to: 6667 if it is free, else any.
python3 -c "
import socket, sys, time
s = socket.socket()
try:
    s.bind((\"127.0.0.1\", 6667))
except OSError:
    s.bind((\"127.0.0.1\", 0))
s.listen(1)
open(sys.argv[1], \"w\").write(str(s.getsockname()[1]))
time.sleep(600)
" "$settings/port" &
holder=$!
for _ in $(seq 50); do [ -s "$settings/port" ] && break; sleep 0.1; done
printf "[Settings]\r\nEdit3=%s\r\n" "$(cat "$settings/port")" > "$settings/GATELINK.INI"
wine build-win32/gatelink.exe --show-prefs --settings-dir "Z:${settings//\//\\}\\" \
  </dev/null >"$settings/host.log" 2>&1 &
host=$!
window=$(xdotool search --sync --onlyvisible --name "^Gatelink preferences$" | head -1)
sleep 1
grep -q "is taken by another program" "$settings/host.log" || { echo "the page did not report the port" >&2; exit 1; }
import -window "$window" docs/prefs-port-taken.png
kill -INT "$host"
wait "$host" || true
kill "$holder"

rm -rf "$settings"
echo "wrote docs/prefs-disclaimer.png, docs/prefs-information.png and docs/prefs-port-taken.png"
'
