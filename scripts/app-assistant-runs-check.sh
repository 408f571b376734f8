#!/usr/bin/env bash
# Runs the real standalone app under a virtual 2560 x 1600 display with a
# fake command-line agent first on PATH (the assistant set to the agent, the
# toolbar's AI RANDOM chosen) and ends the app in the middle of a run:
# - killed with SIGKILL while the agent is generating: the agent's processes
#   and the run's request folder go all the same, and at the next start,
#   before the assistant is opened, the run reads "Interrupted" with its
#   message: in its file, in the draft and in the history as the assistant
#   reads it;
# - quit with SIGTERM, once with an agent that ignores SIGTERM (and a child
#   that does too) and once with an agent whose child calls setsid (and
#   ignores SIGTERM): within 2 s of the app's exit no process of the agent
#   and no request folder is left, and the run is recorded "Interrupted".
# Usage: app-assistant-runs-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"
here="$(cd "$(dirname "$0")" && pwd)"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

if [ -e /usr/local/bin/codex ]; then
    echo "a real codex is installed in /usr/local/bin, which the app prefers to any fake: skipped"
    exit 0
fi

cabinet=10202e   # Blueprint
. "$here/app-screen.sh"

agent="$work/agent"
records="$agent/records.jsonl"

# Whatever the fake agent started and a failed check left running goes too.
agent_pids() {
    [ -f "$records" ] || return 0
    python3 - "$records" << 'EOF'
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    if line.strip():
        r = json.loads(line)
        print(r["pid"])
        for child in r.get("children", []):
            print(child)
EOF
}
stop_checks() {
    local pid
    for pid in $(agent_pids); do
        ended "$pid" || kill -KILL "$pid" 2> /dev/null || true
    done
    cleanup
}
trap stop_checks EXIT

export XDG_CONFIG_HOME="$HOME/.config"
runtime_without_keyring
prompts="$XDG_CONFIG_HOME/Application Support/ZORLIN/Patch Archive/AI Prompts"
settings="$HOME/.Tidewell/Tidewell.settings"
mkdir -p "$prompts" "$agent"

# The fake agent as "codex", first on PATH for the app.
{ echo "#!$(command -v python3)"; cat "$here/../tests/ai/fakes/fake_codex.py"; } > "$agent/codex"
chmod 755 "$agent/codex"
export PATH="$agent:$PATH"
signed_in='"login": {"output": "Logged in using ChatGPT\n"}'

cat > "$prompts/Connection.xml" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<AIConnection kind="0" endpoint="" model="" structured="1"/>
EOF
echo '<AIToolbar random="1" repatch="0"/>' > "$prompts/Toolbar.xml"
cat > "$prompts/Draft.xml" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<AIPrompt id="" prompt="" status="" summary="" updated="" fresh="1" applyWhenReady="0" keepRack="0" model="gpt-6.1-sol" provider="Codex"/>
EOF
"$tool" write "$settings" opened=true zoom=1 theme=4 CABINET.size=12

interrupted="The app closed before this request completed. Your prompt is saved."

# Every run file as "<id> <status>|<summary>|<owner>", and the draft's as
# "draft ...".
runs() {
    python3 - "$prompts" << 'EOF'
import os, sys, xml.etree.ElementTree as ET
for name in sorted(os.listdir(sys.argv[1])):
    if name in ("Connection.xml", "Toolbar.xml") or not name.endswith(".xml"):
        continue
    try:
        e = ET.parse(os.path.join(sys.argv[1], name)).getroot()
    except ET.ParseError:
        continue
    key = "draft" if name == "Draft.xml" else e.get("id", "")
    print("%s %s|%s|%s" % (key, e.get("status", ""), e.get("summary", ""), e.get("owner", "")))
EOF
}
run_line() { runs | grep "^$1 " | cut -d' ' -f2-; } # id
generating_run() { runs | grep -v '^draft ' | grep ' Generating|' | cut -d' ' -f1 | head -1; }

request_folders() { find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'qvx-ai-*' ! -name qvx-ai-workspace; }
agent_processes() { pgrep -f -- "$agent/" || true; }
nothing_left() { [ -z "$(agent_processes)" ] && [ -z "$(request_folders)" ]; }

app_gone() { ended "$app_pid"; }

# The agent's generating run under way: recorded with its child, its
# request folder there, its history entry "Generating".
generating() {
    [ -f "$records" ] && python3 - "$records" << 'EOF' && [ -n "$(request_folders)" ] && [ -n "$(generating_run)" ]
import json, sys
runs = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8") if l.strip()]
sys.exit(0 if any("stdin" in r and r.get("children") for r in runs) else 1)
EOF
}

