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
    [ -n "${app_pid:-}" ] && kill -- "-$app_pid" 2>/dev/null || true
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

start_app() {
    setsid "$app" > "$work/app.log" 2>&1 &
    app_pid=$!
}

shot() { import -window root "$work/$1.png"; }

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

window_size() {
    local id; id="$(xdotool search --name '^Tidewell$' | head -1)"
    xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p'
}

# Waits for the window and takes the first screenshot, "start".
wait_for_editor() {
    for _ in $(seq 1 100); do
        if xdotool search --name '^Tidewell$' > /dev/null 2>&1 && locate start 2> /dev/null; then
            break
        fi
        sleep 0.2
    done
    locate start || { echo "the rack window did not appear"; cat "$work/app.log"; exit 1; }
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
