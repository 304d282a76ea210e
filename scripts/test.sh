#!/usr/bin/env bash
# Builds everything and runs every test: the Linux default build and its Debian package
# installed into a scratch root, the ASan+UBSan build, the 32-bit Windows build (gatelink.dll
# and gatelink.exe) with its tests under wine and its zip, then the fuzz targets for 30 s each
# from their corpus (scripts/test-fuzz.sh). The three builds treat warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh win32
jobs=${GATELINK_JOBS:-$(nproc)}
started=$SECONDS

cmake --preset default -DGATELINK_WERROR=ON >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
scripts/test-package.sh "$jobs"

cmake --preset asan -DGATELINK_WERROR=ON >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

cmake --preset win32 -DGATELINK_WERROR=ON >/dev/null
cmake --build --preset win32 -j "$jobs"
scripts/test-win32.sh -j "$jobs"
# The Windows download: the zip, its contents and its files' version resource.
cmake --build --preset win32 -j "$jobs" --target package
tests/packaging/check_win32_zip.py build-win32

scripts/test-fuzz.sh

echo "all suites passed in $((SECONDS - started)) s"
