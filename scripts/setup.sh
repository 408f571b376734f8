#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, then configures and builds.
# Safe to run again: it installs only what is missing.
#
#   setup.sh --app [cmake --build arguments]   what building and running the app needs
#   setup.sh [cmake --build arguments]         that, the test tools and the benchmarks
set -euo pipefail

# Building the app and running it. JACK's library is linked (the app plays
# through a JACK server when one runs), but no server is installed: ALSA,
# which every Debian desktop has (and PipeWire or PulseAudio serve through
# it), gives sound without one. The fonts draw every label.
app_packages=(build-essential cmake ninja-build pkg-config ccache
              juce-modules-source libexpat1-dev libsecret-1-dev libjack-jackd2-dev
              fonts-dejavu-core)

# The tests and benchmarks: GoogleTest and Google Benchmark; a virtual
# display and the tools that drive and read it; a JACK server with its dummy
# driver and a recorder; an OSC peer; a keyring on a private bus; the
# layering check's Python; gdb, which tells a start hung inside libjack; the
# desktop entry's validator.
test_packages=(libgtest-dev libbenchmark-dev
               xvfb xauth xdotool xclip x11-utils imagemagick
               jackd2 jack-capture liblo-tools
               gnome-keyring libsecret-tools dbus
               python3 gdb desktop-file-utils)

app_only=""
if [ "${1:-}" = "--app" ]; then
    app_only=1
    shift
fi

packages=("${app_packages[@]}")
[ -n "$app_only" ] || packages+=("${test_packages[@]}")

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

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TIDEWELL_BUILD_DIR:-$root/build}"

# ccache keyed on paths relative to the tree, so fresh clones reuse the cache.
export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS=time_macros
export CCACHE_NOHASHDIR=1

# The test binaries and benchmarks are switched on for the full set-up. The
# app's set-up switches them off only in a new build folder: one that builds
# them already (the test tools are installed) keeps them, so that running the
# app never drops the tests from a folder they were built in.
options=()
if [ -z "$app_only" ]; then
    options=(-DTIDEWELL_TESTS=ON -DTIDEWELL_BENCH=ON)
elif [ ! -f "$build/CMakeCache.txt" ]; then
    options=(-DTIDEWELL_TESTS=OFF -DTIDEWELL_BENCH=OFF)
fi

jobs="${TIDEWELL_JOBS:-$(nproc)}"
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${options[@]+"${options[@]}"} \
    > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" "$@"
