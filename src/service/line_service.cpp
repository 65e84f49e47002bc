/*
 * Runs the line service: the constructor checks the project, the store and the unit list once,
 * Begin starts an identifying station that moves each board from identifying to idle, and
 * StartParts marks the chosen boards busy, records a job and starts a Station whose workers run
 * RunPart. Board views, jobs and the station list are shared under m_mutex, which the Station
 * callbacks and each BoardEvents phase update take from the workers, while store reads use
 * m_storeMutex alone. Events go out through m_events, each tagged with a board's port and a job id
 * (0 while identifying). The destructor calls Shutdown, which waits for every station to end.
 */
#include "service/line_service.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/settings_store.h"
#include "app/user_interface.h"
#include "operations/production_run.h"
#include "operations/station.h"
#include "operations/station_part.h"
#include "operations/workbench.h"
#include "production/log_columns.h"
#include "service/json_texts.h"
#include "service/line_figures.h"

namespace torvu::service {

// Each enumerator has its own name; a value outside the enum falls through the switch to "idle".
const char* BoardStateName(BoardState state) {
  switch (state) {
    case BoardState::Identifying: return "identifying";
    case BoardState::Idle: return "idle";
    case BoardState::Busy: return "busy";
  }
  return "idle";
}

std::string JobView::State() const {
  if (!ended) return "running";
  if (cancelled) return "cancelled";
  // Cancel outranks the boards' results; otherwise one board that is not "done" makes the job
  // "failed", e.g. done and failed gives "failed".
  const bool allDone = std::all_of(boards.begin(), boards.end(), [](const JobBoard& b) { return b.result == "done"; });
  return allDone ? "done" : "failed";
}

// One job's shared state: `running` counts its boards not yet ended, and reaching 0 ends the job;
// `station` points at the Station that runs it, owned by m_stations, and is null until StartParts
// has made it.
struct LineService::RunningJob {
  JobView view;
  int running = 0;
  Station* station = nullptr;
};

namespace {

// One board's user interface in the service: every text, box and progress step becomes an event
// of that board, as torvu-cli --json writes it with the board's port. Nobody answers a question
// here: each gets the answer that goes no further, and the event says so.
class BoardEvents : public UserInterface {
 public:
  using Phase = std::function<void(const std::string& phase, int percent)>;
  // `phase` is called with each status text (percent -1) and with each new progress step, so the
  // owner can keep the board's view current.
  BoardEvents(EventHub& hub, int64_t job, std::string port, Phase phase)
      : m_hub(hub), m_job(job), m_port(std::move(port)), m_phase(std::move(phase)) {}

