#!/usr/bin/env bash
# Runs the real standalone app on JACK's dummy driver under a virtual
# 2560 x 1600 display, loads "Cryo Bay" from the patch browser (its two
# WAVEFORM REACTORs placed, the third row of the case empty, its drone
# playing), and drags WAVEFORM REACTOR from the drawer onto an empty slot of
# that row twenty times, each drop taken out again with Ctrl+Z. Every fourth
# time a cable is also pulled from the new module's OUT and let go over the
# empty slot next to it. After each release it checks, without sending the
# app any further input, that exactly one module was placed (the saved
# state), and by screenshots that no drop ghost and no cable line stayed
# drawn.
# Usage: app-drawer-drag-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=0a0816   # Neon, the finish of the patch the app starts with
. "$(dirname "$0")/app-screen.sh"
settings="$HOME/.Tidewell/Tidewell.settings"
. "$(dirname "$0")/app-jack.sh"
trap stop_all EXIT

"$tool" write-factory 73 "$settings" zoom=1

# Playing, as a musician's rack does: its panels follow the sound.
start_jack
start_app
wait_for_editor
wait_for_outputs || fail "Tidewell registered no output ports"

click() { xdotool mousemove $((cx + $1)) $((cy + $2)) click 1; }

# LIBRARY, a search for "cryo" and a click on its one row load Cryo Bay; the
# browser stays open.
browser_shown() { shot library && read -r bx by < <("$tool" corner "$work/library.png" 1a1a1f 2> /dev/null); }
press_until "the browser's fill 1a1a1f after LIBRARY" "click 731 19" browser_shown \
    || { echo "LIBRARY opened no browser"; cat "$work/app.log"; exit 1; }
click_browser() { xdotool mousemove $((bx + $1)) $((by + $2)) click 1; }
click_browser 430 74
xdotool type --delay 60 cryo
click_browser 118 123
wait_until 60 "Cryo Bay's cabinet colour 2b2018 at (2, 3)" screen_shows cryo colour_at 2 3 2b2018 0 \
    || { echo "Cryo Bay did not load"; cat "$work/app.log"; exit 1; }

# The WAVEFORM REACTORs the saved state places (the auto-save writes it a
# moment after each change).
reactors() { "$tool" get "$settings" CABINET.modules 2> /dev/null | tr ',' '\n' | grep -c '^osc' || true; }
reactors_are() { [ "$(reactors)" = "$1" ]; }
wait_until 60 "Cryo Bay's two WAVEFORM REACTORs in the saved state" reactors_are 2 \
    || { echo "the saved state holds $(reactors) WAVEFORM REACTORs, not Cryo Bay's 2"; cat "$work/app.log"; exit 1; }

# A release the app leaves undone until its next input event is the fault
# this check looks for: no wait sends it one.

# Slot s of the case's third row (12..17), in editor pixels at zoom 1 with
# the drawer open: its corner, its centre; the drawer's third tile is
# WAVEFORM REACTOR; a WAVEFORM REACTOR's OUT socket sits at (251, 403) of
# its slot.
slot_x() { echo $((198 + ($1 % 6) * 300)); }
slot_y() { echo $((40 + ($1 / 6) * 444)); }
tile_x=85
tile_y=314
# Where the pointer rests while the rack is compared: the cabinet to the
# right of the case, where nothing shows a tooltip.
rest_x=2020
rest_y=1000

# A drag as a hand makes it: eight moves, and the button let go together
# with the last move, while the app is still painting the one before.
hand_drag() { # x0 y0 x1 y1
    xdotool mousemove $((cx + $1)) $((cy + $2)) mousedown 1
    for step in 1 2 3 4 5 6 7; do
        xdotool mousemove $((cx + $1 + ($3 - $1) * step / 8)) $((cy + $2 + ($4 - $2) * step / 8))
        sleep 0.02
    done
    xdotool mousemove $((cx + $3)) $((cy + $4)) mouseup 1
}

# A screenshot of one editor area only, and the pixels in which two such
# shots differ (by more than 3 % in a channel).
grab() { # name x y w h
    import -window root -crop "$4x$5+$((cx + $2))+$((cy + $3))" +repage "$work/$1.png"
}
differing() { # name name
    /usr/bin/compare -metric AE -fuzz 3% "$work/$1.png" "$work/$2.png" null: 2>&1 || true
}
area_same() { grab "$2" "${@:3}" && [ "$(differing "$1" "$2")" = "0" ]; }     # shot name x y w h
area_differs() { grab "$2" "${@:3}" && [ "$(differing "$1" "$2")" != "0" ]; } # shot name x y w h
# Grabs an area until it shows the same twice in a row: a tooltip the
# pointer left behind has gone.
settled() { # name x y w h
    [ -e "$work/$1.png" ] && mv "$work/$1.png" "$work/$1-prev.png"
    grab "$@" && [ -e "$work/$1-prev.png" ] && [ "$(differing "$1-prev" "$1")" = "0" ]
}

