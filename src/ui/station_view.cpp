#include "ui/station_view.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <optional>
#include <utility>

#include "app/message_ids.h"
#include "app/messages.h"
#include "app/settings_store.h"
#include "app/system_files.h"
#include "app/user_interface.h"
#include "images/memory_image.h"
#include "images/project.h"
#include "operations/production_run.h"
#include "operations/station.h"
#include "operations/station_figures.h"
#include "operations/station_part.h"
#include "operations/workbench.h"
#include "production/store.h"
#include "ui/qt_user_interface.h"
#include "ui/small_dialogs.h"
#include "ui/window_mailbox.h"

namespace torvu {

namespace {

// The view's own words, English and Russian.
struct Words {
  const char* english;
  const char* russian;
};
QString Say(const Words& words) { return QString::fromUtf8(IsRussian() ? words.russian : words.english); }

constexpr Words kCaption{"Production Station", "Производственная линия"};
constexpr Words kWaiting{"waiting", "ожидание"};
constexpr Words kProgramming{"programming", "программирование"};
constexpr Words kPass{"PASS", "ГОДНА"};
constexpr Words kFail{"FAIL", "БРАК"};
constexpr Words kStart{"Start", "Старт"};
constexpr Words kCancel{"Cancel", "Отмена"};
constexpr Words kPort{"Port", "Порт"};
constexpr Words kBoardSerial{"Board serial", "Номер платы"};
constexpr Words kPart{"Part", "Микросхема"};
constexpr Words kCounts{"Parts done: %1   failed: %2", "Готово: %1   брак: %2"};
constexpr Words kHint{"Space or Enter starts a round on every board", "Пробел или Enter запускает цикл на всех платах"};
constexpr Words kHintKey{"Space, Enter or %1 starts a round on every board", "Пробел, Enter или %1 запускает цикл на всех платах"};
constexpr Words kCancelled{"Cancelled at the station", "Отменено на линии"};
constexpr Words kNoProject{"The project file cannot be read: %1", "Не удаётся прочитать файл проекта: %1"};
constexpr Words kFileNotLoaded{"The project's %1 file did not load: %2", "Файл %1 проекта не загружен: %2"};
constexpr Words kCountsWithoutStore{
    "The project counts a serial number: set a production store (Settings > Production Store) for the station",
    "Проект считает серийный номер: для линии задайте производственную базу (Настройки > Производственная база)"};
constexpr Words kSaveProjectFirst{"The station programs a saved project: save the project first.",
                                  "Линия программирует сохранённый проект: сначала сохраните проект."};
constexpr Words kUnsavedProject{"The project '%1' has unsaved changes: save it first; the station programs the project as saved.",
                                "В проекте '%1' есть несохранённые изменения: сначала сохраните его; линия программирует сохранённый проект."};
constexpr Words kFailedStep{"Failed step: %1", "Ошибка на шаге: %1"};
constexpr Words kStartStep{"Start", "Запуск"};
constexpr Words kNoPart{"no part", "нет микросхемы"};
constexpr Words kNoPartCheck{"No part answers in the socket: insert one, or check that it sits right",
                             "Микросхема в панели не отвечает: вставьте её или проверьте, как она стоит"};
constexpr Words kLastNumber{"Last serial", "Последний номер"};
constexpr Words kStoreFigures{"This station since opening: done %1, failed %2   Today (%3): done %4, failed %5   "
                              "Rate: %6 parts/h   Next serial: %7",
                              "Эта линия с открытия: готово %1, брак %2   Сегодня (%3): готово %4, брак %5   "
                              "Темп: %6 шт/ч   Следующий номер: %7"};
constexpr Words kStoreUnread{"The production store could not be read: %1", "Не удаётся прочитать производственную базу: %1"};
constexpr Words kScanLabel{"Scan:", "Скан:"};
constexpr Words kScanPlaceholder{"scan the part's label (Enter ends it)", "отсканируйте этикетку (Enter в конце)"};
constexpr Words kScansQueued{"Scans waiting: %1", "Ожидают сканы: %1"};
constexpr Words kScanFirst{"Scan the part's label first: the station programs a part only with its scan",
                           "Сначала отсканируйте этикетку: линия программирует микросхему только со сканом"};
constexpr Words kLog{"Production Log...", "Журнал производства..."};
constexpr Words kInsertHint{"A part put into an idle board's socket starts at once",
                            "Микросхема, вставленная в свободную плату, программируется сразу"};
constexpr Words kLeaveQuestion{"Leave the production station?", "Выйти с производственной линии?"};
constexpr Words kPinQuestion{"The station's PIN:", "PIN линии:"};
constexpr Words kWrongPin{"Wrong PIN: the station stays open", "Неверный PIN: линия остаётся открытой"};

// The sequence's step names as a person reads them.
struct StepName {
  const char* key;
  Words words;
};
constexpr StepName kStepNames[] = {
    {"erase", {"Erase", "Стирание"}},
    {"blank-check", {"Blank check", "Проверка на чистоту"}},
    {"reload-flash", {"Reload Flash", "Перезагрузка Flash"}},
    {"reload-eeprom", {"Reload EEPROM", "Перезагрузка EEPROM"}},
    {"program-flash", {"Program Flash", "Программирование Flash"}},
    {"program-eeprom", {"Program EEPROM", "Программирование EEPROM"}},
    {"verify-flash", {"Verify Flash", "Проверка Flash"}},
    {"verify-eeprom", {"Verify EEPROM", "Проверка EEPROM"}},
    {"lock-fuse", {"Lock and fuse bits", "Lock/Fuse биты"}},
};

// The step of "erase=ok program-flash=failed" that failed, by its name; empty when none did.
QString FailedStep(const std::string& steps) {
  size_t at = steps.find("=failed");
  if (at == std::string::npos) return {};
  const size_t begin = steps.rfind(' ', at);
  const std::string key = steps.substr(begin == std::string::npos ? 0 : begin + 1, at - (begin == std::string::npos ? 0 : begin + 1));
  for (const StepName& name : kStepNames) {
    if (key == name.key) return Say(name.words);
  }
  return QString::fromStdString(key);
}

// `font` `factor` times as large, whether it is sized in points or in pixels.
QFont Scaled(QFont font, double factor) {
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * factor);
  } else {
    font.setPixelSize(static_cast<int>(font.pixelSize() * factor));
  }
  return font;
}

}  // namespace

