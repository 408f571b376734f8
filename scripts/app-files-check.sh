#!/usr/bin/env bash
# The real standalone app under a virtual display against what other
# programs and other copies of the app do to its files. One part per run:
#   fifo       a FIFO in place of Tidewell.settings, and a preferences file
#              (~/ZORLIN/ZORLIN.settings) that is a FIFO or nested 200,000
#              levels deep: the app starts, says once in its window that the
#              settings could not be read, keeps the odd file beside as
#              *.unreadable-*, and quits with 0 on SIGTERM.
#   instances  two copies at once on one account, each from a settings file
#              of its own name (the second's made by an earlier second copy):
#              the second says at start that another is running; a module
#              dragged into the first one's rack stays in the first one's
#              file when the second quits after it, and the second keeps its
#              own patch in its own file.
#   fulldisk   the app runs with a file-size limit (RLIMIT_FSIZE, SIGXFSZ
#              ignored: every write past 64 kB fails as on a full disk): the
#              auto-save of a first start tells the failure once in the
#              window; SIGTERM asks whether to save the patch elsewhere or
#              quit anyway instead of quitting silently; the settings file is
#              never cut short.
#   smalldisk  the patch library on a 1 MB tmpfs of the check's own (needs
#              root to mount; skipped with exit 77 otherwise), filled until
#              a patch all but fits: QUICK SAVE and the star each show an
#              alert that says the disk is full, leave no unparseable
#              .zrack and no temporary file, and keep an existing favourite
#              byte for byte; with room again the next QUICK SAVE writes a
#              whole patch.
# Every step waits for what it needs with a wide deadline and names it when
# the deadline passes.
# Usage: app-files-check.sh <path to Tidewell> <path to tidewell_state_tool> <part>
set -euo pipefail

app="$1"
tool="$2"
part="$3"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=10202e   # Blueprint
. "$(dirname "$0")/app-screen.sh"

