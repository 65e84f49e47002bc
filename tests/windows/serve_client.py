"""A client from Linux for torvu-cli.exe serve running under Wine (scripts/test-windows.sh), on
two virtual boards at COM1 and COM2, without a store.

  serve_client.py parts HTTP-PORT ASCII-PORT SERVE-PID
      the boards, a part over HTTP on both boards (a second start refused while they are busy),
      a part over the line dialect, the dashboard's page, the log refused without a store; then
      a part during which the client sends the service SIGINT (Wine's Ctrl-C): the part must end
      cancelled.
  serve_client.py token HTTP-PORT TOKEN
      off loopback: a start without the token and with a wrong one refused, with it started.

Every wait is bounded; each failed check prints a line and the exit status is 1."""
import json
import os
import signal
import socket
import sys
import time
import urllib.error
import urllib.request

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)
    return ok


def http(port, method, path, body=None, token=None):
    """(status, parsed JSON body) of one request."""
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=data, method=method)
    if data is not None:
        req.add_header("Content-Type", "application/json")
    if token is not None:
        req.add_header("Authorization", "Bearer " + token)
    try:
        with urllib.request.urlopen(req, timeout=10) as res:
            return res.status, json.loads(res.read())
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read() or b"{}")


def wait_for(what, seconds, probe):
    """Calls probe() until it returns something true, for at most `seconds`."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = probe()
        if value:
            return value
        time.sleep(0.2)
    check(False, what + " within %d s" % seconds)
    return None


class Line:
    """A connection of the line dialect: one command, its reply lines up to #OK, #ERR or #NACK."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.file = self.sock.makefile("rb")

    def command(self, text):
        self.sock.sendall((text + "\r\n").encode())
        lines = []
        while True:
            line = self.file.readline().decode()
            if not line:
                return lines
            lines.append(line.rstrip("\r\n"))
            if lines[-1].startswith(("#OK", "#ERR", "#NACK")):
                return lines


def parts(http_port, ascii_port, serve_pid):
    idle = lambda: all(b["state"] == "idle" for b in http(http_port, "GET", "/api/boards")[1]["boards"]) or None
    wait_for("both boards idle", 30, idle)
    status, view = http(http_port, "GET", "/api/boards")
    boards = view.get("boards", [])
    check(status == 200 and [(b["port"], b["serial"], b["part"]) for b in boards] ==
          [("COM1", "10 20 30 40 01", "ATmega8/8A"), ("COM2", "10 20 30 40 02", "ATmega8/8A")],
          "GET /api/boards: COM1 and COM2 with their serial numbers and part: %s" % view)

    status, job = http(http_port, "POST", "/api/parts", {"scan": "WINE-1"})
    check(status == 202 and job.get("state") == "running", "POST /api/parts starts a job: %d %s" % (status, job))
    status, busy = http(http_port, "POST", "/api/parts", {"boards": ["COM2"]})
    check(status == 409, "a second start on a busy board is refused with 409: %d %s" % (status, busy))
    ended = wait_for("the job ends", 60, lambda: (lambda v: v if v["state"] != "running" else None)(
        http(http_port, "GET", "/api/jobs/%d" % job["job"])[1]))
    if ended:
        check(ended["state"] == "done" and ended["scan"] == "WINE-1" and
              [(b["port"], b["result"], b["steps"]) for b in ended["boards"]] ==
              [(p, "done", "erase=ok program-flash=ok verify-flash=ok") for p in ("COM1", "COM2")],
              "GET /api/jobs/%d: done on both boards: %s" % (job["job"], ended))

    line = Line(ascii_port)
    reply = line.command("#BOARDS")
    check(reply == ["#ACK", "#STATUS:idle COM1 1020304001 ATmega8/8A", "#STATUS:idle COM2 1020304002 ATmega8/8A", "#OK 2"],
          "#BOARDS: %s" % reply)
    reply = line.command("#START COM1")
    check(reply[:2] == ["#ACK", "#STATUS:started COM1"] and reply[-1].startswith("#OK "), "#START COM1: %s" % reply)
    reply = line.command("#RESULT")
    check(reply[0] == "#ACK" and "#STATUS:done COM1 - Autoprogram: DONE (18 Flash bytes programmed)" in reply and
          reply[-1].endswith(" done"), "#RESULT: %s" % reply)
    check(line.command("#FORMAT") == ["#NACK"], "an unknown command gets #NACK")

    with urllib.request.urlopen("http://127.0.0.1:%d/" % http_port, timeout=10) as res:
        page = res.read().decode()
        check(res.status == 200 and res.headers.get_content_type() == "text/html" and "dashboard.js" in page,
              "GET / serves the dashboard's page from the program (%d, %s)" % (res.status, res.headers.get_content_type()))
    status, log = http(http_port, "GET", "/api/log")
    check(status == 404 and "without a store" in log.get("error", ""), "GET /api/log without a store: %d %s" % (status, log))

    # Ctrl-C while a part runs: the service cancels it, as Cancel does, before it ends.
    events = urllib.request.urlopen("http://127.0.0.1:%d/api/events" % http_port, timeout=30)
    status, job = http(http_port, "POST", "/api/parts", {"boards": ["COM1"]})
    check(status == 202, "the last part starts: %d %s" % (status, job))
    os.kill(serve_pid, signal.SIGINT)
    result = None
    try:
        for raw in events:
            text = raw.decode().strip()
            if text.startswith("data: "):
                event = json.loads(text[6:])
                if event.get("event") == "job-result" and event.get("job") == job.get("job"):
                    result = event["result"]
                    break
    except OSError:
        pass
    check(result == "cancelled", "Ctrl-C cancels the running part (its job-result: %s)" % result)


def token(http_port, secret):
    idle = lambda: all(b["state"] == "idle" for b in http(http_port, "GET", "/api/boards", token=secret)[1]["boards"]) or None
    wait_for("both boards idle", 30, idle)
    for offered, expected in ((None, 401), ("0123456789abcdef-wrong", 401)):
        status, body = http(http_port, "POST", "/api/parts", {}, token=offered)
        check(status == expected, "off loopback, a start with %s token: %d (%s)" % (
            "no" if offered is None else "a wrong", status, body.get("error", "")))
    # The right token starts a part, which the SIGTERM that follows interrupts.
    status, body = http(http_port, "POST", "/api/parts", {}, token=secret)
    check(status == 202 and body.get("job") == 1, "off loopback, a start with the token (the first job): %d %s" % (status, body))


if __name__ == "__main__":
    if sys.argv[1] == "parts":
        parts(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]))
    else:
        token(int(sys.argv[2]), sys.argv[3])
    sys.exit(1 if failures else 0)
