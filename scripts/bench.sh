#!/usr/bin/env bash
# Builds and runs the benchmarks; extra arguments go to Google Benchmark
# (for example --benchmark_filter=Voice).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" --target tidewell_bench
exec "${TIDEWELL_BUILD_DIR:-$root/build}/bench/tidewell_bench" --benchmark_counters_tabular=true "$@"