pids=()
# A file system the check mounted, unmounted before its folder goes.
mounted=""
unmount() { [ -z "$mounted" ] || umount "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null || true; mounted=""; }
trap 'for p in "${pids[@]}"; do kill -KILL -- "-$p" 2>/dev/null || true; done; unmount; cleanup' EXIT

alert='^Settings could not be read$'
# Wide deadlines: a machine whose every core is busy starts the app in
# seconds, not the fraction of a second a quiet one takes.
deadline=${TIDEWELL_DEADLINE:-90}

# Polls a command until it succeeds; false, after naming what was awaited,
# when the deadline passes.
await() { # what command...
    local what="$1" end=$((SECONDS + deadline))
    shift
    until "$@" > /dev/null 2>&1; do
        if [ "$SECONDS" -ge "$end" ]; then
            fail "timed out after ${deadline} s awaiting: $what"
            return 1
        fi
        sleep 0.2
    done
}

# Waits for a process started in the background; its exit status in $code.
wait_for() { code=0; wait "$1" || code=$?; }

# Mapped windows only: while JUCE builds a dialog it may make its X window,
# drop it and make it again (a title bar or shadow setting), so for a moment
# there is none; once shown, a dialog keeps its one window.
windows_of() { xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | grep -c . || true; }
has_window() { [ "$(windows_of "$1" "$2")" -ge 1 ]; }

# Sends SIGTERM and waits for the exit; the status in $code.
quit_app() { # pid what
    kill -TERM "$1" 2>/dev/null || true
    local end=$((SECONDS + deadline))
    while kill -0 "$1" 2>/dev/null; do
        if [ "$SECONDS" -ge "$end" ]; then
            fail "$2: timed out after ${deadline} s awaiting the exit after SIGTERM"
            kill -KILL -- "-$1" 2>/dev/null || true
            break
        fi
        sleep 0.2
    done
    wait_for "$1"
}

#==============================================================================
check_fifo() {
    local cases=(settings-fifo prefs-fifo prefs-deep)
    local name home i n

    for name in "${cases[@]}"; do
        home="$work/$name"
        mkdir -p "$home/.Tidewell" "$home/ZORLIN"
        case "$name" in
            settings-fifo) mkfifo "$home/.Tidewell/Tidewell.settings" ;;
            prefs-fifo) mkfifo "$home/ZORLIN/ZORLIN.settings" ;;
            prefs-deep)
                { printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES><VALUE name="x">'
                  head -c 600000 /dev/zero | tr '\0' 'a' | sed 's/aaa/<a>/g'
                  head -c 800000 /dev/zero | tr '\0' 'b' | sed 's/bbbb/<\/a>/g'
                  printf '</VALUE></PROPERTIES>\n'; } > "$home/ZORLIN/ZORLIN.settings"
                cp "$home/ZORLIN/ZORLIN.settings" "$work/$name.orig" ;;
        esac
        HOME="$home" setsid -w "$app" > "$work/$name.log" 2>&1 &
        pids+=($!)
    done

    for i in "${!cases[@]}"; do
        name="${cases[$i]}"
        await "$name: the alert that the settings could not be read" has_window "${pids[$i]}" "$alert" || continue
        await "$name: the rack window" has_window "${pids[$i]}" '^Tidewell$' || true
        n="$(windows_of "${pids[$i]}" "$alert")"
        [ "$n" -eq 1 ] || fail "$name: $n alerts shown, not 1"
    done

    for i in "${!cases[@]}"; do
        name="${cases[$i]}"
        home="$work/$name"
        kill -0 "${pids[$i]}" 2>/dev/null || fail "$name: the app is no longer running"
        quit_app "${pids[$i]}" "$name"
        [ "$code" -eq 0 ] || fail "$name: exit status $code after SIGTERM"
        local folder=.Tidewell base=Tidewell.settings
        [[ "$name" == prefs-* ]] && folder=ZORLIN base=ZORLIN.settings
        local copies
        copies="$(find "$home/$folder" -maxdepth 1 -name "$base.unreadable-*")"
        [ "$(echo "$copies" | grep -c .)" -eq 1 ] || fail "$name: $(echo "$copies" | grep -c .) copies kept beside, not 1"
        case "$name" in
            *-fifo) [ -p "$copies" ] || fail "$name: what was kept beside is not the FIFO" ;;
            *) cmp -s "$work/$name.orig" "$copies" || fail "$name: the kept copy differs from the file that was there" ;;
        esac
        [ -p "$home/$folder/$base" ] && fail "$name: the FIFO is still in place"
        grep -q "ile $home/$folder/$base: " "$work/$name.log" || fail "$name: the log does not say why the file was set aside"
        "$tool" check "$home/.Tidewell/Tidewell.settings" || fail "$name: the settings written at the quit do not load"
        echo "$name: checked"
    done
    [ "$failures" -eq 0 ] || tail -n 5 "$work"/*.log
}

#==============================================================================
# The rack check's six-slot Blueprint case with only the output module.
fresh_rack() { # file name
    rm -f "$1"
    "$tool" write "$1" opened=true zoom=1 theme=4 patchName="$2" CABINET.size=6 CABINET.modules=out@5
}

# Slot 2's empty plate: the right edge of its upper hexagon in Blueprint's
# white accent.
hexagon_lit() { local c; c="$(at 686 170)"; [ $((16#${c:0:2})) -ge 200 ] && [ $((16#${c:2:2})) -ge 200 ] && [ $((16#${c:4:2})) -ge 200 ]; }
oscillator_shown() { locate placed && ! hexagon_lit; }
placed_in() { "$tool" get "$1" CABINET.modules 2>/dev/null || true; }
holds_oscillator() { [[ "$(placed_in "$1")" == *osc1@1* ]]; }

# Drags the drawer's third tile (WAVEFORM REACTOR) into slot 2 of the window
# on top and waits until the screen shows it there.
place_oscillator() { # what
    await "$1: the rack window to be found on the screen" locate before || return 1
    drag 85 314 648 256
    await "$1: the oscillator dragged into slot 2 to show there" oscillator_shown
}

check_instances() {
    local first="$HOME/.Tidewell/Tidewell.settings" second="$HOME/.Tidewell/Tidewell-2.settings"
    fresh_rack "$first" First
    fresh_rack "$second" Second

    setsid "$app" > "$work/first.log" 2>&1 &
    local a=$!
    pids+=("$a")
    await "first copy: its rack window" has_window "$a" '^Tidewell$' || return
    place_oscillator "first copy" || return
    await "first copy: the edit in its settings file" holds_oscillator "$first" || return

    setsid "$app" > "$work/second.log" 2>&1 &
    local b=$!
    pids+=("$b")
    await "second copy: the message that another copy runs" has_window "$b" '^Tidewell is already running$' || return
    [ "$(windows_of "$a" '^Tidewell is already running$')" -eq 0 ] || fail "the first copy says another one runs"
    [ "$(windows_of "$a" "$alert")" -eq 0 ] || fail "the first copy says its settings could not be read"
    await "second copy: its settings file, made from the first copy's" test -s "$second" || return

    quit_app "$a" "first copy"
    [ "$code" -eq 0 ] || fail "first copy: exit status $code after SIGTERM"
    quit_app "$b" "second copy"
    [ "$code" -eq 0 ] || fail "second copy: exit status $code after SIGTERM"

    echo "first file: $("$tool" get "$first" patchName) $(placed_in "$first"); second file: $("$tool" get "$second" patchName) $(placed_in "$second")"
    [ "$("$tool" get "$first" patchName)" = First ] || fail "the first copy's file holds another copy's patch"
    [ "$("$tool" get "$second" patchName)" = Second ] || fail "the second copy's file holds another copy's patch"
    holds_oscillator "$first" || fail "the first copy's edit is lost"
    grep -q "Instance 2: settings in $second" "$work/second.log" || fail "the second copy does not log where it keeps its settings"
}

#==============================================================================
check_fulldisk() {
    mkdir -p "$HOME/.Tidewell"
    title='^Patch not saved$'

    # A first start: the patch is on no disk yet, so it is auto-saved
    # without an edit; with every write past 64 kB refused, that save fails.
    (trap '' XFSZ; ulimit -f 64; exec setsid "$app") > "$work/full.log" 2>&1 &
    local a=$!
    pids+=("$a")
    await "the message that the auto-save failed" has_window "$a" "$title" || return
    # The auto-save goes on trying, less and less often, and tells nothing new.
    sleep_until=$((SECONDS + 10))
    while [ "$SECONDS" -lt "$sleep_until" ]; do
        [ "$(windows_of "$a" "$title")" -le 1 ] || fail "the failed auto-save is told more than once"
        sleep 0.5
    done
    grep -q "Auto-save failed: " "$work/full.log" || fail "the log does not say why the auto-save failed"

    # SIGTERM closes the message like any dialog, then asks instead of
    # quitting with the patch unsaved.
    kill -TERM "$a"
    await "the question after the failed save at quit" grep -q "Saving at quit failed: " "$work/full.log" || return
    await "the question's window" has_window "$a" "$title" || return
    kill -0 "$a" 2>/dev/null || fail "the app quit although its patch could not be saved"
    kill -KILL -- "-$a" 2>/dev/null || true
    wait_for "$a"
    [ -z "$(find "$HOME/.Tidewell" -maxdepth 1 \( -name 'Tidewell_temp*' -o -name '.*.saving-*' \))" ] || fail "temporary files remain"
    local settings="$HOME/.Tidewell/Tidewell.settings"
    [ ! -e "$settings" ] || tail -c 64 "$settings" | grep -q '</PROPERTIES>' || fail "the settings file was cut short"
}

#==============================================================================
# Whether a file is a patch file whole: XML that parses, a PARAMS root.
parses() { python3 -c 'import sys, xml.etree.ElementTree as E; sys.exit(E.parse(sys.argv[1]).getroot().tag != "PARAMS")' "$1" 2> /dev/null; }
favourite_marked() { grep -q "favoriteActive=\"$2\"" "$1" 2> /dev/null; }
the_favourite() { find "$favourites" -maxdepth 1 -name '*.zrack' 2> /dev/null | head -1; }
holds_favourite() { [ -n "$(the_favourite)" ]; }
zrack_in() { find "$1" -name '*.zrack' 2> /dev/null || true; }
holds_one_zrack() { [ "$(zrack_in "$patches" | grep -c .)" -eq 1 ]; }
alert_shown() { has_window "$app_pid" "^$1\$"; }
alert_gone() { ! alert_shown "$1"; }
quick_save_answered() { alert_shown "Patch could not be saved" || [ -n "$(zrack_in "$patches")" ]; }
star_answered() { alert_shown "Favorite could not be saved" || differs_from "$1" "$2"; } # favourite fingerprint
# Header buttons at zoom 1: the centre of each button's box.
click() { xdotool mousemove $((cx + $1)) $((cy + $2)) click 1; }

# Answers the warning box with its default button.
dismiss() { # title
    local id
    id="$(xdotool search --onlyvisible --pid "$app_pid" --name "^$1\$" 2> /dev/null | head -1)"
    if [ -n "$id" ]; then
        xdotool windowfocus --sync "$id" 2> /dev/null || true
        xdotool key Return 2> /dev/null || true
    fi
    wait_until 60 "the box \"$1\" to close" alert_gone "$1" || fail "the box \"$1\" did not close"
}

# The warning box a click on the full disk brings: its words (the app logs
# each box it shows), then closed.
expect_alert() { # title words what
    if alert_shown "$1"; then
        grep -qF "$1: $2" "$work/app.log" || fail "$3: the alert does not say the disk is full: $(grep "^$1" "$work/app.log")"
        dismiss "$1"
    else
        fail "$3 on the full disk showed no alert"
    fi
}

# What a failed save left: every .zrack in the library parses, and no
# temporary file is anywhere in it.
nothing_half_written() { # what
    local f
    while IFS= read -r f; do
        [ -z "$f" ] || parses "$f" || fail "$1: $f does not parse"
    done < <(zrack_in "$library")
    [ -z "$(find "$library" -name '.*.saving-*')" ] || fail "$1: temporary files remain: $(find "$library" -name '.*.saving-*')"
}

check_smalldisk() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "skipped: mounting the small disk needs root"
        exit 77
    fi
    library="$HOME/.config/Application Support/ZORLIN"
    patches="$library/Patches/My Patches"
    favourites="$library/Patch Archive/Favorites"
    mkdir -p "$library"
    if ! mount -t tmpfs -o size=1m tmpfs "$library"; then
        echo "skipped: a tmpfs cannot be mounted here"
        exit 77
    fi
    mounted="$library"

    "$tool" write-factory 0 "$HOME/.Tidewell/Tidewell.settings" "libraryCollection=Factory / MIDI Instruments"
    start_app
    pids+=("$app_pid")
    wait_for_editor

    # With room: a favourite of the patch, starred and unstarred again.
    click 620 19
    wait_until 90 "the star's favourite" holds_favourite || return
    local favourite
    favourite="$(the_favourite)"
    wait_until 90 "the favourite to be active" favourite_marked "$favourite" 1 || return
    click 620 19
    wait_until 90 "the favourite to be unstarred" favourite_marked "$favourite" 0 || return
    cp "$favourite" "$work/favourite.orig"

    # Room for all but the last few hundred bytes of a patch, as on the
    # user's nearly full disk: a write cut short there is the one a
    # stream's final flush drops without a word. The disk is filled, then
    # whole pages are freed; a QUICK SAVE's patch is the favourite's less
    # its few favourite marks, a couple of hundred bytes.
    local size room
    size="$(stat -c %s "$favourite")"
    dd if=/dev/zero of="$library/filler" bs=4096 2> /dev/null || true
    truncate -s "-$(( (size - 300) / 4096 * 4096 ))" "$library/filler"
    room="$(df -B1 --output=avail "$library" | tail -1 | tr -d ' ')"
    echo "room left: $room bytes; the favourite takes $size"
    [ "$room" -le $((size - 300)) ] || fail "the disk still has room for a patch"

    # Either an alert or a file answers each click; both are looked at.
    click 810 19
    wait_until 90 "QUICK SAVE's alert or file" quick_save_answered || return
    expect_alert "Patch could not be saved" \
        "Tidewell could not write to My Patches: the disk is full. Your current patch is still open." "QUICK SAVE"
    [ -z "$(zrack_in "$patches")" ] || fail "QUICK SAVE left $(zrack_in "$patches") ($(stat -c %s "$(zrack_in "$patches" | head -1)") bytes)"
    nothing_half_written "QUICK SAVE"
    # Whatever a failing QUICK SAVE left would take the star's room.
    find "$patches" -name '*.zrack' -delete

    # The star again: the favourite's file would be written anew.
    local was
    was="$(fingerprint "$favourite")"
    click 620 19
    wait_until 90 "the star's alert or a new favourite" star_answered "$favourite" "$was" || return
    expect_alert "Favorite could not be saved" \
        "The patch archive could not be written: the disk is full. Your patch is still open." "the star"
    cmp -s "$work/favourite.orig" "$favourite" || fail "the existing favourite changed ($(stat -c %s "$favourite") bytes now)"
    nothing_half_written "the star"

    # Room again: the next QUICK SAVE writes a whole patch.
    rm -f "$library/filler"
    click 810 19
    wait_until 90 "QUICK SAVE's file with room again" holds_one_zrack || return
    local saved
    saved="$(zrack_in "$patches")"
    wait_until 30 "the saved patch to parse" parses "$saved" || fail "the patch saved with room again does not parse"
    grep -q "patchName=\"$(basename "$saved" .zrack)\"" "$saved" || fail "the saved patch does not carry its name"
    alert_gone "Patch could not be saved" || fail "QUICK SAVE with room again showed the alert"
    cmp -s "$work/favourite.orig" "$favourite" || fail "the existing favourite changed"
    nothing_half_written "QUICK SAVE with room"

    quit_app "$app_pid" "the app"
    [ "$code" -eq 0 ] || fail "exit status $code after SIGTERM"
    unmount
    echo "QUICK SAVE and the star on a full disk: alerts shown, nothing half written; with room: $(basename "$saved")"
}

case "$part" in
    fifo) check_fifo ;;
    instances) check_instances ;;
    fulldisk) check_fulldisk ;;
    smalldisk) check_smalldisk ;;
    *) echo "unknown part: $part"; exit 2 ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "app files check ($part): passed"
