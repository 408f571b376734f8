#!/usr/bin/env bash
# How much of one core the real app takes when left alone: it starts on a
# private JACK server (dummy driver, 48 kHz, 512 frames) under a virtual
# display, once per patch, waits for its window, lets it settle, and then
# reads /proc over a 10 s window. Printed per patch: the whole process's
# share of one core, the message thread's and the audio thread's.
#
# The patches: the one a first start rolls (a fresh HOME), the default
# patch (an opened state with the oscillator into the output), and a busy
# 24-slot case with 44 cables and flow on.
#
# On the busy case the window is then hidden and shown again within one run
# of the app, 10 s windows taken in turn, twice over: shown, unmapped
# (xdotool windowunmap), minimised and wholly covered. Under Xvfb no window
# manager runs, and `xdotool windowminimize` only asks one to iconify the
# window: nothing answers. A minimised window is therefore made as a
# compositing window manager makes one, which keeps it mapped and marks it
# hidden in its _NET_WM_STATE (xprop); one that unmaps it as well is the
# unmapped case. Covered: a plain window over the whole screen (ImageMagick's
# display).
#
# A measurement, not a check: it prints figures and exits 0 unless the app
# cannot be started. Run it on a quiet machine; pin it with taskset to
# compare runs.
# Usage: app-idle-cpu.sh <path to Tidewell> <path to tidewell_state_tool> [seconds]
set -euo pipefail

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

app="$1"
tool="$2"
seconds="${3:-10}"
work="$(mktemp -d)"
. "$(dirname "$0")/app-jack.sh"

cleanup() {
    [ -n "${cover_pid:-}" ] && kill -KILL "$cover_pid" 2>/dev/null || true
    [ -n "${app_pid:-}" ] && kill -KILL -- "-$app_pid" 2>/dev/null || true
    wait "${app_pid:-0}" 2>/dev/null || true
    stop_jack
    rm -rf "$work"
}
trap cleanup EXIT

ticks_per_second="$(getconf CLK_TCK)"

# utime + stime of a /proc stat file, in clock ticks. The command name in
# parentheses may hold spaces, so the fields are counted after its ')'.
cpu_ticks() { # stat file
    local rest
    rest="$(cat "$1" 2>/dev/null)" || { echo 0; return; }
    rest="${rest##*) }"
    awk '{ print $12 + $13 }' <<< "$rest"
}

# The thread that runs the audio callback: with the patch playing, the
# busiest of the app's threads after the message thread (JACK's process
# thread; the app's other threads sleep).
audio_thread() {
    local t best="" most=-1 n
    for t in /proc/"$app_pid"/task/*; do
        [ "${t##*/}" = "$app_pid" ] && continue
        n="$(cpu_ticks "$t/stat")"
        if [ "$n" -gt "$most" ]; then
            most="$n"
            best="${t##*/}"
        fi
    done
    echo "$best"
}

window_shown() { xdotool search --onlyvisible --name '^Tidewell$' > /dev/null 2>&1; }

start_measured() { # label
    start_app_on_jack "$work/app.log"
    wait_for_outputs || { echo "$1: the app registered no JACK outputs"; cat "$work/app.log"; exit 1; }
    wait_until 90 "the rack window to show" window_shown || { echo "$1: no window"; cat "$work/app.log"; exit 1; }
    # The first paints, the first-run roll and the first save are over by then.
    sleep 5
    audio="$(audio_thread)"
}

stop_measured() {
    # Quit, so that its JACK client leaves the server before the next start.
    end_process "$app_pid" 60 group
    app_pid=""
}

measure() { # label
    start_measured "$1"
    sample "$1"
    stop_measured
}

# One window of `seconds` on the running app.
sample() { # label
    local total0 main0 audio0 total1 main1 audio1
    total0="$(cpu_ticks "/proc/$app_pid/stat")"
    main0="$(cpu_ticks "/proc/$app_pid/task/$app_pid/stat")"
    audio0="$(cpu_ticks "/proc/$app_pid/task/$audio/stat")"
    sleep "$seconds"
    total1="$(cpu_ticks "/proc/$app_pid/stat")"
    main1="$(cpu_ticks "/proc/$app_pid/task/$app_pid/stat")"
    audio1="$(cpu_ticks "/proc/$app_pid/task/$audio/stat")"
    kill -0 "$app_pid" 2>/dev/null || { echo "$1: the app exited"; cat "$work/app.log"; exit 1; }
    awk -v l="$1" -v t=$((total1 - total0)) -v m=$((main1 - main0)) -v a=$((audio1 - audio0)) \
        -v hz="$ticks_per_second" -v s="$seconds" -v name="$(cat "/proc/$app_pid/task/$audio/comm" 2>/dev/null)" \
        'BEGIN { printf "%-18s process %5.1f %%   message thread %5.1f %%   audio thread (%s) %5.1f %%\n",
                 l, 100 * t / hz / s, 100 * m / hz / s, name, 100 * a / hz / s }'
}

