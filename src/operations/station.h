// Several boards at once: a station. Each board gets a worker thread of its own and, through
// it, a Workbench of its own (its own board context, connection and images); all start
// together and nothing is shared but what the job itself shares (the production store). The
// station runs the rounds of part after part across the boards (a prompt between rounds, asked
// once for all), cancels every board as the Cancel button cancels one, and keeps each board's
// result for the summary. It speaks to the person only through what its faces give it: each
// board's UserInterface and the callbacks; torvu-cli and the window's station view are faces.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/user_interface.h"

namespace torvu {

class SettingsStore;
class UserInterface;
class Workbench;

enum class BoardOutcome {
  Ok,         // the job returned 0
  Failed,     // it returned another status
  Cancelled,  // it did not succeed, and the station was cancelled before it ended
};

// What one board came to: a row of the summary.
struct BoardResult {
  int index = 0;        // the board's place in the station's list
  std::string port;     // as the face named it: a device path or "COM<n>"
  std::string serial;   // the board's own number, "12 34 56 78 9A"; empty when it did not say
  std::string part;     // the part the job ran on; empty when it never got so far
  int partsDone = 0;    // parts that ended with DONE
  std::string file;     // the file a reading job writes for this board; empty for other jobs
  int status = 1;       // what the job returned: 0 success
  BoardOutcome outcome = BoardOutcome::Failed;
  double seconds = 0;   // from the board's start to its end
};

class Station;

// One board as its job sees it, on the board's worker thread.
class StationBoard {
 public:
  int index() const { return m_result.index; }
  const std::string& port() const { return m_result.port; }
  // The file this board's reading job writes (Station::SetReadFile); empty otherwise.
  const std::string& file() const { return m_result.file; }

  // Opens this board's Workbench on `ui`, the face's user interface for this board, and
  // `settings`; its port is the board's. Every operation it runs can be cancelled by
  // Station::Cancel. `ui` and `settings` must outlive it: it lives until CloseBench, at the
  // latest until the job returns. Opened again, the board gets a fresh Workbench.
  Workbench& OpenBench(UserInterface& ui, SettingsStore& settings);
  void CloseBench();

  // The part the job runs on, for the board's result.
  void SetPart(std::string part);
  // One more part ended with DONE.
  void PartDone();

  // The board ended its part of the round before `round` (2 for the second part): waits until
  // every board still in the rounds has, then the station's prompt asks once for all. True
  // when this board programs another part; false when the person stops, when the station has
  // no prompt, and at once after Cancel.
  bool NextRound(int round);

  // Station::Cancel was called: the job ends after the step in progress.
  bool cancelled() const;

  StationBoard(const StationBoard&) = delete;
  StationBoard& operator=(const StationBoard&) = delete;
  ~StationBoard();

 private:
  friend class Station;
  class CancellableUi;
  StationBoard(Station& station, int index, std::string port);

  Station& m_station;
  BoardResult m_result;
  std::unique_ptr<CancellableUi> m_ui;
  std::unique_ptr<Workbench> m_bench;
};

class Station {
 public:
  struct Callbacks {
    // Between rounds: called once for all on the worker of the last board to end its part,
    // while every other board still in the rounds waits; `boards` is how many are. True when
    // they all go on. Without it no round follows the first. It may take its time (a person
    // answers it); after Cancel the other boards no longer wait for it, but the board that
    // asks does until it returns: a face ends its own prompt when it cancels.
    std::function<bool(int round, int boards)> nextRound;
    // A board's worker has begun (the board's serial number is read) and is about to run the
    // job; on that worker.
    std::function<void(const BoardResult&)> boardStarted;
    // A board's job has ended: its result, on its worker.
    std::function<void(const BoardResult&)> boardEnded;
  };
  // The job run on every board, on the board's worker: its status, 0 for success.
  using Job = std::function<int(StationBoard&)>;

  // A station of the boards at `ports` (device paths, or "COM<n>" through the settings' port
  // table), no port twice; `settingsPath` the settings the board's serial number is asked with.
  Station(std::vector<std::string> ports, std::filesystem::path settingsPath, Callbacks callbacks = {});
  // Cancels what still runs and waits for it.
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // A reading job writes one file per board: `file` with the board's short name before its
  // extension ("flash.hex" and /dev/ttyUSB0 give "flash-ttyUSB0.hex"); two boards never get
  // one file. Before Start.
  void SetReadFile(const std::string& file);

  // The workers go straight to the job without asking each board's serial number first (a
  // look into the socket between parts). Before Start.
  void SkipBoardSerial();

  // Starts `job` on every board at once and returns; a station runs once.
  void Start(Job job);
  // Waits up to `timeout` for every board to end: true when all have.
  bool WaitFor(std::chrono::milliseconds timeout);
  void Wait();

  // Cancels every board as the Cancel button cancels one: the operation in progress on each
  // board stops after its block and takes the board out of programming mode; a board waiting
  // for the next round leaves the rounds. From any thread, as often as it comes.
  void Cancel();
  bool cancelled() const;

  size_t size() const { return m_boards.size(); }
  // Each board's result, in the order of the ports; complete once Wait has returned.
  std::vector<BoardResult> results() const;
  // How many boards did not succeed.
  int failed() const;
  // From Start until the last board ended.
  double seconds() const;

 private:
  friend class StationBoard;
  class Rounds;
  void RunBoard(StationBoard& board);

  std::filesystem::path m_settingsPath;
  Callbacks m_callbacks;
  bool m_readSerial = true;
  std::vector<std::unique_ptr<StationBoard>> m_boards;
  std::unique_ptr<Rounds> m_rounds;
  struct State;
  std::unique_ptr<State> m_state;
};

// Each board's short name for its files, one a port and no two alike (also not by case, as a
// Windows or macOS folder compares them): the last part of its path ("ttyUSB0"; "pts-3" for
// /dev/pts/3); ports whose last parts agree ("d1/tty" and "d2/tty") are named by their whole
// path ("d1-tty", "d2-tty"); what still agrees gets the board's place in the list behind it.
std::vector<std::string> BoardFileNames(const std::vector<std::string>& ports);

// `file` with `name` before its extension: "flash.hex" and "ttyUSB0" give "flash-ttyUSB0.hex".
std::string FileForBoard(const std::string& file, const std::string& name);

// Points `bench` at `port`: "COM<n>" chooses port n of the settings' port table, anything
// else is a device path.
void SetBoardPort(Workbench& bench, const std::string& port);

// Asked nothing and showing nothing: a look at a board in passing (its serial number, whether a
// part sits in its socket). A box is answered as a person who does not go on would.
class SilentUserInterface : public UserInterface {
 public:
  void SetStatus(const std::string&) override {}
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;
  std::optional<std::string> AskFileName(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<LoadAddressAnswer> AskLoadAddress(const std::string&) override { return std::nullopt; }
};

// What a look into a board's socket found.
enum class PartPresence {
  Answers,  // the part gave its identification
  Absent,   // the board answers, the part does not: the read failed, or every bit read 1 (the
            // data line floats high) or 0
  NoBoard,  // the board itself did not answer
};

// Connects to the board of `bench`, reads the chosen part's identification as Read Signature
// does and disconnects, without choosing another part and without a word on the status line.
// Nothing is written to the part. A kind of part that gives no identification (Read Signature
// is not offered for it) always counts as there.
PartPresence ProbePart(Workbench& bench);

// The serial number of the board at the device `path` as "12 34 56 78 9A", asked without a
// word to the person; empty when no board answers.
std::string ReadBoardSerial(const std::string& path, SettingsStore& settings);

}  // namespace torvu
