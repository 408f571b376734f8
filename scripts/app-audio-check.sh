#!/usr/bin/env bash
# The real standalone app under a virtual display when its audio device goes
# away and comes back: a private JACK server on the dummy driver, killed and
# started again under the same name. One part per run:
#   server  the app plays its saved patch (an oscillator at 261.63 Hz) through
#           the saved device setup (JACK, "system"); the server is killed
#           with SIGKILL, then with SIGTERM. Each time the window shows the
#           audio notice (its solid colour at its place in the title bar),
#           and once a server of the same name runs again the app's two
#           ports are back within 10 s, it plays the patch again and the
#           notice goes. Then the server is killed once more and the app is
#           quit while the device is away: it saves as usual (the window
#           position is written), with the saved device setup and the patch
#           as they were.
#   none    the app starts with no server (and no sound card: ALSA has none
#           here) and shows the notice; once a server runs its ports come
#           within 10 s and it plays. Twice: with no device setup saved (a
#           first start), and with the saved JACK setup; neither quit
#           changes the saved setup.
# Usage: app-audio-check.sh <path to Tidewell> <path to tidewell_state_tool> <server|none>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"
part="$3"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=10202e   # Blueprint
. "$(dirname "$0")/app-screen.sh"
. "$(dirname "$0")/app-jack.sh"
trap stop_all EXIT

settings="$HOME/.Tidewell/Tidewell.settings"
tone=261.63

# The notice lies in the window's title bar, right of Options: a strip from
# 76 px into the window, 24 px high and 1 px below the window's top border,
# in one solid colour. The editor is 4 px in and 30 px down the window.
notice_colour=e8a33c
notice_x=100
notice_y=-17
notice_shown() { locate notice && colour_at "$notice_x" "$notice_y" "$notice_colour" 8; }
notice_gone() { locate back && not_colour_at "$notice_x" "$notice_y" "$notice_colour" 8; }

# The device setup JUCE writes for the dummy server's playback ports.
jack_setup='<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="" audioDeviceRate="48000.0"/>'

# The saved device setup ("audioSetup") in one canonical line: its element
# and attributes in order, or the plain text JUCE stores for no setup.
saved_setup() {
    python3 - "$settings" << 'EOF'
import sys, xml.etree.ElementTree as ET
for value in ET.parse(sys.argv[1]).getroot().iter("VALUE"):
    if value.get("name") != "audioSetup":
        continue
    child = list(value)
    if child:
        print(child[0].tag, sorted(child[0].attrib.items()))
    else:
        print("text", repr(value.get("val", "")))
    break
else:
    print("absent")
EOF
}
# Puts a device setup into the settings file as JUCE stores one: the element
# inside the value.
seed_setup() { # xml
    python3 - "$settings" "$1" << 'EOF'
import sys, xml.etree.ElementTree as ET
tree = ET.parse(sys.argv[1])
value = ET.SubElement(tree.getroot(), "VALUE", name="audioSetup")
value.append(ET.fromstring(sys.argv[2]))
tree.write(sys.argv[1], encoding="UTF-8", xml_declaration=True)
EOF
}

# The server this check holds the name of, started again under that name.
# Its clients open under the machine-wide JACK lock (see app-jack.sh), let go
# once the app's ports are back, so that the app's own client and its look
# for the server take no other check's socket.
restart_jack() { # label
    jack_open_begin
    jackd --no-realtime --sync --timeout 2000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$work/jackd-$1.log" 2>&1 &
    jack_pid=$!
    if ! wait_until 150 "jackd $JACK_DEFAULT_SERVER to answer again ($1)" jack_answers; then
        cat "$work/jackd-$1.log"
        exec {jack_open_fd}>&-
        return 1
    fi
}

