# Shared by the app checks that play through JACK: a private JACK server on
# the dummy driver (48 kHz, 512 frames), which the app finds by the default
# server name. The caller sets: work (a scratch folder for the log); it
# stops the server through $jack_pid when it ends.

start_jack() {
    export JACK_DEFAULT_SERVER="$1"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
    jack_pid=$!
    for _ in $(seq 1 50); do
        jack_lsp > /dev/null 2>&1 && break
        sleep 0.1
    done
    jack_lsp > /dev/null 2>&1 || { echo "jackd did not start"; cat "$work/jackd.log"; exit 1; }
}

# Waits up to 10 s for the app's two output ports; false when they never come.
wait_for_outputs() {
    for _ in $(seq 1 100); do
        [ "$(jack_lsp 2>/dev/null | grep -ci 'tidewell:out')" -ge 2 ] && return 0
        sleep 0.1
    done
    return 1
}
