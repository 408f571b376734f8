#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building and testing, then
# configures and builds. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config ccache
          juce-modules-source libgtest-dev libbenchmark-dev
          xvfb xauth xdotool xclip imagemagick fonts-dejavu-core
          jackd2 libjack-jackd2-dev jack-capture liblo-tools
          libexpat1-dev libsecret-1-dev gnome-keyring libsecret-tools dbus
          python3 gdb)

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

jobs="${TIDEWELL_JOBS:-$(nproc)}"
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" "$@"
