#!/usr/bin/env bash
# Sets up, builds and starts Tidewell.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" --target Tidewell_Standalone
exec "${TIDEWELL_BUILD_DIR:-$root/build}/Tidewell_artefacts/Release/Standalone/Tidewell" "$@"
