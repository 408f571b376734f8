#!/usr/bin/env bash
# Runs the real standalone app under a virtual 2560 x 1600 display (no
# window manager) from "A Small", a one-row patch of My Patches, in a window
# placed in the middle of the screen. The library's ">" then loads the next
# patches of the collection, each of which grows the rack: "B Zoomed" (one
# row at zoom 2.2) and "C Tall" (four rows). After each the window must lie
# wholly on the screen: it moves up and left instead of growing off it.
# Usage: app-window-edge-check.sh <path to Tidewell> <path to tidewell_state_tool>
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
mine="$XDG_CONFIG_HOME/Application Support/ZORLIN/Patches/My Patches"

small=(opened=true theme=4 CABINET.size=6 CABINET.modules=osc1@0,out@5)
"$tool" write-patch "$mine/A Small.zrack" zoom=1 "${small[@]}"
"$tool" write-patch "$mine/B Zoomed.zrack" zoom=2.2 "${small[@]}"
"$tool" write-patch "$mine/C Tall.zrack" zoom=1 opened=true theme=4 CABINET.size=24 CABINET.modules=osc1@0,out@23
"$tool" write "$HOME/.Tidewell/Tidewell.settings" zoom=1 "${small[@]}" \
    "patchName=A Small" "libraryFile=$mine/A Small.zrack"

start_app
wait_for_editor

geometry() { # prints X Y W H of the rack window
    local id; id="$(xdotool search --name '^Tidewell$' | head -1)"
    eval "$(xdotool getwindowgeometry --shell "$id")"
    echo "$X $Y $WIDTH $HEIGHT"
}
read -r x0 y0 w0 h0 < <(geometry)
echo "A Small: ${w0} x ${h0} at ($x0, $y0)"
# B Zoomed's rack is 498 x 2.2 = 1096 px high: grown from this top edge it
# would end below the screen.
[ $((y0 + 1096)) -gt 1600 ] || fail "the first window ($w0 x $h0 at y $y0) is too high up to show a growth off the screen"

# ">" (664, 8, 24, 22 in the header) loads the next patch of the collection.
# The header is scaled by the zoom, and down further to fit a view narrower
# than its 1712 px: at zoom z in an editor W px wide by min(W / z / 1712, 1) z.
# Waits up to a minute for the window to change size, then for all of it to
# be on the screen; says which step it waited for when time runs out.
step_to() { # name, zoom of the patch shown now
    local before after end scale
    before="$(geometry)"
    locate "before $1" || { fail "$1: the editor is not on the screen"; return 1; }
    scale="$(awk -v w="$(echo "$before" | cut -d' ' -f3)" -v z="$2" 'BEGIN { s = (w - 8) / z / 1712; if (s > 1) s = 1; print s * z }')"
    xdotool mousemove "$(awk -v c="$cx" -v s="$scale" 'BEGIN { printf "%d", c + 676 * s }')" \
        "$(awk -v c="$cy" -v s="$scale" 'BEGIN { printf "%d", c + 19 * s }')" click 1
    end=$(( $(date +%s) + 60 ))
    while read -r _ _ w h < <(geometry); [ "$w $h" = "$(echo "$before" | cut -d' ' -f3-)" ]; do
        [ "$(date +%s)" -lt "$end" ] || { fail "$1: waited for the window to change size from $before"; return 1; }
        sleep 0.2
    done
    end=$(( $(date +%s) + 60 ))
    while :; do
        read -r x y w h < <(geometry)
        if [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 2560 ] && [ $((y + h)) -le 1600 ]; then
            echo "$1: $w x $h at ($x, $y)"
            return 0
        fi
        [ "$(date +%s)" -lt "$end" ] || { fail "$1: waited for the window to lie on the screen, it is $w x $h at ($x, $y)"; return 1; }
        sleep 0.2
    done
}

step_to "B Zoomed" 1 || true
read -r _ _ w1 h1 < <(geometry)
[ "$h1" -gt "$h0" ] || fail "B Zoomed did not grow the window: $w1 x $h1"

step_to "C Tall" 2.2 || true
read -r x y w h < <(geometry)
# Four rows are taller than the screen: the window takes all of its height
# that it can and is scrolled.
[ "$h" -ge 1500 ] || fail "C Tall left the window $h px high"

# The editor still answers where it is drawn now: its corner shows the cabinet.
locate tall || fail "the editor is not on the screen after C Tall"

finish "the window stayed on the screen while the rack grew"
