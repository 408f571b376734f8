#!/usr/bin/env bash
# Builds the engine and the tests with a sanitizer (JUCE included, so the
# report has no false alarms from uninstrumented code) and runs a choice of
# tests under it. Takes several minutes: it is not part of CI.
#   scripts/sanitize.sh [gtest filter]
#       ThreadSanitizer, by default on the engine's concurrency, real-time
#       and state tests and the assistant job's tests (a live rack playing
#       while jobs run).
#   TIDEWELL_SANITIZER=address scripts/sanitize.sh [gtest filter]
#       AddressSanitizer, by default on the editor's menus and the assistant's
#       hooks, whose callbacks may outlive the editor; also builds the gui
#       binary and runs its menu tests under a virtual display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sanitizer="${TIDEWELL_SANITIZER:-thread}"
case "$sanitizer" in
    thread) build="$root/build-tsan" filter="${1:-Concurrency*:Realtime*:Processor.Offline*:History*:AiJob*}" ;;
    address) build="$root/build-asan" filter="${1:-EditorMenus.*:EditorAi.*}" ;;
    *) echo "TIDEWELL_SANITIZER is thread or address"; exit 2 ;;
esac
"$root/scripts/setup.sh" --target help > /dev/null   # installs what is missing
export CCACHE_BASEDIR="$root" CCACHE_SLOPPINESS=time_macros
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEWELL_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="-fsanitize=$sanitizer -fno-omit-frame-pointer" \
      -DCMAKE_C_FLAGS="-fsanitize=$sanitizer -fno-omit-frame-pointer" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizer" > /dev/null
if [ "$sanitizer" = thread ]; then
    cmake --build "$build" -j "${TIDEWELL_JOBS:-$(nproc)}" --target tidewell_tests
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" HOME="$build/test-home" \
        "$build/tests/tidewell_tests" --gtest_filter="$filter"
else
    cmake --build "$build" -j "${TIDEWELL_JOBS:-$(nproc)}" --target tidewell_tests tidewell_gui_tests
    mkdir -p "$build/test-home"
    # JUCE keeps some singletons until exit on purpose: leaks are not the question here.
    export ASAN_OPTIONS="halt_on_error=1 detect_leaks=0"
    HOME="$build/test-home" DISPLAY= "$build/tests/tidewell_tests" --gtest_filter="$filter"
    HOME="$build/test-home" xvfb-run -a -s "-screen 0 2560x1600x24" \
        "$build/tests/tidewell_gui_tests" --gtest_filter="${2:-SystemMenu.*}"
fi
