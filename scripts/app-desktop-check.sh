#!/usr/bin/env bash
# The real app under a real window manager (openbox) on a virtual display:
# what only a desktop shows. One part per run:
#   keys   on 2560 x 1600, from a saved Brass patch in a one-row case:
#          RANDOM, then a click on the window's title bar; RANDOM, then a
#          drag of the window by its title bar; RANDOM, then its "-" button
#          and back with Alt+Tab. After each, Ctrl+Z brings the Brass patch
#          back, on the screen and in the state the app saves, and the
#          session saved at the quit holds the Brass finish.
#   small  on 1366 x 768, a two-row case: the main window and the AI
#          assistant's window, opened from AI BETA, lie wholly on the
#          screen, with the frames openbox draws round them.
# Usage: app-desktop-check.sh <path to Tidewell> <path to tidewell_state_tool> <keys|small>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"
part="$3"
case "$part" in
    keys) screen_size=2560x1600 ;;
    small) screen_size=1366x768 ;;
    *) echo "unknown part: $part"; exit 2 ;;
esac

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 ${screen_size}x24" "$0" "$@"
fi

cabinet=2a1e10   # Brass
. "$(dirname "$0")/app-screen.sh"
settings="$HOME/.Tidewell/Tidewell.settings"
screen_w="${screen_size%x*}"
screen_h="${screen_size#*x}"

# The window manager, with the configuration Debian installs. At the end,
# passed or failed, the app goes first, then openbox, then the check's
# folder (app-screen.sh's cleanup, which this trap takes the place of).
openbox --sm-disable > "$work/openbox.log" 2>&1 &
wm_pid=$!
stop_desktop() {
    end_process "${app_pid:-}" 60 group
    app_pid=""
    end_process "$wm_pid" 30
    cleanup
}
trap stop_desktop EXIT
wm_runs() { xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id'; }
wait_until 60 "openbox to manage the screen" wm_runs || { echo "openbox did not start"; cat "$work/openbox.log"; exit 1; }

main_window() { xdotool search --onlyvisible --name '^Tidewell$' 2> /dev/null | head -1; }
window_shown() { [ -n "$(main_window)" ]; }
# X Y W H of a window's own area on the screen (xdotool's geometry of a
# framed window is not that).
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                             /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print x, y, w, h }'
}
# The window with the frame the window manager says it drew round it.
outer() { # window
    local x y w h l r t b
    read -r x y w h < <(geometry "$1")
    read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS 2> /dev/null | sed -n 's/.*= *//p' | tr -d ',')
    echo "$((x - ${l:-0})) $((y - ${t:-0})) $((w + ${l:-0} + ${r:-0})) $((h + ${t:-0} + ${b:-0}))"
}
framed() { xprop -id "$1" _NET_FRAME_EXTENTS 2> /dev/null | grep -q '='; }
on_screen() { # window
    local x y w h
    framed "$1" || return 1
    read -r x y w h < <(outer "$1")
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$screen_w" ] && [ $((y + h)) -le "$screen_h" ]
}
describe() { local x y w h; read -r x y w h < <(outer "$1"); echo "${w} x ${h} at (${x}, ${y}), frame included"; }

# The editor lies 4 px in and 30 px down the main window (JUCE's own title
# bar and border); openbox draws no frame round a window without a native
# title bar.
follow_window() {
    read -r wx wy ww wh < <(geometry "$wid")
    cx=$((wx + 4)) cy=$((wy + 30))
}

