#!/usr/bin/env bash
# Runs the real standalone app under a virtual 2560 x 1600 display (Blueprint
# finish, zoom 1) and checks the generator buttons' option call-outs by
# screenshots: a right press and a ctrl press on RANDOM, REPATCH, REKNOB and
# ANIMATE each open their panel (its fill shows on screen), a plain left
# press does not; REPATCH's "SOUND DIRECTION..." opens the compact Random
# settings, "Rhythmic" chosen there is in the state saved when the app is
# interrupted (SIGINT).
# Usage: app-options-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=10202e   # Blueprint
. "$(dirname "$0")/app-screen.sh"

settings="$HOME/.Tidewell/Tidewell.settings"
"$tool" write "$settings" opened=true zoom=1 theme=4

start_app
wait_for_editor

random_fill=171e27
panel_fill=1a1a1f

# The top-left corner of the first block of a colour in the last screenshot,
# in editor coordinates; fails when there is none.
panel_at() {
    local x y
    read -r x y < <("$tool" corner "$work/$shot_name.png" "$1" 2> /dev/null) || return 1
    echo "$((x - cx)) $((y - cy))"
}

direction_saved() { [ "$("$tool" get "$settings" soundDirection 2> /dev/null)" = "$1" ]; }
app_gone() { ! kill -0 "$app_pid" 2> /dev/null; }

panel_shown() { panel_at "$1" > /dev/null; }
no_panel_shown() { ! panel_at "$1" > /dev/null; }

# Clicking the header's title closes a call-out without doing anything else;
# the next step waits until no panel of that fill is left on screen.
close_callout() { # fill name
    xdotool mousemove $((cx + 120)) $((cy + 19)) click 1
    wait_until 30 "the call-out of colour $1 to close ($2)" screen_shows "$2-closed" no_panel_shown "$1" \
        || fail "$2: the call-out stayed open after a click on the title"
}

for fill in "$random_fill" "$panel_fill"; do
    panel_at "$fill" > /dev/null && fail "the rack already shows $fill before any panel is open"
done

# Header positions at zoom 1: the button's centre, and its panel's fill.
buttons=("RANDOM 1174 $random_fill" "REPATCH 1302 $panel_fill" "REKNOB 1376 $panel_fill" "ANIMATE 1451 $panel_fill")
for entry in "${buttons[@]}"; do
    read -r name x fill <<< "$entry"
    for press in right ctrl; do
        xdotool mousemove $((cx + x)) $((cy + 19))
        if [ "$press" = right ]; then
            click='xdotool click 3'
        else
            click='xdotool keydown ctrl click 1 keyup ctrl'
        fi
        press_until "$name ($press): a panel of colour $fill" "$click" screen_shows "$name-$press" panel_shown "$fill" || true
        if corner="$(panel_at "$fill")"; then
            read -r px py <<< "$corner"
            [ "$py" -gt 30 ] || fail "$name ($press): the panel at ($px, $py) is not below the toolbar"
            expect_colour $((px + 4)) $((py + 4)) "$fill" 0 "$name ($press): a solid spot of the panel"
        else
            fail "$name ($press): no panel of colour $fill on screen"
        fi
        close_callout "$fill" "$name-$press"
    done

    # A plain press runs the button (RANDOM brings another finish, so the
    # window is not found again by its colour) and is one undo step, which
    # Ctrl+Z takes back before the next button. The press has been handled
    # once its edit reaches the settings file (the app saves an edit a
    # moment after it); only then can the screen show that no panel opened.
    # A call-out opened by the press is on screen by then: it is shown in
    # the same handler, long before the save's delay is over.
    before="$(fingerprint "$settings")"
    xdotool mousemove $((cx + x)) $((cy + 19)) click 1
    wait_until 60 "$name: the plain press's edit saved to the settings file" differs_from "$settings" "$before" \
        || fail "$name: a plain left press changed nothing in the saved state"
    shot_name="$name-left"; shot "$shot_name"
    panel_at "$fill" > /dev/null && fail "$name: a plain left press opened a panel"
    # The title press is the one that would close a call-out; it must not
    # change anything either.
    xdotool mousemove $((cx + 120)) $((cy + 19)) click 1
    before="$(fingerprint "$settings")"
    xdotool key ctrl+z
    wait_until 60 "$name: the undo saved to the settings file" differs_from "$settings" "$before" \
        || fail "$name: Ctrl+Z changed nothing in the saved state"
    wait_until 60 "$name: the Blueprint finish back after Ctrl+Z" locate "$name-undone" \
        || fail "$name: Ctrl+Z did not bring back the Blueprint finish"
done

# REPATCH's "SOUND DIRECTION..." (panel 16, 554, 180 x 24) opens the compact
# Random settings; its direction box (12, 34, 364 x 42) takes "Rhythmic",
# two entries above the current "Any".
xdotool mousemove $((cx + 1302)) $((cy + 19)) click 3
wait_until 60 "REPATCH's panel" screen_shows repatch panel_shown "$panel_fill" || true
read -r px py < <(panel_at "$panel_fill") || fail "REPATCH opened no panel"
xdotool mousemove $((cx + px + 106)) $((cy + py + 566)) click 1
wait_until 60 "the compact Random settings of colour $random_fill" screen_shows sound-direction panel_shown "$random_fill" || true
if corner="$(panel_at "$random_fill")"; then
    read -r qx qy <<< "$corner"
    expect_colour $((qx + 4)) $((qy + 4)) "$random_fill" 0 "the compact Random settings"
    expect_not_colour $((qx + 4)) $((qy + 326)) "$random_fill" 0 "the compact panel is 320 px high"
    # The box's list is a window of its own: the keys go to it once it shows.
    shown_before="$(visible_windows)"
    xdotool mousemove $((cx + qx + 194)) $((cy + qy + 55)) click 1
    wait_until 60 "the direction box's list to open" opened_since "$shown_before" \
        || fail "the direction box opened no list"
    xdotool key Up Up Return
    # The choice is made once the saved state holds it; then SIGINT.
    wait_until 60 "soundDirection 2 (Rhythmic) in the saved state" direction_saved 2 \
        || fail "choosing Rhythmic did not reach the state"
    locate rhythmic
else
    fail "SOUND DIRECTION... opened no compact Random settings"
fi

kill -INT "$app_pid"
wait_until 60 "the app to quit on SIGINT" app_gone || fail "the app did not quit on SIGINT"
saved="$("$tool" get "$settings" soundDirection)"
[ "$saved" = 2 ] || fail "the saved state holds soundDirection $saved, not 2 (Rhythmic)"

if [ "$failures" -ne 0 ]; then
    cat "$work/app.log"
    exit 1
fi
echo "right and ctrl presses open the generator options; Rhythmic chosen from REPATCH survives SIGINT"
