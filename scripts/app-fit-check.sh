#!/usr/bin/env bash
# The real app's first window and its dialogs on small screens and windows,
# under a virtual display without a window manager (the frame is JUCE's own).
# Cases:
# - first WxH: a first run (a fresh HOME, no saved patch) that rolls a
#   24-slot case, four rows, taller than the screen, on a WxH screen: the
#   window, as high as the user area, lies wholly on it.
# - connections: a first run that rolls a four-slot case, one row, on a
#   2560 x 1600 screen: a 1720 x 532 window. SYSTEM, "MIDI + OSC
#   connections..." opens the dialog, taller than the window, in a box that
#   stays inside it; "Enable OSC on local network", then the wheel scrolls
#   the dialog down to "Apply connections", whose press makes the app listen
#   on the dialog's OSC receive port.
# Usage: app-fit-check.sh <path to Tidewell> <path to tidewell_state_tool> <part> [WxH]
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"
part="$3"
screen_size="${4:-2560x1600}"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 ${screen_size}x24" "$0" "$@"
fi

# The finish of a first run is rolled: no cabinet colour is known ahead.
cabinet=""
. "$(dirname "$0")/app-screen.sh"
settings="$HOME/.Tidewell/Tidewell.settings"
screen_w="${screen_size%x*}"
screen_h="${screen_size#*x}"

window_id() { xdotool search --onlyvisible --name '^Tidewell$' 2> /dev/null | head -1; }
window_shown() { [ -n "$(window_id)" ]; }
geometry() { # X Y W H of the rack window
    local X Y WIDTH HEIGHT WINDOW SCREEN
    eval "$(xdotool getwindowgeometry --shell "$(window_id)")"
    echo "$X $Y $WIDTH $HEIGHT"
}
start_first_run() { # case size [key=value...]
    local size="$1"
    shift
    "$tool" write "$settings" "randSizeMin=$size" "randSizeMax=$size" "$@"
    start_app
    wait_until 90 "the rack window to show" window_shown || { echo "the rack window did not appear"; cat "$work/app.log"; exit 1; }
}

# JUCE's own title bar and border: the editor sits 4 px in and 30 px down.
editor_left=4
editor_top=30

first_window() {
    start_first_run 24
    # The rack is fitted to the screen once its roll is in: the window then
    # takes the user area's height.
    full_height() { read -r _ _ _ h < <(geometry); [ "$h" = "$screen_h" ]; }
    wait_until 60 "the window to be as high as the ${screen_h} px screen" full_height \
        || fail "the first window is $(geometry | cut -d' ' -f3-) (w h), not as high as the screen"
    read -r x y w h < <(geometry)
    shot first
    echo "first window: ${w} x ${h} at (${x}, ${y}) on ${screen_size}"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$screen_w" ] && [ $((y + h)) -le "$screen_h" ] \
        || fail "the first window ${w} x ${h} at (${x}, ${y}) leaves the ${screen_size} screen"
    finish "the first window lies on the ${screen_size} screen"
}

connections() {
    local port dialog_fill=171e27
    # A port nobody on the machine holds, for the dialog to open.
    listening() { ss -Hulnp "sport = :$port" 2> /dev/null; }
    for port in $(shuf -i 20000-60000 -n 20); do [ -z "$(listening)" ] && break; done
    [ -z "$(listening)" ] || { echo "no free UDP port found"; exit 1; }

    start_first_run 4 "ioReceivePort=$port"
    read -r x0 y0 w h < <(geometry)
    echo "first window: ${w} x ${h} at (${x0}, ${y0})"
    [ "$w x $h" = "1720 x 532" ] || fail "a one-row first run gave a ${w} x ${h} window, not 1720 x 532"
    cx=$((x0 + editor_left)) cy=$((y0 + editor_top))

    # SYSTEM at (395, 19) of the toolbar; the menu's second item.
    local before; before="$(visible_windows)"
    xdotool mousemove $((cx + 395)) $((cy + 19)) click 1
    wait_until 60 "the SYSTEM menu" opened_since "$before" || { fail "SYSTEM opened no menu"; finish ""; }
    xdotool key --delay 80 Down Down Return

    local x y
    dialog_at() { shot connections && read -r x y < <("$tool" corner "$work/connections.png" "$dialog_fill" 2> /dev/null); }
    wait_until 60 "the connections dialog of colour $dialog_fill" dialog_at || { fail "no connections dialog on screen"; finish ""; }

    # The dialog's left margin is its fill from the view's top to its
    # bottom edge, whatever it is scrolled to: that is the view's height.
    local column view_h
    column="$(convert "$work/connections.png" -crop "1x800+$((x + 4))+$y" +repage txt:- | sed -n 's/^0,\([0-9]*\):.*#\([0-9A-F]\{6\}\).*/\1 \2/p')"
    view_h="$(echo "$column" | awk -v fill="${dialog_fill^^}" '$2 != fill { print $1; exit }')"
    echo "dialog view at ($((x - x0)), $((y - y0))) in the window, ${view_h} px high"
    [ "$y" -ge "$cy" ] && [ $((y + view_h)) -le $((y0 + h)) ] \
        || fail "the dialog's view (${view_h} px from y ${y}) leaves the window ($y0 .. $((y0 + h)))"
    [ "$view_h" -lt 710 ] || fail "the dialog shows all its 710 px in a window of ${h}: nothing to scroll"

    [ -z "$(listening)" ] || fail "port $port is held before Apply"
    # The OSC switch, 332 px down the dialog: in view as it opens. Its press
    # is handled once the switch is drawn turned.
    switch_turned() { area_differs connections switch "60x24+$((x + 10))+$((y + 320))"; }
    xdotool mousemove $((x + 40)) $((y + 332)) click 1
    wait_until 60 "the OSC switch drawn turned" switch_turned || fail "the OSC switch did not change on screen"

    # The wheel over the left margin takes the dialog to its end, where
    # "Apply connections" (506 px down its 710) is 204 px above the view's
    # bottom edge. The app takes the wheel and the press in the order sent.
    xdotool mousemove $((x + 4)) $((y + view_h / 2))
    xdotool click --repeat 40 --delay 20 5
    shot scrolled
    xdotool mousemove $((x + 103)) $((y + view_h - 204)) click 1
    port_held() { [ -n "$(listening)" ]; }
    wait_until 60 "UDP port $port to be held after Apply" port_held || true
    local held; held="$(listening)"
    echo "$held" | grep -q "pid=$app_pid," || fail "after Apply, port $port is not the app's: '${held}'"
    shot applied
    finish "the connections dialog fits a 1720 x 532 first window and its Apply, scrolled to, opens OSC"
}

case "$part" in
    first) first_window ;;
    connections) connections ;;
    *) echo "unknown part $part"; exit 2 ;;
esac
