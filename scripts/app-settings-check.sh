#!/usr/bin/env bash
# The real standalone app under a virtual display against what happens to a
# settings file on real machines. One part per run:
#   files  the app starts from each kind of broken settings file (size prefixes
#          that ask for huge blocks, 200,000 levels of nesting, garbage, a
#          truncated file, a 100 MB state, a state of a foreign root) and from
#          a good one: it must run for 5 s, say once in its window that the
#          settings could not be read, keep the broken file beside as
#          Tidewell.settings.unreadable-* byte for byte, and quit with 0 on
#          SIGTERM, leaving a settings file it can read again.
#   edits  a patch edit (a module dragged into the rack) reaches the file
#          without a quit: after 5 s a kill -9 keeps it; SIGINT, SIGTERM and
#          SIGHUP right after the edit quit with 0 and save it. An app left
#          alone writes nothing.
#   kills  the app runs a knob animation, so it saves every few seconds, and
#          is killed with SIGKILL at a random moment of a save, again and
#          again: the file is always complete and loadable, and the next start
#          removes the temporary file the killed save left once that is an
#          hour old (the check dates it back so).
# Usage: app-settings-check.sh <path to Tidewell> <path to tidewell_state_tool> <files|edits|kills>
# TIDEWELL_KILLS=<n> sets the number of kills (default 12).
set -euo pipefail

app="$1"
tool="$2"
part="$3"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=10202e   # Blueprint
. "$(dirname "$0")/app-screen.sh"

# The apps of the files part run side by side; a failed check ends them all.
file_pids=()
trap 'for p in "${file_pids[@]}"; do kill -KILL -- "-$p" 2>/dev/null || true; done; cleanup' EXIT

settings="$HOME/.Tidewell/Tidewell.settings"
alert='^Settings could not be read$'

# What an interrupted save leaves: the checked writer's hidden temporary
# file, or the <name>_temp<hex> one of JUCE's own save.
temp_files() { find "$1" -maxdepth 1 \( -name '.Tidewell.settings.saving-*' -o -name 'Tidewell_temp*' \) -printf '%f\n' 2>/dev/null | sort; }

# Waits for a process started in the background; its exit status in $code.
wait_for() { code=0; wait "$1" || code=$?; }

