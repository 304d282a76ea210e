#!/usr/bin/env bash
# Builds Gatelink and starts the host program with its default settings.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
exec build/gatelink "$@"
