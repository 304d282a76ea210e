#!/usr/bin/env bash
# Builds the `fuzz` preset (clang, libFuzzer, ASan + UBSan) and runs every fuzz target for a
# short while from its checked-in corpus (GATELINK_FUZZ_SECONDS, 30 s by default); any crash,
# leak, wrong result or slow unit fails. A long campaign: tests/fuzz/run.sh TARGET MINUTES.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh fuzz
started=$SECONDS
cmake --preset fuzz -DGATELINK_FUZZ_SECONDS="${GATELINK_FUZZ_SECONDS:-30}" >/dev/null
cmake --build --preset fuzz -j "${GATELINK_JOBS:-$(nproc)}"
ctest --preset fuzz -j "${GATELINK_JOBS:-$(nproc)}"
echo "fuzz runs passed in $((SECONDS - started)) s"
