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

. "$(dirname "${BASH_SOURCE[0]}")/app-wait.sh"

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

    clear_stale_jack_db
    export JACK_DEFAULT_SERVER="$name"
    export JACK_NO_AUDIO_RESERVATION=1
    # A check ended by force (a timeout kills it outright) leaves its server
    # going down while the name's lock is free again: a new server of that
    # name then finds it "already active" and quits. It is started again
    # once that one is gone.
    local try
    for try in 1 2 3 4 5; do
        jackd --no-realtime --sync --timeout 2000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
        jack_pid=$!
        wait_until 150 "jackd $name to answer jack_lsp" jack_answers_or_quit || break
        ended "$jack_pid" || return 0
        grep -q "already active" "$work/jackd.log" || break
        wait "$jack_pid" 2> /dev/null || true
        echo "a server named $name was still going down: jackd started again" >&2
        sleep 2
    done
    echo "jackd did not start"
    cat "$work/jackd.log"
    exit 1
}
# Whether a new server answers: a listing that hangs is ended after 15 s and
# tried again, so that one hung client does not use up the whole wait.
jack_answers_or_quit() { jack_answers || ended "$jack_pid"; }
jack_answers() { timeout -s KILL 15 jack_lsp > /dev/null 2>&1; }
# libjack's clients now and then hang for good while they open or close, the
# port listing's as well as the app's: a listing that has not answered within
# this many seconds (it takes milliseconds) is ended and tried again.
jack_lsp_seconds=30

# Every JACK client of this account joins one metadata database in /dev/shm.
# A client killed while it created that database leaves its region file
# empty, and from then on every client fails to join it and never opens:
# the app would register no ports. An empty region file older than half a
# minute (creating one takes milliseconds) is such a leftover.
clear_stale_jack_db() {
    local db="/dev/shm/jack_db-$(id -u)"
    if [ -f "$db/__db.001" ] && [ ! -s "$db/__db.001" ] \
       && [ -n "$(find "$db/__db.001" ! -newermt '-30 seconds' 2> /dev/null)" ]; then
        echo "removing the JACK metadata database left empty by a killed client"
        rm -rf "$db"
    fi
}

# Ends the server cleanly, so that it takes its entry out of the table.
stop_jack() {
    [ -n "${jack_pid:-}" ] || return 0
    end_process "$jack_pid" 60
    jack_pid=""
}

# Ends a check that plays through JACK: a recording still running, then the
# app, so that the server ends with no client attached, then the server and
# the scratch folder. Checks install it with `trap stop_all EXIT`.
stop_all() {
    [ -n "${capture_pid:-}" ] && kill "$capture_pid" 2>/dev/null || true
    end_process "${app_pid:-}" 60 group
    stop_jack
    cleanup
}

# JACK names a client's socket after the client alone, in the one folder
# every server of the machine shares, and a client that opens takes over a
# socket of its name. So two checks whose apps (or recordings, or port
# listings) open their clients at the same moment, each on a server of its
# own, can take each other's socket: one of them then finds no server. An
# app on a private server is therefore started under a machine-wide lock,
# let go once its outputs are registered (or after a minute), a recording
# opens under a lock of its own (open_recording), and a port listing is
# tried again.
# The app must not inherit the lock: its start closes $jack_open_fd
# (start_app_on_jack does all this).
jack_open_begin() {
    exec {jack_open_fd}> /tmp/tidewell-jack-open.lock
    [ -z "${JACK_DEFAULT_SERVER:-}" ] || flock -w 300 "$jack_open_fd" || true
}
jack_open_end() {
    [ -z "${JACK_DEFAULT_SERVER:-}" ] || wait_until 60 "Tidewell's two JACK output ports" outputs_registered 2> /dev/null || true
    exec {jack_open_fd}>&-
}
# Starts the app on the private server, its output in the given file, and
# sets app_pid. libjack (1.9.21) now and then hangs for good in
# jack_client_close while JUCE's device scan opens and at once closes its
# probe client: on a loaded machine about one start in ten, before any of
# the app's own code runs. Such an app shows no window, registers no ports
# and does not end on SIGTERM. A start that hangs there (its main thread's
# stack says so) is ended and made once more, and the check says so.
start_app_on_jack() { # log file
    local try
    for try in 1 2; do
        jack_open_begin
        setsid "$app" > "$1" 2>&1 {jack_open_fd}>&- &
        app_pid=$!
        jack_open_end
        [ "$try" = 1 ] && jack_scan_hung "$app_pid" || return 0
        echo "the app hung in libjack's jack_client_close during its JACK device scan: started again" >&2
        kill -KILL -- "-$app_pid" 2> /dev/null || true
        wait "$app_pid" 2> /dev/null || true
    done
}
jack_scan_hung() { # pid
    [ -n "${JACK_DEFAULT_SERVER:-}" ] && ! outputs_registered && command -v gdb > /dev/null || return 1
    local stack
    stack="$(timeout 60 gdb -p "$1" -batch -ex 'thread 1' -ex bt 2> /dev/null || true)"
    grep -q jack_client_close <<< "$stack" && grep -q scanForDevices <<< "$stack"
}

