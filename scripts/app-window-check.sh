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

expect_colour 2 3 2a1e10 2 "the toolbar strip shows the Brass cabinet"
expect_colour 2 200 1d150b 3 "the closed module drawer's strip is darkened"
expect_colour 20 200 1d150b 3 "the closed module drawer's strip is 26 px wide"
expect_not_colour 40 200 1d150b 3 "the rack begins after the strip"

# Resting on QUICK SAVE shows its tooltip, in a window of its own.
windows() { xdotool search --onlyvisible --pid "$app_pid" 2> /dev/null | wc -l; }
xdotool mousemove $((cx + 300)) $((cy + 600))
sleep 1
before_tip="$(windows)"
xdotool mousemove $((cx + 810)) $((cy + 19))
for _ in $(seq 1 40); do
    [ "$(windows)" -gt "$before_tip" ] && break
    sleep 0.1
done
[ "$(windows)" -gt "$before_tip" ] || fail "no tooltip appeared over QUICK SAVE"
xdotool mousemove $((cx + 300)) $((cy + 600))
sleep 0.3
before="$(window_size)"

# "+" zooms to 1.15: the strip is 29.9 px and the window grows with the rack.
xdotool mousemove $((cx + 1601)) $((cy + 19)) click 1
sleep 0.5
locate zoomed
expect_colour 28 200 1d150b 3 "the strip grows with the zoom"
expect_not_colour 31 200 1d150b 3 "the zoomed strip ends at 30 px"
zoomed="$(window_size)"
bw="${before%x*}"; bh="${before#*x}"; zw="${zoomed%x*}"; zh="${zoomed#*x}"
[ $((zw - bw)) -eq $((1969 - 1712)) ] && [ $((zh - bh)) -eq $((573 - 498)) ] \
    || fail "the window grew from $before to $zoomed, not by the rack's 257 x 75"

# F11: the window takes the screen and the rack is fitted to it at once.
xdotool key F11
wait_for_size 2560x1600 || true
sleep 0.2
locate full
[ "$(window_size)" = "2560x1600" ] || fail "full screen window is $(window_size)"
expect_colour 37 200 1d150b 3 "the fitted strip is 38.8 px"
expect_not_colour 40 200 1d150b 3 "the fitted strip ends at 38.8 px"

# F11 again: the earlier zoom and window come back.
xdotool key F11
wait_for_size "$zoomed" || true
sleep 0.3
locate windowed
[ "$(window_size)" = "$zoomed" ] || fail "the window came back as $(window_size), not $zoomed"
expect_colour 28 200 1d150b 3 "the zoom of before full screen"
expect_not_colour 31 200 1d150b 3 "the zoom of before full screen"

finish "the rack window zooms, fills the screen and gives the window back"