struct StationView::Tile {
  QFrame* frame = nullptr;
  QLabel* port = nullptr;
  QLabel* serial = nullptr;
  QLabel* part = nullptr;
  QLabel* number = nullptr;
  QLabel* word = nullptr;
  QProgressBar* bar = nullptr;
  QLabel* step = nullptr;
  QLabel* check = nullptr;
  TileView view;
  std::string port_;                 // as the settings name it
  std::unique_ptr<Station> station;  // the board's part in progress or its look into the socket
  bool busy = false;                 // a part runs
  bool probing = false;              // a look into the socket runs
  bool armed = true;                 // start-on-insert: a part that answers starts
  bool startAfterProbe = false;      // Start came while the socket was looked into
  QString warning;                   // the part in progress: its unit list runs low
};

// A board's user interface on its worker: everything it says goes to the board's tile through
// the mailbox. A box does not wait for a person: its text is the tile's note, a plain box is
// answered OK, and a question the answer that does not go on (No, Cancel).
class StationView::BoardUi : public UserInterface {
 public:
  BoardUi(StationView* view, size_t index) : m_view(view), m_index(index) {}

  void SetStatus(const std::string& text) override {
    Post([text](StationView* v, size_t i) { v->OnStep(i, QString::fromStdString(text)); });
  }
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override {
    const std::string text = request.text;
    Post([text](StationView* v, size_t i) { v->OnNote(i, QString::fromStdString(text)); });
    return AnswerThatGoesNoFurther(request.buttons);
  }
  void ProgressBegin(const std::string& caption, const std::string& action) override {
    const std::string step = action.empty() ? caption : action;
    Post([step](StationView* v, size_t i) {
      v->OnStep(i, QString::fromStdString(step));
      v->OnPercent(i, 0);
    });
  }
  void ProgressPercent(int percent, const std::string&) override {
    Post([percent](StationView* v, size_t i) { v->OnPercent(i, percent); });
  }
  std::optional<std::string> AskFileName(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<LoadAddressAnswer> AskLoadAddress(const std::string&) override { return std::nullopt; }

  template <typename Work>
  void Post(Work work) {
    StationView* view = m_view;
    const size_t index = m_index;
    view->m_mailbox->Post([view, index, work] { work(view, index); });
  }

 private:
  StationView* m_view;
  size_t m_index;
};

namespace {

// The project's options as saved: the part and how to connect, for the looks into the sockets.
ProjectOptions SavedOptions(const std::string& projectPath, const std::filesystem::path& settingsPath) {
  SilentUserInterface ui;
  SettingsStore settings(settingsPath);
  Workbench bench(ui, settings);
  bench.project().LoadProject(projectPath);
  return bench.project().options();
}

}  // namespace

StationView::StationView(StationSettings station, std::string projectPath, std::filesystem::path settingsPath,
                         QWidget* parent)
    : QDialog(parent), m_settingsOfStation(std::move(station)), m_projectPath(std::move(projectPath)),
      m_settingsPath(std::move(settingsPath)), m_mailbox(new WindowMailbox(this)) {
  setWindowTitle(Say(kCaption));
  // The settings as they are now are the station's until it closes.
  m_store = SettingsStore(m_settingsPath).ReadProductionStore();
  m_openedAt = production::UtcNow();
  m_opened = std::chrono::steady_clock::now();
  m_options = std::make_unique<ProjectOptions>(SavedOptions(m_projectPath, m_settingsPath));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  const std::vector<std::string>& ports = m_settingsOfStation.boards;
  const int columns = ports.size() > 4 ? 3 : 2;
  QFont large = Scaled(font(), 2.2);
  large.setBold(true);
  for (size_t i = 0; i < ports.size(); ++i) {
    auto tile = std::make_unique<Tile>();
    tile->port_ = ports[i];
    tile->frame = new QFrame(this);
    tile->frame->setFrameShape(QFrame::Box);
    tile->frame->setLineWidth(2);
    tile->frame->setAutoFillBackground(true);
    tile->frame->setMinimumWidth(300);
    auto* box = new QVBoxLayout(tile->frame);
    tile->port = new QLabel(Say(kPort) + ": " + QString::fromStdString(ports[i]), tile->frame);
    tile->serial = new QLabel(tile->frame);
    tile->part = new QLabel(tile->frame);
    tile->number = new QLabel(tile->frame);
    tile->word = new QLabel(tile->frame);
    tile->word->setFont(large);
    tile->word->setAlignment(Qt::AlignCenter);
    tile->bar = new QProgressBar(tile->frame);
    tile->bar->setRange(0, 100);
    tile->step = new QLabel(tile->frame);
    tile->check = new QLabel(tile->frame);
    tile->step->setWordWrap(true);
    tile->check->setWordWrap(true);
    for (QWidget* w : {static_cast<QWidget*>(tile->port), static_cast<QWidget*>(tile->serial),
                       static_cast<QWidget*>(tile->part), static_cast<QWidget*>(tile->number),
                       static_cast<QWidget*>(tile->word), static_cast<QWidget*>(tile->bar),
                       static_cast<QWidget*>(tile->step), static_cast<QWidget*>(tile->check)}) {
      box->addWidget(w);
    }
    tile->number->setVisible(!m_store.empty());
    grid->addWidget(tile->frame, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    m_tiles.push_back(std::move(tile));
    m_uis.push_back(std::make_unique<BoardUi>(this, i));
    Show(i);
  }
  m_counts = new QLabel(this);
  m_counts->setFont(Scaled(font(), 1.4));
  layout->addWidget(m_counts);
  m_storeFigures = new QLabel(this);
  m_storeFigures->setWordWrap(true);
  m_storeFigures->setVisible(!m_store.empty());
  layout->addWidget(m_storeFigures);
  if (m_settingsOfStation.scanner) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Say(kScanLabel), this));
    m_scan = new QLineEdit(this);
    m_scan->setPlaceholderText(Say(kScanPlaceholder));
    m_scan->setFont(Scaled(font(), 1.4));
    m_scan->installEventFilter(this);
    row->addWidget(m_scan, 1);
    layout->addLayout(row);
  }
  const QString key = QKeySequence(QString::fromStdString(m_settingsOfStation.startKey)).toString(QKeySequence::NativeText);
  layout->addWidget(new QLabel(key.isEmpty() ? Say(kHint) : Say(kHintKey).arg(key), this));
  if (m_settingsOfStation.startOnInsert) layout->addWidget(new QLabel(Say(kInsertHint), this));
  m_notice = new QLabel(this);
  m_notice->setWordWrap(true);
  layout->addWidget(m_notice);
  m_ui = std::make_unique<QtUserInterface>(this, m_notice);
  auto* buttons = new QHBoxLayout;
  m_start = new QPushButton(Say(kStart), this);
  m_cancel = new QPushButton(Say(kCancel), this);
  // The keys belong to the view: Space and Enter start a round whatever has the focus (the scan
  // field aside, which takes what the scanner types).
  for (QPushButton* button : {m_start, m_cancel}) {
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
  }
  if (!m_store.empty()) {
    m_log = new QPushButton(Say(kLog), this);
    m_log->setFocusPolicy(Qt::NoFocus);
    m_log->setAutoDefault(false);
    buttons->addWidget(m_log);
    connect(m_log, &QPushButton::clicked, this, [this] { OpenLog(); });
  }
  buttons->addStretch();
  buttons->addWidget(m_start);
  buttons->addWidget(m_cancel);
  layout->addLayout(buttons);
  connect(m_start, &QPushButton::clicked, this, [this] { StartRound(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { CancelRound(); });
  if (m_settingsOfStation.startOnInsert) {
    m_poll = new QTimer(this);
    m_poll->setInterval(kInsertPollMs);
    connect(m_poll, &QTimer::timeout, this, [this] { Poll(); });
    m_poll->start();
  }
  m_soundTimer = new QTimer(this);
  m_soundTimer->setSingleShot(true);
  // Boards that end together get one sound: FAIL when any of them failed.
  m_soundTimer->setInterval(200);
  connect(m_soundTimer, &QTimer::timeout, this, [this] {
    const bool failed = m_soundFailed;
    m_soundFailed = false;
    Sound(failed);
  });
  ShowCounts();
  ReadFigures();
}

StationView::~StationView() {
  // Cancels what still runs and waits for it: the workers use the boards' interfaces.
  if (m_poll != nullptr) m_poll->stop();
  for (auto& tile : m_tiles) {
    if (tile->station) tile->station->Cancel();
  }
  for (auto& tile : m_tiles) tile->station.reset();
  if (m_reader.joinable()) m_reader.join();
  if (m_logReader.joinable()) m_logReader.join();
}

StationView::TileView StationView::tile(size_t index) const { return m_tiles.at(index)->view; }

bool StationView::running() const {
  return std::any_of(m_tiles.begin(), m_tiles.end(), [](const auto& tile) { return tile->busy; });
}

void StationView::Show(size_t index) {
  Tile& tile = *m_tiles[index];
  const TileView& v = tile.view;
  tile.serial->setText(Say(kBoardSerial) + ": " + (v.serial.isEmpty() ? QString("-") : v.serial));
  tile.part->setText(Say(kPart) + ": " + (v.part.isEmpty() ? QString("-") : v.part));
  tile.number->setText(Say(kLastNumber) + ": " + (v.lastNumber.isEmpty() ? QString("-") : v.lastNumber));
  QColor colour;
  switch (v.state) {
    case TileState::Waiting: tile.view.word = Say(kWaiting); colour = QColor(0xE0, 0xE0, 0xE0); break;
    case TileState::Programming: tile.view.word = Say(kProgramming); colour = QColor(0xFF, 0xE0, 0x80); break;
    case TileState::Pass: tile.view.word = Say(kPass); colour = QColor(0x70, 0xD0, 0x70); break;
    case TileState::Fail: tile.view.word = Say(kFail); colour = QColor(0xF0, 0x70, 0x70); break;
    case TileState::NoPart: tile.view.word = Say(kNoPart); colour = QColor(0xB0, 0xC8, 0xF0); break;
  }
  tile.word->setText(tile.view.word);
  QPalette palette = tile.frame->palette();
  palette.setColor(QPalette::Window, colour);
  palette.setColor(QPalette::WindowText, Qt::black);
  tile.frame->setPalette(palette);
  tile.bar->setVisible(v.state == TileState::Programming);
  tile.bar->setValue(v.percent);
  tile.step->setText(v.state == TileState::Fail && !v.step.isEmpty() ? Say(kFailedStep).arg(v.step) : v.step);
  tile.check->setText(v.check);
  tile.check->setVisible(v.state == TileState::Fail || v.state == TileState::NoPart ||
                         (v.state == TileState::Pass && !v.check.isEmpty()));
}

void StationView::ShowCounts() {
  m_counts->setText(Say(kCounts).arg(m_done).arg(m_failed) +
                    (m_scans.empty() ? QString() : "   " + Say(kScansQueued).arg(m_scans.size())));
  const bool any = running();
  const bool idle = std::any_of(m_tiles.begin(), m_tiles.end(), [](const auto& tile) { return !tile->busy; });
  m_start->setEnabled(idle);
  m_cancel->setEnabled(any);
}

void StationView::StartRound() {
  std::vector<size_t> boards;
  for (size_t i = 0; i < m_tiles.size(); ++i) {
    Tile& tile = *m_tiles[i];
    if (tile.busy) continue;
    // A look into the socket in progress: the part starts when it has ended.
    if (tile.probing) {
      tile.startAfterProbe = true;
      continue;
    }
    boards.push_back(i);
  }
  StartBoards(boards);
}

void StationView::StartBoards(const std::vector<size_t>& boards) {
  if (boards.empty() || m_leaving) return;
  std::vector<size_t> starting = boards;
  if (m_settingsOfStation.requireScan) {
    // One scan a part: the boards in their order get the scans in theirs.
    if (m_scans.size() < starting.size()) starting.resize(m_scans.size());
    if (starting.empty()) {
      m_notice->setText(Say(kScanFirst));
      return;
    }
  }
  m_notice->clear();
  for (size_t i : starting) {
    Tile& tile = *m_tiles[i];
    tile.station.reset();  // its last part or look has ended: its worker is done
    tile.busy = true;
    tile.armed = false;  // this part is not started again by its being in the socket
    tile.startAfterProbe = false;
    TileView& v = tile.view;
    v.state = TileState::Programming;
    v.serial.clear();  // the board in the port may have been changed: its number is read again
    v.step.clear();
    v.check.clear();
    v.percent = 0;
    tile.warning.clear();
    Show(i);
    std::string scan;
    if (m_settingsOfStation.scanner && !m_scans.empty()) {
      scan = m_scans.front();
      m_scans.pop_front();
    }
    Station::Callbacks callbacks;
    // The callbacks run on the worker: they only post.
    callbacks.boardStarted = [this, i](const BoardResult& result) {
      m_uis[i]->Post([serial = QString::fromStdString(result.serial)](StationView* v, size_t at) { v->OnStarted(at, serial); });
    };
    callbacks.boardEnded = [this, i](const BoardResult& result) {
      const bool ok = result.outcome == BoardOutcome::Ok;
      const bool cancelled = result.outcome == BoardOutcome::Cancelled;
      m_uis[i]->Post([ok, cancelled, part = QString::fromStdString(result.part)](StationView* v, size_t at) {
        v->OnEnded(at, ok, cancelled, part);
      });
    };
    tile.station = std::make_unique<Station>(std::vector<std::string>{tile.port_}, m_settingsPath, callbacks);
    StationJob job;
    job.projectPath = m_projectPath;
    job.settingsPath = m_settingsPath;
    if (!m_store.empty()) job.store = m_store;
    job.counter = DefaultCounterName(m_projectPath);
    job.station = HostName();
    job.scan = scan;
    job.unitList = m_settingsOfStation.units;
    job.unitsWarn = m_settingsOfStation.unitsWarn;
    job.probeFirst = true;
    tile.station->Start([this, i, job](StationBoard& board) { return RunJob(board, i, job); });
  }
  ShowCounts();
}

void StationView::CancelRound() {
  for (auto& tile : m_tiles) {
    if (tile->busy && tile->station) tile->station->Cancel();
  }
}

void StationView::TakeScan() {
  const QString text = m_scan->text().trimmed();
  m_scan->clear();
  if (text.isEmpty()) return;
  // Taken whether a part runs or not: it waits for the next part that starts.
  m_scans.push_back(text.toStdString());
  m_notice->clear();
  ShowCounts();
}

// Every idle board is asked, on a worker of its own, whether a part answers in its socket; the
// next look at a board comes only after the last one ended and the poll's interval has passed,
// so no board is asked more than four times a second.
void StationView::Poll() {
  if (m_leaving) return;
  for (size_t i = 0; i < m_tiles.size(); ++i) {
    Tile& tile = *m_tiles[i];
    if (tile.busy || tile.probing) continue;
    tile.station.reset();
    tile.probing = true;
    Station::Callbacks callbacks;
    tile.station = std::make_unique<Station>(std::vector<std::string>{tile.port_}, m_settingsPath, callbacks);
    tile.station->SkipBoardSerial();
    const ProjectOptions options = *m_options;
    tile.station->Start([this, i, options](StationBoard& board) {
      SilentUserInterface silent;
      SettingsStore settings(m_settingsPath);
      Workbench& bench = board.OpenBench(silent, settings);
      bench.project().SetOptionsUnmarked(options);
      const PartPresence presence = ProbePart(bench);
      board.CloseBench();
      m_uis[i]->Post([presence](StationView* v, size_t at) { v->OnProbed(at, static_cast<int>(presence)); });
      return 0;
    });
  }
}

void StationView::OnProbed(size_t index, int presence) {
  Tile& tile = *m_tiles[index];
  tile.probing = false;
  const auto found = static_cast<PartPresence>(presence);
  // A part taken out: the next one put in starts.
  if (found == PartPresence::Absent) tile.armed = true;
  const bool start = tile.startAfterProbe || (found == PartPresence::Answers && tile.armed);
  if (start) StartBoards({index});
}

// One part on one board, on its worker: the window's Auto-program, through the store when the
// settings name one; what came of it goes to the board's tile.
int StationView::RunJob(StationBoard& board, size_t index, const StationJob& job) {
  BoardUi& ui = *m_uis[index];
  const auto detail = [&ui](QString step, QString check) {
    ui.Post([step, check](StationView* v, size_t i) { v->OnDetail(i, step, check); });
  };
  const StationPartOutcome outcome = RunStationPart(board, ui, job);
  switch (outcome.end) {
    case StationPartEnd::Refused:
      detail(Say(kStartStep), RefusalText(outcome.refusal));
      break;
    case StationPartEnd::NoPart:
      ui.Post([](StationView* v, size_t i) { v->OnNoPart(i); });
      break;
    case StationPartEnd::Done:
    case StationPartEnd::Failed:
      if (!outcome.storeError.empty()) {
        ui.Post([e = QString::fromStdString(outcome.storeError)](StationView* v, size_t i) { v->OnNote(i, e); });
      }
      if (!outcome.warning.empty()) {
        ui.Post([w = QString::fromStdString(outcome.warning)](StationView* v, size_t i) { v->OnWarning(i, w); });
      }
      if (outcome.end == StationPartEnd::Failed) {
        detail(FailedStep(outcome.run.steps), QString::fromStdString(outcome.run.statusText));
      }
      break;
  }
  return outcome.status();
}

// A refused part's line to check, in the language in force.
QString StationView::RefusalText(const Refusal& refusal) const {
  const std::string& subject = refusal.subject;
  switch (refusal.kind) {
    case PartRefusal::ProjectUnreadable:
      return Say(kNoProject).arg(QString::fromStdString(subject));
    case PartRefusal::FileNotLoaded:
      return Say(kFileNotLoaded).arg(QString::fromUtf8(refusal.flash ? "Flash" : "EEPROM"), QString::fromStdString(subject));
    case PartRefusal::CountsWithoutStore:
      return Say(kCountsWithoutStore);
    case PartRefusal::StoreUnusable:
      return QString::fromStdString(production::ShownAddress(m_store) + ": " + subject);
    case PartRefusal::UnitsWithoutStore:
      return QString::fromStdString(FormatMessage(msg::kStationUnitsWithoutStore, subject));
    case PartRefusal::UnitListUnusable:
      return QString::fromStdString(FormatMessage(msg::kStationUnitsUnusable, m_settingsOfStation.units, subject));
    case PartRefusal::UnitsRunOut:
      return QString::fromStdString(FormatMessage(msg::kStationUnitsRunOut, subject));
  }
  return QString::fromStdString(refusal.text);
}

void StationView::OnStarted(size_t index, const QString& serial) {
  m_tiles[index]->view.serial = serial;
  Show(index);
}

void StationView::OnStep(size_t index, const QString& step) {
  TileView& v = m_tiles[index]->view;
  if (v.state != TileState::Programming || step.isEmpty()) return;
  v.step = step;
  Show(index);
}

void StationView::OnPercent(size_t index, int percent) {
  TileView& v = m_tiles[index]->view;
  if (v.state != TileState::Programming) return;
  v.percent = percent;
  Show(index);
}

void StationView::OnNote(size_t index, const QString& note) {
  TileView& v = m_tiles[index]->view;
  if (v.check.isEmpty()) v.check = note;
}

void StationView::OnWarning(size_t index, const QString& warning) { m_tiles[index]->warning = warning; }

void StationView::OnDetail(size_t index, const QString& failedStep, const QString& check) {
  TileView& v = m_tiles[index]->view;
  if (!failedStep.isEmpty()) v.step = failedStep;
  // What the run ended with is the line to check; a box the run showed comes first.
  if (!check.isEmpty()) v.check = check;
}

void StationView::OnNoPart(size_t index) {
  TileView& v = m_tiles[index]->view;
  v.state = TileState::NoPart;
  v.step.clear();
  v.check = Say(kNoPartCheck);
  Tile& tile = *m_tiles[index];
  tile.armed = true;  // the part put in next starts when start-on-insert is set
  Show(index);
}

void StationView::OnEnded(size_t index, bool ok, bool cancelled, const QString& part) {
  Tile& tile = *m_tiles[index];
  TileView& v = tile.view;
  tile.busy = false;
  v.part = part;
  if (v.state != TileState::NoPart) {
    v.state = ok ? TileState::Pass : TileState::Fail;
    if (ok) {
      v.percent = 100;
      // A passed part's line to check says only that the unit list runs low.
      v.check = tile.warning;
      ++m_done;
    } else {
      if (cancelled) v.check = Say(kCancelled);
      ++m_failed;
    }
    m_soundFailed = m_soundFailed || !ok;
    if (m_settingsOfStation.sound) m_soundTimer->start();
    ReadFigures();
  }
  Show(index);
  ShowCounts();
  if (m_closeAfterRound && !running()) QDialog::reject();
}

void StationView::ReadFigures() {
  if (m_store.empty()) return;
  m_figures.read = false;
  if (m_readerBusy) {
    m_readAgain = true;  // a part ended while the store was read: read it once more after
    return;
  }
  if (m_reader.joinable()) m_reader.join();  // it has posted its figures: it is at its end
  m_readerBusy = true;
  StationFiguresQuery query;
  query.store = m_store;
  query.counter = DefaultCounterName(m_projectPath);
  query.station = HostName();
  query.ports = m_settingsOfStation.boards;
  query.openedAt = m_openedAt;
  query.secondsOpen = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_opened).count();
  query.projectPath = m_projectPath;
  m_reader = std::thread([this, query] {
    SettingsStore settings(m_settingsPath);
    const StationFigures read = ReadStationFigures(query, settings);
    m_mailbox->Post([this, read] { OnFigures(read); });
  });
}

