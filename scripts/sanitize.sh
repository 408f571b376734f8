#!/usr/bin/env bash
# Builds the engine and the tests with ThreadSanitizer (JUCE included, so the
# report has no false alarms from uninstrumented code) and runs the engine's
# concurrency, real-time and state tests and the assistant job's tests (a
# live rack playing while jobs run) under it. Takes several minutes: it is
# not part of CI.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tsan"
"$root/scripts/setup.sh" --target help > /dev/null   # installs what is missing
export CCACHE_BASEDIR="$root" CCACHE_SLOPPINESS=time_macros
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEWELL_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
      -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" > /dev/null
cmake --build "$build" -j "${TIDEWELL_JOBS:-$(nproc)}" --target tidewell_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" HOME="$build/test-home" \
    "$build/tests/tidewell_tests" --gtest_filter="${1:-Concurrency*:Realtime*:Processor.Offline*:History*:AiJob*}"
