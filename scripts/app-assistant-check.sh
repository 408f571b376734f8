#!/usr/bin/env bash
# Runs the real standalone app on JACK's dummy driver under a virtual
# 2560 x 1600 display and drives the AI Patch Assistant as a user would,
# against the fake HTTP AI service on a loopback port.
#
# The saved patch is osc1 into the output at 261.63 Hz; the assistant is set
# up for an OpenAI-compatible API at the fake ("fake-model"), with "Apply and
# save when ready" off. AI BETA opens the assistant; a request typed into
# the prompt field and "Generate preview" send exactly one POST carrying the
# request; the fake answers with an edit that moves osc1 to 440 Hz. After
# must then be heard at 440 Hz, Before at 261.63 Hz; "Apply + save" hides
# the window, records "Applied", saves an AI version and plays 440 Hz; one
# Ctrl+Z in the rack window brings 261.63 Hz back, and the version, found in
# the library's browser by its name, plays 440 Hz again. XDG_CONFIG_HOME
# points away from ~/.config throughout.
#
# Then the copy-and-paste connection through the X clipboard, with "Apply
# and save when ready" on: "Copy AI request" leaves the whole exchange
# prompt on the CLIPBOARD selection, "Paste response" on an empty clipboard
# asks for the reply, and the reply put there by another X client is kept
# and heard.
# Usage: app-assistant-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"
here="$(cd "$(dirname "$0")" && pwd)"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=10202e   # Blueprint
. "$here/app-screen.sh"
. "$here/app-jack.sh"