void StationView::OnFigures(const StationFigures& read) {
  m_readerBusy = false;
  if (m_readAgain) {
    m_readAgain = false;
    ReadFigures();
    return;
  }
  Figures& f = m_figures;
  f.read = true;
  f.doneSinceOpen = read.doneSinceOpen;
  f.failedSinceOpen = read.failedSinceOpen;
  f.doneToday = read.doneToday;
  f.failedToday = read.failedToday;
  f.perHour = read.perHour;
  f.next = read.next ? std::optional<long long>(*read.next) : std::nullopt;
  f.error = QString::fromStdString(read.error);
  for (size_t i = 0; i < m_tiles.size() && i < read.lastNumber.size(); ++i) {
    if (!read.lastNumber[i]) continue;
    m_tiles[i]->view.lastNumber = QString::number(*read.lastNumber[i]);
    Show(i);
  }
  QString text = Say(kStoreFigures)
                     .arg(f.doneSinceOpen)
                     .arg(f.failedSinceOpen)
                     .arg(QString::fromStdString(DefaultCounterName(m_projectPath)))
                     .arg(f.doneToday)
                     .arg(f.failedToday)
                     .arg(f.perHour, 0, 'f', 0)
                     .arg(f.next ? QString::number(*f.next) : QString("-"));
  if (!f.error.isEmpty()) text += "\n" + Say(kStoreUnread).arg(f.error);
  m_storeFigures->setText(text);
}

