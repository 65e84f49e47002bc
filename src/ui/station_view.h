// The window's face of the station (operations/station.h): one tile per board with its port,
// its serial number, the part and its state in large type, a colour and a word together
// ("waiting", "programming" with a bar and the step, "PASS", "FAIL" with the failed step and
// what to check, "no part" when the socket is empty). Start (or Space, Enter, or the station's
// own start key) auto-programs one part on every board that is not busy: through the
// production store of the settings when one is set, else with the project as saved. Cancel
// stops every board as the Cancel button stops one.
//
// The boards run on the station's workers, one station of one board per tile, so a board that
// is slow or stalled never holds another; what they say reaches the tiles through the window
// mailbox, and the interface thread never waits on a board or on the store. The figures from
// the store (counts since the view opened and today, the rate, the last and next serial
// number) are read on a worker of their own after every part.
//
// While the view is open the project, the settings and the main window's menus stay as they
// are: the view is modal, reads its settings once, and leaving it asks first (for the PIN
// when the station's settings hold one).
#pragma once

#include <QDialog>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "operations/station_figures.h"
#include "operations/station_settings.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace torvu {

class QtUserInterface;
class Station;
class StationBoard;
struct ProjectOptions;
class UserInterface;
class Workbench;
class WindowMailbox;
struct Refusal;
struct StationJob;

class StationView : public QDialog {
 public:
  // The boards of `station` programmed with the project file `projectPath` as it is saved, the
  // settings at `settingsPath` (port table, production store).
  StationView(StationSettings station, std::string projectPath, std::filesystem::path settingsPath,
              QWidget* parent = nullptr);
  ~StationView() override;

  // What a tile shows, for the tests and the screenshots.
  enum class TileState { Waiting, Programming, Pass, Fail, NoPart };
  struct TileView {
    TileState state = TileState::Waiting;
    QString word;        // the state's word as shown
    QString serial;
    QString part;
    QString step;        // the step in progress, or the one that failed
    QString check;       // after FAIL: one line of what to check
    QString lastNumber;  // the last serial number the store gave a part of this board
    int percent = 0;
  };
  size_t tileCount() const { return m_tiles.size(); }
  TileView tile(size_t index) const;
  // Parts of this view: ended with DONE, and failed (a board without a part counts neither).
  int partsDone() const { return m_done; }
  int partsFailed() const { return m_failed; }
  // True while a part runs on any board.
  bool running() const;

  // What the store said when it was last read.
  struct Figures {
    bool read = false;        // the store has been read since the last part ended
    int doneSinceOpen = 0;    // this station's parts since the view opened
    int failedSinceOpen = 0;
    int doneToday = 0;        // the counter's parts since local midnight, every station's
    int failedToday = 0;
    double perHour = 0;       // this station's parts done per hour since the view opened
    std::optional<long long> next;  // the number the counter gives next
    QString error;            // why the store could not be read
  };
  const Figures& figures() const { return m_figures; }

  // A round: one part on every board that is not busy; nothing for a board that is.
  void StartRound();
  // Stops every board after the step in progress.
  void CancelRound();

  QPushButton* startButton() const { return m_start; }
  QPushButton* cancelButton() const { return m_cancel; }
  QLineEdit* scanField() const { return m_scan; }
  // Scans taken and not yet given to a part.
  size_t queuedScans() const { return m_scans.size(); }

  // Leaving asks the person: `pinNeeded` when a PIN guards it. The answer is the PIN typed (any
  // text when none is needed), nothing when they stay. The tests answer in its place.
  using LeaveQuestion = std::function<std::optional<QString>(bool pinNeeded)>;
  void SetLeaveQuestion(LeaveQuestion question) { m_leaveQuestion = std::move(question); }
  // Sounds in place of the speaker, for the tests: true for PASS.
  void SetSoundHook(std::function<void(bool pass)> hook) { m_soundHook = std::move(hook); }
  // How often the idle boards are looked at for a part when start-on-insert is set.
  static constexpr int kInsertPollMs = 250;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  struct Tile;
  class BoardUi;

  void Show(size_t index);
  void ShowCounts();
  void StartBoards(const std::vector<size_t>& boards);
  void TakeScan();
  void Poll();
  void OnProbed(size_t index, int presence);
  void OnStarted(size_t index, const QString& serial);
  void OnStep(size_t index, const QString& step);
  void OnPercent(size_t index, int percent);
  void OnNote(size_t index, const QString& note);
  void OnDetail(size_t index, const QString& failedStep, const QString& check);
  void OnNoPart(size_t index);
  void OnEnded(size_t index, bool ok, bool cancelled, const QString& part);
  void OnFigures(const StationFigures& read);
  void ReadFigures();
  void OpenLog();
  bool IsStartKey(const QKeyEvent* event) const;
  void Sound(bool failed);
  bool MayLeave();
  void OnWarning(size_t index, const QString& warning);
  int RunJob(StationBoard& board, size_t index, const StationJob& job);
  QString RefusalText(const Refusal& refusal) const;

  StationSettings m_settingsOfStation;
  std::string m_projectPath;
  std::filesystem::path m_settingsPath;
  std::string m_store;       // the production store's address as it was when the view opened
  std::string m_openedAt;    // UTC, as the log writes it
  std::chrono::steady_clock::time_point m_opened;
  std::unique_ptr<ProjectOptions> m_options;  // the project's as saved: the part, how to connect
  std::unique_ptr<QtUserInterface> m_ui;      // the view's own boxes (the log's Save as CSV)
  std::vector<std::unique_ptr<Tile>> m_tiles;
  std::vector<std::unique_ptr<BoardUi>> m_uis;
  WindowMailbox* m_mailbox = nullptr;  // what the workers say, on its way to the tiles
  bool m_closeAfterRound = false;
  bool m_leaving = false;
  int m_done = 0;
  int m_failed = 0;
  std::deque<std::string> m_scans;
  Figures m_figures;
  std::thread m_reader;                  // reads the figures from the store
  std::thread m_logReader;               // reads the log's records for the Production Log
  std::atomic<bool> m_logBusy{false};
  std::atomic<bool> m_readerBusy{false};
  bool m_readAgain = false;
  bool m_soundPending = false;
  bool m_soundFailed = false;
  LeaveQuestion m_leaveQuestion;
  std::function<void(bool)> m_soundHook;
  QLabel* m_counts = nullptr;
  QLabel* m_storeFigures = nullptr;
  QLabel* m_notice = nullptr;
  QLineEdit* m_scan = nullptr;
  QPushButton* m_start = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_log = nullptr;
  QTimer* m_poll = nullptr;
  QTimer* m_soundTimer = nullptr;
};

// Project > Production Station...: the view on the boards of the station's settings (by
// default the window's board port) with the window's project as it is saved. A project that
// is not saved, or has unsaved changes, is refused in a box first: every board loads the
// project from its file. False when the view did not open.
bool RunStationCommand(QWidget* parent, Workbench& window, UserInterface& ui);

}  // namespace torvu
