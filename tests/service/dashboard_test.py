#!/usr/bin/env python3
"""The dashboard in a real browser: headless Chromium loads the page of a station that shares its
store with a second station, while a part started through the API runs and after it ended. The
page must show this station's boards live from the event stream (busy while the part runs, done
after it) and the line's counts equal to the store's, both stations' and the failure of the other.

    dashboard_test.py TORVU_CLI TORVU_BOARDSIM

With TORVU_SHOTS set to a folder, the page's pictures during and after the part go there.

Exit status 0 when the page shows what the store holds, 1 otherwise, 77 (skipped) without a
browser or outside the regular build's test run (TORVU_BROWSER_TESTS unset).
"""
import html.parser
import json
import os
import shutil
import subprocess
import sys
import time

from virtual_line import VirtualLine, post, wait_job

CLI, BOARDSIM = sys.argv[1], sys.argv[2]
SHOTS = os.environ.get("TORVU_SHOTS", "")
CHROMIUM = shutil.which("chromium")

if not os.environ.get("TORVU_BROWSER_TESTS"):
    print("skipped: the browser test runs in scripts/test.sh only")
    sys.exit(77)
if not CHROMIUM:
    print("skipped: no chromium (scripts/install-deps.sh --browser)")
    sys.exit(77)

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


class Page(html.parser.HTMLParser):
    """The tables of a dumped page: per table id, its body rows as lists of cell texts, with the
    row's data attributes."""

    def __init__(self, text):
        super().__init__()
        self.tables, self.ids = {}, {}
        self._table = self._row = self._cell = None
        self._id = None
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table":
            self._table = self.tables.setdefault(a.get("id", ""), [])
        elif tag == "tr" and self._table is not None:
            self._row = {"cells": [], "data": {k[5:]: v for k, v in a.items() if k.startswith("data-")}}
        elif tag in ("td", "th") and self._row is not None:
            self._cell = ""
            self._row["body"] = self._row.get("body", False) or tag == "td"
        if "id" in a and tag in ("span", "b", "p"):
            self._id = a["id"]
            self.ids[self._id] = ""

    def handle_endtag(self, tag):
        if tag == "table":
            self._table = None
        elif tag == "tr" and self._row is not None:
            if self._row.get("body") and self._table is not None:
                self._table.append(self._row)
            self._row = None
        elif tag in ("td", "th") and self._cell is not None:
            self._row["cells"].append(self._cell.strip())
            self._cell = None
        elif tag in ("span", "b", "p"):
            self._id = None

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data
        if self._id is not None:
            self.ids[self._id] += data


def browse(url, shot=None):
    """The page's DOM after it ran (its scripts, the API, the event stream) in headless Chromium."""
    args = [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
            "--window-size=1280,900", "--virtual-time-budget=4000"]
    # The picture is taken beside the dump, by a browser of its own: both see the same moment.
    picture = shot and subprocess.Popen(args + ["--user-data-dir=" + profile + "-shot", "--screenshot=" + shot, url],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    dom = subprocess.run(args + ["--user-data-dir=" + profile, "--dump-dom", url], capture_output=True, text=True,
                         timeout=120).stdout
    if picture:
        picture.wait(timeout=120)
    return Page(dom)


line = VirtualLine(CLI, BOARDSIM, "torvu-dashboard-")
profile = os.path.join(line.folder, "chromium")
try:
    # Four boards: two a station. This station's boards take as long as real ones (a part: some
    # 15 s); the second station's last board refuses its first write block.
    boards = line.boards(4, {0: ["--pace"], 1: ["--pace"], 3: ["--fault", "esc-block=0"]})
    store = line.store
    env = line.env
    one, _ = line.serve("st-1", boards[:2])
    two, _ = line.serve("st-2", boards[2:])

    # The other station's parts first: one done, one failed in its programming.
    job = post(two, "/api/parts", {"scan": "OTHER-1"})["job"]
    check(wait_job(two, job)["state"] == "failed", "the second station's job ends with its failed part")

    # This station's part, seen while it runs.
    job = post(one, "/api/parts", {"scan": "LBL-7"})["job"]
    time.sleep(1.0)
    during = browse("http://127.0.0.1:%d/" % one, SHOTS and os.path.join(SHOTS, "dashboard-during-part.png"))
    rows = during.tables.get("boards", [])
    check(len(rows) == 2, "the page lists this station's two boards (%d)" % len(rows))
    check(any(r["data"].get("state") == "busy" for r in rows),
          "the page shows a board busy while the part runs: %s" % [r["cells"] for r in rows])
    check(int(during.ids.get("events", "0") or 0) > 0, "the page counts the events of the stream")

    view = wait_job(one, job)
    check(view["state"] == "done", "this station's job is done")
    after = browse("http://127.0.0.1:%d/" % one, SHOTS and os.path.join(SHOTS, "dashboard-after-part.png"))
    rows = after.tables.get("boards", [])
    check(all(r["data"].get("state") == "idle" and r["data"].get("result") == "done" for r in rows),
          "after the part each board of this station is idle with its part done: %s" % [r["cells"] for r in rows])

    # The counts equal the store's, for both stations.
    log = subprocess.run([CLI, "--store", store, "--json", "log"], capture_output=True, text=True, env=env).stdout
    records = [json.loads(l) for l in log.splitlines() if '"event":"record"' in l]
    stations = {r["data"].get("station"): r["cells"] for r in after.tables.get("stations", [])}
    for name in ("st-1", "st-2"):
        done = sum(1 for r in records if r["station"] == name and r["result"] == "done")
        failed = sum(1 for r in records if r["station"] == name and r["result"] == "failed")
        cells = stations.get(name, [])
        check(cells[1:3] == [str(done), str(failed)],
              "the page's %s done/failed %s equal the store's %d/%d" % (name, cells[1:3], done, failed))
    check(after.ids.get("line-done") == str(sum(1 for r in records if r["result"] == "done")), "the line's done count")
    failures_rows = after.tables.get("failures", [])
    check(len(failures_rows) == 1 and failures_rows[0]["cells"][1] == "st-2" and failures_rows[0]["cells"][6] == "OTHER-1",
          "the last failures list the other station's part with its label: %s" % [r["cells"] for r in failures_rows])
    check(any(r["scan"] == "LBL-7" for r in records), "the store keeps the label the start carried")
finally:
    line.close()

if failures:
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
print("the dashboard shows what the store holds")