// The Production Log, read on a worker, its filter set to this counter's records since local
// midnight.
void StationView::OpenLog() {
  if (m_logBusy) return;
  if (m_logReader.joinable()) m_logReader.join();  // it has posted its records: it is at its end
  m_logBusy = true;
  m_log->setEnabled(false);
  m_logReader = std::thread([this, address = m_store] {
    std::vector<production::LogRecord> records;
    std::string error;
    try {
      records = production::OpenStore(address, production::Access::Read)->Records({});
    } catch (const production::StoreError& e) {
      error = e.what();
    }
    m_mailbox->Post([this, records = std::move(records), error, address]() mutable {
      m_logBusy = false;
      m_log->setEnabled(true);
      if (!error.empty()) {
        ErrorBox(*m_ui, BoxOwner::ActiveDialog, error);
        return;
      }
      // Out of the mailbox's delivery first: what the boards say meanwhile reaches the tiles.
      QTimer::singleShot(0, this, [this, records = std::move(records), address]() mutable {
        CProductionLogDlg dialog(production::ShownAddress(address), std::move(records), *m_ui, this, LocalMidnightUtc(),
                                 DefaultCounterName(m_projectPath));
        dialog.exec();
      });
    });
  });
}

// PASS: one short beep; FAIL: three, so the two are told apart without looking.
void StationView::Sound(bool failed) {
  if (m_soundHook) {
    m_soundHook(!failed);
    return;
  }
  QApplication::beep();
  if (!failed) return;
  for (int k = 1; k < 3; ++k) QTimer::singleShot(180 * k, this, [] { QApplication::beep(); });
}

