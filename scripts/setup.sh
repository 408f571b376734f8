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
# it), gives sound without one. Installed without the packages they only
# recommend: Debian's JUCE alone would bring some 200 more (GStreamer,
# ImageMagick, video drivers) that neither the build nor the app uses. What
# the app does use of them is named: the fonts that draw every label, the
# certificates its HTTPS requests are checked against, the profiles ALSA
# needs for some sound cards, and xdg-open, which shows a file's folder.
app_packages=(build-essential cmake ninja-build pkg-config ccache
              juce-modules-source libexpat1-dev libsecret-1-dev libjack-jackd2-dev
              fonts-dejavu-core ca-certificates alsa-ucm-conf alsa-topology-conf xdg-utils)

# The tests and benchmarks: GoogleTest and Google Benchmark; a virtual
# display and the tools that drive and read it; a JACK server with its dummy
# driver and a recorder; an OSC peer; a keyring on a private bus; the
# layering check's Python; gdb, which tells a start hung inside libjack; the
# desktop entry's validator; a window manager (openbox) that frames, focuses
# and minimises windows as a desktop does; strace, which shows the checked
# writer's folder syncs.
test_packages=(libgtest-dev libbenchmark-dev
               xvfb xauth xdotool xclip x11-utils imagemagick openbox
               jackd2 jack-capture liblo-tools
               gnome-keyring libsecret-tools dbus
               python3 gdb desktop-file-utils strace)

app_only=""
if [ "${1:-}" = "--app" ]; then
    app_only=1
    shift
fi

# Prints the packages of a list that are not installed yet.
missing() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
updated=""
apt_install() { # apt-get install options, then packages
    if [ -z "$updated" ]; then
        $sudo_cmd apt-get update -qq
        updated=1
    fi
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "$@"
}

mapfile -t missing_app < <(missing "${app_packages[@]}")
if [ "${#missing_app[@]}" -gt 0 ]; then
    echo "Installing: ${missing_app[*]}"
    apt_install --no-install-recommends "${missing_app[@]}"
fi
if [ -z "$app_only" ]; then
    mapfile -t missing_test < <(missing "${test_packages[@]}")
    if [ "${#missing_test[@]}" -gt 0 ]; then
        echo "Installing: ${missing_test[*]}"
        apt_install "${missing_test[@]}"
    fi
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