keys() {
    "$tool" write "$settings" opened=true zoom=1 theme=7 randTheme=true CABINET.size=4
    start_app
    wait_until 90 "the rack window" window_shown || { echo "the rack window did not appear"; cat "$work/app.log"; exit 1; }
    wid="$(main_window)"
    follow_window
    wait_until 60 "the Brass cabinet at the editor's corner" screen_shows start colour_at 2 3 "$cabinet" 2 \
        || { fail "the window does not show the Brass patch"; finish ""; }

    corner_is_not_brass() { not_colour_at 2 3 "$cabinet" 2; }
    saved_theme_is() { [ "$("$tool" get "$settings" theme 2> /dev/null)" = "$1" ]; }
    roll() { # step
        # RANDOM at (1174, 19) of the toolbar, which the 1720 px window shows unscaled.
        follow_window
        xdotool mousemove $((cx + 1174)) $((cy + 19)) click 1
        wait_until 60 "RANDOM to give a new finish ($1)" screen_shows "rolled-$1" corner_is_not_brass \
            || fail "$1: RANDOM gave no new finish"
        wait_until 60 "the rolled finish saved ($1)" eval '! saved_theme_is 7' || fail "$1: the roll was not saved"
    }
    undo() { # step
        xdotool key ctrl+z
        wait_until 60 "Ctrl+Z to bring the Brass finish back ($1)" eval 'follow_window && screen_shows "undone-$1" colour_at 2 3 "$cabinet" 2' \
            || fail "$1: Ctrl+Z did not undo on the screen"
        wait_until 60 "the Brass finish saved again ($1)" saved_theme_is 7 || fail "$1: the undo did not reach the saved state"
    }
    # The title bar right of its middle: away from Options, the notice and
    # the title bar's buttons.
    title_x() { echo $((wx + ww * 3 / 4)); }
    title_y() { echo $((wy + 16)); }

    roll "title bar click"
    follow_window
    xdotool mousemove "$(title_x)" "$(title_y)" click 1
    undo "title bar click"

    roll "title bar drag"
    follow_window
    local x0="$wx" y0="$wy" step
    xdotool mousemove "$(title_x)" "$(title_y)" mousedown 1
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $(( $(title_x) - step * 20 )) $(( $(title_y) + step * 15 ))
        sleep 0.05
    done
    xdotool mouseup 1
    moved() { follow_window; [ "$wx" != "$x0" ] || [ "$wy" != "$y0" ]; }
    wait_until 30 "the window to move with the drag" moved || fail "the drag by the title bar did not move the window"
    undo "title bar drag"

    roll "minimised"
    follow_window
    # The title bar's "-" button, 52 px in from the window's right edge.
    xdotool mousemove $((wx + ww - 52)) $((wy + 16)) click 1
    iconic() { xprop -id "$wid" WM_STATE 2> /dev/null | grep -q 'Iconic'; }
    normal() { xprop -id "$wid" WM_STATE 2> /dev/null | grep -q 'Normal'; }
    wait_until 30 "the window to be minimised" iconic || fail "the \"-\" button did not minimise the window"
    xdotool key alt+Tab
    wait_until 30 "Alt+Tab to bring the window back" normal || fail "Alt+Tab did not bring the window back"
    undo "minimised"

    kill -0 "$app_pid" 2> /dev/null || fail "the app exited"
    quit_app
    saved_theme_is 7 || fail "the session saved at the quit holds finish $("$tool" get "$settings" theme), not Brass (7)"
    if [ "$failures" -ne 0 ]; then
        cat "$work/app.log"
        exit 1
    fi
    echo "Ctrl+Z undoes after a click on the title bar, a drag by it and a minimise, under openbox"
}

quit_app() {
    kill -TERM "$app_pid"
    wait_until 120 "the app to quit" ended "$app_pid" || fail "the app did not quit on SIGTERM"
    local code=0
    wait "$app_pid" || code=$?
    [ "$code" -eq 0 ] || fail "exit status $code after SIGTERM"
    app_pid=""
}

small() {
    "$tool" write "$settings" opened=true zoom=1 theme=7 CABINET.size=12
    start_app
    wait_until 90 "the rack window" window_shown || { echo "the rack window did not appear"; cat "$work/app.log"; exit 1; }
    wid="$(main_window)"
    wait_until 60 "the main window wholly on the screen" on_screen "$wid" \
        || fail "the main window leaves the ${screen_size} screen: $(describe "$wid")"
    echo "main window: $(describe "$wid")"

    # AI BETA at (305, 19) of the toolbar, laid out 1712 px wide and scaled
    # to the editor's width.
    follow_window
    local editor_w=$((ww - 8))
    [ "$editor_w" -lt 1712 ] || editor_w=1712
    xdotool mousemove $((cx + 305 * editor_w / 1712)) $((cy + 19 * editor_w / 1712)) click 1
    assistant() { xdotool search --onlyvisible --name '^AI Patch Assistant$' 2> /dev/null | head -1; }
    wait_until 60 "the assistant's window" eval '[ -n "$(assistant)" ]' || { fail "AI BETA opened no window"; finish ""; }
    local aid; aid="$(assistant)"
    wait_until 60 "the assistant's window wholly on the screen" on_screen "$aid" \
        || fail "the assistant's window leaves the ${screen_size} screen: $(describe "$aid")"
    shot assistant
    echo "assistant: $(describe "$aid")"
    on_screen "$wid" || fail "with the assistant open the main window leaves the screen: $(describe "$wid")"
    finish "the main window and the assistant lie wholly on the ${screen_size} screen under openbox, frames included"
}

"$part"
