#!/usr/bin/env bash
# Writes the seed corpora in tests/fuzz/corpus/ again from the tests' frames and lines: builds
# the seed writer with the default preset and runs it. The seeds are checked in. Only the
# seed-* files are written again: the other inputs there are kept failures, which stay.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build --preset default --target fuzz_seed_writer >/dev/null
find tests/fuzz/corpus -type f -name 'seed-*' -delete 2>/dev/null || true
build/fuzz_seed_writer tests/fuzz/corpus
for d in tests/fuzz/corpus/*/; do echo "$(basename "$d"): $(ls "$d" | wc -l) seeds"; done
