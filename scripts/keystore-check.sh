#!/usr/bin/env bash
# Runs the secret-store tests with a fresh HOME, XDG_CONFIG_HOME and
# XDG_RUNTIME_DIR, twice:
#  1. against a real GNOME Keyring on a private D-Bus session, its login
#     keyring unlocked with a password (a keyring with an empty password may
#     be stored unencrypted, and the plaintext checks would rightly find the
#     key in it);
#  2. with a session bus address that points at a socket nobody serves.
# Usage: keystore-check.sh <path to tidewell_keystore_tests> [gtest options]
set -euo pipefail

tests="$1"
shift

if [ "${TIDEWELL_KEYSTORE_PHASE:-}" = "keyring" ]; then
    # Inside dbus-run-session. The password goes in on stdin, never in argv.
    printf '%s' "tidewell-test-keyring" | gnome-keyring-daemon --foreground --unlock --components=secrets \
        > "$TIDEWELL_KEYSTORE_SANDBOX/keyring.log" 2>&1 &
    keyring_pid=$!
    trap 'kill "$keyring_pid" 2>/dev/null || true; wait "$keyring_pid" 2>/dev/null || true' EXIT

    # Waits for the daemon to take the name, or to end.
    owned() {
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"
    }
    owned_or_ended() { owned || ! kill -0 "$keyring_pid" 2>/dev/null; }
    . "$(dirname "$0")/app-wait.sh"
    wait_until 60 "gnome-keyring-daemon to take org.freedesktop.secrets" owned_or_ended || true
    if ! owned; then
        echo "FAIL: gnome-keyring-daemon did not take the Secret Service name"
        cat "$TIDEWELL_KEYSTORE_SANDBOX/keyring.log"
        exit 1
    fi

    exec_status=0
    "$tests" --gtest_brief=1 --gtest_filter='SecretService*' "$@" || exec_status=$?
    exit "$exec_status"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fresh_environment() {
    rm -rf "$work/$1"
    mkdir -p "$work/$1/home" "$work/$1/config" "$work/$1/run"
    chmod 700 "$work/$1/run"
    export TIDEWELL_KEYSTORE_SANDBOX="$work/$1"
    export HOME="$work/$1/home" XDG_CONFIG_HOME="$work/$1/config" XDG_RUNTIME_DIR="$work/$1/run"
    unset XDG_DATA_HOME DBUS_SESSION_BUS_ADDRESS
}

failures=0

fresh_environment keyring
TIDEWELL_KEYSTORE_PHASE=keyring dbus-run-session -- "$0" "$tests" "$@" || failures=$((failures + 1))

# A socket file with nobody listening: connecting is refused at once.
fresh_environment nobus
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$XDG_RUNTIME_DIR/bus-nobody"
DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus-nobody" \
    "$tests" --gtest_brief=1 --gtest_filter='NoSecretService*' "$@" || failures=$((failures + 1))

[ "$failures" -eq 0 ]