bool RunStationCommand(QWidget* parent, Workbench& window, UserInterface& ui) {
  const ProjectSettings& project = window.project();
  if (IsUnspecified(project.fileName())) {
    ErrorBox(ui, BoxOwner::MainWindow, Say(kSaveProjectFirst).toStdString());
    return false;
  }
  if (project.modified()) {
    ErrorBox(ui, BoxOwner::MainWindow, Say(kUnsavedProject).arg(QString::fromStdString(project.fileName())).toStdString());
    return false;
  }
  StationView view(ReadStationSettings(window.settings(), "COM" + std::to_string(window.board().com)),
                   project.fileName(), window.settings().path(), parent);
  view.exec();
  return true;
}

bool StationView::IsStartKey(const QKeyEvent* event) const {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return true;
    default:
      break;
  }
  if (m_settingsOfStation.startKey.empty()) return false;
  const QKeySequence key(QString::fromStdString(m_settingsOfStation.startKey));
  return !key.isEmpty() && key[0] == event->keyCombination();
}

void StationView::keyPressEvent(QKeyEvent* event) {
  if (IsStartKey(event)) {
    if (!event->isAutoRepeat()) StartRound();
    return;
  }
  QDialog::keyPressEvent(event);
}

// The scan field takes what the scanner types: its Enter ends a scan and never starts a round.
// Space in an empty field, and the station's own start key, still start one.
bool StationView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_scan && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      TakeScan();
      return true;
    }
    const bool spaceOnEmpty = key->key() == Qt::Key_Space && m_scan->text().isEmpty();
    const bool ownKey = key->key() != Qt::Key_Space && IsStartKey(key);
    if (spaceOnEmpty || ownKey) {
      if (!key->isAutoRepeat()) StartRound();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Leaving asks first; with a PIN in the settings only the PIN lets the person out.
bool StationView::MayLeave() {
  const bool pinNeeded = !m_settingsOfStation.pinHash.empty();
  LeaveQuestion ask = m_leaveQuestion;
  if (!ask) {
    ask = [this](bool pin) -> std::optional<QString> {
      if (pin) {
        bool ok = false;
        const QString typed = QInputDialog::getText(this, Say(kCaption), Say(kLeaveQuestion) + "\n" + Say(kPinQuestion),
                                                    QLineEdit::Password, QString(), &ok);
        return ok ? std::optional<QString>(typed) : std::nullopt;
      }
      const auto answer = QMessageBox::question(this, Say(kCaption), Say(kLeaveQuestion));
      return answer == QMessageBox::Yes ? std::optional<QString>(QString()) : std::nullopt;
    };
  }
  const std::optional<QString> answer = ask(pinNeeded);
  if (!answer) return false;
  if (pinNeeded && !PinMatches(answer->toStdString(), m_settingsOfStation.pinHash)) {
    m_notice->setText(Say(kWrongPin));
    return false;
  }
  return true;
}

void StationView::reject() {
  if (m_leaving) return;
  if (!MayLeave()) return;
  m_leaving = true;
  if (m_poll != nullptr) m_poll->stop();
  // Closing while a part runs cancels it; the view goes once every board has ended.
  if (running()) {
    m_closeAfterRound = true;
    CancelRound();
    return;
  }
  QDialog::reject();
}

}  // namespace torvu