# Seconds since a moment taken with `now`.
now() { echo "${EPOCHREALTIME/./}"; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", (b - a) / 1000000 }'; }

# Two seconds recorded again until they hold the patch's tone; the moment the
# recording that held it was asked for is in $recorded_from.
plays_patch() {
    recorded_from="$(now)"
    record_for 2 "$work/out.wav" > /dev/null 2>&1 && "$tool" measure "$work/out.wav" "$tone" > "$work/measure.log" 2>&1
}
expect_tone() { # what
    if wait_until 60 "the patch's tone of $tone Hz ($1)" plays_patch; then
        echo "$1: plays $tone Hz"
    else
        fail "$1: the recording does not hold the patch's tone"
        cat "$work/measure.log" 2> /dev/null || true
    fi
}

# The server comes back: within 10 s of its first answer the ports are back
# and a recording begun then holds the sound; then the notice goes.
expect_back() { # label
    restart_jack "$1" || { fail "$1: the server did not start again"; return; }
    local from; from="$(now)"
    if wait_until 10 "Tidewell's two output ports back ($1)" outputs_registered; then
        echo "$1: ports back $(since "$from") s after the server answered"
    else
        fail "$1: no Tidewell ports within 10 s of the server's return"
    fi
    exec {jack_open_fd}>&-
    expect_tone "$1"
    local late; late="$(awk -v a="$from" -v b="$recorded_from" 'BEGIN { printf "%.1f", (b - a) / 1000000 }')"
    echo "$1: the recording that holds the sound began $late s after the server answered"
    awk -v s="$late" 'BEGIN { exit !(s <= 10) }' || fail "$1: the sound came back only $late s after the server answered"
    wait_until 30 "the notice to go ($1)" screen_shows "$1-back" notice_gone || fail "$1: the notice stays after the sound came back"
}

expect_notice() { # label
    wait_until 30 "the audio notice ($1)" notice_shown || fail "$1: no audio notice at ($notice_x, $notice_y)"
}

kill_server() { # signal label
    kill "-$1" "$jack_pid" 2> /dev/null || true
    wait_until 60 "the server to end after SIG$1" ended "$jack_pid" || fail "$2: the server did not end on SIG$1"
    wait "$jack_pid" 2> /dev/null || true
    jack_pid=""
}

# Quits the app with SIGTERM (the quit path with its save) and waits for it.
quit_app() { # label
    kill -TERM "$app_pid"
    if ! wait_until 120 "the app to quit ($1)" ended "$app_pid"; then
        fail "$1: the app did not quit on SIGTERM"
        return
    fi
    local code=0
    wait "$app_pid" || code=$?
    app_pid=""
    [ "$code" -eq 0 ] || fail "$1: exit status $code after SIGTERM"
}

check_server() {
    "$tool" write "$settings" opened=true zoom=1 theme=4
    seed_setup "$jack_setup"
    local setup_before patch_before
    setup_before="$(saved_setup)"

    start_jack
    # A first run that quits while it plays: what the app saves then (the
    # editor adds its own keys to a patch when it opens it) is what a quit
    # while the device is away must save too.
    start_app_on_jack "$work/app-first.log"
    wait_for_editor
    wait_for_outputs || { cat "$work/app-first.log"; exit 1; }
    quit_app "a quit while it plays"
    [ "$(saved_setup)" = "$setup_before" ] \
        || fail "a quit while it plays changed the saved device setup: $(saved_setup), not $setup_before"
    patch_before="$("$tool" patch "$settings")"
    sed -i '/name="windowX"/d; /name="windowY"/d' "$settings"

    start_app_on_jack "$work/app.log"
    wait_for_editor
    wait_for_outputs || { cat "$work/app.log"; exit 1; }
    expect_tone "at start"
    wait_until 30 "no audio notice while it plays" screen_shows playing notice_gone || fail "a notice shows while the app plays"

    local signal
    for signal in KILL TERM; do
        kill_server "$signal" "SIG$signal"
        expect_notice "after SIG$signal"
        kill -0 "$app_pid" 2> /dev/null || { fail "the app ended with the server"; cat "$work/app.log"; exit 1; }
        expect_back "after SIG$signal"
    done

    # Quit while the device is away.
    kill_server KILL "quit while away"
    expect_notice "before the quit"
    quit_app "quit while away"
    [ "$(saved_setup)" = "$setup_before" ] \
        || fail "the saved device setup changed: $(saved_setup), not $setup_before"
    [ "$("$tool" patch "$settings")" = "$patch_before" ] || fail "the patch saved at the quit while away differs from the one before"
    "$tool" check "$settings" || fail "the settings file written at the quit does not load"
    grep -q 'name="windowX"' "$settings" || fail "the quit while away did not save the settings (no window position)"
}

check_none() {
    local round setup_before
    for round in first saved; do
        rm -rf "$HOME/.Tidewell"
        "$tool" write "$settings" opened=true zoom=1 theme=4
        [ "$round" = first ] || seed_setup "$jack_setup"
        setup_before="$(saved_setup)"

        # The pool's name, with no server of it running yet.
        start_jack
        stop_jack
        setsid "$app" > "$work/app-$round.log" 2>&1 &
        app_pid=$!
        wait_for_editor
        expect_notice "$round: a start without a device"
        kill -0 "$app_pid" 2> /dev/null || { fail "$round: the app did not keep running"; cat "$work/app-$round.log"; exit 1; }
        expect_back "$round: a server after a start without one"
        quit_app "$round"
        # With no setup saved the holder stores none; a saved one stays.
        local after; after="$(saved_setup)"
        if [ "$round" = first ]; then
            [ "$after" = "text ''" ] || [ "$after" = absent ] || fail "$round: the quit saved the device setup $after"
        else
            [ "$after" = "$setup_before" ] || fail "$round: the saved device setup changed: $after, not $setup_before"
        fi
        stop_jack
        exec {jack_lock_fd}>&-
    done
}

case "$part" in
    server) check_server; summary="the app comes back after its JACK server is killed and started again, and keeps its setup" ;;
    none) check_none; summary="the app says it has no device and plays once a server starts" ;;
    *) echo "unknown part: $part"; exit 2 ;;
esac

if [ "$failures" -ne 0 ]; then
    for log in "$work"/app*.log; do echo "--- $log"; tail -n 30 "$log"; done
    exit 1
fi
echo "$summary"
