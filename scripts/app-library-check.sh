#!/usr/bin/env bash
# Runs the real standalone app under a virtual 2560 x 1600 display, starting
# from factory row 0 as the library loads it, and drives the header with
# xdotool: ">" steps to row 1 (its finish shows at the toolbar's corner),
# QUICK SAVE writes one file into My Patches, the star one favourite.
# Usage: app-library-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

. "$(dirname "$0")/app-screen.sh"
export XDG_CONFIG_HOME="$HOME/.config"
patches="$HOME/.config/Application Support/ZORLIN/Patches"
archive="$HOME/.config/Application Support/ZORLIN/Patch Archive"

"$tool" write-factory 0 "$HOME/.Tidewell/Tidewell.settings" "libraryCollection=Factory / MIDI Instruments"

start_app

# A colour at an editor position in a named screenshot.
at() { "$tool" pixel "$work/$1.png" $((cx + $2)) $((cy + $3)); }

# The editor's top-left corner: the first block of row 0's cabinet colour
# (Blueprint) on the screen.
row0_shown() {
    xdotool search --name '^Tidewell$' > /dev/null 2>&1 && shot start \
        && read -r cx cy < <("$tool" corner "$work/start.png" 10202e 2> /dev/null)
}
wait_until 90 "the rack window showing row 0's cabinet colour 10202e" row0_shown \
    || { echo "the rack window did not appear"; cat "$work/app.log"; exit 1; }
echo "editor at ($cx, $cy)"

# The .zrack files directly in a folder, once at least one is there.
zrack_files() { find "$1" -maxdepth 1 -name '*.zrack' 2> /dev/null || true; }
holds_zrack() { [ -n "$(zrack_files "$1")" ]; }
wait_for_files() {
    wait_until 60 "a .zrack file in $1" holds_zrack "$1" >&2 || true
    zrack_files "$1"
}

# Header buttons at zoom 1: the centre of each button's header box.
click() { xdotool mousemove $((cx + $1)) $((cy + $2)) click 1; }

# ">": row 1, whose finish (Midnight) paints the toolbar's corner.
[ "$(at start 2 3)" = "10202e" ] || fail "row 0 shows $(at start 2 3) at (2, 3), not 10202e"
click 676 19
shows_row1() { shot next && [ "$(at next 2 3)" = "141210" ]; }
wait_until 60 "row 1's cabinet colour 141210 at (2, 3) after \">\"" shows_row1 || true
[ "$(at next 2 3)" = "141210" ] || fail "after \">\" (2, 3) is $(at next 2 3), not row 1's 141210"

# QUICK SAVE: one "<Adjective Noun>.zrack" carrying its own name.
click 810 19
saved="$(wait_for_files "$patches/My Patches")"
count="$(printf '%s' "$saved" | grep -c . || true)"
if [ "$count" -ne 1 ]; then
    fail "QUICK SAVE left $count files in My Patches"
else
    base="$(basename "$saved" .zrack)"
    [[ "$base" =~ ^[A-Z][a-z]+\ [A-Z][a-z]+$ ]] || fail "the saved name \"$base\" is not two words"
    grep -q "patchName=\"$base\"" "$saved" || fail "the saved file does not carry patchName=\"$base\""
fi

# The star: one favourite under the patch's digest, active.
click 620 19
favourite="$(wait_for_files "$archive/Favorites")"
count="$(printf '%s' "$favourite" | grep -c . || true)"
if [ "$count" -ne 1 ]; then
    fail "the star left $count files in Favorites"
else
    [[ "$(basename "$favourite")" =~ ^[0-9a-f]{64}\.zrack$ ]] || fail "the favourite is named $(basename "$favourite")"
    grep -q 'favoriteActive="1"' "$favourite" || fail "the favourite is not active"
fi

kill -0 "$app_pid" 2>/dev/null || fail "the app exited"
if [ "$failures" -ne 0 ]; then
    cat "$work/app.log"
    exit 1
fi
echo "\">\" stepped to row 1, QUICK SAVE wrote $(basename "$saved"), the star wrote a favourite"
