#!/usr/bin/env bash
# Builds the host program and the plug-in library, then starts the host with its default
# settings (any arguments are passed on: see build/gatelink --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "${GATELINK_JOBS:-$(nproc)}" --target gatelink_host
exec build/gatelink "$@"
