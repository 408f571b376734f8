#!/usr/bin/env bash
# Runs the real standalone app under a virtual 2560 x 1600 display (Blueprint
# finish, zoom 1, osc1 in slot 0) and uses osc1's module preset menu as a
# user would: a click on the preset box, "Save these settings..." chosen with
# the arrow keys and Return, "Lead" typed into the naming dialog and Return;
# the preset file must appear with CR LF lines. Then the menu again, "Copy
# settings": the system clipboard, read by another X client, must hold the
# oscillator's settings.
# Usage: app-presets-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=10202e   # Blueprint
. "$(dirname "$0")/app-screen.sh"

"$tool" write "$HOME/.Tidewell/Tidewell.settings" opened=true zoom=1 theme=4 \
    CABINET.size=6 CABINET.modules=osc1@0,out@5

start_app
wait_for_editor

# osc1's panel sits at (198, 40) with the drawer open; its preset box is
# (178, 10, 100, 16) on the 300 px panel.
box_x=$((198 + 228))
box_y=$((40 + 18))
preset="$HOME/.config/Application Support/ZORLIN/Module Presets/osc/Lead.txt"

# The menu is a window of its own; the keys go to it once it shows.
open_menu() {
    local before; before="$(visible_windows)"
    press_until "osc1's preset menu" "xdotool mousemove $((cx + box_x)) $((cy + box_y)) click 1" opened_since "$before" \
        || fail "the preset box opened no menu"
}

# Keys at a typist's pace.
keys() { # key count
    local k=() i
    for i in $(seq 1 "$2"); do k+=("$1"); done
    xdotool key --delay 80 "${k[@]}"
}

# The menu: the header, eight built-in presets, then "Save these settings...".
open_menu
locate menu
keys Down 9
keys Return 1

# The naming dialog is a window of its own; without a window manager the
# keyboard goes where it is given.
dialog_shown() { dialog="$(xdotool search --onlyvisible --name '^Save OSC1 settings$' 2> /dev/null | head -1)" && [ -n "$dialog" ]; }
dialog=""
wait_until 60 "the naming dialog \"Save OSC1 settings\"" dialog_shown || true
if [ -n "$dialog" ]; then
    locate dialog
    xdotool windowfocus --sync "$dialog"
    xdotool type --delay 60 Lead
    keys Return 1
else
    fail "no naming dialog titled \"Save OSC1 settings\""
fi

wait_until 60 "the preset file $preset" exists "$preset" || true
if [ -f "$preset" ]; then
    lines=$(tr -cd '\n' < "$preset" | wc -c)
    returns=$(tr -cd '\r' < "$preset" | wc -c)
    crlf=$(grep -c $'\r$' "$preset" || true)
    [ "$lines" -eq 9 ] && [ "$returns" -eq 9 ] && [ "$crlf" -eq 9 ] \
        || fail "Lead.txt holds $lines LF, $returns CR, $crlf CR LF line ends, not ten lines joined by CR LF"
    [ "$(tail -c 1 "$preset" | od -An -c | tr -d ' ')" != '\n' ] || fail "Lead.txt ends with a line end"
    head -1 "$preset" | grep -q '^\.coarse=' || fail "Lead.txt does not start with .coarse: $(head -1 "$preset")"
else
    fail "no preset file at $preset"
fi

# The menu again, from its end: "Reset this module", then "Paste settings"
# (disabled: nothing of ours is on the clipboard yet), then "Copy settings".
dialog_gone() { ! dialog_shown; }
wait_until 60 "the naming dialog to close" dialog_gone || true
open_menu
locate menu-again
keys Up 2
keys Return 1

clipboard() { timeout 5 xclip -o -selection clipboard 2> /dev/null || true; }
clipboard_has_module() { [ "$(clipboard | head -1)" = "qorv-module:osc" ]; }
wait_until 60 "osc1's settings on the clipboard" clipboard_has_module || true
clip="$(clipboard)"
first="$(printf '%s' "$clip" | head -1)"
[ "$first" = "qorv-module:osc" ] || fail "the clipboard's first line is \"$first\", not qorv-module:osc"
printf '%s' "$clip" | grep -q $'\r' && fail "the clipboard text holds a CR"
printf '%s' "$clip" | sed -n 2p | grep -q '^\.coarse=' || fail "the clipboard's second line is not .coarse: $(printf '%s' "$clip" | sed -n 2p)"

finish "a preset saved from the menu and its dialog, and the settings copied to the clipboard"
