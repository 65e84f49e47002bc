/*
 * Runs one job per board, each on its own thread with its own workbench, and keeps each board's
 * result, timing and live count under one station mutex. A board's workbench talks to the caller's
 * interface through CancellableUi, so the station's Cancel can reach whichever operation that
 * board is running. Rounds makes boards that process part after part wait for each other, so one
 * prompt decides the next round for all of them. Start launches the workers once; WaitFor and Wait
 * join them, and the destructor cancels before it waits. The free functions name per-board files,
 * set a board's port, probe for a part and read a board's serial without dialogs.
 */
#include "operations/station.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "app/settings_store.h"
#include "app/user_interface.h"
#include "operations/command_rules.h"
#include "operations/part_driver.h"
#include "operations/workbench.h"

namespace torvu {

// ---------------------------------------------------------------------------------------------
// A board's user interface: the face's, with the station's Cancel reaching every operation the
// board runs behind it.

class StationBoard::CancellableUi : public UserInterface {
 public:
  CancellableUi(UserInterface& face, const Station& station) : m_face(face), m_station(station) {}

  // Only a runner whose worker has started is known here. A Cancel that comes before that is
  // caught by Watched::StartWorker, which checks the station's flag.
  void Cancel() {
    std::lock_guard lock(m_mutex);
    if (m_running != nullptr && m_running->cancellable()) m_running->RequestCancel();
  }

  void SetStatus(const std::string& text) override { m_face.SetStatus(text); }
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override { return m_face.ShowMessageBox(request); }
  void SetWaitCursor(bool on) override { m_face.SetWaitCursor(on); }
  // The face hosts the wrapper, so StartWorker records the runner. Clearing m_running under the
  // mutex once the modal ends keeps a later Cancel from reaching a runner that has finished.
  int RunModal(ProgressRunner& runner) override {
    Watched watched(*this, runner);
    const int result = m_face.RunModal(watched);
    std::lock_guard lock(m_mutex);
    m_running = nullptr;
    return result;
  }
  void ProgressBegin(const std::string& caption, const std::string& action) override {
    m_face.ProgressBegin(caption, action);
  }
  void ProgressPercent(int percent, const std::string& text) override { m_face.ProgressPercent(percent, text); }
  void KeepLiveWhile(const std::function<void()>& wait) override { m_face.KeepLiveWhile(wait); }
  std::optional<std::string> AskFileName(const FileDialogRequest& request) override {
    return m_face.AskFileName(request);
  }
  std::optional<LoadAddressAnswer> AskLoadAddress(const std::string& proposed) override {
    return m_face.AskLoadAddress(proposed);
  }
  std::string RecoverBoardCommand() const override { return m_face.RecoverBoardCommand(); }
  std::optional<bool> AskSelfProgramSettings(const std::string& currentVersion, const std::string& newVersion) override {
    return m_face.AskSelfProgramSettings(currentVersion, newVersion);
  }

 private:
  // The operation as the face hosts it; once its worker runs, a Cancel of the station reaches
  // it, also one that came before.
  class Watched : public ProgressRunner {
   public:
    Watched(CancellableUi& owner, ProgressRunner& runner) : m_owner(owner), m_runner(runner) {}
    // Both the recording and the flag check happen under the mutex that Cancel takes. The station
    // sets its flag before it locks, so either Cancel finds m_running set, or this check finds the
    // flag set.
    bool StartWorker() override {
      const bool started = m_runner.StartWorker();
      std::lock_guard lock(m_owner.m_mutex);
      if (started) m_owner.m_running = &m_runner;
      if (started && m_owner.m_station.cancelled() && m_runner.cancellable()) m_runner.RequestCancel();
      return started;
    }
    bool done() const override { return m_runner.done(); }
    int FinishWorker() override { return m_runner.FinishWorker(); }
    void RequestCancel() override { m_runner.RequestCancel(); }
    bool cancellable() const override { return m_runner.cancellable(); }