# A slot is compared below its top 64 px: cables from the row above hang
# into them, and in Cryo Bay's detailed flow the trace along them moves with
# the sound. The drop ghost fills and outlines the whole slot, so what is
# left still shows one.
plate_top=64
plate_height=$((432 - plate_top))

# Each slot of the empty third row as it looks before any drag.
xdotool mousemove $((cx + rest_x)) $((cy + rest_y))
for s in 12 13 14 15 16 17; do
    wait_until 30 "slot $((s + 1)) to show the same twice" settled "empty$s" "$(slot_x "$s")" $(($(slot_y "$s") + plate_top)) 300 $plate_height \
        || { echo "the empty slot $((s + 1)) kept changing"; cat "$work/app.log"; exit 1; }
done

for i in $(seq 1 20); do
    s=$((12 + i % 6))
    x="$(slot_x "$s")"
    y="$(slot_y "$s")"

    # The first drag closes the open browser with its press, as a hand does.
    hand_drag $tile_x $tile_y $((x + 150)) $((y + 216))
    if ! wait_until 30 "drag $i: one more WAVEFORM REACTOR in the saved state" reactors_are 3; then
        fail "drag $i onto slot $((s + 1)): $(reactors) WAVEFORM REACTORs saved without a further input event, not 3"
        # Let a held-back release through, so the next drag starts clean.
        xdotool mousemove $((cx + rest_x)) $((cy + rest_y))
        wait_until 30 "drag $i: the drop to land after a pointer move" reactors_are 3 || true
    fi
    wait_until 30 "drag $i: a panel over slot $((s + 1))'s empty plate" \
        area_differs "empty$s" "placed$i" "$x" $((y + plate_top)) 300 $plate_height \
        || fail "drag $i: slot $((s + 1)) still shows its empty plate"

    if [ $((i % 4)) -eq 0 ]; then
        # The cable: from the new module's OUT, let go in the air over the
        # empty slot beside it; it makes nothing, and its line must go. The
        # line is looked for over that slot and the module's edge next to
        # it, clear of the module's lamp, which blinks with the sound.
        n=$((s == 17 ? 16 : s + 1))
        nx="$(slot_x "$n")"
        left=$((n > s ? x + 290 : nx))
        xdotool mousemove $((cx + rest_x)) $((cy + rest_y))
        wait_until 30 "cable drag $i: the rack to settle before it" settled "before-cable$i" "$left" $((y + 220)) 310 212 \
            || fail "cable drag $i: the rack kept changing before the drag"
        # Held three quarters of the way, the line shows there; then the
        # rest of the way, let go with the last move.
        x0=$((x + 251)); y0=$((y + 403)); x1=$((nx + 150)); y1=$((y + 330))
        xdotool mousemove $((cx + x0)) $((cy + y0)) mousedown 1
        for step in 1 2 3 4 5 6; do
            xdotool mousemove $((cx + x0 + (x1 - x0) * step / 8)) $((cy + y0 + (y1 - y0) * step / 8))
            sleep 0.02
        done
        wait_until 30 "cable drag $i: its line drawn while held" area_differs "before-cable$i" "held$i" "$left" $((y + 220)) 310 212 \
            || fail "cable drag $i: no line drawn where the check looks for one"
        xdotool mousemove $((cx + x0 + (x1 - x0) * 7 / 8)) $((cy + y0 + (y1 - y0) * 7 / 8))
        sleep 0.02
        xdotool mousemove $((cx + x1)) $((cy + y1)) mouseup 1
        wait_until 30 "cable drag $i: its line gone" area_same "before-cable$i" "cable$i" "$left" $((y + 220)) 310 212 \
            || fail "cable drag $i: a line stayed drawn ($(differing "before-cable$i" "cable$i") px differ)"
    fi

    xdotool key ctrl+z
    wait_until 30 "drag $i: Ctrl+Z to take the module out again" reactors_are 2 \
        || fail "drag $i: $(reactors) WAVEFORM REACTORs saved after Ctrl+Z, not 2"

    # Back to the empty plate exactly: no ghost, no outline, no line.
    xdotool mousemove $((cx + rest_x)) $((cy + rest_y))
    wait_until 30 "drag $i: slot $((s + 1)) as empty as before" area_same "empty$s" "undone$i" "$x" $((y + plate_top)) 300 $plate_height \
        || fail "drag $i: slot $((s + 1)) differs from its empty plate in $(differing "empty$s" "undone$i") px after Ctrl+Z"
    [ "$failures" -eq 0 ] || break
    echo "drag $i onto slot $((s + 1)) checked at ${SECONDS} s"
done

finish "twenty drawer drags after loading Cryo Bay each placed one module and left no ghost, and five cable drags left no line"
