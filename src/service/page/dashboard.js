// The dashboard: this station's boards live from the event stream, the line's figures from the
// shared store. The token (when the station asks for one) stays in this tab's session storage
// and goes out in the Authorization header only, never in an address.
"use strict";

const state = { boards: new Map(), lastEvent: 0, events: 0, delays: [], loadedAt: Date.now() };
window.torvu = state;

function token() { return sessionStorage.getItem("torvu-token") || ""; }

function headers(extra) {
  const h = Object.assign({}, extra || {});
  if (token()) h["Authorization"] = "Bearer " + token();
  return h;
}

async function api(path, options) {
  const response = await fetch(path, Object.assign({ cache: "no-store" }, options || {}, { headers: headers((options || {}).headers) }));
  if (response.status === 401) {
    askToken();
    throw new Error("token needed");
  }
  return response;
}

function askToken() {
  const form = document.getElementById("token-form");
  form.hidden = false;
  document.getElementById("token").focus();
}

function cell(row, text, className) {
  const td = document.createElement("td");
  td.textContent = text === undefined || text === null ? "" : String(text);
  if (className) td.className = className;
  row.appendChild(td);
  return td;
}

function percentText(value) { return value === null || value === undefined ? "–" : (value * 100).toFixed(1) + " %"; }

// ---------------------------------------------------------------------------------------------
// This station's boards

function boardRow(port) {
  let board = state.boards.get(port);
  if (board) return board;
  const row = document.createElement("tr");
  row.dataset.port = port;
  board = { port, row, cells: {} };
  for (const key of ["port", "serial", "part", "state", "job"]) board.cells[key] = cell(row, "");
  const barCell = cell(row, "");
  const bar = document.createElement("div");
  bar.className = "bar";
  const fill = document.createElement("div");
  bar.appendChild(fill);
  barCell.appendChild(bar);
  board.fill = fill;
  board.cells.phase = cell(row, "");
  board.cells.port.textContent = port;
  document.querySelector("#boards tbody").appendChild(row);
  state.boards.set(port, board);
  return board;
}

function showBoard(view) {
  const board = boardRow(view.port);
  if (view.serial !== undefined) board.cells.serial.textContent = view.serial || "–";
  if (view.part !== undefined) board.cells.part.textContent = view.part;
  if (view.state !== undefined) {
    board.cells.state.textContent = view.state;
    board.cells.state.className = "state-" + view.state;
    board.row.dataset.state = view.state;
  }
  if (view.job !== undefined) board.cells.job.textContent = view.job ? String(view.job) : "";
  if (view.percent !== undefined) board.fill.style.width = view.percent + "%";
  if (view.phase !== undefined) board.cells.phase.textContent = view.phase;
  if (view.result !== undefined) {
    board.cells.phase.className = "result-" + view.result;
    board.row.dataset.result = view.result;
  }
}

async function loadBoards() {
  const response = await api("/api/boards");
  const body = await response.json();
  document.getElementById("station").textContent = body.station;
  for (const view of body.boards) showBoard(view);
}

// One event of the stream, as torvu-cli --json writes it, with the board's port.
function onEvent(event) {
  state.events += 1;
  document.getElementById("events").textContent = state.events;
  const port = event.port;
  switch (event.event) {
    case "board":
      showBoard({ port, serial: event.serial, state: event.state });
      break;
    case "part-started":
      showBoard({ port, serial: event.serial, state: "busy", job: event.job, percent: 0, phase: "starting" });
      break;
    case "status":
      if (port) showBoard({ port, phase: event.text });
      break;
    case "progress":
      showBoard({ port, percent: event.percent, phase: event.action + " " + event.percent + " %" });
      break;
    case "error":
      if (port) showBoard({ port, phase: event.text, result: "failed" });
      break;
    case "board-result":
      showBoard({ port, state: "idle", percent: event.result === "done" ? 100 : 0,
                  phase: event.result + (event.failed_step ? " (" + event.failed_step + ")" : "") + " " + event.status,
                  result: event.result });
      scheduleLine();
      break;
  }
  // Only events published since the page came count: the older ones are history.
  // A negative delay is a clock the page does not share with the station: it tells nothing.
  const delay = Date.now() - event.at;
  if (typeof event.at === "number" && event.at >= state.loadedAt && delay >= 0) {
    // The station and this page run on one clock when they share a host (the benchmark).
    state.delays.push(delay);
    if (state.delays.length > 1000) state.delays.shift();
    const sorted = state.delays.slice().sort((a, b) => a - b);
    document.getElementById("delay").textContent = "median " + sorted[Math.floor(sorted.length / 2)] + " ms";
  }
}

