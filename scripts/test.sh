#!/usr/bin/env bash
# Installs the app's packages and the test tools, builds everything and runs
# every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cd "${TIDEWELL_BUILD_DIR:-$root/build}"
# Most checks spend their time waiting on the app, a server or a process, so
# three run at once even on two cores.
ctest --output-on-failure -j "${TIDEWELL_TEST_JOBS:-3}"