  void SetStatus(const std::string& text) override {
    Publish(Event("status").Add("text", text));
    m_phase(text, -1);
  }
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override {
    // Only a box with just an Ok button is a notice; any other buttons make it a question,
    // answered at once without waiting for anyone.
    const bool question = request.buttons != BoxButtons::Ok;
    EventBuilder box = Event(question ? "question" : "box");
    box.Add("kind", question ? "question" : request.icon == BoxIcon::Stop ? "error" : "info")
        .Add("caption", request.caption)
        .Add("text", request.text);
    if (!request.detail.empty()) box.Add("detail", request.detail);
    Publish(box);
    if (!question) return BoxAnswer::Ok;
    const BoxAnswer answer = AnswerThatGoesNoFurther(request.buttons);
    // The answer event says "no" when the answer that goes no further is No, otherwise "cancel".
    Publish(Event("answer").Add("answer", answer == BoxAnswer::No ? "no" : "cancel"));
    return answer;
  }
  void ProgressBegin(const std::string&, const std::string& action) override {
    {
      std::lock_guard lock(m_mutex);
      m_action = action;
      // Resetting to -1 lets the 0 below be published for every new action, even when the previous
      // action also stood at 0.
      m_lastPercent = -1;
    }
    ProgressPercent(0, {});
  }
  void ProgressPercent(int percent, const std::string&) override {
    std::string action;
    {
      std::lock_guard lock(m_mutex);
      // Repeated reports of one percent publish one event, e.g. 37, 37, 38 gives two events.
      if (percent == m_lastPercent) return;
      m_lastPercent = percent;
      action = m_action;
    }
    // Published and passed on outside m_mutex: m_phase takes the service's lock, so the two locks
    // are never held together here.
    Publish(Event("progress").Add("action", action).Add("percent", percent));
    m_phase(action, percent);
  }
  // A file name cannot be asked for here, and no event is published for it.
  std::optional<std::string> AskFileName(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<LoadAddressAnswer> AskLoadAddress(const std::string& proposed) override {
    // The load-address question is published with its proposed value and answered with cancel at
    // once.
    Publish(Event("question").Add("kind", "load-address").Add("text", "load address (hexadecimal)").Add("proposed", proposed));
    Publish(Event("answer").Add("answer", "cancel"));
    return std::nullopt;
  }
  std::string RecoverBoardCommand() const override { return "'torvu-cli recover'"; }

 private:
  EventBuilder Event(const char* name) const { return EventBuilder(name, m_port, m_job); }
  void Publish(const EventBuilder& event) { m_hub.Publish(event.json()); }

  EventHub& m_hub;
  int64_t m_job;
  std::string m_port;
  Phase m_phase;
  std::mutex m_mutex;  // the transfer's worker reports progress
  std::string m_action;
  // The percent last published for the current action; -1 before any.
  int m_lastPercent = -1;
};

// True when no byte is below 0x20 or equal to 0x7f; bytes from 0x80 up pass, so UTF-8 text is
// kept, while "A\tB" is refused.
bool IsControlFree(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

}  // namespace

LineService::LineService(ServiceConfig config) : m_config(std::move(config)) {
  // The project is read once here so that a wrong one refuses the start, not every part.
  {
    // Shows nothing and answers every box with the answer that goes no further; it serves only to
    // load the project here.
    class Quiet : public UserInterface {
     public:
      void SetStatus(const std::string&) override {}
      BoxAnswer ShowMessageBox(const MessageBoxRequest& r) override { return AnswerThatGoesNoFurther(r.buttons); }
      std::optional<std::string> AskFileName(const FileDialogRequest&) override { return std::nullopt; }
      std::optional<LoadAddressAnswer> AskLoadAddress(const std::string&) override { return std::nullopt; }
    } quiet;
    SettingsStore settings(m_config.settingsPath);
    Workbench bench(quiet, settings);
    if (!bench.project().LoadProject(m_config.projectPath)) {
      throw std::runtime_error("cannot read project '" + m_config.projectPath + "'");
    }
    m_part = bench.device().name;
    const ProjectOptions& o = bench.project().options();
    // A serial number is counted when auto-increment is on for an image, flash or EEPROM, that
    // holds data.
    const bool counts = (o.autoIncrementFlash && bench.flashImage().HasData()) || (o.autoIncrement && bench.eepromImage().HasData());
    // Every board programs from its own copy of the images: a number counted in one would be
    // given again by the others. Only a store hands out numbers here.
    if (counts && !m_config.store) {
      throw std::runtime_error("the project '" + m_config.projectPath + "' counts a serial number: give --store");
    }
  }
  if (!m_config.unitList.empty() && !m_config.store) {
    throw std::runtime_error("the unit list '" + m_config.unitList + "' needs --store");
  }
  if (m_config.store) {
    try {
      // Opened only for these checks and closed at the end of the block; its StoreError becomes a
      // runtime_error.
      const std::unique_ptr<production::Store> store = OpenLineStore(*m_config.store);
      // A list that is not in the store refuses the start; one that has run out refuses each
      // part, until rows are imported into it.
      if (!m_config.unitList.empty()) store->CountUnits(m_config.unitList);
    } catch (const production::StoreError& e) {
      throw std::runtime_error(e.what());
    }
  }
  // Filled here so that RunPart can dereference it for every part.
  if (!m_config.counter) m_config.counter = DefaultCounterName(m_config.projectPath);
  // The boards keep the order of the configured ports and begin in the Identifying state.
  for (const std::string& port : m_config.ports) {
    BoardView board;
    board.port = port;
    board.part = m_part;
    m_boards.push_back(board);
  }
}

LineService::~LineService() { Shutdown(); }

void LineService::Begin() {
  Station::Callbacks callbacks;
  // result.index indexes m_boards, since the identifying Station is built from m_config.ports in
  // the same order; only a board still identifying becomes idle.
  callbacks.boardEnded = [this](const BoardResult& result) {
    std::lock_guard lock(m_mutex);
    BoardView& board = m_boards.at(static_cast<size_t>(result.index));
    board.serial = result.serial;
    if (board.state == BoardState::Identifying) board.state = BoardState::Idle;
    Publish(EventBuilder("board", board.port, 0).Add("serial", board.serial).Add("state", BoardStateName(board.state)).json());
  };
  std::lock_guard lock(m_mutex);
  auto station = std::make_unique<Station>(m_config.ports, m_config.settingsPath, callbacks);
  // Each board's worker does no work of its own and returns 0; the serial number reaches this
  // service through boardEnded's result.
  station->Start([](StationBoard&) { return 0; });
  m_stations.push_back(std::move(station));
}

std::vector<BoardView> LineService::Boards() const {
  std::lock_guard lock(m_mutex);
  // A copy, so the caller reads it without the lock.
  return m_boards;
}

// The pointer stays valid while m_mutex is held, because only the constructor fills m_boards.
BoardView* LineService::FindBoard(const std::string& port) {
  for (BoardView& board : m_boards) {
    if (board.port == port) return &board;
  }
  return nullptr;
}

void LineService::Publish(nlohmann::ordered_json event) { m_events.Publish(event); }

void LineService::ReapEnded() {
  std::erase_if(m_stations, [](const std::unique_ptr<Station>& station) {
    // A zero wait polls each station; those reported ended are erased and destroyed, the rest
    // stay.
    return station->WaitFor(std::chrono::milliseconds(0));
  });
}

StartAnswer LineService::StartParts(const std::vector<std::string>& names, const std::string& scan) {
  // The label is checked before the lock is taken: longer than kMaxScanLength, or holding a
  // control byte, is a 400.
  if (scan.size() > kMaxScanLength) return {400, "the scanned label is longer than " + std::to_string(kMaxScanLength) + " characters", 0};
  if (!IsControlFree(scan)) return {400, "the scanned label holds control characters", 0};
  std::lock_guard lock(m_mutex);
  if (m_closing) return {503, "the station is shutting down", 0};
  // Ended stations are destroyed first, so m_stations does not grow with every job.
  ReapEnded();
  std::vector<size_t> chosen;
  if (names.empty()) {
    for (size_t i = 0; i < m_boards.size(); ++i) {
      if (m_boards[i].state == BoardState::Idle) chosen.push_back(i);
    }
    if (chosen.empty()) return {409, "no board of this station is free", 0};
  } else {
    // Every name is checked before any board is changed, so a refusal leaves all boards as they
    // were; e.g. naming one port twice is a 400 and a busy board is a 409.
    for (const std::string& name : names) {
      BoardView* board = FindBoard(name);
      // The unknown name is quoted as JSON, with bytes that are not valid UTF-8 replaced.
      if (board == nullptr) return {400, "this station has no board " + nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), 0};
      // The board's index in m_boards, from its address.
      const size_t index = static_cast<size_t>(board - m_boards.data());
      if (std::find(chosen.begin(), chosen.end(), index) != chosen.end()) return {400, "the board " + name + " is named twice", 0};
      if (board->state == BoardState::Identifying) return {409, "the board " + name + " is still being identified", 0};
      if (board->state == BoardState::Busy) {
        return {409, "the board " + name + " is busy with job " + std::to_string(board->job), 0};
      }
      chosen.push_back(index);
    }
  }