   private:
    CancellableUi& m_owner;
    ProgressRunner& m_runner;
  };

  UserInterface& m_face;
  const Station& m_station;
  std::mutex m_mutex;
  ProgressRunner* m_running = nullptr;  // the operation whose worker runs, or nothing
};

// ---------------------------------------------------------------------------------------------
// The rounds of part after part: every board still running ends its part, then one prompt asks
// for the next round and every board gets the same answer. A board whose job ended (its part
// failed, or it was refused) leaves; the others go on.

class Station::Rounds {
 public:
  Rounds(int boards, std::function<bool(int, int)> ask) : m_running(boards), m_ask(std::move(ask)) {}

  // Example with three boards running: the first two raise m_waiting to 1 and 2 and wait. The
  // third makes m_waiting equal m_running (3) and asks. m_asked then goes from 0 to 1, which frees
  // the two waiters, whose saved `asked` was 0. All three return the same m_answer. There is no
  // prompt at all without an ask callback or after Cancel.
  bool Next(int round) {
    std::unique_lock lock(m_mutex);
    if (!m_ask || m_cancelled) return false;
    ++m_waiting;
    const int asked = m_asked;
    while (m_asked == asked) {
      if (m_cancelled) {
        --m_waiting;
        return false;
      }
      // A board's Leave can also make the waiters the last ones: with 3 running and 2 waiting, the
      // third leaving gives 2 == 2, and a woken waiter asks.
      if (!m_asking && m_waiting == m_running) {
        // Every board still running waits: the last one to see it asks.
        m_asking = true;
        const int boards = m_running;
        // The lock is released during the prompt so Leave and Cancel are not blocked. m_asking
        // keeps a second waiter from asking meanwhile.
        lock.unlock();
        const bool next = m_ask(round, boards);
        lock.lock();
        // A Cancel that arrives while the prompt is open turns its answer into false.
        m_answer = next && !m_cancelled;
        m_waiting = 0;
        m_asking = false;
        ++m_asked;
        m_changed.notify_all();
        break;
      }
      m_changed.wait(lock);
    }
    return m_answer;
  }

  // A board's job has ended.
  void Leave() {
    std::lock_guard lock(m_mutex);
    --m_running;
    // Waking the waiters lets them recount against the smaller m_running.
    m_changed.notify_all();
  }

