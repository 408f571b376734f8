# Shared by the app checks that play through JACK: a private JACK server on
# the dummy driver (48 kHz, 512 frames), which the app finds by the default
# server name. The caller sets: work (a scratch folder for the log); it
# stops the server through $jack_pid when it ends (stop_jack).
#
# JACK keeps a machine-wide table of servers in /dev/shm with room for only a
# few, and a server that dies without a clean exit leaves its entry behind
# until a server of the same name starts again. So the name comes from a
# small pool, each name held by a lock for as long as its check runs: a
# crashed or killed run's entry is taken over by the next run of that name
# instead of filling the table.

start_jack() {
    local name="" k
    for k in 0 1 2 3 4 5 6 7; do
        exec {jack_lock_fd}> "/tmp/tidewell-jack-$k.lock"
        if flock -n "$jack_lock_fd"; then
            name="tidewell-jack-$k"
            break
        fi
        exec {jack_lock_fd}>&-
    done
    [ -n "$name" ] || { echo "no free JACK server name"; exit 1; }

    export JACK_DEFAULT_SERVER="$name"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
    jack_pid=$!
    for _ in $(seq 1 50); do
        jack_lsp > /dev/null 2>&1 && break
        sleep 0.1
    done
    jack_lsp > /dev/null 2>&1 || { echo "jackd did not start"; cat "$work/jackd.log"; exit 1; }
}

# Ends the server cleanly, so that it takes its entry out of the table.
stop_jack() {
    [ -n "${jack_pid:-}" ] || return 0
    kill -TERM "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
    jack_pid=""
}

# Ends a check that plays through JACK: a recording still running, then the
# app, so that the server ends with no client attached, then the server and
# the scratch folder. Checks install it with `trap stop_all EXIT`.
stop_all() {
    [ -n "${capture_pid:-}" ] && kill "$capture_pid" 2>/dev/null || true
    [ -n "${app_pid:-}" ] && kill -- "-$app_pid" 2>/dev/null || true
    wait "${app_pid:-0}" 2>/dev/null || true
    stop_jack
    cleanup
}

# Waits up to 10 s for the app's two output ports; false when they never come.
wait_for_outputs() {
    for _ in $(seq 1 100); do
        [ "$(jack_lsp 2>/dev/null | grep -ci 'tidewell:out')" -ge 2 ] && return 0
        sleep 0.1
    done
    return 1
}