  // Held by shared_ptr so that the callbacks and WaitForJob keep the job alive after it leaves
  // m_jobs.
  auto job = std::make_shared<RunningJob>();
  job->view.id = m_nextJob++;
  job->view.scan = scan;
  job->running = static_cast<int>(chosen.size());
  std::vector<std::string> ports;
  for (const size_t i : chosen) {
    BoardView& board = m_boards[i];
    board.state = BoardState::Busy;
    board.job = job->view.id;
    board.phase = "starting";
    board.percent = 0;
    ports.push_back(board.port);
    JobBoard one;
    one.port = board.port;
    job->view.boards.push_back(one);
  }
  // m_jobs is ordered by id, oldest first; beyond 1000 jobs the oldest are dropped while they have
  // ended, and a running oldest job stops the dropping.
  m_jobs[job->view.id] = job;
  // Only the last jobs are kept for their outcome.
  while (m_jobs.size() > 1000 && m_jobs.begin()->second->view.ended) m_jobs.erase(m_jobs.begin());

  Station::Callbacks callbacks;
  // result.index is the board's position in `ports`, which is also its position in
  // job->view.boards; an empty serial keeps the one the board view already has.
  callbacks.boardStarted = [this, job](const BoardResult& result) {
    std::lock_guard lock(m_mutex);
    JobBoard& one = job->view.boards.at(static_cast<size_t>(result.index));
    one.serial = result.serial;
    if (BoardView* board = FindBoard(one.port)) {
      if (!result.serial.empty()) board->serial = result.serial;
    }
    Publish(EventBuilder("part-started", one.port, job->view.id).Add("serial", result.serial).Add("scan", job->view.scan).json());
  };
  callbacks.boardEnded = [this, job](const BoardResult& result) {
    std::lock_guard lock(m_mutex);
    JobBoard& one = job->view.boards.at(static_cast<size_t>(result.index));
    one.exit = result.status;
    // Seconds become whole milliseconds, e.g. 2.5 s gives 2500.
    one.milliseconds = static_cast<int64_t>(result.seconds * 1000);
    one.result = result.outcome == BoardOutcome::Ok ? "done" : result.outcome == BoardOutcome::Cancelled ? "cancelled" : "failed";
    if (BoardView* board = FindBoard(one.port)) {
      // The board is free again, its phase showing the result, e.g. "failed".
      board->state = BoardState::Idle;
      board->phase = one.result;
      board->percent = 0;
    }
    // status and failed_step carry what RunPart stored for this board, empty when it stored
    // nothing.
    Publish(EventBuilder("board-result", one.port, job->view.id)
                .Add("serial", one.serial)
                .Add("part", result.part)
                .Add("result", one.result)
                .Add("status", one.status)
                .Add("failed_step", one.failedStep)
                .Add("exit", one.exit)
                .Add("milliseconds", one.milliseconds)
                .json());
    // The last board to end closes the job: it is marked ended, cancelled when its station was,
    // its job-result is published and every WaitForJob waiter wakes.
    if (--job->running == 0) {
      job->view.ended = true;
      job->view.cancelled = job->station != nullptr && job->station->cancelled();
      Publish(EventBuilder("job-result", "", job->view.id).Add("result", job->view.State()).json());
      m_jobEnded.notify_all();
    }
  };
  auto station = std::make_unique<Station>(ports, m_config.settingsPath, callbacks);
  // Set before Start, with m_mutex held to the end of this method, so the callbacks and CancelJob
  // find the station once they get the lock.
  job->station = station.get();
  Publish(EventBuilder("job", "", job->view.id).Add("boards", ports).Add("scan", scan).json());
  station->Start([this, job](StationBoard& board) { return RunPart(*job, board); });
  m_stations.push_back(std::move(station));
  return {202, "", job->view.id};
}

// One part on one board, on its worker: the project's Auto-program, with numbers (and a unit
// list's row) from the store when there is one.
int LineService::RunPart(RunningJob& job, StationBoard& board) {
  // Events of the part go straight to the hub; only the board view's phase and percent need
  // m_mutex, which the lambda takes for each update, and a percent of -1 leaves the percent as it
  // is.
  const int64_t id = job.view.id;
  const std::string port = board.port();
  BoardEvents ui(m_events, id, port, [this, port](const std::string& phase, int percent) {
    std::lock_guard lock(m_mutex);
    if (BoardView* view = FindBoard(port)) {
      view->phase = phase;
      if (percent >= 0) view->percent = percent;
    }
  });
  StationJob part;
  part.projectPath = m_config.projectPath;
  part.settingsPath = m_config.settingsPath;
  part.store = m_config.store;
  part.counter = *m_config.counter;
  part.station = m_config.station;
  part.scan = job.view.scan;
  part.unitList = m_config.unitList;
  part.unitsWarn = m_config.unitsWarn;
  // Runs without m_mutex, so other requests are served while the part is programmed.
  const StationPartOutcome outcome = RunStationPart(board, ui, part);
  std::string status = outcome.run.statusText;
  // A refused part keeps the refusal as its status, and an error event reports it.
  if (outcome.end == StationPartEnd::Refused) {
    status = outcome.refusal.text + "; the board was not touched";
    m_events.Publish(EventBuilder("error", port, id).Add("text", status).json());
  }
  if (!outcome.storeError.empty()) m_events.Publish(EventBuilder("error", port, id).Add("text", outcome.storeError).json());
  if (!outcome.warning.empty()) {
    m_events.Publish(EventBuilder("warning", port, id).Add("text", outcome.warning).Add("unit_list", m_config.unitList).json());
  }
  // The record event carries the record's fields with the job id added.
  if (outcome.record) {
    nlohmann::ordered_json record = RecordJson(*outcome.record);
    record["job"] = id;
    m_events.Publish(EventBuilder("record", port, id).Merge(record).json());
  }
  // The status and steps are stored under the lock, failedStep being the step FailedStepOf finds
  // in the steps.
  std::lock_guard lock(m_mutex);
  JobBoard& one = job.view.boards.at(static_cast<size_t>(board.index()));
  one.status = status;
  one.steps = outcome.run.steps;
  one.failedStep = FailedStepOf(one.steps);
  // The outcome's status is the value this board's worker returns to the Station.
  return outcome.status();
}

std::optional<JobView> LineService::Job(int64_t id) const {
  std::lock_guard lock(m_mutex);
  const auto found = m_jobs.find(id);
  if (found == m_jobs.end()) return std::nullopt;
  // A copy of the view, taken under the lock.
  return found->second->view;
}

int64_t LineService::LastJob() const {
  std::lock_guard lock(m_mutex);
  // Ids rise by one for each start, so the map's last key is the latest job still kept; 0 when
  // none is.
  return m_jobs.empty() ? 0 : m_jobs.rbegin()->first;
}

std::optional<JobView> LineService::WaitForJob(int64_t id, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_mutex);
  const auto found = m_jobs.find(id);
  if (found == m_jobs.end()) return std::nullopt;
  // The shared_ptr keeps the job alive while the wait runs without the lock, even when it is
  // dropped from m_jobs; on a timeout the view comes back with ended still false.
  const std::shared_ptr<RunningJob> job = found->second;
  m_jobEnded.wait_for(lock, timeout, [&] { return job->view.ended || m_closing; });
  return job->view;
}

bool LineService::CancelJob(int64_t id) {
  std::lock_guard lock(m_mutex);
  const auto found = m_jobs.find(id);
  // An unknown or ended job, or one whose station is not yet set, is not cancelled.
  if (found == m_jobs.end() || found->second->view.ended || found->second->station == nullptr) return false;
  found->second->station->Cancel();
  return true;
}

std::vector<production::LogRecord> LineService::Log(const production::LogQuery& query) {
  if (!m_config.store) return {};
  std::lock_guard lock(m_storeMutex);
  // The reader is opened on first use under m_storeMutex rather than m_mutex, so a slow store does
  // not hold up boards and jobs.
  if (!m_readStore) m_readStore = production::OpenStore(*m_config.store, production::Access::Read);
  try {
    return m_readStore->Records(query);
  } catch (const production::StoreError&) {
    // A server that went away and came back: the next query opens the store again.
    m_readStore.reset();
    throw;
  }
}

void LineService::Shutdown() {
  std::vector<std::unique_ptr<Station>> stations;
  {
    std::lock_guard lock(m_mutex);
    // From here StartParts answers 503 and WaitForJob waiters wake.
    m_closing = true;
    for (const auto& station : m_stations) station->Cancel();
    m_jobEnded.notify_all();
  }
  // The workers end after the step in progress; their callbacks take the lock.
  for (;;) {
    {
      // The lock is released between passes so that the workers' callbacks can take it and their
      // stations can end; each pass reaps, then sleeps 20 ms, until none is left.
      std::lock_guard lock(m_mutex);
      ReapEnded();
      if (m_stations.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The event hub is closed last, once every station has been reaped.
  m_events.Close();
}

}  // namespace torvu::service
