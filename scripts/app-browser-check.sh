#!/usr/bin/env bash
# Runs the real standalone app on JACK's dummy driver under a virtual
# 2560 x 1600 display, starting from factory row 73 ("Comms Chorus", a drone
# in the Neon finish), and drives the patch browser with xdotool: LIBRARY
# opens it on Pads & Drones, a search for "cryo" and a click load "Cryo Bay"
# (its finish on screen, its drone on D and A recorded), a click on the row's
# star stores a favourite, and "Save a copy" writes "Night Bell" into My
# Patches.
# Usage: app-browser-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=0a0816   # Neon
. "$(dirname "$0")/app-screen.sh"
export XDG_CONFIG_HOME="$HOME/.config"
patches="$HOME/.config/Application Support/ZORLIN/Patches"
archive="$HOME/.config/Application Support/ZORLIN/Patch Archive"
. "$(dirname "$0")/app-jack.sh"
trap stop_all EXIT

"$tool" write-factory 73 "$HOME/.Tidewell/Tidewell.settings"

start_jack

start_app
wait_for_editor

# A pixel of a screenshot relative to the browser (bx, by), and clicks.
in_browser() { "$tool" pixel "$work/$1.png" $((bx + $2)) $((by + $3)); }
click() { xdotool mousemove $((cx + $1)) $((cy + $2)) click 1; }
click_browser() { xdotool mousemove $((bx + $1)) $((by + $2)) click 1; }

# LIBRARY (header box at zoom 1): the browser's own fill, 600 x 480.
click 731 19
browser_shown() { shot library && read -r bx by < <("$tool" corner "$work/library.png" 1a1a1f 2> /dev/null); }
wait_until 60 "the browser's fill 1a1a1f on screen after LIBRARY" browser_shown \
    || { echo "LIBRARY opened no browser"; cat "$work/app.log"; exit 1; }
echo "browser at ($bx, $by)"
for point in "1 1" "598 1" "1 478" "598 478" "300 8" "8 240" "590 240"; do
    read -r x y <<< "$point"
    [ "$(in_browser library "$x" "$y")" = "1a1a1f" ] || fail "the browser's ($x, $y) is $(in_browser library "$x" "$y"), not 1a1a1f"
done

# The search field, "cryo", then the one row left: Cryo Bay, whose finish
# shows at the editor's corner. The browser is a call-out inside the rack
# window, which keeps the keyboard: the click, the keys and the next click
# reach it in the order they are sent, and the list is filtered as each key
# is typed.
click_browser 430 74
xdotool type --delay 60 cryo
click_browser 118 123
wait_until 60 "Cryo Bay's cabinet colour 2b2018 at (2, 3)" screen_shows cryo colour_at 2 3 2b2018 0 || true
expect_colour 2 3 2b2018 0 "after loading Cryo Bay"
[ "$(in_browser cryo 590 240)" = "1a1a1f" ] || fail "the browser closed after the load"

# Its drone, D and A. After another drone the A enters some seconds late
# (the modules keep their running state through a patch change), so six
# seconds are recorded again until both sound.
drone_heard() {
    rm -f "$work/cryo.wav"
    record_for 6 "$work/cryo.wav" || true
    [ -s "$work/cryo.wav" ] && "$tool" peaks "$work/cryo.wav" 146.8 220 > "$work/peaks.log" 2>&1
}
if ! wait_until 90 "Cryo Bay's drone at 146.8 and 220 Hz" drone_heard; then
    if [ ! -s "$work/cryo.wav" ]; then
        fail "nothing recorded"
        cat "$work/capture.log"
    else
        cat "$work/peaks.log"
        fail "the recording after loading Cryo Bay does not hold 146.8 and 220 Hz"
    fi
fi

# The row's star area: a favourite of factory row 72.
click_browser 558 123
favourites() { find "$archive/Favorites" -maxdepth 1 -name '*.zrack' 2> /dev/null || true; }
has_favourite() { [ -n "$(favourites)" ]; }
wait_until 60 "a favourite in Favorites" has_favourite || true
favourite="$(favourites)"
if [ "$(printf '%s' "$favourite" | grep -c . || true)" -ne 1 ]; then
    fail "the star left \"$favourite\" in Favorites"
else
    [[ "$(basename "$favourite")" =~ ^[0-9a-f]{64}\.zrack$ ]] || fail "the favourite is named $(basename "$favourite")"
    grep -q 'favoriteSource="factory:72"' "$favourite" || fail "the favourite does not come from factory:72"
fi

# "Save a copy", a name over the selected one, "Save".
click_browser 449 446
xdotool type --delay 60 "Night Bell"
click_browser 469 404
saved="$patches/My Patches/Night Bell.zrack"
wait_until 60 "My Patches/Night Bell.zrack" exists "$saved" || true
[ -f "$saved" ] || fail "Save a copy wrote $(find "$patches" -name '*.zrack' | tr '\n' ' '), not My Patches/Night Bell.zrack"
shot saved

finish "LIBRARY opened the browser, the search loaded Cryo Bay and its drone, the star stored a favourite, Save a copy wrote Night Bell"
