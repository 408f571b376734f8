#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cd "${TIDEWELL_BUILD_DIR:-$root/build}"
ctest --output-on-failure
