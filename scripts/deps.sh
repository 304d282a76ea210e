#!/usr/bin/env bash
# Installs the Debian packages that building and testing Gatelink need, when they are missing.
#   scripts/deps.sh          the Linux build: compiler, CMake, GoogleTest, Google Benchmark, irssi,
#                            weechat, nodejs and npm, and what the Debian package is made with
#                            (dpkg-dev, file)
#   scripts/deps.sh win32    also the 32-bit Windows build: mingw-w64, wine (32-bit), Xvfb
#   scripts/deps.sh fuzz     also the fuzz targets: clang with libFuzzer and the sanitizers
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev python3 irssi
          weechat-headless dpkg-dev file)
# Node.js and npm for the irc-framework end-to-end test: Debian's, unless a node is there.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
win32=0
if [ "${1:-}" = win32 ]; then
  win32=1
  packages+=(g++-mingw-w64-i686-posix googletest wine wine32:i386 xvfb xauth imagemagick xdotool)
fi
if [ "${1:-}" = fuzz ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

updated=0
if ((win32)) && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "adding the i386 architecture (for wine32)"
  $sudo dpkg --add-architecture i386
  $sudo apt-get update -qq
  updated=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  ((updated)) || $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
