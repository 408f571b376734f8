"""An HTTP AI service for the client's tests, on a loopback address.

Usage: fake_ai_server.py SCRIPT LOG [HOST]

SCRIPT is a JSON file {"responses": [answer, ...]}: the n-th request gets the
n-th answer, and every request after the last gets the last one. An answer:
  status    HTTP status (200)
  headers   [[name, value], ...] sent after the status line; a
            Content-Type among them replaces "application/json"
  body      the body text ("")
  bodyHex   instead: the body's bytes in hexadecimal
  padTo     pad the body with blanks to this many bytes
  delay     seconds to wait before answering
  waitFor   a file path: answer only once that file exists
  hang      true: never answer, keep the connection open
  trickle   seconds between pieces of a body that never ends
  piece     bytes in each of those pieces (1)
  drop      true: promise more body than is sent, then close the connection

Every request is logged to LOG as one JSON line, before it is answered:
{"method", "path", "headers": [[name, value], ...] in the order received,
"body"}. The port is printed on the first line of standard output as
"PORT <n>"; "NOBIND <reason>" when HOST (127.0.0.1) cannot be bound.
"""

import http.server
import json
import os
import socket
import sys
import threading
import time

script_path, log_path = sys.argv[1], sys.argv[2]
host = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1"

with open(script_path, encoding="utf-8") as f:
    responses = json.load(f)["responses"]

lock = threading.Lock()
served = [0]


class Handler(http.server.BaseHTTPRequestHandler):
    # HTTP/1.1, so a client's "Expect: 100-continue" is answered at once.
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        with lock:
            index = min(served[0], len(responses) - 1)
            served[0] += 1
            entry = {
                "method": self.command,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("utf-8", errors="replace"),
            }
            with open(log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")

        script = responses[index]
        time.sleep(script.get("delay", 0))
        if "waitFor" in script:
            while not os.path.exists(script["waitFor"]):
                time.sleep(0.01)
        if script.get("hang"):
            time.sleep(3600)
            return

        if "bodyHex" in script:
            payload = bytes.fromhex(script["bodyHex"])
        else:
            payload = script.get("body", "").encode("utf-8")
        pad = script.get("padTo", 0)
        if pad > len(payload):
            payload += b" " * (pad - len(payload))

        self.send_response(script.get("status", 200))
        for name, value in script.get("headers", []):
            self.send_header(name, value)

        if "trickle" in script:
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(1 << 30))
            self.end_headers()
            while True:
                self.wfile.write(b" " * script.get("piece", 1))
                self.wfile.flush()
                time.sleep(script["trickle"])

        if not any(name.lower() == "content-type" for name, _ in script.get("headers", [])):
            self.send_header("Content-Type", "application/json")
        promised = len(payload) + (1000 if script.get("drop") else 0)
        self.send_header("Content-Length", str(promised))
        self.end_headers()
        self.wfile.write(payload)
        self.wfile.flush()
        if script.get("drop"):
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = answer


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    address_family = socket.AF_INET6 if ":" in host else socket.AF_INET


try:
    server = Server((host, 0), Handler)
except OSError as error:
    print("NOBIND", error, flush=True)
    sys.exit(1)

print("PORT", server.server_address[1], flush=True)
server.serve_forever()
