#!/usr/bin/env bash
# Times the 24-voice peer rack side by side with Pure Data: Pd's batch render
# of the rack that ../shared/peers/pd/mkpatch.py writes, and Tidewell's render
# of the same length (bench/tools/PeerRackRender.cpp) with the Prism and with
# the Rozezir as the filter. Whole processes are timed, alternating, and the
# medians compared: absolute times on a shared machine wander, their ratio
# much less. Without `pd` only Tidewell's times are printed.
#
# Every render runs on the same single core (taskset, when installed), so
# neither side gains from a second core or from landing on a quieter one.
#
# Usage: scripts/peer-rack.sh [SECONDS [RUNS]]   (default 100 s of audio, 5 runs)
# PEER_PD_DIR overrides where mkpatch.py is found; PEER_RACK_CPU picks the
# core (default: the last one this shell may run on).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-100}"
runs="${2:-5}"
# shared/ sits beside the clone (or beside the folder of worktrees).
peer="${PEER_PD_DIR:-}"
if [ -z "$peer" ]; then
    for candidate in "$root/../shared/peers/pd" "$root/../../shared/peers/pd"; do
        if [ -f "$candidate/mkpatch.py" ]; then peer="$candidate"; break; fi
    done
    peer="${peer:-$root/../shared/peers/pd}"
fi

"$root/scripts/setup.sh" --target tidewell_peer_rack > /dev/null
render="${TIDEWELL_BUILD_DIR:-$root/build}/bench/tidewell_peer_rack"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

havePd=0
if command -v pd > /dev/null 2>&1; then
    if [ -f "$peer/mkpatch.py" ]; then
        (cd "$work" && python3 "$peer/mkpatch.py" "$seconds")
        havePd=1
    else
        echo "pd is installed but $peer/mkpatch.py is missing (set PEER_PD_DIR); timing Tidewell only" >&2
    fi
else
    echo "pd is not installed (Debian: puredata-core); timing Tidewell only" >&2
fi

pin=()
if command -v taskset > /dev/null 2>&1; then
    cpu="${PEER_RACK_CPU:-}"
    if [ -z "$cpu" ]; then
        # The affinity list looks like "0-7" or "0,2,5-6": its last number.
        cpu=$(taskset -cp $$ | sed 's/.*: *//' | tr ',-' '\n\n' | tail -n 1)
    fi
    case "$cpu" in
        ''|*[!0-9]*) echo "PEER_RACK_CPU must be a core number, not '$cpu'" >&2; exit 2 ;;
    esac
    pin=(taskset -c "$cpu")
else
    echo "taskset is not installed: renders are not pinned to one core" >&2
fi

# Wall time of one command in seconds, its output discarded.
timed() {
    local start end
    start=$(date +%s.%N)
    "${pin[@]}" "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

: > "$work/pd.t"; : > "$work/prism.t"; : > "$work/rozezir.t"
for ((run = 1; run <= runs; ++run)); do
    if [ "$havePd" = 1 ]; then
        (cd "$work" && timed pd -nogui -noaudio -batch -r 48000 -send "pd dsp 1" -open rack24.pd) >> "$work/pd.t"
    fi
    timed "$render" "$seconds" prism >> "$work/prism.t"
    timed "$render" "$seconds" rozezir >> "$work/rozezir.t"
done

prism=$(median < "$work/prism.t")
rozezir=$(median < "$work/rozezir.t")
printf '%s s of audio at 48 kHz, 64-sample blocks, median of %s alternating runs%s\n' "$seconds" "$runs" \
    "$([ ${#pin[@]} -gt 0 ] && printf ', on core %s' "$cpu")"
if [ "$havePd" = 1 ]; then
    pdTime=$(median < "$work/pd.t")
    printf '  Pure Data        %7.2f s  (%5.1fx real time)\n' "$pdTime" "$(awk -v s="$seconds" -v t="$pdTime" 'BEGIN { print s / t }')"
fi
for name in prism rozezir; do
    t=${!name}
    printf '  Tidewell %-7s %7.2f s  (%5.1fx real time)' "$name" "$t" "$(awk -v s="$seconds" -v t="$t" 'BEGIN { print s / t }')"
    if [ "$havePd" = 1 ]; then
        printf '  %.2fx the time of Pd' "$(awk -v t="$t" -v p="$pdTime" 'BEGIN { print t / p }')"
    fi
    printf '\n'
done
