#!/usr/bin/env bash
# Runs a fuzz target of the `fuzz` preset (build-fuzz/).
#   tests/fuzz/run.sh TARGET MINUTES [WORKERS]
#       a long campaign: WORKERS processes (default 1) share build-fuzz/campaign/TARGET/, which
#       starts from the checked-in seeds; findings land in build-fuzz/campaign/TARGET-artifacts/.
#   tests/fuzz/run.sh --short TARGET SECONDS BINARY WORKDIR
#       the short run CTest makes: from the checked-in corpus, fails on any crash, leak or slow
#       unit; new inputs go to WORKDIR, never into the checked-in corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# What each target needs beyond libFuzzer's defaults.
options_for() {
  case "$1" in
    html_slow) echo "-max_len=65536 -len_control=0" ;;
    toc_read) echo "-max_len=65600" ;;
    html_reference) echo "-max_len=8192" ;;
    *) echo "-max_len=4096" ;;
  esac
}
common="-timeout=10 -rss_limit_mb=4096 -print_final_stats=1"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [ "${1:-}" = --short ]; then
  name=$2 seconds=$3 binary=$4 work=$5/$2
  rm -rf "$work"
  mkdir -p "$work/new" "$work/artifacts"
  # shellcheck disable=SC2046
  exec "$binary" $(options_for "$name") $common -max_total_time="$seconds" \
    -artifact_prefix="$work/artifacts/" "$work/new" "$here/corpus/$name"
fi

if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET MINUTES [WORKERS]   |   $0 --short TARGET SECONDS BINARY WORKDIR" >&2
  exit 2
fi
name=$1 minutes=$2 workers=${3:-1}
root=$(cd "$here/../.." && pwd)
# GATELINK_FUZZ_BUILD names another build of the targets, say one without ASan and UBSan
# for a target whose units are large and whose finding is time (html_slow).
build=${GATELINK_FUZZ_BUILD:-$root/build-fuzz}
binary=$build/$name
[ -x "$binary" ] || { echo "no $binary: build the fuzz preset first (scripts/test-fuzz.sh)" >&2; exit 2; }
campaign=$root/build-fuzz/campaign/$name
artifacts=$root/build-fuzz/campaign/$name-artifacts
mkdir -p "$campaign" "$artifacts"
cp -n "$here/corpus/$name"/* "$campaign"/ 2>/dev/null || true
seconds=$((minutes * 60))
cd "$root/build-fuzz/campaign"
# Fork mode, even for one worker: a finding is kept and the campaign goes on.
# shellcheck disable=SC2046
"$binary" $(options_for "$name") $common -max_total_time="$seconds" -fork="$workers" \
  -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -artifact_prefix="$artifacts/" "$campaign"
echo "findings: $(ls "$artifacts" | wc -l) in $artifacts"
