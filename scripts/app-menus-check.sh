#!/usr/bin/env bash
# Runs the real standalone app under a virtual 2560 x 1600 display (Blueprint
# finish, zoom 1, a 12-slot case, the toolbar's AI RANDOM chosen) and checks
# the SYSTEM menu and the assistant's window with the keyboard and the mouse:
# - SYSTEM, "Case size", "6 KTV case" shrinks the window to one rack row and
#   Ctrl+Z brings the second row back;
# - SYSTEM, "MIDI + OSC connections..." shows the 390 x 710 dialog; "Enable
#   OSC on local network" and "Apply connections" make the app listen on UDP
#   port 9000, where nothing listened before;
# - RANDOM opens one window "AI Patch Assistant", a second press no other.
# Usage: app-menus-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=10202e   # Blueprint
. "$(dirname "$0")/app-screen.sh"
export XDG_CONFIG_HOME="$HOME/.config"

settings="$HOME/.Tidewell/Tidewell.settings"
"$tool" write "$settings" opened=true zoom=1 theme=4 CABINET.size=12
prompts="$XDG_CONFIG_HOME/Application Support/ZORLIN/Patch Archive/AI Prompts"
mkdir -p "$prompts"
echo '<AIToolbar random="1" repatch="0"/>' > "$prompts/Toolbar.xml"

dialog_fill=171e27
osc_port=9000

listening() { ss -Hulnp "sport = :$osc_port" 2> /dev/null; }
[ -z "$(listening)" ] || { echo "UDP port $osc_port is already taken on this machine"; ss -ulnp; exit 1; }

start_app
wait_for_editor

height() { window_size | sed 's/.*x//'; }
height_is() { [ "$(height)" = "$1" ]; }
height_is_not() { [ "$(height)" != "$1" ]; }
# Menus and submenus are windows of their own: keys go to one once it shows.
key() { xdotool key --delay 80 "$@"; }
open_system() {
    local before; before="$(visible_windows)"
    press_until "the SYSTEM menu" "xdotool mousemove $((cx + 395)) $((cy + 19)) click 1" opened_since "$before" \
        || fail "SYSTEM opened no menu"
}

# Case size: the fourth item; its submenu opens on its first size, 4.
two_rows="$(height)"
open_system
key Down Down Down Down
shown="$(visible_windows)"
key Right
wait_until 60 "the case size submenu to open" opened_since "$shown" || fail "the case size item opened no submenu"
key Down
key Return
wait_until 60 "the window to change its height from $two_rows px" height_is_not "$two_rows" || true
one_row="$(height)"
locate case-6
[ "$one_row" -lt "$two_rows" ] || fail "6 KTV case: the window stayed $one_row px high (was $two_rows)"
[ $((two_rows - one_row)) -ge 400 ] || fail "6 KTV case: the window lost only $((two_rows - one_row)) px, not a rack row"
key ctrl+z
wait_until 60 "the window $two_rows px high again after Ctrl+Z" height_is "$two_rows" || true
[ "$(height)" = "$two_rows" ] || fail "Ctrl+Z: the window is $(height) px high, not $two_rows again"

# The connections dialog in its call-out, then OSC on and Apply.
open_system
key Down Down
key Return
dialog_shown() { locate connections && "$tool" corner "$work/connections.png" "$dialog_fill" > /dev/null 2>&1; }
wait_until 60 "the connections dialog of colour $dialog_fill" dialog_shown || true
if read -r x y < <("$tool" corner "$work/connections.png" "$dialog_fill" 2> /dev/null); then
    dx=$((x - cx)) dy=$((y - cy))
    # Solid spots of the fill, clear of the controls: inside the corners
    # and in the right margin at mid-height.
    expect_colour $((dx + 4)) $((dy + 4)) "$dialog_fill" 0 "the dialog's top left"
    expect_colour $((dx + 385)) $((dy + 6)) "$dialog_fill" 0 "the dialog's top right"
    expect_colour $((dx + 4)) $((dy + 705)) "$dialog_fill" 0 "the dialog's bottom left"
    expect_colour $((dx + 384)) $((dy + 704)) "$dialog_fill" 0 "the dialog's bottom right"
    expect_colour $((dx + 385)) $((dy + 355)) "$dialog_fill" 0 "the dialog's right margin"
    expect_not_colour $((dx + 200)) $((dy + 716)) "$dialog_fill" 0 "the dialog ends 710 px down"
    expect_not_colour $((dx + 396)) $((dy + 355)) "$dialog_fill" 0 "the dialog ends 390 px across"

    [ -z "$(listening)" ] || fail "port $osc_port is held before Apply"
    # The switch is handled once it is drawn turned (its 60 x 24 area
    # changes); only then can the port show it was not opened by it.
    switch_turned() { area_differs connections switch "60x24+$((x + 10))+$((y + 320))"; }
    xdotool mousemove $((x + 40)) $((y + 332)) click 1
    wait_until 60 "the OSC switch drawn turned" switch_turned || fail "the OSC switch did not change on screen"
    [ -z "$(listening)" ] || fail "port $osc_port is held after the OSC switch alone"
    xdotool mousemove $((x + 103)) $((y + 506)) click 1
    port_held() { [ -n "$(listening)" ]; }
    wait_until 60 "UDP port $osc_port to be held after Apply" port_held || true
    held="$(listening)"
    echo "$held" | grep -q "pid=$app_pid," || fail "after Apply, port $osc_port is not the app's: '${held}'"
    key Escape
else
    fail "no connections dialog of colour $dialog_fill on screen"
fi

# RANDOM with the AI choice on: one assistant window, also after a second press.
assistant_windows() { xdotool search --name '^AI Patch Assistant$' 2> /dev/null | wc -l; }
[ "$(assistant_windows)" -eq 0 ] || fail "an assistant window exists before any press"
# Counted once shown: while JUCE builds a window it may drop its X window
# and make it again, so for a moment there is none.
shown_assistants() { xdotool search --onlyvisible --name '^AI Patch Assistant$' 2> /dev/null | wc -l; }
assistant_shown() { [ "$(shown_assistants)" -ge 1 ]; }
xdotool mousemove $((cx + 1174)) $((cy + 19)) click 1
# The press makes the window in its own handler: once one is there, the
# press is handled, and a second one would be there too.
wait_until 60 "an assistant window after RANDOM" assistant_shown || true
n="$(shown_assistants)"
[ "$n" -eq 1 ] || fail "RANDOM made $n assistant windows, not 1"
xdotool mousemove $((cx + 1174)) $((cy + 19)) click 1
# A second press on an open assistant leaves no mark on screen or disk to
# wait for; this settle gives it time to make a window if it wrongly did.
sleep 1.5
n="$(shown_assistants)"
[ "$n" -eq 1 ] || fail "a second RANDOM left $n assistant windows, not 1"
locate assistant

finish "SYSTEM resizes the case with undo, opens OSC through the connections dialog; AI RANDOM shows one assistant window"
