"""A line of virtual boards and torvu-cli serve stations for the whole-process scripts (the
dashboard's browser test, bench/serve_bench.py): boards on pseudo-terminals, a project that
programs and verifies a small EEPROM image counted through the store, stations sharing one store,
and the end of every process they started."""
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.request


class VirtualLine:
    def __init__(self, cli, boardsim, prefix):
        self.cli, self.boardsim = cli, boardsim
        self.folder = tempfile.mkdtemp(prefix=prefix)
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.folder, "config"))
        self.children = []
        self.store = "sqlite:" + os.path.join(self.folder, "line.db")
        with open(os.path.join(self.folder, "line.eep"), "w") as f:
            f.write(":0400000000000007F5\n:00000001FF\n")
        # 4 KiB of Flash: a part on a paced board takes some 15 s, long enough to be watched.
        with open(os.path.join(self.folder, "line.hex"), "w") as f:
            f.write(intel_hex(bytes((i * 13) & 0xFF for i in range(4096))))
        self.project = os.path.join(self.folder, "line.qx2")
        with open(self.project, "w") as f:
            f.write("[Files]\nFlash=%s\nEeprom=%s\n[AutoProgram]\nAutoErase=1\nAutoEepromProgram=1\n"
                    "AutoEepromVerify=1\nAutoFlashProgram=1\nAutoFlashVerify=1\nAutoIncrement=1\nAutoIncAddress=3\n"
                    "[Device]\nDeviceNo=17\n" % (os.path.join(self.folder, "line.hex"), os.path.join(self.folder, "line.eep")))

    def boards(self, count, extra=None):
        """`count` virtual boards (board i with the arguments extra.get(i)): their paths."""
        links = []
        for i in range(count):
            link = os.path.join(self.folder, "board%d" % i)
            args = [self.boardsim, "--link", link, "--serial", "102030400%d" % (i + 1)] + (extra or {}).get(i, [])
            self.children.append(subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            links.append(link)
        for link in links:
            for _ in range(200):
                if os.path.exists(link):
                    break
                time.sleep(0.05)
        return links

    def serve(self, station, ports):
        """torvu-cli serve of `station` on `ports`: its HTTP port and its process."""
        args = [self.cli]
        for p in ports:
            args += ["--port", p]
        args += ["--project", self.project, "--store", self.store, "--station", station, "serve", "--listen", "127.0.0.1:0"]
        child = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=self.env)
        self.children.append(child)
        line = child.stdout.readline()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not found:
            raise RuntimeError("serve did not start: " + line + child.stderr.read())
        port = int(found.group(1))
        for _ in range(200):
            if all(b["state"] == "idle" for b in get(port, "/api/boards")["boards"]):
                break
            time.sleep(0.05)
        return port, child

    def close(self):
        for child in self.children:
            if child.poll() is None:
                child.send_signal(signal.SIGTERM)
        for child in self.children:
            try:
                child.wait(timeout=20)
            except subprocess.TimeoutExpired:
                child.kill()
        shutil.rmtree(self.folder, ignore_errors=True)


def intel_hex(data):
    """`data` from address 0 as an Intel HEX file."""
    lines = []
    for at in range(0, len(data), 16):
        record = [len(data[at:at + 16]), (at >> 8) & 0xFF, at & 0xFF, 0] + list(data[at:at + 16])
        lines.append(":" + "".join("%02X" % b for b in record) + "%02X" % (-sum(record) & 0xFF))
    return "\n".join(lines) + "\n:00000001FF\n"


def get(port, path):
    return json.load(urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, path), timeout=30))


def post(port, path, body):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"})
    return json.load(urllib.request.urlopen(request, timeout=30))


def wait_job(port, job):
    """The job's view once it has ended."""
    for _ in range(1200):
        view = get(port, "/api/jobs/%d" % job)
        if view["state"] != "running":
            return view
        time.sleep(0.1)
    raise RuntimeError("job %d did not end" % job)