  void Cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_running;      // boards still in the rounds
  int m_waiting = 0;  // of them, those that ended their part of this round
  int m_asked = 0;    // prompts answered so far
  bool m_asking = false;
  bool m_answer = false;
  bool m_cancelled = false;
  std::function<bool(int, int)> m_ask;
};

// `mutex` guards the board results, each board's m_ui, `running`, `threads` and the times. `join`
// lets only one caller join at a time. `cancelled` is atomic, so workers and UIs read it without
// the lock.
struct Station::State {
  mutable std::mutex mutex;
  std::mutex join;  // held while the workers are joined
  std::condition_variable ended;
  std::vector<std::thread> threads;
  int running = 0;
  bool started = false;
  std::atomic<bool> cancelled{false};
  std::chrono::steady_clock::time_point begin;
  std::chrono::steady_clock::time_point end;
};

// ---------------------------------------------------------------------------------------------

StationBoard::StationBoard(Station& station, int index, std::string port) : m_station(station) {
  m_result.index = index;
  m_result.port = std::move(port);
}

StationBoard::~StationBoard() = default;

// The bench refers to the CancellableUi, so the UI must outlive it. m_ui is published under the
// station mutex because Station::Cancel reads it from another thread.
Workbench& StationBoard::OpenBench(UserInterface& ui, SettingsStore& settings) {
  CloseBench();
  auto watched = std::make_unique<CancellableUi>(ui, m_station);
  m_bench = std::make_unique<Workbench>(*watched, settings);
  {
    std::lock_guard lock(m_station.m_state->mutex);
    m_ui = std::move(watched);
  }
  SetBoardPort(*m_bench, port());
  return *m_bench;
}

void StationBoard::CloseBench() {
  // The bench goes first because it still refers to m_ui.
  m_bench.reset();
  std::lock_guard lock(m_station.m_state->mutex);
  m_ui.reset();
}

void StationBoard::SetPart(std::string part) {
  std::lock_guard lock(m_station.m_state->mutex);
  m_result.part = std::move(part);
}

void StationBoard::PartDone() {
  std::lock_guard lock(m_station.m_state->mutex);
  ++m_result.partsDone;
}

bool StationBoard::NextRound(int round) { return m_station.m_rounds->Next(round); }

bool StationBoard::cancelled() const { return m_station.cancelled(); }

// Each board's index is its position in `ports`, and Rounds starts with all of them counted as
// running.
Station::Station(std::vector<std::string> ports, std::filesystem::path settingsPath, Callbacks callbacks)
    : m_settingsPath(std::move(settingsPath)), m_callbacks(std::move(callbacks)), m_state(std::make_unique<State>()) {
  for (size_t i = 0; i < ports.size(); ++i) {
    m_boards.push_back(std::unique_ptr<StationBoard>(new StationBoard(*this, static_cast<int>(i), std::move(ports[i]))));
  }
  m_rounds = std::make_unique<Rounds>(static_cast<int>(m_boards.size()), m_callbacks.nextRound);
}

// Cancelling first frees workers that wait in Rounds or inside an operation, so the Wait that
// follows can end.
Station::~Station() {
  Cancel();
  Wait();
}

// Each board's file carries its name before the extension: "dump.hex" with "ttyUSB0" gives
// "dump-ttyUSB0.hex".
void Station::SetReadFile(const std::string& file) {
  std::vector<std::string> ports;
  for (const auto& board : m_boards) ports.push_back(board->port());
  const std::vector<std::string> names = BoardFileNames(ports);
  for (size_t i = 0; i < m_boards.size(); ++i) m_boards[i]->m_result.file = FileForBoard(file, names[i]);
}

void Station::SkipBoardSerial() { m_readSerial = false; }

// Only the first call starts workers. The job is shared through a shared_ptr, so it lives as long
// as the last thread that uses it.
void Station::Start(Job job) {
  std::lock_guard lock(m_state->mutex);
  if (m_state->started) return;
  m_state->started = true;
  m_state->running = static_cast<int>(m_boards.size());
  m_state->begin = m_state->end = std::chrono::steady_clock::now();
  auto shared = std::make_shared<Job>(std::move(job));
  for (const auto& board : m_boards) {
    StationBoard* one = board.get();
    m_state->threads.emplace_back([this, one, shared] {
      const auto begin = std::chrono::steady_clock::now();
      // Workers read m_readSerial without the lock, so SkipBoardSerial has to be called before
      // Start.
      if (m_readSerial) {
        SettingsStore settings(m_settingsPath);
        const std::string serial = ReadBoardSerial(one->port(), settings);
        std::lock_guard lock(m_state->mutex);
        one->m_result.serial = serial;
      }
      // The callback gets a copy of the board's result, taken under the mutex.
      if (m_callbacks.boardStarted) m_callbacks.boardStarted(results()[static_cast<size_t>(one->index())]);
      // A status of 0 counts as Ok. Any other status counts as Cancelled when the station was
      // cancelled, and as Failed otherwise.
      const int status = (*shared)(*one);
      one->CloseBench();
      // Leaving before reporting keeps the boards waiting in Rounds from being held back by a
      // board whose job has ended.
      m_rounds->Leave();
      BoardResult result;
      {
        std::lock_guard lock(m_state->mutex);
        one->m_result.status = status;
        one->m_result.outcome = status == 0 ? BoardOutcome::Ok : cancelled() ? BoardOutcome::Cancelled : BoardOutcome::Failed;
        one->m_result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        result = one->m_result;
      }
      // The callback runs outside the lock, so it may call results() or seconds().
      if (m_callbacks.boardEnded) m_callbacks.boardEnded(result);
      std::lock_guard lock(m_state->mutex);
      // The last worker to end fixes the end time that seconds() reports from then on.
      if (--m_state->running == 0) m_state->end = std::chrono::steady_clock::now();
      m_state->ended.notify_all();
    });
  }
}

// On timeout it returns false without joining. The threads are moved out under the mutex but
// joined without it, because each worker locks it on its way out.
bool Station::WaitFor(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(m_state->mutex);
    if (!m_state->ended.wait_for(lock, timeout, [this] { return m_state->running == 0; })) return false;
  }
  // Whoever waits as well returns only once the workers are gone.
  std::lock_guard joining(m_state->join);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(m_state->mutex);
    threads = std::move(m_state->threads);
    m_state->threads.clear();
  }
  for (std::thread& thread : threads) thread.join();
  return true;
}

