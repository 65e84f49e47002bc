// A station as a service: the boards of this host, the parts started on them by a line
// controller (HTTP or the ASCII dialect), the outcome of each start (a job), the events of every
// board, and the line's production log. The HTTP routes and the ASCII dialect are two faces of
// this one object; it speaks no protocol itself.
//
// Each start runs on the station engine (operations/station.h): one worker and one Workbench a
// board, the project loaded afresh for every part, numbers from the store as autoprogram takes
// them. Nothing a request names reaches the file system: the project and the store are the ones
// given at start, a board is named by its port as given at start.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "production/store.h"
#include "service/event_hub.h"

namespace torvu {
class Station;
class SettingsStore;
class StationBoard;
}  // namespace torvu

namespace torvu::service {

struct ServiceConfig {
  std::vector<std::string> ports;    // device paths or "COM<n>", no port twice
  std::string projectPath;           // the project every part is programmed from
  std::optional<std::string> store;  // the production store's address, or none
  std::string station;               // this station's name in the log
  std::optional<std::string> counter;  // the store's counter; default the project file's name
  std::filesystem::path settingsPath;  // the settings the boards are opened with
  std::string unitList;                // the store's unit list each part takes a row of; empty: none
  int64_t unitsWarn = 0;               // a warning event when fewer unused rows than this remain
};

// Where a board is: reading its serial number at start, free for a part, or running one.
enum class BoardState { Identifying, Idle, Busy };
const char* BoardStateName(BoardState state);  // "identifying", "idle", "busy"

struct BoardView {
  std::string port;
  std::string serial;  // "12 34 56 78 9A"; empty until the board said it
  std::string part;    // the project's part
  BoardState state = BoardState::Identifying;
  int64_t job = 0;     // the job that runs (or ran last) on it; 0 for none
  std::string phase;   // what it does now: the action of its transfer, or its last status text
  int percent = 0;     // the transfer's progress
};

// One board of a job.
struct JobBoard {
  std::string port;
  std::string serial;
  std::string result;  // "" while it runs, then "done", "failed" or "cancelled"
  int exit = 0;        // the job's status on the board: 0 done
  std::string status;  // the last status text (the sequence's own "Autoprogram: ...")
  std::string steps;   // each step and how it ended
  std::string failedStep;  // the step that failed, or empty
  int64_t milliseconds = 0;
};

struct JobView {
  int64_t id = 0;
  std::string scan;  // the scanned label the start carried, or empty
  bool ended = false;
  bool cancelled = false;
  std::vector<JobBoard> boards;
  // "running", or at the end: "done" when every board is, "cancelled" after a cancel, else "failed".
  std::string State() const;
};

// The answer to a start.
struct StartAnswer {
  int code = 202;      // 202 started, 400 a wrong request, 409 a board is busy, 503 shutting down
  std::string reason;  // why it was refused
  int64_t job = 0;
};

// The longest scanned label taken; longer ones are refused.
inline constexpr size_t kMaxScanLength = 128;

class LineService {
 public:
  // Loads the project once to learn its part and opens the store once (spoiling what a stopped
  // station left reserved). Throws std::runtime_error naming the project or the store.
  explicit LineService(ServiceConfig config);
  // Cancels what runs and waits for it.
  ~LineService();
  LineService(const LineService&) = delete;
  LineService& operator=(const LineService&) = delete;

  // Reads every board's serial number in the background; the boards are free once it is read.
  void Begin();

  std::vector<BoardView> Boards() const;
  const ServiceConfig& config() const { return m_config; }

  // Starts a part on the boards named by their ports (all of them when `boards` is empty: each
  // that is free; none free is a 409). A named board that is busy refuses the whole start (409,
  // the reason naming it); nothing is started then. `scan` goes into the part's record.
  StartAnswer StartParts(const std::vector<std::string>& boards, const std::string& scan);
  std::optional<JobView> Job(int64_t id) const;
  // The last job started, or 0.
  int64_t LastJob() const;
  // Waits up to `timeout` for the job to end: its view then, or nothing when it is unknown.
  std::optional<JobView> WaitForJob(int64_t id, std::chrono::milliseconds timeout) const;
  // Cancels a running job as the Cancel button does: false when it is unknown or has ended.
  bool CancelJob(int64_t id);

  // The store's records (an empty list without a store). Throws production::StoreError.
  std::vector<production::LogRecord> Log(const production::LogQuery& query);
  bool HasStore() const { return m_config.store.has_value(); }

  EventHub& events() { return m_events; }

  // Refuses new starts, cancels every running part and waits until each has ended (the boards
  // out of programming mode, every record written).
  void Shutdown();

 private:
  struct RunningJob;
  int RunPart(RunningJob& job, StationBoard& board);
  void Publish(nlohmann::ordered_json event);
  void ReapEnded();  // with m_mutex held
  BoardView* FindBoard(const std::string& port);  // with m_mutex held

  ServiceConfig m_config;
  std::string m_part;
  EventHub m_events;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_jobEnded;
  std::vector<BoardView> m_boards;
  std::map<int64_t, std::shared_ptr<RunningJob>> m_jobs;
  std::vector<std::unique_ptr<Station>> m_stations;  // running or ended, joined when reaped
  int64_t m_nextJob = 1;
  bool m_closing = false;
  std::mutex m_storeMutex;
  std::unique_ptr<production::Store> m_readStore;  // the log's reader, opened on first use
};

}  // namespace torvu::service
