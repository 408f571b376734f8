#!/usr/bin/env bash
# Fuzzes the patch readers for a bounded time with libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, with three targets in turn,
# each for the given time:
#   tidewell_fuzz            whole loads into a processor (host state, patch
#                            file text, loop events);
#   tidewell_fuzz_roundtrip  the same loads, each accepted patch saved and
#                            loaded again (slower: a few inputs a second);
#   tidewell_fuzz_reader     the XML reader alone, thousands of inputs a second.
#
#   scripts/fuzz.sh [seconds]      (default 60; each target)
#
# Builds with clang into build-fuzz/ (JUCE included, so the first build takes
# several minutes), writes seed states saved by the processor, and keeps the
# growing corpora in build-fuzz/corpus and build-fuzz/corpus-reader between
# runs. An input that crashes,
# leaks, hits undefined behaviour or hangs is saved to build-fuzz/artifacts/
# and the script fails. Not part of CI: it needs its own sanitizer build.
# TIDEWELL_FUZZ_ARGS passes further libFuzzer options (e.g. -fork=2 for two
# processes).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds="${1:-60}"

# What the fuzz build needs: the common tools and JUCE, clang and libFuzzer's
# runtime. The common setup script is not called: it would also configure and
# check the normal build, which fuzzing does not use.
packages=(build-essential cmake ninja-build pkg-config ccache juce-modules-source
          libexpat1-dev clang-14 libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

export CCACHE_BASEDIR="$root" CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=1
mkdir -p "$build"
# Configured once; later builds re-run CMake by themselves when a CMake file
# changes, and a fresh configure would rebuild JUCE for nothing (see above).
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEWELL_FUZZ=ON \
          -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 > "$build/configure.log" 2>&1 \
        || { cat "$build/configure.log"; rm -f "$build/build.ninja"; exit 1; }
fi
cmake --build "$build" -j "${TIDEWELL_JOBS:-$(nproc)}" --target tidewell_fuzz tidewell_fuzz_roundtrip tidewell_fuzz_reader tidewell_fuzz_seeds

# The processor reads and writes settings under HOME: keep it in the build.
export HOME="$build/home"
mkdir -p "$HOME" "$build/corpus" "$build/corpus-roundtrip" "$build/corpus-reader" "$build/artifacts"

export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

rm -rf "$build/seeds"
"$build/tidewell_fuzz_seeds" "$build/seeds"

# Findings are counted, since fork mode records hangs and goes on.
found_before=$(ls "$build/artifacts" | wc -l)

# The full saved states (about 150 KB each) are run once; the fuzzing itself
# starts from their compact forms and keeps inputs small, so every second
# goes to loads rather than to parsing thousands of PARAMs.
"$build/tidewell_fuzz_roundtrip" -artifact_prefix="$build/artifacts/" "$build"/seeds/full/*

# shellcheck disable=SC2086
"$build/tidewell_fuzz" "$build/corpus" "$build/seeds/corpus" "$root/tests/fuzz/corpus" \
    -dict="$root/tests/fuzz/state.dict" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
    -artifact_prefix="$build/artifacts/" -print_final_stats=1 ${TIDEWELL_FUZZ_ARGS:-}

# Saved and loaded again: starts from what the loader's run found.
# shellcheck disable=SC2086
"$build/tidewell_fuzz_roundtrip" "$build/corpus-roundtrip" "$build/corpus" \
    -dict="$root/tests/fuzz/state.dict" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
    -artifact_prefix="$build/artifacts/roundtrip-" -print_final_stats=1 ${TIDEWELL_FUZZ_ARGS:-}

# The reader alone: each input takes milliseconds, but on a machine whose
# cores are all busy the sanitizer's periodic recycling of freed memory
# stalled one for over 2 s; a real hang still runs into the 10 s the other
# targets allow.
# shellcheck disable=SC2086
"$build/tidewell_fuzz_reader" "$build/corpus-reader" "$build/seeds/xml" \
    -dict="$root/tests/fuzz/state.dict" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
    -artifact_prefix="$build/artifacts/reader-" -print_final_stats=1 ${TIDEWELL_FUZZ_ARGS:-}

found=$(( $(ls "$build/artifacts" | wc -l) - found_before ))
if [ "$found" -gt 0 ]; then
    echo "fuzz: $found new finding(s) in $build/artifacts/:"
    ls -t "$build/artifacts" | head -n "$found"
    exit 1
fi
