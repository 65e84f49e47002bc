#include "ui/station_view.h"

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <tuple>
#include <utility>

#include "app/messages.h"
#include "app/settings_store.h"
#include "app/system_files.h"
#include "app/user_interface.h"
#include "images/memory_image.h"
#include "images/project.h"
#include "operations/production_run.h"
#include "operations/station.h"
#include "operations/workbench.h"
#include "production/store.h"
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
  QLabel* word = nullptr;
  QProgressBar* bar = nullptr;
  QLabel* step = nullptr;
  QLabel* check = nullptr;
  TileView view;
};

// A board's user interface on its worker: everything it says goes to the board's tile through
// queued calls. A box does not wait for a person: its text is the tile's note, a plain box is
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

StationView::StationView(std::vector<std::string> ports, std::string projectPath, std::filesystem::path settingsPath,
                         QWidget* parent)
    : QDialog(parent), m_ports(std::move(ports)), m_projectPath(std::move(projectPath)),
      m_settingsPath(std::move(settingsPath)), m_mailbox(new WindowMailbox(this)) {
  setWindowTitle(Say(kCaption));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  const int columns = m_ports.size() > 4 ? 3 : 2;
  QFont large = Scaled(font(), 2.2);
  large.setBold(true);
  for (size_t i = 0; i < m_ports.size(); ++i) {
    auto tile = std::make_unique<Tile>();
    tile->frame = new QFrame(this);
    tile->frame->setFrameShape(QFrame::Box);
    tile->frame->setLineWidth(2);
    tile->frame->setAutoFillBackground(true);
    tile->frame->setMinimumWidth(300);
    auto* box = new QVBoxLayout(tile->frame);
    tile->port = new QLabel(Say(kPort) + ": " + QString::fromStdString(m_ports[i]), tile->frame);
    tile->serial = new QLabel(tile->frame);
    tile->part = new QLabel(tile->frame);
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
                       static_cast<QWidget*>(tile->part), static_cast<QWidget*>(tile->word),
                       static_cast<QWidget*>(tile->bar), static_cast<QWidget*>(tile->step),
                       static_cast<QWidget*>(tile->check)}) {
      box->addWidget(w);
    }
    grid->addWidget(tile->frame, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    m_tiles.push_back(std::move(tile));
    m_uis.push_back(std::make_unique<BoardUi>(this, i));
    Show(i);
  }
  m_counts = new QLabel(this);
  m_counts->setFont(Scaled(font(), 1.4));
  layout->addWidget(m_counts);
  layout->addWidget(new QLabel(Say(kHint), this));
  auto* buttons = new QHBoxLayout;
  m_start = new QPushButton(Say(kStart), this);
  m_cancel = new QPushButton(Say(kCancel), this);
  // The keys belong to the view: Space and Enter start a round whatever has the focus.
  m_start->setFocusPolicy(Qt::NoFocus);
  m_cancel->setFocusPolicy(Qt::NoFocus);
  m_start->setAutoDefault(false);
  m_cancel->setAutoDefault(false);
  buttons->addStretch();
  buttons->addWidget(m_start);
  buttons->addWidget(m_cancel);
  layout->addLayout(buttons);
  connect(m_start, &QPushButton::clicked, this, [this] { StartRound(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { CancelRound(); });
  ShowCounts();
}

StationView::~StationView() {
  // Cancels what still runs and waits for it: the workers use the boards' interfaces.
  m_station.reset();
}

StationView::TileView StationView::tile(size_t index) const { return m_tiles.at(index)->view; }

void StationView::Show(size_t index) {
  Tile& tile = *m_tiles[index];
  const TileView& v = tile.view;
  tile.serial->setText(Say(kBoardSerial) + ": " + (v.serial.isEmpty() ? QString("-") : v.serial));
  tile.part->setText(Say(kPart) + ": " + (v.part.isEmpty() ? QString("-") : v.part));
  QColor colour;
  switch (v.state) {
    case TileState::Waiting: tile.view.word = Say(kWaiting); colour = QColor(0xE0, 0xE0, 0xE0); break;
    case TileState::Programming: tile.view.word = Say(kProgramming); colour = QColor(0xFF, 0xE0, 0x80); break;
    case TileState::Pass: tile.view.word = Say(kPass); colour = QColor(0x70, 0xD0, 0x70); break;
    case TileState::Fail: tile.view.word = Say(kFail); colour = QColor(0xF0, 0x70, 0x70); break;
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
  tile.check->setVisible(v.state == TileState::Fail);
}

void StationView::ShowCounts() {
  m_counts->setText(Say(kCounts).arg(m_done).arg(m_failed));
  m_start->setEnabled(!m_running);
  m_cancel->setEnabled(m_running);
}

void StationView::StartRound() {
  if (m_running) return;
  m_station.reset();  // the last round has ended: its workers are done
  m_running = true;
  m_ended = 0;
  for (size_t i = 0; i < m_tiles.size(); ++i) {
    TileView& v = m_tiles[i]->view;
    v.state = TileState::Programming;
    v.serial.clear();  // the board in the port may have been changed: its number is read again
    v.step.clear();
    v.check.clear();
    v.percent = 0;
    Show(i);
  }
  Station::Callbacks callbacks;
  // The callbacks run on the workers: they only post.
  callbacks.boardStarted = [this](const BoardResult& result) {
    m_uis[static_cast<size_t>(result.index)]->Post(
        [serial = QString::fromStdString(result.serial)](StationView* v, size_t i) { v->OnStarted(i, serial); });
  };
  callbacks.boardEnded = [this](const BoardResult& result) {
    const bool ok = result.outcome == BoardOutcome::Ok;
    const bool cancelled = result.outcome == BoardOutcome::Cancelled;
    m_uis[static_cast<size_t>(result.index)]->Post(
        [ok, cancelled, part = QString::fromStdString(result.part)](StationView* v, size_t i) {
          v->OnEnded(i, ok, cancelled, part);
        });
  };
  m_station = std::make_unique<Station>(m_ports, m_settingsPath, callbacks);
  m_station->Start([this](StationBoard& board) { return RunJob(board); });
  ShowCounts();
}

void StationView::CancelRound() {
  if (m_station && m_running) m_station->Cancel();
}

// One part on one board, on its worker: the window's Auto-program, through the store when the
// settings name one.
int StationView::RunJob(StationBoard& board) {
  BoardUi& ui = *m_uis[static_cast<size_t>(board.index())];
  const auto fail = [&ui](QString step, QString check) {
    ui.Post([step, check](StationView* v, size_t i) { v->OnDetail(i, step, check); });
    return 1;
  };
  SettingsStore settings(m_settingsPath);
  Workbench& bench = board.OpenBench(ui, settings);
  struct Closer {
    StationBoard& board;
    ~Closer() { board.CloseBench(); }
  } closer{board};
  const QString project = QString::fromStdString(m_projectPath);
  if (!bench.project().LoadProject(m_projectPath)) return fail(Say(kStartStep), Say(kNoProject).arg(project));
  board.SetPart(bench.device().name);
  // A file the project names that did not load would leave its memory out of the sequence.
  for (const auto& [isFlash, image, shown] : {std::tuple{true, &bench.flashImage(), "Flash"},
                                              std::tuple{false, &bench.eepromImage(), "EEPROM"}}) {
    const std::string& named = bench.project().namedFile(isFlash);
    if (!named.empty() && !image->HasData()) {
      return fail(Say(kStartStep), Say(kFileNotLoaded).arg(QString::fromUtf8(shown), QString::fromStdString(named)));
    }
  }
  const std::string store = settings.ReadProductionStore();
  bool ok = false;
  if (store.empty()) {
    // Each board programs from its own copy of the images, loaded afresh for every round: a
    // number counted in one would be given again by the others and by the next round.
    const ProjectOptions& o = bench.project().options();
    if ((o.autoIncrementFlash && bench.flashImage().HasData()) || (o.autoIncrement && bench.eepromImage().HasData())) {
      return fail(Say(kStartStep), Say(kCountsWithoutStore));
    }
    ok = bench.AutoProgram(false);
  } else {
    std::unique_ptr<production::Store> opened;
    try {
      opened = OpenLineStore(store, [&board] { return board.cancelled(); });
    } catch (const production::StoreError& e) {
      return fail(Say(kStartStep), QString::fromStdString(production::ShownAddress(store) + ": " + e.what()));
    }
    ProductionRun run(*opened, DefaultCounterName(m_projectPath), production::Holder{HostName(), board.port()});
    const ProductionPart produced = run.Part(bench, false, [&board] { return board.cancelled(); });
    if (!produced.error.empty()) ui.Post([e = QString::fromStdString(produced.error)](StationView* v, size_t i) { v->OnNote(i, e); });
    ok = produced.done && produced.error.empty();
  }
  const AutoProgramOutcome& outcome = bench.lastAutoProgram();
  if (!ok) {
    fail(FailedStep(outcome.steps), QString::fromStdString(outcome.statusText));
    return 1;
  }
  board.PartDone();
  return 0;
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

void StationView::OnDetail(size_t index, const QString& failedStep, const QString& check) {
  TileView& v = m_tiles[index]->view;
  if (!failedStep.isEmpty()) v.step = failedStep;
  // What the run ended with is the line to check; a box the run showed comes first.
  if (!check.isEmpty()) v.check = check;
}

void StationView::OnEnded(size_t index, bool ok, bool cancelled, const QString& part) {
  TileView& v = m_tiles[index]->view;
  v.part = part;
  v.state = ok ? TileState::Pass : TileState::Fail;
  if (ok) {
    v.percent = 100;
    v.check.clear();
    ++m_done;
  } else {
    if (cancelled) v.check = Say(kCancelled);
    ++m_failed;
  }
  Show(index);
  if (++m_ended == m_tiles.size()) {
    m_running = false;
    if (m_closeAfterRound) QDialog::reject();
  }
  ShowCounts();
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
  StationView view({"COM" + std::to_string(window.board().com)}, project.fileName(), window.settings().path(), parent);
  view.exec();
  return true;
}

void StationView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      StartRound();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void StationView::reject() {
  // Closing while a round runs cancels it; the view goes once every board has ended.
  if (m_running) {
    m_closeAfterRound = true;
    CancelRound();
    return;
  }
  QDialog::reject();
}

}  // namespace torvu