#==============================================================================
# Each broken file in a home of its own; all the apps run at once.
check_files() {
    local cases=(prefix-minus-one prefix-4294967295 prefix-minus-2000000000 deep garbage truncated huge foreign good)
    local name home file i

    for name in "${cases[@]}"; do
        home="$work/$name"
        file="$home/.Tidewell/Tidewell.settings"
        mkdir -p "$home/.Tidewell"
        case "$name" in
            prefix-*)
                local prefix
                case "$name" in
                    prefix-minus-one) prefix="-1.AAAA" ;;
                    prefix-4294967295) prefix="4294967295." ;;
                    *) prefix="-2000000000." ;;
                esac
                printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>\n' \
                    "$prefix" > "$file" ;;
            deep)
                { printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES><VALUE name="audioSetup">'
                  head -c 600000 /dev/zero | tr '\0' 'a' | sed 's/aaa/<a>/g'
                  head -c 800000 /dev/zero | tr '\0' 'b' | sed 's/bbbb/<\/a>/g'
                  printf '</VALUE></PROPERTIES>\n'; } > "$file" ;;
            garbage) head -c 65536 /dev/urandom > "$file" ;;
            truncated)
                "$tool" write "$file" opened=true
                truncate -s $(( $(stat -c %s "$file") / 2 )) "$file" ;;
            huge)
                { printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="filterState" val="100000000.'
                  head -c 133333334 /dev/zero | tr '\0' 'A'
                  printf '"/>\n</PROPERTIES>\n'; } > "$file" ;;
            foreign) "$tool" write-foreign "$file" ;;
            good) "$tool" write "$file" opened=true theme=4 ;;
        esac
        cp "$file" "$work/$name.orig"
        HOME="$home" setsid -w "$app" > "$work/$name.log" 2>&1 &
        file_pids+=($!)
    done

    # Every app has read its file once it shows its window, and a broken
    # file's message comes with it. The good file's app is judged once every
    # app is that far: its message, had it one, would be up by then too.
    # Shown (mapped) messages only: while JUCE builds one it may drop its X
    # window and make it again, so for a moment there is none.
    alerts_of() { xdotool search --all --onlyvisible --pid "$1" --name "$alert" 2>/dev/null | wc -l || true; }
    started_up() { # pid name
        kill -0 "$1" 2>/dev/null || return 0
        xdotool search --onlyvisible --pid "$1" --name '^Tidewell$' > /dev/null 2>&1 || return 1
        [ "$2" = good ] || [ "$(alerts_of "$1")" -ge 1 ]
    }
    for i in "${!cases[@]}"; do
        wait_until 120 "${cases[$i]}: the app's window and its message" started_up "${file_pids[$i]}" "${cases[$i]}" || true
    done
    for i in "${!cases[@]}"; do
        name="${cases[$i]}"
        kill -0 "${file_pids[$i]}" 2>/dev/null || fail "$name: the app did not keep running"
        local alerts
        alerts="$(alerts_of "${file_pids[$i]}")"
        if [ "$name" = good ]; then
            [ "$alerts" -eq 0 ] || fail "good: the app says its settings could not be read"
        else
            [ "$alerts" -eq 1 ] || fail "$name: $alerts messages about unreadable settings, not 1"
        fi
    done

    for i in "${!cases[@]}"; do
        kill -TERM "${file_pids[$i]}" 2>/dev/null || true
    done
    for i in "${!cases[@]}"; do
        name="${cases[$i]}"
        home="$work/$name/.Tidewell"
        local copies
        wait_for "${file_pids[$i]}"
        [ "$code" -eq 0 ] || fail "$name: exit status $code after SIGTERM"
        copies="$(find "$home" -maxdepth 1 -name 'Tidewell.settings.unreadable-*')"
        if [ "$name" = good ]; then
            [ -z "$copies" ] || fail "good: a readable file was moved aside"
            [ "$("$tool" get "$home/Tidewell.settings" theme)" = 4 ] || fail "good: the patch of the file did not come back"
        elif [ "$(echo "$copies" | grep -c .)" -ne 1 ]; then
            fail "$name: $(echo "$copies" | grep -c .) copies kept beside, not 1"
        else
            cmp -s "$work/$name.orig" "$copies" || fail "$name: the kept copy differs from the file that was there"
        fi
        "$tool" check "$home/Tidewell.settings" || fail "$name: the settings file written at the quit does not load"
        [ -z "$(temp_files "$home")" ] || fail "$name: temporary files remain: $(temp_files "$home")"
        grep -q "Settings file .*Tidewell.settings: " "$work/$name.log" || [ "$name" = good ] \
            || fail "$name: the log does not say why the file was set aside"
        rm -f "$work/$name.orig"
        echo "$name: checked"
    done
    [ "$failures" -eq 0 ] || tail -n 5 "$work"/*.log
}

#==============================================================================
# The six-slot Blueprint case of the rack check, with only the output module.
fresh_rack() {
    rm -rf "$HOME/.Tidewell"
    "$tool" write "$settings" opened=true zoom=1 theme=4 CABINET.size=6 CABINET.modules=out@5
}

# Slot 2's empty plate: the right edge of its upper hexagon in Blueprint's
# white accent.
hexagon_lit() { local c; c="$(at 686 170)"; [ $((16#${c:0:2})) -ge 200 ] && [ $((16#${c:2:2})) -ge 200 ] && [ $((16#${c:4:2})) -ge 200 ]; }

# Drags the drawer's third tile (WAVEFORM REACTOR) into slot 2 and waits
# until the screen shows it there (a loaded machine takes a moment).
shows_oscillator() { locate placed 2> /dev/null && ! hexagon_lit; }
place_oscillator() {
    drag 85 314 648 256
    wait_until 60 "the oscillator dragged into slot 2 to show there" shows_oscillator \
        || fail "the oscillator dragged into slot 2 never showed there"
}

placed() { "$tool" get "$settings" CABINET.modules 2>/dev/null || true; }
edit_saved() { [[ "$(placed)" == *osc1@1* ]]; }

check_edits() {
    # Left alone, the app writes nothing.
    fresh_rack
    local before after
    before="$(stat -c %y "$settings")"
    start_app
    wait_for_editor
    # Nothing marks that nothing happened: the app is watched for three times
    # the delay after which it saves an edit.
    sleep 6
    after="$(stat -c %y "$settings")"
    [ "$before" = "$after" ] || fail "the settings file was written while nothing changed"
    kill -TERM "$app_pid"
    wait_for "$app_pid"

    # An edit, its save, and a kill that no handler sees.
    fresh_rack
    start_app
    wait_for_editor
    place_oscillator
    wait_until 60 "the edit (osc1@1) saved without a quit" edit_saved || true
    kill -KILL "$app_pid"
    wait_for "$app_pid"
    app_pid=
    echo "after kill -9: $(placed)"
    [[ "$(placed)" == *osc1@1* ]] || fail "the edit made before kill -9 is not in the settings file: $(placed)"
    "$tool" check "$settings" || fail "the settings file does not load after kill -9"

    # An edit and at once a signal: the quit path saves it.
    local sig
    for sig in INT TERM HUP; do
        fresh_rack
        start_app
        wait_for_editor
        place_oscillator
        kill -"$sig" "$app_pid"
        wait_for "$app_pid"
        app_pid=
        echo "after SIG$sig: exit $code, $(placed)"
        [ "$code" -eq 0 ] || fail "SIG$sig: exit status $code"
        [[ "$(placed)" == *osc1@1* ]] || fail "SIG$sig: the edit is not in the settings file: $(placed)"
    done
}

#==============================================================================
check_kills() {
    local kills="${TIDEWELL_KILLS:-12}" i left verdict mid=0 start end
    local folder="$HOME/.Tidewell"
    "$tool" write "$settings" opened=true zoom=1 animOn=true CABINET.size=6 CABINET.modules=osc1@0,out@5
    start=$(date +%s)
    left=""
    for i in $(seq 1 "$kills"); do
        setsid -w "$app" > "$work/app.log" 2>&1 &
        app_pid=$!
        verdict="$("$tool" kill-in-save "$app_pid" "$settings" 6 "$i")" || fail "kill $i: no save to kill"
        wait_for "$app_pid"
        app_pid=
        [ "$verdict" = mid-save ] && mid=$((mid + 1))

        local gone
        for gone in $left; do
            [ ! -e "$folder/$gone" ] || fail "kill $i: the start before it left $gone in place"
        done
        if ! "$tool" check "$settings"; then
            fail "kill $i ($verdict): the settings file is not complete"
            cp "$settings" "$work/broken-$i.settings"
            break
        fi
        left="$(temp_files "$folder")"
        # A start takes only leftovers last written an hour ago or more: a
        # younger one may be another running copy's save in progress. These
        # stand for ones a later start finds.
        for gone in $left; do
            touch -m -d '2 hours ago' "$folder/$gone"
        done
    done

    # One more start: the last kill's leftovers go (the app clears them as it
    # reads its settings, before its window shows), and the app runs on.
    start_app
    rack_shown() { xdotool search --onlyvisible --name '^Tidewell$' > /dev/null 2>&1; }
    wait_until 90 "the rack window after the last kill" rack_shown || true
    for gone in $left; do
        [ ! -e "$folder/$gone" ] || fail "the start after the last kill left $gone in place"
    done
    kill -TERM "$app_pid"
    wait_for "$app_pid"
    app_pid=
    [ "$code" -eq 0 ] || fail "exit status $code after the kills"
    "$tool" check "$settings" || fail "the settings file does not load after the last run"
    [ -z "$(temp_files "$folder")" ] || fail "temporary files remain: $(temp_files "$folder")"
    end=$(date +%s)
    echo "$kills kills in $((end - start)) s, $mid of them while the save's temporary file stood"
}

case "$part" in
    files) check_files; summary="every broken settings file was kept beside and the app started" ;;
    edits) check_edits; summary="edits reach the settings file without a quit, and signals quit with a save" ;;
    kills) check_kills; summary="kills during saves never left a broken settings file" ;;
    *) echo "unknown part: $part"; exit 2 ;;
esac

if [ "$failures" -ne 0 ]; then
    cat "$work/app.log" 2>/dev/null || true
    exit 1
fi
echo "$summary"
