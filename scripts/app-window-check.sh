#!/usr/bin/env bash
# Runs the real standalone app under a virtual 2560 x 1600 display, starting
# from a saved state with the Brass finish, the module drawer closed, the
# computer drawer open and a case of four slots (a 1712 x 498 rack), and
# checks the rack window by screenshots: the closed drawer's strip, "+"
# growing the strip and the window, F11 filling the screen and fitting the
# rack, F11 again giving the window back.
# Usage: app-window-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=2a1e10   # Brass
. "$(dirname "$0")/app-screen.sh"

"$tool" write "$HOME/.Tidewell/Tidewell.settings" opened=true zoom=1 theme=7 cableway=3 shelfOpen=false sysOpen=true \
    CABINET.size=4

start_app
wait_for_editor
first_look() { colour_at 2 3 2a1e10 2 && colour_at 2 200 1d150b 3 && colour_at 20 200 1d150b 3 && not_colour_at 40 200 1d150b 3; }
wait_until 60 "the Brass toolbar and the closed drawer's strip on screen" screen_shows start first_look || true

expect_colour 2 3 2a1e10 2 "the toolbar strip shows the Brass cabinet"
expect_colour 2 200 1d150b 3 "the closed module drawer's strip is darkened"
expect_colour 20 200 1d150b 3 "the closed module drawer's strip is 26 px wide"
expect_not_colour 40 200 1d150b 3 "the rack begins after the strip"

# Resting on QUICK SAVE shows its tooltip, in a window of its own. With
# the pointer on the rack no tooltip shows: the count of windows then is
# the one to grow.
windows() { xdotool search --onlyvisible --pid "$app_pid" 2> /dev/null | wc -l; }
windows_at_most() { [ "$(windows)" -le "$1" ]; }
windows_more_than() { [ "$(windows)" -gt "$1" ]; }
xdotool mousemove $((cx + 300)) $((cy + 600))
wait_until 30 "the rack window alone on screen" windows_at_most 1 || true
before_tip="$(windows)"
xdotool mousemove $((cx + 810)) $((cy + 19))
wait_until 30 "a tooltip window over QUICK SAVE" windows_more_than "$before_tip" \
    || fail "no tooltip appeared over QUICK SAVE"
xdotool mousemove $((cx + 300)) $((cy + 600))
wait_until 30 "the tooltip to go once the pointer left QUICK SAVE" windows_at_most "$before_tip" || true
before="$(window_size)"

# "+" zooms to 1.15: the strip is 29.9 px and the window grows with the rack.
size_is_not() { [ "$(window_size)" != "$1" ]; }
zoomed_strip() { locate "$1" && colour_at 28 200 1d150b 3 && not_colour_at 31 200 1d150b 3; }
xdotool mousemove $((cx + 1601)) $((cy + 19)) click 1
wait_until 30 "the window to grow after \"+\"" size_is_not "$before" || true
wait_until 60 "the strip at zoom 1.15 on screen" zoomed_strip zoomed || true
expect_colour 28 200 1d150b 3 "the strip grows with the zoom"
expect_not_colour 31 200 1d150b 3 "the zoomed strip ends at 30 px"
zoomed="$(window_size)"
bw="${before%x*}"; bh="${before#*x}"; zw="${zoomed%x*}"; zh="${zoomed#*x}"
[ $((zw - bw)) -eq $((1969 - 1712)) ] && [ $((zh - bh)) -eq $((573 - 498)) ] \
    || fail "the window grew from $before to $zoomed, not by the rack's 257 x 75"

# F11: the window takes the screen and the rack is fitted to it.
fitted_strip() { locate full && colour_at 37 200 1d150b 3 && not_colour_at 40 200 1d150b 3; }
xdotool key F11
wait_for_size 2560x1600 || true
wait_until 60 "the rack fitted to the full screen (a strip of 38.8 px)" fitted_strip || true
[ "$(window_size)" = "2560x1600" ] || fail "full screen window is $(window_size)"
expect_colour 37 200 1d150b 3 "the fitted strip is 38.8 px"
expect_not_colour 40 200 1d150b 3 "the fitted strip ends at 38.8 px"

# F11 again: the earlier zoom and window come back.
xdotool key F11
wait_for_size "$zoomed" || true
wait_until 60 "the strip at zoom 1.15 again" zoomed_strip windowed || true
[ "$(window_size)" = "$zoomed" ] || fail "the window came back as $(window_size), not $zoomed"
expect_colour 28 200 1d150b 3 "the zoom of before full screen"
expect_not_colour 31 200 1d150b 3 "the zoom of before full screen"

finish "the rack window zooms, fills the screen and gives the window back"