// It waits in one-hour steps until every worker has ended and been joined.
void Station::Wait() {
  while (!WaitFor(std::chrono::hours(1))) {
  }
}

void Station::Cancel() {
  m_state->cancelled.store(true);
  m_rounds->Cancel();
  std::lock_guard lock(m_state->mutex);
  for (const auto& board : m_boards) {
    if (board->m_ui) board->m_ui->Cancel();
  }
}

bool Station::cancelled() const { return m_state->cancelled.load(); }

std::vector<BoardResult> Station::results() const {
  std::lock_guard lock(m_state->mutex);
  std::vector<BoardResult> all;
  for (const auto& board : m_boards) all.push_back(board->m_result);
  return all;
}

// Every result whose status is not 0 counts, cancelled boards included.
int Station::failed() const {
  int count = 0;
  for (const BoardResult& result : results()) count += result.status == 0 ? 0 : 1;
  return count;
}

// While any worker is still running, the time is measured up to now.
double Station::seconds() const {
  std::lock_guard lock(m_state->mutex);
  const auto end = m_state->running == 0 ? m_state->end : std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - m_state->begin).count();
}

// ---------------------------------------------------------------------------------------------

namespace {

// A board's short name for its files: the last part of its path ("ttyUSB0", "3" for
// /dev/pts/3 gives "pts-3").
std::string ShortName(const std::string& port) {
  // "/dev/ttyUSB0" gives "ttyUSB0"; "COM3" has no parent and stays "COM3". An empty name becomes
  // "board".
  const std::filesystem::path path(port);
  std::string name = path.filename().string();
  const std::string parent = path.parent_path().filename().string();
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos && !parent.empty()) {
    name = parent + "-" + name;
  }
  for (char& c : name) {
    if (c == '/' || c == ' ') c = '-';
  }
  return name.empty() ? "board" : name;
}

}  // namespace

// Names are compared without case. Where short names collide, the whole port is used, with
// separators turned into '-' and leading '-' removed: "/dev/pts/3" and "/x/pts/3" both shorten to
// "pts-3" but become "dev-pts-3" and "x-pts-3". Names that are still equal get their 1-based
// position appended.
std::vector<std::string> BoardFileNames(const std::vector<std::string>& ports) {
  const auto folded = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const auto count = [&folded](const std::vector<std::string>& names, const std::string& name) {
    return std::count_if(names.begin(), names.end(), [&](const std::string& n) { return folded(n) == folded(name); });
  };
  std::vector<std::string> names;
  for (const std::string& port : ports) names.push_back(ShortName(port));
  std::vector<std::string> longer = names;
  for (size_t i = 0; i < ports.size(); ++i) {
    if (count(names, names[i]) < 2) continue;
    std::string whole = ports[i];
    for (char& c : whole) {
      if (c == '/' || c == '\\' || c == ' ' || c == ':') c = '-';
    }
    whole.erase(0, whole.find_first_not_of('-'));
    if (!whole.empty()) longer[i] = whole;
  }
  for (size_t i = 0; i < ports.size(); ++i) {
    if (count(longer, longer[i]) < 2) continue;
    longer[i] += "-" + std::to_string(i + 1);
  }
  // A number put behind a name may make it equal to another board's name ("a-2" beside "a"
  // twice): count on until it is alone.
  for (size_t i = 0; i < ports.size(); ++i) {
    for (int extra = 1; count(longer, longer[i]) > 1; ++extra) longer[i] += "-" + std::to_string(extra);
  }
  return longer;
}