# Starts the app with the agent scripted as given, and AI RANDOM (1174, 19
# in the header) sends a run to it; returns once the agent is generating.
start_run() { # script members
    echo "{$1, $signed_in}" > "$agent/script.json"
    rm -f "$records" "$agent/terms.log"
    start_app
    wait_for_editor
    if ! press_until "the agent generating after AI RANDOM" "xdotool mousemove $((cx + 1174)) $((cy + 19)) click 1" generating; then
        fail "AI RANDOM started no run of the agent: $(runs | tr '\n' ' ')"
        cat "$work/app.log"
        exit 1
    fi
    run_id="$(generating_run)"
    echo "run $run_id under way: $(run_line "$run_id")"
}

# The time since a moment taken with `now`, in ms.
now() { echo $(( ${EPOCHREALTIME/./} / 1000 )); }
since() { echo $(( $(now) - $1 )); }

#------------------------------------------------------------------------------
# Killed mid-run.
start_run '"ignoreTerm": true, "sleep": 300, "grandchild": {"ignoreTerm": true, "sleep": 300}'
owner="$(run_line "$run_id" | cut -d'|' -f3)"
[ "${owner%% *}" = "$app_pid" ] || fail "the run's owner is \"$owner\", not the app ($app_pid)"

kill -KILL "$app_pid"
wait_until 30 "the app to end after SIGKILL" app_gone || fail "the app survived SIGKILL"
wait "$app_pid" 2> /dev/null || true
t=$(now)
wait_until 60 "the killed app's agent processes and request folder to go" nothing_left \
    || fail "after the kill, left: processes $(agent_processes | tr '\n' ' ')folders $(request_folders | tr '\n' ' ')"
echo "killed app: its agent's tree and request folder gone $(since "$t") ms after it"
[ "$(run_line "$run_id" | cut -d'|' -f1)" = Generating ] \
    || fail "nothing ran to mark the killed run, yet it reads \"$(run_line "$run_id")\""

start_app
wait_for_editor
marked() { [ "$(run_line "$run_id")" = "Interrupted|$interrupted|" ]; }
wait_until 60 "the start to mark the killed run \"Interrupted\"" marked \
    || fail "at the next start the killed run reads \"$(run_line "$run_id")\""
[ "$(run_line draft)" = "Interrupted|$interrupted|" ] || fail "the draft reads \"$(run_line draft)\""
"$tool" history "$prompts" > "$work/history.txt"
grep -qxF "$run_id Interrupted|$interrupted" "$work/history.txt" \
    || { fail "the history does not read the killed run as interrupted"; cat "$work/history.txt"; }
grep -qxF "draft Interrupted|$interrupted" "$work/history.txt" \
    || { fail "the history's draft is not the interrupted run"; cat "$work/history.txt"; }
[ -z "$(xdotool search --name '^AI Patch Assistant$' 2> /dev/null)" ] || fail "the assistant was opened, not just the app"
end_process "$app_pid" 60
app_pid=""

#------------------------------------------------------------------------------
# Quit with SIGTERM mid-run.
quit_mid_run() { # what script-members
    echo "--- $1"
    start_run "$2"
    kill -TERM "$app_pid"
    local t; t=$(now)
    wait_until 60 "the app to quit after SIGTERM" app_gone || fail "$1: the app did not quit"
    wait "$app_pid" 2> /dev/null || true
    echo "$1: the app quit $(since "$t") ms after SIGTERM"
    if nothing_left; then
        echo "$1: nothing of the run left at the app's exit"
    else
        t=$(now)
        wait_until 2 "no agent process and no request folder 2 s after the quit" nothing_left \
            || fail "$1: 2 s after the quit, left: processes $(agent_processes | tr '\n' ' ')folders $(request_folders | tr '\n' ' ')"
        echo "$1: nothing of the run left $(since "$t") ms after the app's exit"
    fi
    [ "$(run_line "$run_id")" = "Interrupted|$interrupted|" ] || fail "$1: the quit run reads \"$(run_line "$run_id")\""
    [ -s "$agent/terms.log" ] || fail "$1: the agent's tree never had a SIGTERM to ignore"
    app_pid=""
}
quit_mid_run "an agent that ignores SIGTERM" \
    '"ignoreTerm": true, "sleep": 300, "grandchild": {"ignoreTerm": true, "sleep": 300}'
quit_mid_run "an agent whose child calls setsid" \
    '"sleep": 300, "grandchild": {"detach": "session", "ignoreTerm": true, "sleep": 300}'

if [ "$failures" -ne 0 ]; then
    cat "$work/app.log"
    exit 1
fi
echo "a killed run reads \"Interrupted\" at the next start; a quit mid-run leaves no agent process and no request folder"