# The fake server first, then what every JACK check stops.
stop_checks() {
    [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null || true
    wait "${server_pid:-0}" 2>/dev/null || true
    stop_all
}
trap stop_checks EXIT

# The assistant's folder, and no secret store. The configuration folder is
# not ~/.config: the library must look for the kept versions where the
# assistant writes them.
export XDG_CONFIG_HOME="$work/elsewhere"
runtime_without_keyring
prompts="$XDG_CONFIG_HOME/Application Support/ZORLIN/Patch Archive/AI Prompts"
versions="$XDG_CONFIG_HOME/Application Support/ZORLIN/Patch Archive/AI Versions"
mkdir -p "$prompts"

request="Move the oscillator up to A4"
# An edit of the live patch: osc1 to 440 Hz.
reply='{"name":"Up to A4","summary":"Raised the oscillator to A4.","basePreset":-1,"caseSize":0,"modules":[],"parameters":[["osc1.coarse",440]],"removeCables":[],"addCables":[],"theme":-1,"cableTheme":-1,"midiRequired":false}'

# The fake service answers every request with the reply in a chat-completions
# envelope and logs each request as a JSON line.
python3 - "$reply" > "$work/script.json" << 'EOF'
import json, sys
body = json.dumps({"choices": [{"message": {"role": "assistant", "content": sys.argv[1]}}]})
print(json.dumps({"responses": [{"status": 200, "body": body}]}))
EOF
python3 "$here/../tests/ai/fakes/fake_ai_server.py" "$work/script.json" "$work/requests.log" > "$work/server.out" 2>&1 &
server_pid=$!
server_port() { grep -q '^PORT ' "$work/server.out"; }
wait_until 30 "the fake AI service to print its port" server_port \
    || { echo "the fake AI service did not start: $(cat "$work/server.out")"; exit 1; }
port="$(sed -n 's/^PORT //p' "$work/server.out")"

write_connection() { # kind endpoint model
    cat > "$prompts/Connection.xml" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<AIConnection kind="$1" endpoint="$2" model="$3" structured="1"/>
EOF
}
write_draft() { # applyWhenReady (0 or 1)
    cat > "$prompts/Draft.xml" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<AIPrompt id="" prompt="" status="" summary="" updated="" fresh="0" applyWhenReady="$1" keepRack="0" model="fake-model" provider="AI API"/>
EOF
}
write_connection 1 "http://127.0.0.1:$port/v1/chat/completions" fake-model
write_draft 0

"$tool" write "$HOME/.Tidewell/Tidewell.settings" opened=true zoom=1 theme=4

start_jack
start_app
wait_for_editor
wait_for_outputs || fail "Tidewell registered no output ports"

# Records a second and a half of the output; true when both channels play
# `hz` after the first quarter second.
plays() { # hz name
    rm -f "$work/$2.wav"
    record_for 1.5 "$work/$2.wav" || true
    [ -s "$work/$2.wav" ] && "$tool" tone "$work/$2.wav" 0.25 1.5 "$1" > "$work/$2.tone" 2>&1
}
# A press changes what the app plays a moment later (a busy machine takes
# longer): it records again until the output is `hz`, and fails when it
# never is.
hears() { # hz name
    if ! wait_until 60 "$2: both channels playing $1 Hz" plays "$1" "$2"; then
        if [ ! -s "$work/$2.wav" ]; then
            fail "$2: nothing recorded"
            cat "$work/capture.log"
        else
            cat "$work/$2.tone"
            fail "$2: the output is not $1 Hz"
        fi
    fi
}


assistant_visible() { xdotool search --onlyvisible --name '^AI Patch Assistant$' > /dev/null 2>&1; }
assistant_hidden() { ! assistant_visible; }

# Opens the assistant with AI BETA (264, 8, 82, 22 in the header) and finds
# its panel: px, py is the panel's top-left corner on the screen.
open_assistant() {
    xdotool mousemove $((cx + 305)) $((cy + 19)) click 1
    wait_until 60 "the assistant window" assistant_visible || { fail "AI BETA showed no assistant window"; return 1; }
    local id; id="$(xdotool search --onlyvisible --name '^AI Patch Assistant$' | head -1)"
    eval "$(xdotool getwindowgeometry --shell "$id")"
    px=$X; py=$Y; assistant_id=$id
    echo "assistant at ($px, $py), ${WIDTH} x ${HEIGHT}"
    wait_until 60 "the assistant's fill 1a1a1f at its corner (4, 4)" assistant_painted || true
    local c; c="$("$tool" pixel "$work/assistant.png" $((px + 4)) $((py + 4)))"
    [ "$c" = 1a1a1f ] || fail "the assistant's corner (4, 4) is $c, not 1a1a1f"
}
assistant_painted() {
    shot_name=assistant; shot assistant
    [ "$("$tool" pixel "$work/assistant.png" $((px + 4)) $((py + 4)))" = 1a1a1f ]
}
# X delivers a client's input in order: a press or a key sent after another
# reaches the app after it, so presses need no pause between them.
press_panel() { xdotool mousemove $((px + $1)) $((py + $2)) click 1; }

# The status of the newest recorded run.
newest_status() {
    python3 - "$prompts" << 'EOF'
import os, sys, xml.etree.ElementTree as ET
runs = []
for name in os.listdir(sys.argv[1]):
    if name in ("Draft.xml", "Connection.xml", "Toolbar.xml") or not name.endswith(".xml"):
        continue
    try:
        e = ET.parse(os.path.join(sys.argv[1], name)).getroot()
    except ET.ParseError:
        continue
    runs.append((e.get("updated", ""), e.get("status", "")))
print(max(runs)[1] if runs else "")
EOF
}
status_is() { [ "$(newest_status)" = "$1" ]; }
version_saved() { [ -n "$(find "$versions" -name "$1" 2> /dev/null)" ]; }

# Types the request into the prompt field, which the window's keyboard
# focus reaches once clicked.
type_request() { # x y
    press_panel "$1" "$2"
    xdotool windowfocus --sync "$assistant_id" 2> /dev/null || true
    press_panel "$1" "$2"
    xdotool type --delay 20 "$request"
}

#------------------------------------------------------------------------------
# The API connection, preview first. Kind 1 at 640 wide: the prompt field
# (18, 420, 604, 105), Generate (18, 565, 160, 32), the result row at y 880:
# Before (18, 72 wide), After (96, 72), Apply + save (178, 114).
hears 261.63 start

if open_assistant; then
    type_request 300 470
    press_panel 98 581

    wait_until 90 "the run's status \"Preview ready\"" status_is "Preview ready" || fail "the run ended \"$(newest_status)\", not \"Preview ready\""
    python3 - "$work/requests.log" "$request" << 'EOF' || fail "the request that reached the AI service is not the one typed"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8") if l.strip()]
assert len(lines) == 1, f"{len(lines)} requests"
r = lines[0]
assert r["method"] == "POST" and r["path"] == "/v1/chat/completions", (r["method"], r["path"])
body = json.loads(r["body"])
assert body["model"] == "fake-model", body["model"]
users = [m["content"] for m in body["messages"] if m["role"] == "user"]
assert len(users) == 1 and ("USER SOUND REQUEST:\n" + sys.argv[2]) in users[0], "no USER SOUND REQUEST with the typed prompt"
assert not any(k.lower() == "authorization" for k, _ in r["headers"]), "a key was sent"
EOF

    press_panel 132 896
    hears 440 after
    press_panel 54 896
    hears 261.63 before

    press_panel 235 896
    wait_until 60 "the assistant to hide after Apply + save" assistant_hidden || fail "Apply + save left the assistant shown"
    wait_until 60 "the run's status \"Applied\"" status_is "Applied" || fail "the run ended \"$(newest_status)\" after Apply + save, not \"Applied\""
    for f in Before.zrack After.zrack Revision.xml; do
        wait_until 30 "AI Versions to hold $f" version_saved "$f" || fail "AI Versions holds no $f"
    done
    hears 440 kept

    # Undo in the rack window: the title (120, 19) takes the keyboard.
    id="$(xdotool search --name '^Tidewell$' | head -1)"
    xdotool windowfocus --sync "$id" 2> /dev/null || true
    xdotool mousemove $((cx + 120)) $((cy + 19)) click 1
    xdotool key ctrl+z
    hears 261.63 undone

    # The kept version in the library: LIBRARY (731, 19), the browser found by
    # its fill, its collection box (140, 74) set to "AI Versions" (the sixth
    # entry of its menu), its search field (430, 74) given the version's name,
    # and the first row (118, 123) loaded: 440 Hz again.
    [ ! -e "$HOME/.config/Application Support/ZORLIN" ] || fail "the assistant wrote under ~/.config, not under XDG_CONFIG_HOME"
    xdotool mousemove $((cx + 731)) $((cy + 19)) click 1
    bx=""
    end=$(( $(date +%s) + 30 ))
    while [ "$(date +%s)" -lt "$end" ]; do
        shot library
        read -r bx by < <("$tool" corner "$work/library.png" 1a1a1f 2> /dev/null) && break
        bx=""
        sleep 0.3
    done
    if [ -z "$bx" ]; then
        fail "waited for LIBRARY to open the browser"
    else
        xdotool mousemove $((bx + 140)) $((by + 74)) click 1
        sleep 0.5
        xdotool key --delay 80 Down Down Down Down Down Down Return
        sleep 0.3
        xdotool mousemove $((bx + 430)) $((by + 74)) click 1
        sleep 0.3
        xdotool type --delay 40 "Up to A4"
        sleep 0.5
        xdotool mousemove $((bx + 118)) $((by + 123)) click 1
        hears 440 listed
        xdotool key Escape
    fi
fi

[ "$(grep -c . "$work/requests.log")" -eq 1 ] || fail "the AI service had $(grep -c . "$work/requests.log") requests, not one"

#------------------------------------------------------------------------------
# Copy and paste, in a new start of the app from the saved 261.63 Hz patch:
# the connection and the draft are read when the assistant first opens.
end_process "$app_pid" 60 group
app_pid=""
"$tool" write "$HOME/.Tidewell/Tidewell.settings" opened=true zoom=1 theme=4
write_connection 3 "" ""
write_draft 1
start_app
wait_for_editor
wait_for_outputs || fail "Tidewell registered no output ports after its new start"

# Another X client's view of the clipboard; xclip -i stays the owner in the
# background until the app takes the selection back.
clipboard() { timeout 5 xclip -o -selection clipboard 2> /dev/null || true; }
put_clipboard() { printf '%s' "$1" | xclip -i -selection clipboard > /dev/null 2>&1; }
clipboard_holds_request() { clipboard | head -c 40 | grep -q '^You are the Tidewell patch assistant\.'; }

# The progress text's area (18, 445, 604, 54) as an image of its own.
progress_area() {
    shot "$1"
    convert "$work/$1.png" -crop "604x54+$((px + 18))+$((py + 445))" +repage "$work/$1-progress.png"
}
differing() { compare -metric AE "$work/$1-progress.png" "$work/$2-progress.png" null: 2>&1 || true; }
# The progress text as it stands: the same in two screenshots in a row.
progress_steady() { progress_area "$1-earlier" && progress_area "$1" && [ "$(differing "$1-earlier" "$1")" = 0 ]; }
progress_changed() { progress_area "$2" && [ "$(differing "$1" "$2")" != 0 ]; }

# Kind 3 at 640 wide: the prompt field (18, 258, 604, 105), Copy AI request
# (18, 403, 160, 32), Paste response (339, 403, 283, 32).
if open_assistant; then
    type_request 300 310
    press_panel 98 419

    if wait_until 60 "the exchange prompt on the clipboard" clipboard_holds_request; then
        clipboard > "$work/exchange.txt"
        python3 - "$work/exchange.txt" "$request" << 'EOF' || fail "the clipboard does not hold the whole exchange prompt"
import sys
text = open(sys.argv[1], encoding="utf-8").read()
assert text.startswith("You are the Tidewell patch assistant."), text[:60]
assert "USER SOUND REQUEST:\n" + sys.argv[2] in text, "no typed request"
assert "REQUIRED JSON RESPONSE SCHEMA:" in text, "no schema"
end = "Return exactly one JSON object matching this schema, with no prose or markdown."
assert text.endswith(end), repr(text[-100:])
EOF
    else
        fail "Copy AI request left \"$(clipboard | head -c 60)\" on the clipboard"
    fi
    wait_until 30 "the copied request recorded \"Generating\"" status_is Generating \
        || fail "the copied request is recorded \"$(newest_status)\", not \"Generating\""

    # An empty clipboard: the panel asks for the reply (its text changes)
    # and goes on waiting; nothing is kept.
    put_clipboard ""
    wait_until 60 "the progress text to stand still after the copy" progress_steady copied || true
    press_panel 480 419
    wait_until 60 "the progress text to change after an empty paste" progress_changed copied empty \
        || fail "Paste response on an empty clipboard left the progress text as it was"
    [ "$(newest_status)" = Generating ] || fail "an empty paste ended the run \"$(newest_status)\""
    assistant_visible || fail "an empty paste hid the assistant"
    hears 261.63 empty-paste

    # The reply, put there by another X client, is kept with apply on.
    put_clipboard "$reply"
    press_panel 480 419
    wait_until 90 "the pasted reply's status \"Applied\"" status_is Applied || fail "the pasted reply ended \"$(newest_status)\", not \"Applied\""
    wait_until 60 "the assistant to hide after the kept paste" assistant_hidden || fail "the kept paste left the assistant shown"
    hears 440 pasted
fi

[ "$(grep -c . "$work/requests.log")" -eq 1 ] || fail "the copy-and-paste exchange reached the AI service"

finish "the assistant's preview heard, kept and undone, and a reply pasted through the clipboard kept"