std::string FileForBoard(const std::string& file, const std::string& name) {
  const std::filesystem::path path(file);
  std::filesystem::path out = path.parent_path() / (path.stem().string() + "-" + name + path.extension().string());
  return out.string();
}

void SetBoardPort(Workbench& bench, const std::string& port) {
  // Only "COM" followed by digits alone sets a COM number ("COM12" gives 12). "COM" by itself, and
  // every other name, is taken as a path.
  if (port.rfind("COM", 0) == 0 && port.size() > 3 && port.find_first_not_of("0123456789", 3) == std::string::npos) {
    bench.board().com = std::atoi(port.c_str() + 3);
  } else {
    bench.SetPortPath(port);
  }
}

// With no one to answer, each box gets the answer that does not go on: Ok only where Ok is the
// sole button, otherwise Cancel or No.
BoxAnswer SilentUserInterface::ShowMessageBox(const MessageBoxRequest& request) {
  switch (request.buttons) {
    case BoxButtons::Ok:
      return BoxAnswer::Ok;
    case BoxButtons::OkCancel:
    case BoxButtons::YesNoCancel:
      return BoxAnswer::Cancel;
    case BoxButtons::YesNo:
      return BoxAnswer::No;
  }
  return BoxAnswer::Cancel;
}

PartPresence ProbePart(Workbench& bench) {
  OperationContext& context = bench.context();
  // A part that gives no identification cannot be looked for: it counts as there.
  if (!SignatureButtonEnabled(context.device())) return PartPresence::Answers;
  if (!context.CheckPort() || !context.Connect(context.board.highSpeed)) return PartPresence::NoBoard;
  // Presetting 0xFF makes an identify that writes no bytes read as a floating bus, and so as no
  // part.
  context.signature = {0xFF, 0xFF, 0xFF};
  int dataFlashStatus = 0;
  const bool read = DriverOf(context.device()).identify(context, dataFlashStatus);
  // The connection is closed before the signature is judged, so no outcome leaves it open.
  context.connection.Disconnect();
  const std::array<int, 3>& s = context.signature;
  // When all three bytes read 0xFF (lines left high) or all read 0 (lines held low), nothing
  // answered, even though identify reported a read.
  const bool floating = (s[0] & s[1] & s[2] & 0xFF) == 0xFF;
  const bool grounded = ((s[0] | s[1] | s[2]) & 0xFF) == 0;
  return read && !floating && !grounded ? PartPresence::Answers : PartPresence::Absent;
}

// It uses its own bench and a silent UI, so a worker thread never opens a dialog. It returns an
// empty string when the board info or its serial cannot be read.
std::string ReadBoardSerial(const std::string& path, SettingsStore& settings) {
  SilentUserInterface ui;
  Workbench bench(ui, settings);
  bench.SetPortPath(path);
  std::array<uint8_t, 5> serial{};
  std::string version;
  OperationContext& context = bench.context();
  if (!context.connection.ReadBoardInfo(context.portNumber(), &serial, &version, false) ||
      !context.connection.serialRead()) {
    return {};
  }
  char text[16];
  // Five two-digit bytes with four spaces make 14 characters, which together with the terminator
  // fit the 16-byte buffer.
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X", serial[0], serial[1], serial[2], serial[3], serial[4]);
  return text;
}

}  // namespace torvu
