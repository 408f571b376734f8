#!/usr/bin/env bash
# Builds the generator's settings, bags, tables and names and their tests with
# UndefinedBehaviorSanitizer into a test binary of their own and runs it. Only
# those sources are instrumented, so the build takes little more than the
# normal one; it is not part of CI.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-ubsan"
"$root/scripts/setup.sh" --target help > /dev/null   # installs what is missing
export CCACHE_BASEDIR="$root" CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BENCH=OFF \
      -DTIDEWELL_UBSAN_GENERATOR=ON > /dev/null
cmake --build "$build" -j "${TIDEWELL_JOBS:-$(nproc)}" --target tidewell_generator_ubsan
mkdir -p "$build/test-home"
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" HOME="$build/test-home" \
    "$build/tests/tidewell_generator_ubsan" --gtest_brief=1 "$@"
