#!/usr/bin/env bash
# Installs what building and running Tidewell needs, builds the app (and its
# icons, for an install) and starts it. The test tools are left to test.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" --app --target Tidewell_Standalone tidewell_icons
exec "${TIDEWELL_BUILD_DIR:-$root/build}/Tidewell_artefacts/Release/Standalone/Tidewell" "$@"
