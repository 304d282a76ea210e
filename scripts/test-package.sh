#!/usr/bin/env bash
# Builds the Debian package from the default build, shows what it holds, installs it with dpkg
# into a scratch root (its own dpkg database, so the machine's packages are left alone; the
# libraries it depends on are the machine's), and runs the installed program: --help, then the
# install tests (the tree and one whole session through the installed gatelink and
# gatelink-tocd).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-${GATELINK_JOBS:-$(nproc)}}

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target package
deb=$(ls -t build/gatelink_*.deb | head -1)
echo "== $deb: $(stat -c %s "$deb") bytes"
dpkg -c "$deb"
# The libraries are the program's own (lib/gatelink): no maintainer script runs ldconfig for
# them, and the package still names what it links against.
control=$(mktemp -d /tmp/gatelink-deb-control.XXXXXX)
dpkg-deb -e "$deb" "$control"
if [ -e "$control/postinst" ] || [ -e "$control/postrm" ]; then
  echo "the package has maintainer scripts: $(ls "$control")" >&2
  exit 1
fi
rm -rf "$control"
dpkg-deb -f "$deb" Depends | grep -q 'libstdc++6'

root=$(mktemp -d /tmp/gatelink-dpkg-root.XXXXXX)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --log=/dev/null --force-depends --force-not-root --force-script-chrootless -i "$deb"
dpkg --root="$root" -s gatelink | grep -q '^Status: install ok installed$'

"$root/usr/bin/gatelink" --help >/dev/null
(cd tests/e2e && GATELINK_INSTALLED="$root/usr" GATELINK_INSTALLED_AS=/usr PYTHONDONTWRITEBYTECODE=1 \
   python3 -m unittest -v test_install)
echo "package installed and ran from $root"