// The event stream read through fetch, so that the token goes in a header; after a break it
// goes on from the last event it saw.
async function follow() {
  const link = document.getElementById("link");
  for (;;) {
    try {
      const response = await api("/api/events?after=" + state.lastEvent);
      if (!response.ok) throw new Error("HTTP " + response.status);
      link.textContent = "live";
      link.className = "link live";
      const reader = response.body.getReader();
      const decoder = new TextDecoder();
      let text = "";
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        text += decoder.decode(value, { stream: true });
        let end;
        while ((end = text.indexOf("\n\n")) >= 0) {
          const block = text.slice(0, end);
          text = text.slice(end + 2);
          let id = 0, data = "";
          for (const line of block.split("\n")) {
            if (line.startsWith("id: ")) id = Number(line.slice(4));
            else if (line.startsWith("data: ")) data += line.slice(6);
          }
          if (!data) continue;
          if (id) state.lastEvent = id;
          onEvent(JSON.parse(data));
        }
      }
    } catch (e) {
      if (e.message === "token needed") return;
    }
    link.textContent = "reconnecting";
    link.className = "link lost";
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
}

// ---------------------------------------------------------------------------------------------
// The line's figures

function fillTable(selector, rows, makeRow) {
  const body = document.querySelector(selector + " tbody");
  body.replaceChildren();
  for (const item of rows) {
    const row = document.createElement("tr");
    makeRow(row, item);
    body.appendChild(row);
  }
}

async function loadLine() {
  const response = await api("/api/line");
  const note = document.getElementById("line-note");
  if (!response.ok) {
    note.textContent = (await response.json()).error;
    return;
  }
  const line = await response.json();
  note.textContent = "From the store since " + line.since + ", every station of the line.";
  document.getElementById("hours").textContent = line.hours;
  document.getElementById("line-done").textContent = line.line.done;
  document.getElementById("line-failed").textContent = line.line.failed;
  document.getElementById("line-cancelled").textContent = line.line.cancelled;
  document.getElementById("line-yield").textContent = percentText(line.line.yield);
  fillTable("#stations", line.stations, (row, s) => {
    row.dataset.station = s.station;
    cell(row, s.station);
    cell(row, s.done, "num done");
    cell(row, s.failed, "num failed");
    cell(row, s.cancelled, "num cancelled");
    cell(row, percentText(s.yield), "num");
    const hours = cell(row, "");
    const bars = document.createElement("div");
    bars.className = "hours";
    const most = Math.max(1, ...s.per_hour);
    for (const n of s.per_hour) {
      const bar = document.createElement("div");
      bar.style.height = Math.round((n / most) * 100) + "%";
      bar.title = n + " part(s)";
      bars.appendChild(bar);
    }
    hours.appendChild(bars);
    cell(row, s.per_hour[s.per_hour.length - 1], "num per-hour");
  });
  fillTable("#counters", line.counters, (row, c) => {
    cell(row, c.counter || "(no number)");
    cell(row, c.done, "num");
    cell(row, c.failed, "num");
    cell(row, c.cancelled, "num");
    cell(row, percentText(c.yield), "num");
  });
  fillTable("#failures", line.last_failures, (row, f) => {
    for (const key of ["time", "station", "port", "part", "failed_step", "status", "scan"]) cell(row, f[key]);
  });
}

let lineTimer = null;
function scheduleLine() {
  if (lineTimer) return;
  lineTimer = setTimeout(() => { lineTimer = null; loadLine().catch(() => {}); }, 200);
}

// ---------------------------------------------------------------------------------------------

async function startAll() {
  const answer = document.getElementById("start-answer");
  const response = await api("/api/parts", { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" });
  const body = await response.json();
  answer.textContent = response.ok ? "Job " + body.job + " started on " + body.boards.length + " board(s)." : body.error;
}

async function begin() {
  document.getElementById("token-form").hidden = true;
  try {
    await loadBoards();
    await loadLine();
  } catch (e) {
    return;
  }
  follow();
  setInterval(() => loadLine().catch(() => {}), 10000);
}

document.getElementById("token-form").addEventListener("submit", (e) => {
  e.preventDefault();
  sessionStorage.setItem("torvu-token", document.getElementById("token").value.trim());
  begin();
});
document.getElementById("start").addEventListener("click", () => startAll().catch(() => {}));
begin();