# The server's ports (jack_lsp's options), tried a few times.
list_ports() {
    local k out
    for k in 1 2 3 4 5; do
        out="$(timeout -s KILL "$jack_lsp_seconds" jack_lsp "$@" 2> /dev/null)" && { printf '%s\n' "$out"; return 0; }
        sleep 0.2
    done
    return 1
}

# Waits for the app's two output ports; false when they never come.
outputs_registered() { [ "$(list_ports | grep -ci 'tidewell:out' || true)" -ge 2 ]; }
wait_for_outputs() {
    wait_until 60 "Tidewell's two JACK output ports" outputs_registered
}

# Whether a recording (jack_capture) is connected to both of the app's
# outputs: from then on it records what the app plays.
capture_connected() {
    local links
    links="$(list_ports -c | awk '/^[^ \t]/ { port = $0; next } port ~ /^Tidewell:out_[12]$/ && /jack_capture/ { print port }' | sort -u | wc -l)"
    [ "$links" -ge 2 ]
}

# Starts a recording of both outputs into a file (further jack_capture
# options after it), its log in capture.log, and returns once it is
# connected, so that what is played from then on is in it; false when it
# never connects. Its client opens under the recordings' lock, let go once
# it is connected or has ended.
open_recording() { # file [options...]
    local file="$1" lock ok=0
    shift
    exec {lock}> /tmp/tidewell-jack-capture.lock
    flock -w 300 "$lock" || true
    jack_capture --daemon "$@" --port Tidewell:out_1 --port Tidewell:out_2 "$file" > "$work/capture.log" 2>&1 {lock}>&- &
    capture_pid=$!
    wait_until 30 "the recording to connect to Tidewell:out_1 and out_2" connected_or_ended "$capture_pid" || ok=1
    exec {lock}>&-
    [ "$ok" -eq 0 ] && capture_connected
}
connected_or_ended() { capture_connected || ended "$1"; }

# A recording that runs until stop_recording. The file starts no later than
# the connection.
start_recording() { # file
    open_recording "$work/$1"
}
# A recording of some seconds, over when this returns.
record_for() { # seconds file
    local code=0
    open_recording "$2" -d "$1" 2> /dev/null || true
    wait "$capture_pid" || code=$?
    capture_pid=""
    return "$code"
}
stop_recording() {
    [ -n "${capture_pid:-}" ] || return 0
    kill -INT "$capture_pid" 2> /dev/null || true
    wait "$capture_pid" 2> /dev/null || true
    capture_pid=""
}

# Judges a recording of a held gesture: silent over 0.1-0.9 s, `hz` on both
# channels from 0.1 to 0.5 s after the sound first comes, silent over its last
# second. The caller's texts name the gesture in each failure.
judge_held_tone() { # wav hz "before" "held" "after"
    [ -s "$1" ] || { fail "nothing recorded"; cat "$work/capture.log"; return; }
    "$tool" quiet "$1" 0.1 0.9 -60 || fail "$3"
    local from length
    if from="$("$tool" onset "$1" -60)"; then
        echo "sound from $from s"
        "$tool" tone "$1" "$(awk -v t="$from" 'BEGIN { print t + 0.1 }')" \
            "$(awk -v t="$from" 'BEGIN { print t + 0.5 }')" "$2" || fail "$4"
    else
        fail "$4: the recording stays silent"
    fi
    length="$("$tool" length "$1")"
    "$tool" quiet "$1" "$(awk -v t="$length" 'BEGIN { print t - 1 }')" "$length" -60 || fail "$5"
}
