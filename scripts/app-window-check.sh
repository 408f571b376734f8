#!/usr/bin/env bash
# Runs the real standalone app under a virtual 2560 x 1600 display, starting
# from a saved state with the Brass finish, the module drawer closed and the
# computer drawer open, and checks the rack window by screenshots: the closed
# drawer's strip, "+" growing the strip and the window, F11 filling the screen
# and fitting the rack, F11 again giving the window back.
# Usage: app-window-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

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

"$tool" write "$HOME/.Tidewell/Tidewell.settings" opened=true zoom=1 theme=7 cableway=3 shelfOpen=false sysOpen=true

setsid "$app" > "$work/app.log" 2>&1 &
app_pid=$!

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
# of the Brass cabinet colour.
locate() {
    shot_name="$1"
    shot "$shot_name"
    read -r cx cy < <("$tool" corner "$work/$shot_name.png" 2a1e10) || return 1
}

window_size() {
    local id; id="$(xdotool search --name '^Tidewell$' | head -1)"
    xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p'
}

for _ in $(seq 1 100); do
    if xdotool search --name '^Tidewell$' > /dev/null 2>&1 && locate start 2> /dev/null; then
        break
    fi
    sleep 0.2
done
locate start || { echo "the rack window did not appear"; cat "$work/app.log"; exit 1; }
echo "editor at ($cx, $cy), window $(window_size)"

expect_colour 2 3 2a1e10 2 "the toolbar strip shows the Brass cabinet"
expect_colour 2 200 1d150b 3 "the closed module drawer's strip is darkened"
expect_colour 20 200 1d150b 3 "the closed module drawer's strip is 26 px wide"
expect_not_colour 40 200 1d150b 3 "the rack begins after the strip"
before="$(window_size)"

# "+" zooms to 1.15: the strip is 29.9 px and the window grows with the rack.
xdotool mousemove $((cx + 1601)) $((cy + 19)) click 1
sleep 0.5
locate zoomed
expect_colour 28 200 1d150b 3 "the strip grows with the zoom"
expect_not_colour 31 200 1d150b 3 "the zoomed strip ends at 30 px"
zoomed="$(window_size)"
bw="${before%x*}"; bh="${before#*x}"; zw="${zoomed%x*}"; zh="${zoomed#*x}"
[ $((zw - bw)) -eq $((2098 - 1824)) ] && [ $((zh - bh)) -eq $((1076 - 936)) ] \
    || fail "the window grew from $before to $zoomed, not by the rack's 274 x 140"

# F11: the window takes the screen and the rack is fitted to it at once.
xdotool key F11
sleep 0.2
locate full
[ "$(window_size)" = "2560x1600" ] || fail "full screen window is $(window_size)"
expect_colour 34 200 1d150b 3 "the fitted strip is 36 px"
expect_not_colour 38 200 1d150b 3 "the fitted strip ends at 36 px"

# F11 again: the earlier zoom and window come back.
xdotool key F11
sleep 0.5
locate windowed
[ "$(window_size)" = "$zoomed" ] || fail "the window came back as $(window_size), not $zoomed"
expect_colour 28 200 1d150b 3 "the zoom of before full screen"
expect_not_colour 31 200 1d150b 3 "the zoom of before full screen"

kill -0 "$app_pid" 2>/dev/null || fail "the app exited"
if [ "$failures" -ne 0 ]; then
    cat "$work/app.log"
    exit 1
fi
echo "the rack window zooms, fills the screen and gives the window back"
