"""The Codex command-line agent, faked for the client's tests.

Tests copy this file as "codex" into a fresh folder put first on PATH, behind
a "#!" line naming python3, with "script.json" beside it:
  exit           exit code (0)
  lines          lines written to standard output
  lineInterval   seconds between those lines (0)
  response       text written to the --output-last-message file
  responseSize   instead: that many bytes of "x"
  responseHex    instead: these bytes
  flood          bytes written to standard output at once
  sleep          seconds to sleep before exiting (0)
  ignoreTerm     true: SIGTERM is ignored, each one noted as the pid that
                 got it on a line of "terms.log" beside it
  grandchild     {"ignoreTerm": bool, "sleep": seconds, "detach": how}: a
                 process started before anything else, which sleeps; in
                 the agent's group, or with "detach" "group" in a group of
                 its own, or with "session" in a new session (setsid)
  login          {"exit": n, "output": text, "sleep": seconds} for
                 "codex login status"

Each run appends one JSON line to "records.jsonl" beside it, before it
writes anything else: argv (without argv[0]), stdin (hex of its bytes, which
it reads whole), cwd, pid, pgid, children (pids), modes ({path: mode} of
the folders named by -C and --output-last-message, and "log" for standard
output), schema (hex of the --output-schema file's bytes).
"""

import json
import os
import signal
import sys
import time

here = os.path.dirname(os.path.realpath(__file__))
with open(os.path.join(here, "script.json"), encoding="utf-8") as f:
    script = json.load(f)

args = sys.argv[1:]


def option(name):
    return args[args.index(name) + 1] if name in args and args.index(name) + 1 < len(args) else None


def mode(path):
    return os.lstat(path).st_mode & 0o7777


def record(extra):
    entry = {"argv": args, "cwd": os.getcwd(), "pid": os.getpid(), "pgid": os.getpgid(0)}
    entry.update(extra)
    with open(os.path.join(here, "records.jsonl"), "a", encoding="utf-8") as f:
        f.write(json.dumps(entry) + "\n")


if args[:2] == ["login", "status"]:
    login = script.get("login", {})
    record({})
    sys.stdout.write(login.get("output", ""))
    sys.stdout.flush()
    time.sleep(login.get("sleep", 0))
    sys.exit(login.get("exit", 0))

def note_term(signum, frame):
    with open(os.path.join(here, "terms.log"), "a", encoding="utf-8") as f:
        f.write("%d\n" % os.getpid())


if script.get("ignoreTerm"):
    signal.signal(signal.SIGTERM, note_term)

children = []
grandchild = script.get("grandchild")
if grandchild is not None:
    ready_read, ready_write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(ready_read)
        if grandchild.get("detach") == "group":
            os.setpgid(0, 0)
        elif grandchild.get("detach") == "session":
            os.setsid()
        signal.signal(signal.SIGTERM, note_term if grandchild.get("ignoreTerm") else signal.SIG_DFL)
        # Detached and deaf before the run is recorded.
        os.write(ready_write, b"x")
        os.close(ready_write)
        time.sleep(grandchild.get("sleep", 60))
        os._exit(0)
    os.close(ready_write)
    os.read(ready_read, 1)
    os.close(ready_read)
    children.append(pid)

stdin = sys.stdin.buffer.read()
modes = {"log": os.fstat(1).st_mode & 0o777}
for name in ("-C", "--output-last-message"):
    path = option(name)
    if path is not None:
        folder = path if name == "-C" else os.path.dirname(path)
        if os.path.exists(folder):
            modes[folder] = mode(folder)
schema_path = option("--output-schema")
schema = open(schema_path, "rb").read().hex() if schema_path and os.path.exists(schema_path) else None
record({"stdin": stdin.hex(), "children": children, "modes": modes, "schema": schema})

if "flood" in script:
    sys.stdout.write("x" * script["flood"])
    sys.stdout.flush()

for line in script.get("lines", []):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()
    time.sleep(script.get("lineInterval", 0))

response_path = option("--output-last-message")
if response_path is not None:
    if "response" in script:
        with open(response_path, "w", encoding="utf-8") as f:
            f.write(script["response"])
    elif "responseSize" in script:
        with open(response_path, "wb") as f:
            f.write(b"x" * script["responseSize"])
    elif "responseHex" in script:
        with open(response_path, "wb") as f:
            f.write(bytes.fromhex(script["responseHex"]))

time.sleep(script.get("sleep", 0))
sys.exit(script.get("exit", 0))
