# The waits the app checks share; sourced by app-screen.sh and app-jack.sh.
#
# Every wait below is a deadline in wall-clock seconds, not a count of
# polls: a loaded machine polls less often, and the deadline must still
# mean the same time. The deadlines are many times what a quiet machine
# needs; a wait that succeeds returns at once, so they cost nothing there.
#
# Runs a command until it succeeds or the seconds have passed; on a
# timeout it says what it waited for and returns false. Between tries it
# sends the app nothing: what the app queued for itself must run without
# another input event to wake it.
wait_until() { # seconds "what it waits for" command...
    local seconds="$1" what="$2"
    shift 2
    local end=$(( ${EPOCHREALTIME/./} + seconds * 1000000 ))
    until "$@"; do
        if [ "${EPOCHREALTIME/./}" -ge "$end" ]; then
            echo "timed out after $seconds s waiting for: $what" >&2
            return 1
        fi
        sleep 0.1
    done
}

# A file's content as a fingerprint, empty while there is no file; with
# `differs_from` it waits for a file to be written again.
fingerprint() { md5sum 2> /dev/null < "$1" | cut -c1-32 || true; }
differs_from() { [ "$(fingerprint "$1")" != "$2" ]; }
exists() { [ -e "$1" ]; }

# Whether a process has ended (gone, or a zombie waiting to be reaped).
ended() { # pid
    local state
    state="$(sed 's/.*) //' "/proc/$1/stat" 2> /dev/null | cut -d' ' -f1)" || return 0
    [ -z "$state" ] || [ "$state" = Z ]
}

# Ends a process the check started, and its process group with `group`:
# SIGTERM, then a wait for it to end; one still running after the seconds
# given is killed, so that a hung app or server never holds the check until
# the test command's limit. Reaps it when it is this shell's child.
end_process() { # pid seconds [group]
    local pid="$1" seconds="$2" target="$1"
    [ -n "$pid" ] && [ "$pid" != 0 ] || return 0
    [ "${3:-}" = group ] && target="-$pid"
    kill -TERM -- "$target" 2> /dev/null || true
    if ! wait_until "$seconds" "process $pid to end after SIGTERM" ended "$pid" 2> /dev/null; then
        echo "process $pid did not end within $seconds s of SIGTERM: killed" >&2
        kill -KILL -- "$target" 2> /dev/null || true
    fi
    wait "$pid" 2> /dev/null || true
}
