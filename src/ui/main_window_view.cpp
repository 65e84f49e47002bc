#include "ui/main_window_view.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <utility>
#include <vector>

#include "ui/dialog_builder.h"
#include "app/control_ids.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/main_menu.h"
#include "ui/preview.h"
#include "ui/program_icon.h"

namespace torvu {

namespace {

using namespace ids::main_window;

// The EEPROM group box and what stands in it.
constexpr int kEepromPart[] = {kEepromGroup, kEepromFileLine, kInc, kLoadEeprom, kReloadEeprom, kEepromFrame};
constexpr int kLists[] = {kFamilyList, kDeviceList, kSckList};

}  // namespace

MainWindowView::MainWindowView(QWidget* parent) : CResizingDialog(layouts::kMainWindowLayout, parent) {
  setObjectName("CQX1Dlg");
  setWindowIcon(ProgramIcon());
  setAcceptDrops(true);
  AddResizeRules(layouts::kMainWindowLayout);
  SetMenuBar(BuildMainMenu({}, this));
  ConnectMenu();

  m_flashPreview = new CPreview("Preview Flash", client());
  m_eepromPreview = new CPreview("Preview Eeprom", client());
  // The panes show every column with the scroll bar beside them, and their smallest number of
  // lines, also at the smallest size, in whatever fixed-width font the machine has: where the
  // frames are too small for the pane's font, the window starts wider or taller.
  const QSize flashFrame = FindControl(this, kFlashFrame)->size();
  const QSize eepromFrame = FindControl(this, kEepromFrame)->size();
  const int missingWidth = std::max(m_flashPreview->RequiredWidth() - flashFrame.width(),
                                    m_eepromPreview->RequiredWidth() - eepromFrame.width());
  const int missingFlash = std::max(0, m_flashPreview->RequiredHeight() - flashFrame.height());
  const int missingEeprom = std::max(0, m_eepromPreview->RequiredHeight() - eepromFrame.height());
  EnlargeClient(QSize(missingWidth, missingFlash + missingEeprom));
  GiveHeightToEeprom(missingEeprom);
  PlacePreviews();

  for (const layouts::ControlLayout& row : layouts::kMainWindowLayout.controls) {
    QWidget* control = FindControl(this, row.id);
    const int id = row.id;
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      // No button is the window's default: Enter does nothing here.
      button->setAutoDefault(false);
      button->setDefault(false);
      connect(button, &QPushButton::clicked, this, [this, id] { emit command(id); });
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
      connect(check, &QCheckBox::clicked, this, [this, id] { emit command(id); });
    } else if (auto* status = qobject_cast<ClickableLabel*>(control)) {
      connect(status, &ClickableLabel::clicked, this, [this, id] { emit command(id); });
    }
  }
  for (int id : kLists) {
    auto* list = FindControlAs<QComboBox>(this, id);
    connect(list, &QComboBox::activated, this, [this, id](int index) { emit selectionChanged(id, index); });
  }
  // The right double click counts on the window's own surface, not on its controls.
  client()->installEventFilter(this);
}

QLabel* MainWindowView::statusLine() const { return FindControlAs<QLabel>(this, kStatusLine); }
QComboBox* MainWindowView::familyList() const { return FindControlAs<QComboBox>(this, kFamilyList); }
QComboBox* MainWindowView::deviceList() const { return FindControlAs<QComboBox>(this, kDeviceList); }
QComboBox* MainWindowView::sckList() const { return FindControlAs<QComboBox>(this, kSckList); }

void MainWindowView::RebuildMenu(std::span<const std::string> recentProjects) {
  std::vector<std::string> shown = RecentMenuEntries(recentProjects);
  if (shown == m_menuRecent) return;
  m_menuRecent = std::move(shown);
  SetMenuBar(BuildMainMenu(m_menuRecent, this));
  ConnectMenu();
}

void MainWindowView::ConnectMenu() {
  QMenuBar* bar = FindMenuBar(this);
  if (!bar) return;
  connect(bar, &QMenuBar::triggered, this, [this](QAction* action) {
    if (action->data().isValid()) emit command(action->data().toInt());
  });
  if (auto* corner = qobject_cast<QMenuBar*>(bar->cornerWidget(Qt::TopRightCorner))) {
    connect(corner, &QMenuBar::triggered, this, [this](QAction* action) {
      if (action->data().isValid()) emit command(action->data().toInt());
    });
  }
}

void MainWindowView::PlacePreviews() {
  m_flashPreview->setGeometry(FindControl(this, kFlashFrame)->geometry());
  m_eepromPreview->setGeometry(FindControl(this, kEepromFrame)->geometry());
}

void MainWindowView::GiveHeightToEeprom(int dy) {
  // The window grows at the Flash pane (its frame stretches down); the EEPROM part's top moves
  // up by `dy`, so its frame and group box are that much taller and the Flash part shorter.
  if (dy <= 0) return;
  for (int id : kEepromPart) {
    QWidget* control = FindControl(this, id);
    control->move(control->x(), control->y() - dy);
  }
  for (int id : {kEepromGroup, kEepromFrame}) {
    QWidget* control = FindControl(this, id);
    control->resize(control->width(), control->height() + dy);
  }
  for (int id : {kFlashGroup, kFlashFrame}) {
    QWidget* control = FindControl(this, id);
    control->resize(control->width(), control->height() - dy);
  }
}

void MainWindowView::ClientResized() {
  if (m_flashPreview) PlacePreviews();
}

void MainWindowView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();  // neither closes the main window
      return;
    default:
      CResizingDialog::keyPressEvent(event);
  }
}

void MainWindowView::reject() {
  // Escape reaches here too; only the close box and Exit end the window (through done()).
}

void MainWindowView::closeEvent(QCloseEvent* event) {
  // The close box ends the window with the Cancel result, unless the person chooses to stay.
  if (!ConfirmClose()) {
    event->ignore();
    return;
  }
  event->accept();
  done(QDialog::Rejected);
}

void MainWindowView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindowView::dropEvent(QDropEvent* event) {
  QStringList files;
  for (const QUrl& url : event->mimeData()->urls()) files << (url.isLocalFile() ? url.toLocalFile() : url.toString());
  event->acceptProposedAction();
  HandleDrop(files, client()->mapFrom(this, event->position().toPoint()));
}

void MainWindowView::HandleDrop(const QStringList& files, QPoint clientPoint) {
  std::vector<std::string> names;
  for (const QString& file : files) names.push_back(file.toStdString());
  const bool inFlash = FindControl(this, kFlashFrame)->geometry().contains(clientPoint);
  const bool inEeprom = FindControl(this, kEepromFrame)->geometry().contains(clientPoint);
  const DropDecision decision = DecideDrop(names, inFlash, inEeprom);
  switch (decision.action) {
    case DropAction::Ignore:
      return;
    case DropAction::Beep:
      QApplication::beep();
      return;
    case DropAction::LoadProject:
    case DropAction::LoadImage:
      emit fileDropped(decision);
      return;
  }
}

bool MainWindowView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client() && event->type() == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Only the window's own surface counts; a group box is only a frame drawn on it.
    QWidget* under = client()->childAt(mouse->position().toPoint());
    if (mouse->button() == Qt::RightButton && (!under || qobject_cast<QGroupBox*>(under))) {
      emit advancedBoardSettingsRequested();
      return true;
    }
  }
  return CResizingDialog::eventFilter(watched, event);
}

}  // namespace torvu