# The rack window and the ways it is hidden and shown again.
rack_window() { xdotool search --name '^Tidewell$' | head -1; }
hide_window() { # unmapped | minimised | covered
    case "$1" in
        unmapped) xdotool windowunmap --sync "$wid" ;;
        minimised) xprop -id "$wid" -f _NET_WM_STATE 32a -set _NET_WM_STATE _NET_WM_STATE_HIDDEN ;;
        covered)
            display -geometry +0+0 -size 2560x1600 xc:gray30 > /dev/null 2>&1 &
            cover_pid=$!
            wait_until 30 "the covering window" covered_up || { echo "no covering window"; exit 1; } ;;
    esac
}
show_window() { # unmapped | minimised | covered
    case "$1" in
        unmapped) xdotool windowmap --sync "$wid" ;;
        minimised) xprop -id "$wid" -remove _NET_WM_STATE ;;
        covered) end_process "$cover_pid" 30; cover_pid="" ;;
    esac
}
# ImageMagick's window names its image and carries no process id.
covered_up() { xdotool search --onlyvisible --name '^ImageMagick: ' > /dev/null 2>&1; }

start_jack

# The first start: a fresh HOME, so the app rolls its first patch.
export HOME="$work/first"
mkdir -p "$HOME"
measure first-run

export HOME="$work/default"
mkdir -p "$HOME"
"$tool" write "$HOME/.Tidewell/Tidewell.settings" opened=true > /dev/null
measure default

# 24 slots of the rack's module types, 44 cables between neighbours and
# across the rack, flow on.
export HOME="$work/busy"
mkdir -p "$HOME"
keys=(midi osc1 osc2 osc3 osc4 envA envB envC lpgA lpgB lpgC fltA fltB dlyA dlyB revA revB souA souB twsA twsB shfA shfB out)
modules=""
for i in "${!keys[@]}"; do modules+="${modules:+,}${keys[$i]}@$i"; done
cables=(
    cable=midi:0,osc1:0 cable=envA:0,envB:0 cable=envB:0,envC:0 cable=lpgA:0,lpgB:0
    cable=lpgB:0,lpgC:0 cable=lpgC:0,fltA:0 cable=fltA:0,fltB:0 cable=fltB:0,dlyA:0
    cable=dlyA:0,dlyB:0 cable=dlyB:0,revA:0 cable=revA:0,revB:0 cable=twsB:0,shfA:0
    cable=shfA:0,shfB:0 cable=shfB:0,out:0 cable=midi:0,osc2:0 cable=envA:0,envC:0
    cable=lpgA:0,lpgC:0 cable=lpgB:0,fltA:0 cable=lpgC:0,fltB:0 cable=fltA:0,dlyA:0
    cable=fltB:0,dlyB:0 cable=dlyA:0,revA:0 cable=dlyB:0,revB:0 cable=twsA:0,shfA:0
    cable=twsB:0,shfB:0 cable=shfA:0,out:0 cable=midi:0,envA:0 cable=osc3:0,lpgA:0
    cable=osc4:0,lpgB:0 cable=lpgA:0,dlyA:0 cable=lpgB:0,dlyB:0 cable=lpgC:0,revA:0
    cable=fltA:0,revB:0 cable=revB:0,shfA:0 cable=souA:0,shfB:0 cable=souB:0,out:0
    cable=osc1:0,lpgC:0 cable=osc2:0,fltA:0 cable=osc3:0,fltB:0 cable=osc4:0,dlyA:0
    cable=fltB:0,shfA:0 cable=dlyA:0,shfB:0 cable=dlyB:0,out:0 cable=shfB:0,lpgA:0
)
"$tool" write "$HOME/.Tidewell/Tidewell.settings" opened=true zoom=1 flow=true flowMode=1 \
    CABINET.size=24 "CABINET.modules=$modules" "${cables[@]}" > /dev/null
measure busy

# The busy case again, its window hidden in each way and shown in between.
start_measured busy
wid="$(rack_window)"
for round in 1 2; do
    for way in unmapped minimised covered; do
        sample "busy shown"
        hide_window "$way"
        # The app notices at its next frame, a few milliseconds into the
        # sample.
        sample "busy $way"
        show_window "$way"
    done
done
sample "busy shown"
stop_measured
