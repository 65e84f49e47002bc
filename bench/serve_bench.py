#!/usr/bin/env python3
"""torvu-cli serve under load, on virtual boards and a SQLite store of 100 000 records:
requests per second of GET /api/boards, of the log query (GET /api/log, the newest 100 records
and a search by serial number) and of the dashboard's figures (GET /api/line), from CLIENTS
keep-alive clients at once; then the delay from a board's event to the dashboard page in headless
Chromium (goal: under 100 ms), read from the page through the browser's debugging protocol.

    bench/serve_bench.py [BUILD_DIR] [SECONDS] [CLIENTS]   (BUILD_DIR with torvu-cli and torvu-boardsim)

The clients are Python threads: on this machine they, not the service, may be the limit; the
service's own processor time is printed beside the rate.
"""
import base64
import http.client
import json
import os
import re
import shutil
import socket
import sqlite3
import statistics
import subprocess
import sys
import threading
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "service"))
from virtual_line import VirtualLine  # noqa: E402  (the tests' line of virtual boards)

build = sys.argv[1] if len(sys.argv) > 1 else "build-tests"
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5
clients = int(sys.argv[3]) if len(sys.argv) > 3 else 4
CLI = os.path.join(build, "src/cli/torvu-cli")
BOARDSIM = os.path.join(build, "src/sim/torvu-boardsim")
RECORDS = 100000


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rate(port, path, serve_pid):
    count = [0] * clients
    stop = time.monotonic() + seconds

    def client(i):
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        while time.monotonic() < stop:
            c.request("GET", path)
            r = c.getresponse()
            r.read()
            if r.status != 200:
                raise RuntimeError("%s: %d" % (path, r.status))
            count[i] += 1

    cpu = cpu_seconds(serve_pid)
    begin = time.monotonic()
    threads = [threading.Thread(target=client, args=(i,)) for i in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    wall = time.monotonic() - begin
    used = cpu_seconds(serve_pid) - cpu
    print("%-34s %8.0f requests/s  (%d clients, service %.0f %% of a core)" % (path, sum(count) / wall, clients, 100 * used / wall))


class DevTools:
    """The least of the browser's debugging protocol: one WebSocket, commands and their answers."""

    def __init__(self, url):
        host, port, path = re.match(r"ws://([^:/]+):(\d+)(/.*)", url).groups()
        self.sock = socket.create_connection((host, int(port)))
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET %s HTTP/1.1\r\nHost: %s:%s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (path, host, port, key)).encode())
        reply = b""
        while b"\r\n\r\n" not in reply:
            reply += self.sock.recv(1)
        self.next = 0

    def _recv_exact(self, n):
        data = b""
        while len(data) < n:
            data += self.sock.recv(n - len(data))
        return data

    def _frame(self):
        head = self._recv_exact(2)
        length = head[1] & 0x7F
        if length == 126:
            length = int.from_bytes(self._recv_exact(2), "big")
        elif length == 127:
            length = int.from_bytes(self._recv_exact(8), "big")
        return self._recv_exact(length)

    def call(self, method, **params):
        self.next += 1
        data = json.dumps({"id": self.next, "method": method, "params": params}).encode()
        mask = os.urandom(4)
        head = bytes([0x81]) + (bytes([0x80 | len(data)]) if len(data) < 126 else bytes([0x80 | 126]) + len(data).to_bytes(2, "big"))
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))
        while True:
            message = json.loads(self._frame())
            if message.get("id") == self.next:
                return message.get("result", {})


line = VirtualLine(CLI, BOARDSIM, "torvu-serve-bench-")
try:
    links = line.boards(4)
    project, env = line.project, line.env
    db = line.store[len("sqlite:"):]
    # The store's schema as the program makes it, then 100 000 records of eight stations.
    subprocess.run([CLI, "--store", "sqlite:" + db, "--project", project, "--port", links[0], "autoprogram"],
                   env=env, capture_output=True)
    con = sqlite3.connect(db)
    con.executemany(
        "INSERT INTO production_log (time, station, port, part, signature, eeprom_serial, flash_checksum, eeprom_checksum,"
        " lock_mode, fuses, steps, status, result, counter) VALUES (?, ?, '/dev/ttyUSB0', 'ATmega8/8A', '1E 93 07', ?, '',"
        " '0x0007', '', '', 'erase=ok program-eeprom=ok verify-eeprom=ok', 'Autoprogram: DONE (4 Eeprom bytes programmed)',"
        " ?, 'line')",
        ((time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() - 86400 * 2 + i)), "st-%d" % (i % 8), 1000 + i,
          "done" if i % 50 else "failed") for i in range(RECORDS)))
    con.commit()
    con.close()

    port, serve = line.serve("st-0", links)
    time.sleep(1)

    print("%d records in the store, %d boards" % (RECORDS + 1, len(links)))
    rate(port, "/api/boards", serve.pid)
    rate(port, "/api/log?limit=100", serve.pid)
    rate(port, "/api/log?serial=51000", serve.pid)
    rate(port, "/api/line", serve.pid)

    chromium = shutil.which("chromium")
    if not chromium:
        print("event to page: no chromium (scripts/install-deps.sh --browser)")
        sys.exit(0)
    profile = os.path.join(line.folder, "chromium")
    browser = subprocess.Popen([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--remote-debugging-port=0",
                                "--user-data-dir=" + profile, "about:blank"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    line.children.append(browser)
    active = os.path.join(profile, "DevToolsActivePort")
    while not os.path.exists(active) or os.path.getsize(active) == 0:
        time.sleep(0.1)
    debug_port = int(open(active).read().split()[0])
    pages = json.load(urllib.request.urlopen("http://127.0.0.1:%d/json/list" % debug_port))
    tools = DevTools([p for p in pages if p["type"] == "page"][0]["webSocketDebuggerUrl"])
    tools.call("Page.navigate", url="http://127.0.0.1:%d/" % port)
    time.sleep(2)
    for _ in range(3):
        request = urllib.request.Request("http://127.0.0.1:%d/api/parts" % port, data=b"{}",
                                         headers={"Content-Type": "application/json"})
        job = json.load(urllib.request.urlopen(request))["job"]
        while json.load(urllib.request.urlopen("http://127.0.0.1:%d/api/jobs/%d" % (port, job)))["state"] == "running":
            time.sleep(0.2)
    time.sleep(1)
    result = tools.call("Runtime.evaluate", expression="JSON.stringify(window.torvu.delays)", returnByValue=True)
    delays = sorted(json.loads(result["result"]["value"]))
    if delays:
        print("event to page: %d events, median %.0f ms, 95th %.0f ms, most %.0f ms (goal: under 100 ms)" % (
            len(delays), statistics.median(delays), delays[int(len(delays) * 0.95) - 1], delays[-1]))
    else:
        print("event to page: the page saw no event")
finally:
    line.close()
