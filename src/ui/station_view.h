// The window's face of the station (operations/station.h): one tile per board with its port,
// its serial number, the part and its state in large type, a colour and a word together
// ("waiting", "programming" with a bar and the step, "PASS", "FAIL" with the failed step and
// what to check). Start (or Space or Enter) auto-programs one part on every board: through the
// production store of the settings when one is set, else with the project as saved. Cancel
// stops every board as the Cancel button stops one. The boards run on the station's workers;
// what they say reaches the tiles through queued calls, and the interface thread never waits
// on a board.
#pragma once

#include <QDialog>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace torvu {

class Station;
class StationBoard;
class UserInterface;
class Workbench;
class WindowMailbox;

class StationView : public QDialog {
 public:
  // The boards at `ports` ("COM<n>" or device paths) programmed with the project file
  // `projectPath` as it is saved, the settings at `settingsPath` (port table, production
  // store).
  StationView(std::vector<std::string> ports, std::string projectPath, std::filesystem::path settingsPath,
              QWidget* parent = nullptr);
  ~StationView() override;

  // What a tile shows, for the tests and the screenshots.
  enum class TileState { Waiting, Programming, Pass, Fail };
  struct TileView {
    TileState state = TileState::Waiting;
    QString word;     // the state's word as shown
    QString serial;
    QString part;
    QString step;     // the step in progress, or the one that failed
    QString check;    // after FAIL: one line of what to check
    int percent = 0;
  };
  size_t tileCount() const { return m_tiles.size(); }
  TileView tile(size_t index) const;
  int partsDone() const { return m_done; }
  int partsFailed() const { return m_failed; }
  // True while a round runs.
  bool running() const { return m_running; }

  // A round of one part on every board; nothing while one runs.
  void StartRound();
  // Stops every board after the step in progress.
  void CancelRound();

  QPushButton* startButton() const { return m_start; }
  QPushButton* cancelButton() const { return m_cancel; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  struct Tile;
  class BoardUi;

  void Show(size_t index);
  void ShowCounts();
  void OnStarted(size_t index, const QString& serial);
  void OnStep(size_t index, const QString& step);
  void OnPercent(size_t index, int percent);
  void OnNote(size_t index, const QString& note);
  void OnDetail(size_t index, const QString& failedStep, const QString& check);
  void OnEnded(size_t index, bool ok, bool cancelled, const QString& part);
  int RunJob(StationBoard& board);

  std::vector<std::string> m_ports;
  std::string m_projectPath;
  std::filesystem::path m_settingsPath;
  std::vector<std::unique_ptr<Tile>> m_tiles;
  std::vector<std::unique_ptr<BoardUi>> m_uis;
  WindowMailbox* m_mailbox = nullptr;  // what the workers say, on its way to the tiles
  std::unique_ptr<Station> m_station;  // the round in progress or the last one
  size_t m_ended = 0;
  bool m_running = false;
  bool m_closeAfterRound = false;
  int m_done = 0;
  int m_failed = 0;
  QLabel* m_counts = nullptr;
  QPushButton* m_start = nullptr;
  QPushButton* m_cancel = nullptr;
};

// Project > Production Station...: the view on the window's board port with the window's
// project as it is saved. A project that is not saved, or has unsaved changes, is refused in
// a box first: every board loads the project from its file. False when the view did not open.
bool RunStationCommand(QWidget* parent, Workbench& window, UserInterface& ui);

}  // namespace torvu
