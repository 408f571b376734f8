#!/usr/bin/env bash
# The install, as a user gets it: `cmake --install` of the build folder into
# a fresh prefix (with a space in its path, which the desktop entry must
# quote) puts bin/tidewell, a desktop entry that desktop-file-validate
# accepts and that names that program and an icon installed at every size,
# and the licence. The installed program then starts under a virtual
# display, with the library under $XDG_CONFIG_HOME: its window carries the
# installed icon (_NET_WM_ICON, 128 x 128, the installed image's colours at
# points across it), and a patch file copied into a folder of its own under
# Patches is listed by the library's browser and loads from there.
# Usage: app-install-check.sh <build folder> <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

build="$1"
built_app="$2"
tool="$3"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=10202e   # Blueprint, the finish the app starts in
. "$(dirname "$0")/app-screen.sh"

prefix="$work/an install"
cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 \
    || { cat "$work/install.log"; echo "cmake --install failed"; exit 1; }

app="$prefix/bin/tidewell"
[ -x "$app" ] || { echo "no program at $app"; exit 1; }
cmp -s "$app" "$built_app" || fail "bin/tidewell is not the program the build made"

entry="$prefix/share/applications/com.tidewell.synth.desktop"
[ -f "$entry" ] || { echo "no desktop entry at $entry"; exit 1; }
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Exec)" = "\"$app\"" ] || fail "the entry's Exec is $(key Exec), not the installed \"$app\""
[ "$(key Name)" = "Tidewell" ] || fail "the entry's Name is $(key Name)"
[ "$(key Categories)" = "AudioVideo;Audio;Music;" ] || fail "the entry's Categories are $(key Categories)"
icon="$(key Icon)"
for size in 16 24 32 48 64 128 256 512; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    got="$(identify -format '%m %w %h' "$png" 2> /dev/null || echo "nothing")"
    [ "$got" = "PNG $size $size" ] || fail "$png is $got, not a $size px PNG"
done
grep -q "GNU GENERAL PUBLIC LICENSE" "$prefix/share/doc/tidewell/LICENSE" 2> /dev/null \
    || fail "no GPL text in share/doc/tidewell/LICENSE"

# The library where the XDG rules put it, and a patch a friend sent, written
# elsewhere and copied into a folder of its own under Patches. It opens in
# another finish (Midnight) than the one the app starts in.
export XDG_CONFIG_HOME="$work/config elsewhere"
shared="$XDG_CONFIG_HOME/Application Support/ZORLIN/Patches/From a Friend"
"$tool" write-patch "$work/Zzyzx Tide Pool.zrack" opened=true theme=1 > /dev/null
mkdir -p "$shared"
cp "$work/Zzyzx Tide Pool.zrack" "$shared/"
# The app starts on another patch of that folder, so that the browser opens
# on the folder's collection.
start=(zoom=1 opened=true theme=4)
"$tool" write-patch "$shared/Harbour Start.zrack" "${start[@]}" > /dev/null
"$tool" write "$HOME/.Tidewell/Tidewell.settings" "${start[@]}" "patchName=Harbour Start" \
    "libraryFile=$shared/Harbour Start.zrack" > /dev/null

start_app
wait_for_editor

# The window's icon: JUCE writes one image, width and height first, then
# one ARGB value a pixel, row by row. Each point lies inside the tile,
# where the icon is opaque.
window="$(xdotool search --name '^Tidewell$' | head -1)"
mapfile -t icon_values < <(xprop -id "$window" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= *//' | tr ',' '\n' | tr -d ' ')
if [ "${#icon_values[@]}" -lt 2 ] || [ "${icon_values[0]}x${icon_values[1]}" != "128x128" ]; then
    fail "the window's _NET_WM_ICON is ${icon_values[0]:-missing}x${icon_values[1]:-}, not a 128 x 128 image"
elif [ "${#icon_values[@]}" -ne $((2 + 128 * 128)) ]; then
    fail "the window's _NET_WM_ICON holds ${#icon_values[@]} values"
else
    installed="$prefix/share/icons/hicolor/128x128/apps/$icon.png"
    for point in "64 64" "64 12" "10 64" "34 88" "64 104" "94 88" "64 118"; do
        read -r x y <<< "$point"
        shown="$(printf '%06x' $(( icon_values[2 + y * 128 + x] & 0xffffff )))"
        expected="$("$tool" pixel "$installed" "$x" "$y")"
        [ "$shown" = "$expected" ] || fail "the window icon's ($x, $y) is $shown, the installed icon's $expected"
    done
fi

# LIBRARY in the header, which is scaled down to fit a window narrower than
# its 1712 px (at zoom 1).
read -r width _ < <(window_size | tr 'x' ' ')
scale="$(awk -v w="$width" 'BEGIN { s = (w - 8) / 1712; if (s > 1) s = 1; print s }')"
xdotool mousemove "$(awk -v c="$cx" -v s="$scale" 'BEGIN { printf "%d", c + 731 * s }')" \
    "$(awk -v c="$cy" -v s="$scale" 'BEGIN { printf "%d", c + 19 * s }')" click 1
browser_shown() { shot library && read -r bx by < <("$tool" corner "$work/library.png" 1a1a1f 2> /dev/null); }
wait_until 60 "the browser's fill 1a1a1f on screen after LIBRARY" browser_shown \
    || { cat "$work/app.log"; echo "LIBRARY opened no browser"; exit 1; }

# The browser opens on the folder's collection, "Saved / From a Friend"; a
# search for the copied patch leaves its one row, and a click on that row
# loads it, its finish with it.
xdotool mousemove $((bx + 430)) $((by + 74)) click 1
xdotool type --delay 60 zzyzx
xdotool mousemove $((bx + 118)) $((by + 123)) click 1
wait_until 60 "the copied patch's cabinet colour 141210 at (2, 3)" screen_shows loaded colour_at 2 3 141210 0 || true
expect_colour 2 3 141210 0 "after loading the copied patch"
saved_file() { [ "$("$tool" get "$HOME/.Tidewell/Tidewell.settings" libraryFile 2> /dev/null)" = "$shared/Zzyzx Tide Pool.zrack" ]; }
wait_until 60 "the session file to name the copied patch" saved_file \
    || fail "the session file names $("$tool" get "$HOME/.Tidewell/Tidewell.settings" libraryFile 2>&1), not the copied patch"

finish "The install holds the program, a valid desktop entry, eight icon sizes and the licence; the installed app shows the icon and loads a patch copied into Patches/From a Friend"
