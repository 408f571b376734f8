#!/usr/bin/env bash
# Runs the real standalone app under a virtual 2560 x 1600 display against a
# fake HTTP AI service that answers Generate with the reply shapes that once
# brought the app down: malformed JSON, JSON nested a million deep, an empty
# object, an HTML page with status 200, no choices, an error object with
# status 200 and choices that are not a list. After each the app must still
# run, record the run as "Could not finish" with the message for that shape,
# and take the next Generate; a valid reply after them all ends in "Preview
# ready". The live patch saved at quit must be the one saved at the quit
# before the runs, byte for byte.
#
# The start also sweeps request folders: one left by a run whose app is gone
# is removed, one of an app still running is kept.
# Usage: app-assistant-hostile-check.sh <path to Tidewell> <path to tidewell_state_tool>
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

stop_checks() {
    [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null || true
    wait "${server_pid:-0}" 2>/dev/null || true
    cleanup
}
trap stop_checks EXIT

# Waits up to `seconds` for a command to succeed; says what it waited for
# when it never does.
within() { # seconds what command...
    local end=$(( $(date +%s) + $1 )) what="$2"
    shift 2
    until "$@"; do
        if [ "$(date +%s)" -ge "$end" ]; then
            echo "timed out waiting for: $what"
            return 1
        fi
        sleep 0.2
    done
}

export XDG_CONFIG_HOME="$HOME/.config"
runtime_without_keyring
prompts="$XDG_CONFIG_HOME/Application Support/ZORLIN/Patch Archive/AI Prompts"
settings="$HOME/.Tidewell/Tidewell.settings"
mkdir -p "$prompts"

reply='{"name":"Up to A4","summary":"Raised the oscillator to A4.","basePreset":-1,"caseSize":0,"modules":[],"parameters":[["osc1.coarse",440]],"removeCables":[],"addCables":[],"theme":-1,"cableTheme":-1,"midiRequired":false}'

# The shapes in the order Generate meets them, each with the message its run
# must end with, then the valid reply.
python3 - "$reply" "$work/script.json" "$work/expected.txt" << 'EOF'
import json, sys
reply, script_path, expected_path = sys.argv[1:4]
not_json = "The provider's answer is not valid JSON. Check the endpoint and try again."
no_text = "The provider returned no patch text. Check model support or try another model."
shapes = [
    ({"body": '{"choices": [{"message": {"content": "{\\"name'}, not_json),
    ({"body": "[" * 1000000 + "]" * 1000000}, "The provider's answer nests too deeply to be read. Check the endpoint and try again."),
    ({"body": "{}"}, no_text),
    ({"body": "<!DOCTYPE html><html><body><h1>It works!</h1></body></html>", "headers": [["Content-Type", "text/html"]]},
     "The endpoint answered with a web page or other content that is not JSON. Check the endpoint address."),
    ({"body": '{"choices": []}'}, no_text),
    ({"body": '{"error": {"message": "The server is overloaded.", "type": "server_error"}}'},
     "The provider answered with an error instead of a patch. Check the model and your account."),
    ({"body": '{"choices": {"message": {"content": "x"}}}'},
     "The provider's answer is not laid out as the chosen API kind answers. Check the API kind and endpoint."),
]
responses = [dict(status=200, **shape) for shape, _ in shapes]
responses.append({"status": 200, "body": json.dumps({"choices": [{"message": {"role": "assistant", "content": reply}}]})})
json.dump({"responses": responses}, open(script_path, "w"))
open(expected_path, "w").write("\n".join(message for _, message in shapes) + "\n")
EOF

python3 "$here/../tests/ai/fakes/fake_ai_server.py" "$work/script.json" "$work/requests.log" > "$work/server.out" 2>&1 &
server_pid=$!
within 60 "the fake AI service's port" grep -q '^PORT ' "$work/server.out" \
    || { cat "$work/server.out"; exit 1; }
port="$(sed -n 's/^PORT //p' "$work/server.out")"

cat > "$prompts/Connection.xml" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<AIConnection kind="1" endpoint="http://127.0.0.1:$port/v1/chat/completions" model="fake-model" structured="1"/>
EOF
cat > "$prompts/Draft.xml" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<AIPrompt id="" prompt="" status="" summary="" updated="" fresh="0" applyWhenReady="0" keepRack="0" model="fake-model" provider="AI API"/>
EOF
"$tool" write "$settings" opened=true zoom=1 theme=4

app_gone() { [ ! -e "/proc/$app_pid" ] || grep -q ') Z' "/proc/$app_pid/stat" 2>/dev/null; }
app_up() { ! app_gone; }

# Quits as the system asks (SIGTERM), which saves the live patch.
quit_app() {
    kill -TERM "$app_pid"
    within 30 "the app to quit after SIGTERM" app_gone || { fail "the app did not quit"; kill -KILL "$app_pid" 2>/dev/null || true; }
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

#------------------------------------------------------------------------------
# The live patch as a quit saves it, before any run.
start_app
wait_for_editor
quit_app
"$tool" patch "$settings" > "$work/before.xml" || { echo "no saved patch after the first quit"; exit 1; }

# Request folders of an app that is gone (its owner names a process that
# ended) and of one still running (the fake service's process stands in).
identity() { echo "$1 $(sed 's/.*) //' "/proc/$1/stat" | cut -d' ' -f20)"; }
python3 -c 'pass' &
gone_pid=$!
gone="$(identity "$gone_pid" 2>/dev/null || echo "$gone_pid 1")"
wait "$gone_pid"
for name in killed alive1; do
    mkdir -m 700 "$XDG_RUNTIME_DIR/qvx-ai-$name"
    echo "a prompt" > "$XDG_RUNTIME_DIR/qvx-ai-$name/prompt.txt"
done
echo "$gone" > "$XDG_RUNTIME_DIR/qvx-ai-killed/owner"
identity "$server_pid" > "$XDG_RUNTIME_DIR/qvx-ai-alive1/owner"

start_app
wait_for_editor
within 60 "the start to remove the killed run's request folder" test ! -e "$XDG_RUNTIME_DIR/qvx-ai-killed" \
    || fail "the request folder of a run whose app is gone is still there"
[ -f "$XDG_RUNTIME_DIR/qvx-ai-alive1/prompt.txt" ] || fail "the request folder of a running app was removed"

# Opens the assistant with AI BETA (264, 8, 82, 22 in the header): px, py is
# its panel's top-left corner on the screen.
assistant_visible() { xdotool search --onlyvisible --name '^AI Patch Assistant$' > /dev/null 2>&1; }
xdotool mousemove $((cx + 305)) $((cy + 19)) click 1
within 60 "the assistant window" assistant_visible || { echo "FAIL: AI BETA showed no assistant window"; cat "$work/app.log"; exit 1; }
assistant_id="$(xdotool search --onlyvisible --name '^AI Patch Assistant$' | head -1)"
eval "$(xdotool getwindowgeometry --shell "$assistant_id")"
px=$X; py=$Y
press_panel() { xdotool mousemove $((px + $1)) $((py + $2)) click 1; sleep 0.2; }

# The prompt field (18, 420, 604, 105) takes the request; Generate is at
# (18, 565, 160, 32) for kind 1 at 640 wide.
press_panel 300 470
xdotool windowfocus --sync "$assistant_id" 2> /dev/null || true
press_panel 300 470
xdotool type --delay 20 "Move the oscillator up to A4"
sleep 0.3

# The newest recorded run: "<status>|<message>".
newest() {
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
    runs.append((e.get("updated", ""), e.get("status", ""), e.get("summary", "")))
print("%s|%s" % max(runs)[1:] if runs else "|")
EOF
}
requests() { grep -c . "$work/requests.log" 2>/dev/null || echo 0; }
run_ended() { [ "$(requests)" -ge "$1" ] && [ "$(newest)" = "$2" ]; }

n=0
while IFS= read -r message; do
    n=$((n + 1))
    press_panel 98 581
    if ! within 60 "shape $n to end as \"Could not finish|$message\"" run_ended "$n" "Could not finish|$message"; then
        fail "shape $n: the newest run is \"$(newest)\" after $(requests) requests"
    fi
    app_up || { fail "the app is gone after shape $n"; break; }
    # The window still answers: it keeps its geometry.
    xdotool getwindowgeometry "$assistant_id" > /dev/null 2>&1 || fail "the assistant window is gone after shape $n"
done < "$work/expected.txt"
shot after-shapes

preview_ready() { [ "$(requests)" -ge "$1" ] && [ "$(newest | cut -d'|' -f1)" = "Preview ready" ]; }
press_panel 98 581
within 60 "the valid reply to end as \"Preview ready\"" preview_ready $((n + 1)) \
    || fail "the valid reply after the shapes ended \"$(newest)\""

app_up || fail "the app exited"
quit_app
"$tool" patch "$settings" > "$work/after.xml" || fail "no saved patch after the last quit"
cmp -s "$work/before.xml" "$work/after.xml" || { fail "the live patch changed"; diff "$work/before.xml" "$work/after.xml" | head -20; }

#------------------------------------------------------------------------------
# A key typed for a request reaches no core file. Core files are on
# (unlimited, written into the app's working folder when the system's
# pattern is a plain name); a shell that crashes itself shows they are
# written here, then the app is crashed with SIGSEGV after a request that
# carried the key.
pattern="$(cat /proc/sys/kernel/core_pattern)"
mkdir -p "$work/cores/control" "$work/cores/app"
if ! ulimit -c unlimited 2>/dev/null; then
    echo "core files cannot be enabled here (hard limit $(ulimit -H -c)): the core check is skipped"
elif [ "${pattern:0:1}" = "|" ] || [ "${pattern:0:1}" = "/" ]; then
    echo "cores go to \"$pattern\", not the working folder: the core check is skipped"
else
    (cd "$work/cores/control" && bash -c 'kill -SEGV $$') 2>/dev/null || true
    if [ -z "$(ls -A "$work/cores/control")" ]; then
        echo "a crashing shell wrote no core file under pattern \"$pattern\": the core check is skipped"
    else
        key="sk-hostile-$$-$(date +%s)-secret"
        cd "$work/cores/app"
        start_app
        cd "$work"
        wait_for_editor
        xdotool mousemove $((cx + 305)) $((cy + 19)) click 1
        within 60 "the assistant window for the key" assistant_visible || fail "no assistant window for the key"
        assistant_id="$(xdotool search --onlyvisible --name '^AI Patch Assistant$' | head -1)"
        eval "$(xdotool getwindowgeometry --shell "$assistant_id")"
        px=$X; py=$Y
        # The key field (18, 156, 604, 28).
        press_panel 300 170
        xdotool windowfocus --sync "$assistant_id" 2> /dev/null || true
        press_panel 300 170
        xdotool type --delay 10 "$key"
        press_panel 300 470
        xdotool key ctrl+a
        xdotool type --delay 20 "Move the oscillator up to A4"
        sleep 0.3
        before_key=$(requests)
        press_panel 98 581
        within 60 "the request carrying the key to end as \"Preview ready\"" preview_ready $((before_key + 1)) \
            || fail "the request with the key ended \"$(newest)\""
        grep -q "Bearer $key" "$work/requests.log" || fail "the typed key never reached the AI service"

        kill -SEGV "$app_pid"
        within 30 "the app to end after SIGSEGV" app_gone || { fail "the app survived SIGSEGV"; kill -KILL "$app_pid" 2>/dev/null || true; }
        wait "$app_pid" 2>/dev/null || true
        app_pid=""
        cores="$(ls -A "$work/cores/app")"
        [ -z "$cores" ] || fail "the crash wrote $cores"
        if grep -rlaF "$key" "$work/cores/app" > /dev/null 2>&1; then
            fail "a core file holds the key"
        fi
        echo "core files are written here (the control shell left $(ls "$work/cores/control")); the crashed app left none"
    fi
fi

if [ "$failures" -ne 0 ]; then
    cat "$work/app.log"
    exit 1
fi
echo "seven reply shapes refused with their messages, the app up and the live patch unchanged; no core file of a crash after a keyed request"
