# Shared by the app checks that look at the rack window: start the real app
# under the virtual display this script runs in, take screenshots, find the
# editor in them and compare colours at editor positions.
# The caller sets: app, tool (tidewell_state_tool), cabinet (rrggbb of the
# finish's cabinet colour, which the editor's top-left corner shows).
# TIDEWELL_SHOTS=<folder> keeps the screenshots.

work="$(mktemp -d)"
export HOME="$work/home"
mkdir -p "$HOME"

cleanup() {
    # The app runs in a process group of its own.
    end_process "${app_pid:-}" 60 group
    wait 2>/dev/null || true
    if [ -n "${TIDEWELL_SHOTS:-}" ]; then
        mkdir -p "$TIDEWELL_SHOTS"
        cp "$work"/*.png "$TIDEWELL_SHOTS"/ 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# wait_until and the waits every check shares.
. "$(dirname "${BASH_SOURCE[0]}")/app-wait.sh"

# The waits send the app nothing between their tries: work the app queued
# for itself (a menu to show, a timer's save, a drop's result) must be done
# without another input event to wake it.

# A runtime folder of the check's own, and no secret store: a session bus
# address nobody listens on fails every key look-up at once, so an
# assistant run goes out without a key, as to a local model server.
runtime_without_keyring() {
    export XDG_RUNTIME_DIR="$work/run"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$XDG_RUNTIME_DIR/bus-nobody"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus-nobody"
}

start_app() {
    if declare -F start_app_on_jack > /dev/null; then
        start_app_on_jack "$work/app.log"
    else
        setsid "$app" > "$work/app.log" 2>&1 &
        app_pid=$!
    fi
}

shot() { import -window root "$work/$1.png"; }

# Takes a screenshot as <name> (the one `at` looks at afterwards) and runs
# the command on it: with `wait_until`, it waits for the screen to show
# something.
screen_shows() { # name command...
    shot_name="$1"
    shift
    shot "$shot_name" && "$@"
}

# Whether a new screenshot <name> differs from the screenshot <before> in a
# screen area (WxH+X+Y): a switch drawn turned, a press drawn.
area_differs() { # before name area
    shot "$2" || return 1
    convert "$work/$1.png" -crop "$3" +repage "$work/$1-area.png"
    convert "$work/$2.png" -crop "$3" +repage "$work/$2-area.png"
    [ "$(compare -metric AE "$work/$1-area.png" "$work/$2-area.png" null: 2>&1 || true)" != 0 ]
}

# Colour at an editor position of the last screenshot taken.
at() { "$tool" pixel "$work/$shot_name.png" $((cx + $1)) $((cy + $2)); }

# Whether two rrggbb colours are within a tolerance per channel.
close_to() {
    local a="$1" b="$2" tol="$3" i
    for i in 0 2 4; do
        local d=$(( 16#${a:$i:2} - 16#${b:$i:2} ))
        [ "${d#-}" -le "$tol" ] || return 1
    done
}

expect_colour() { # x y rrggbb tolerance what
    local c; c="$(at "$1" "$2")"
    close_to "$c" "$3" "$4" || fail "$5: ($1, $2) is $c, not $3"
}
# Whether the last screenshot holds a colour (or not) at an editor position.
colour_at() { close_to "$(at "$1" "$2")" "$3" "$4"; } # x y rrggbb tolerance
not_colour_at() { ! colour_at "$@"; }

expect_not_colour() {
    local c; c="$(at "$1" "$2")"
    close_to "$c" "$3" "$4" && fail "$5: ($1, $2) is $c" || true
}

# Takes a screenshot and finds the editor's top-left corner: the first block
# of the finish's cabinet colour.
locate() {
    shot_name="$1"
    shot "$shot_name"
    read -r cx cy < <("$tool" corner "$work/$shot_name.png" "$cabinet") || return 1
}

# Drags with the left button from one editor position to another, in eight
# steps so that the editor sees the movement.
drag() { # x0 y0 x1 y1
    xdotool mousemove $((cx + $1)) $((cy + $2)) mousedown 1
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $((cx + $1 + ($3 - $1) * step / 8)) $((cy + $2 + ($4 - $2) * step / 8))
        sleep 0.05
    done
    xdotool mouseup 1
}

# Sends a press once and waits for what it opens to show; the press is
# never sent again, so a press the app leaves unanswered fails the wait.
press_until() { # "what it opens" "press command" check command...
    local what="$1" press="$2"
    shift 2
    eval "$press"
    wait_until 60 "$what" "$@"
}

# The ids of the app's visible windows, and whether a window at least 50 px
# high (a menu or a list, never a one-line tooltip, which comes and goes
# with the pointer) shows that is not among the given ids: menus and the
# lists of boxes are windows of their own.
visible_windows() { xdotool search --onlyvisible --pid "$app_pid" 2> /dev/null | sort || true; }
new_window_since() { # "ids"
    local id h
    for id in $(comm -13 <(printf '%s\n' $1 | sort) <(visible_windows)); do
        h="$(xdotool getwindowgeometry "$id" 2> /dev/null | sed -n 's/.*Geometry: [0-9]*x//p')"
        [ "${h:-0}" -ge 50 ] && return 0
    done
    return 1
}

opened_since() { new_window_since "$1"; } # "ids"

window_size() {
    local id; id="$(xdotool search --name '^Tidewell$' | head -1)"
    xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p'
}

# Waits for the window to take the given size (a window manager's resize
# arrives late on a loaded machine); false when it never does.
size_is() { [ "$(window_size)" = "$1" ]; }
wait_for_size() { # WxH
    wait_until 30 "the window to be $1" size_is "$1"
}

# Waits for the window and takes the first screenshot, "start".
editor_shown() { xdotool search --name '^Tidewell$' > /dev/null 2>&1 && locate start 2> /dev/null; }
wait_for_editor() {
    wait_until 90 "the rack window showing the cabinet colour $cabinet" editor_shown \
        || { echo "the rack window did not appear"; cat "$work/app.log"; exit 1; }
    echo "editor at ($cx, $cy), window $(window_size)"
}

# The end of a check: the app must still run; a failure shows its log.
finish() {
    kill -0 "$app_pid" 2>/dev/null || fail "the app exited"
    if [ "$failures" -ne 0 ]; then
        cat "$work/app.log"
        exit 1
    fi
    echo "$1"
}
