// The real main window over the Workbench: its title and enable rules, dropped files, the
// change of language, and program/verify rounds on a virtual board with the progress dialog.
#include "ui/main_window.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QSet>
#include <QLabel>
#include <QLineEdit>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/message_ids.h"
#include "app/messages.h"
#include "app/settings_store.h"
#include "devices/device_catalogue.h"
#include "link/firmware_image.h"
#include "operations/workbench.h"
#include "sim/at45_target.h"
#include "ui/options_dialog.h"
#include "sim/avr_target.h"
#include "sim/board_model.h"
#include "sim/virtual_board.h"
#include "ui/board_dialogs.h"
#include "temp_folder.h"
#include "ui/dialog_builder.h"
#include "ui/firmware_dialog.h"
#include "app/control_ids.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/preview.h"
#include "ui/progress_dialog.h"
#include "ui/small_dialogs.h"
#include "ui/window_rules.h"

namespace torvu {
namespace {

namespace fs = std::filesystem;
namespace mw = ids::main_window;

// Watches the modal windows while a command runs: answers every message box with its
// default button (recording its text) and lets a test act on the progress dialog.
class ModalWatcher {
 public:
  explicit ModalWatcher(std::function<void(ProgressDialog&)> onProgress = {}) : m_onProgress(std::move(onProgress)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
    m_timer.start(10);
  }

  QStringList boxes;
  QStringList progressCaptions;
  int maxPercent = 0;

 private:
  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes << box->text();
      if (box->defaultButton() != nullptr) {
        box->defaultButton()->click();
      } else {
        box->accept();
      }
    } else if (auto* progress = qobject_cast<ProgressDialog*>(modal)) {
      if (progressCaptions.isEmpty() || progressCaptions.back() != progress->windowTitle()) {
        progressCaptions << progress->windowTitle();
      }
      maxPercent = std::max(maxPercent, progress->bar()->value());
      if (m_onProgress) m_onProgress(*progress);
    }
  }

  QTimer m_timer;
  std::function<void(ProgressDialog&)> m_onProgress;
};

// Runs `act` on the first modal dialog of type T that opens.
template <typename T>
void WhenModal(std::function<void(T&)> act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(*dialog);
    }
  });
  timer->start(10);
}

// Clicks the button of a box that has `role`: Yes (save), No (discard) or Reject (Cancel).
void ClickRole(QMessageBox& box, QMessageBox::ButtonRole role) {
  for (QAbstractButton* button : box.buttons()) {
    if (box.buttonRole(button) == role) {
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no button of role " << role << " in " << box.text().toStdString();
  box.reject();
}

// Answers the modal windows of a command in turn: a file dialog takes `file` (or is cancelled
// without one), each box the next role of `roles` (its default button when they are used up),
// and the texts of the boxes are kept.
class Answers {
 public:
  explicit Answers(QList<QMessageBox::ButtonRole> roles, QString file = {}) : m_roles(std::move(roles)), m_file(std::move(file)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
    m_timer.start(10);
  }
  QStringList boxes;
  QStringList defaults;  // the default button of each box

 private:
  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      if (m_file.isEmpty()) {
        dialog->reject();
        return;
      }
      // The whole path in the name field: the dialog's own directory may still be loading.
      // Accepted from the event loop, not from this timer, so that a box the dialog might
      // show is answered by the next look.
      if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(m_file);
      QMetaObject::invokeMethod(
          dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); }, Qt::QueuedConnection);
    } else if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && qobject_cast<QFileDialog*>(box->parentWidget())) {
      box->accept();  // the file dialog's own complaint: it is tried again
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes << box->text();
      defaults << (box->defaultButton() != nullptr ? box->defaultButton()->text().remove('&') : QString());
      if (m_roles.isEmpty()) {
        box->defaultButton() != nullptr ? box->defaultButton()->click() : box->accept();
      } else {
        ClickRole(*box, m_roles.takeFirst());
      }
    }
  }
  QList<QMessageBox::ButtonRole> m_roles;
  QString m_file;
  QTimer m_timer;
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRussian(false);
    settings = std::make_unique<SettingsStore>(dir / "torvu.ini");
    settings->WritePortAndSpeed(1, 0);  // a port is chosen: no first-run question
  }

  void TearDown() override {
    window.reset();
    if (board) board->Stop();
    board.reset();
    SetRussian(false);
  }

  void Open(const std::string& commandLine = "\"torvu\"") {
    window = std::make_unique<CQX1Dlg>(*settings);
    window->Initialise(commandLine, dir.string());
    window->show();
    QApplication::processEvents();
  }

  std::string Write(const std::string& name, const std::string& text) {
    const fs::path path = dir / name;
    std::ofstream(path) << text;
    return path.string();
  }

  std::string ReadAll(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  // A project for the ATmega8 without image files.
  std::string WriteProject(const std::string& name) {
    return Write(name, "[Files]\nFlash=[Unspecified]\n[Settings]\nResetStrobeLength=20\nSPIPeriod=4\n[Device]\nDeviceNo=17\n");
  }

  void PickFamily(const std::string& prefix) {
    const std::vector<std::string>& families = window->workbench().selector().familyEntries();
    for (size_t i = 0; i < families.size(); ++i) {
      if (families[i].rfind(prefix, 0) == 0) {
        emit window->familyList()->activated(static_cast<int>(i));
        return;
      }
    }
    FAIL() << "no family " << prefix;
  }

  bool Enabled(int id) const { return FindControl(window.get(), id)->isEnabled(); }
  std::string Text(int id) const { return ControlText(FindControl(window.get(), id)).toStdString(); }
  std::string Status() const { return window->statusLine()->text().toStdString(); }
  std::string Title() const { return window->windowTitle().toStdString(); }
  QPoint Inside(int frame) const { return FindControl(window.get(), frame)->geometry().center(); }

  void StartBoard(bool pace, const std::string& part = "ATmega8/8A") {
    sim::BoardOptions options;
    options.pace = pace;
    options.part = part;
    board = std::make_unique<sim::VirtualBoard>(options);
    std::string error;
    ASSERT_TRUE(board->Start(error)) << error;
    window->workbench().SetPortPath(board->path());
  }

  std::vector<uint8_t> BoardFlash() {
    return board->Inspect([](sim::BoardModel& m) { return dynamic_cast<sim::AvrTarget&>(m.target()).flash(); });
  }

  // A HEX file of `bytes` at address 0.
  std::string WriteHex(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string text;
    char line[80];
    for (size_t at = 0; at < bytes.size(); at += 16) {
      const size_t count = std::min<size_t>(16, bytes.size() - at);
      unsigned sum = count + (at >> 8) + (at & 0xFF);
      std::snprintf(line, sizeof line, ":%02X%04X00", static_cast<unsigned>(count), static_cast<unsigned>(at));
      text += line;
      for (size_t i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "%02X", bytes[at + i]);
        text += line;
        sum += bytes[at + i];
      }
      std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
      text += line;
    }
    return Write(name, text + ":00000001FF\n");
  }

  testing::TempFolder folder{"torvu-window"};
  const fs::path& dir = folder.path();
  std::unique_ptr<SettingsStore> settings;
  std::unique_ptr<CQX1Dlg> window;
  std::unique_ptr<sim::VirtualBoard> board;
};

std::vector<uint8_t> RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() & 0x7F);  // never a whole 0xFF page
  return bytes;
}

TEST_F(MainWindowTest, WithoutProjectTheTitleIsUnspecifiedAndNothingCanBeProgrammed) {
  Open();
  EXPECT_EQ(Title(), std::string(kUnspecified) + " - " + LookupMessage(msg::kProgramTitle));
  EXPECT_EQ(Status(), LookupMessage(msg::kProgramTitle));
  for (int id : {mw::kProgramFlash, mw::kVerifyFlash, mw::kProgramEeprom, mw::kVerifyEeprom}) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_EQ(Text(mw::kFlashFileLine), kUnspecified);
  EXPECT_EQ(Text(mw::kEepromFileLine), kUnspecified);
  EXPECT_EQ(window->sckList()->count(), 8);
  EXPECT_EQ(window->sckList()->currentIndex(), 4);
}

TEST_F(MainWindowTest, EnableRulesFollowTheChosenFamilyThroughSeveralRefreshes) {
  Open();
  PickFamily("AT25");
  for (int id : {mw::kReadFlash, mw::kChipErase, mw::kBlankCheck, mw::kAutoProgram}) EXPECT_FALSE(Enabled(id)) << id;

  PickFamily("AT45");
  for (int i = 0; i < 3; ++i) window->Refresh();
  for (int id : {mw::kReadEeprom, mw::kVerifyEeprom, mw::kAutoProgram}) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(mw::kProgramEeprom));
  EXPECT_EQ(Text(mw::kProgramEeprom), kPowerOf2Caption);

  PickFamily("ATmega");
  window->Refresh();
  EXPECT_EQ(Text(mw::kProgramEeprom), ProgramEepromCaption(window->workbench().device()));
  EXPECT_NE(Text(mw::kProgramEeprom), kPowerOf2Caption);
  EXPECT_FALSE(Enabled(mw::kProgramEeprom));  // no EEPROM data yet
  for (int id : {mw::kReadFlash, mw::kReadEeprom, mw::kChipErase, mw::kBlankCheck, mw::kAutoProgram}) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_EQ(window->deviceList()->currentText().toStdString(), DeviceAt(window->workbench().deviceIndex()).name);
}

// A setting kept in the project marks it modified, so that exit asks before it is lost: the
// "Inv" box and another SCK period alike; the period it has already marks nothing.
TEST_F(MainWindowTest, InvAndTheSckListMarkASavedProjectModified) {
  const std::string project = WriteProject("saved.qx2");
  Open("\"torvu\" \"" + project + "\"");
  EXPECT_EQ(Title(), project + " - " + LookupMessage(msg::kProgramTitle));
  EXPECT_EQ(window->deviceList()->currentText().toStdString(), "ATmega8/8A");

  emit window->sckList()->activated(4);
  EXPECT_EQ(Title(), project + " - " + LookupMessage(msg::kProgramTitle)) << "the same period again";
  emit window->sckList()->activated(2);
  EXPECT_EQ(window->workbench().project().options().spiPeriod, 2);
  EXPECT_EQ(Title(), project + "* - " + LookupMessage(msg::kProgramTitle));

  // Saved, the mark goes; then the Inv box marks it again.
  ASSERT_TRUE(window->workbench().project().SaveProject(project));
  QApplication::processEvents();
  EXPECT_EQ(Title(), project + " - " + LookupMessage(msg::kProgramTitle));
  FindControlAs<QAbstractButton>(window.get(), mw::kInv)->click();
  EXPECT_TRUE(window->workbench().project().options().flashInvert);
  EXPECT_TRUE(window->flashPreview()->swapPairs());
  EXPECT_EQ(Title(), project + "* - " + LookupMessage(msg::kProgramTitle));
}

// A load or save of an image does not take away the mark of a changed project setting: only
// saving the project does. Changed bytes alone are given up by loading the file again (after
// the question, answered Discard).
TEST_F(MainWindowTest, TheProjectMarkStaysAcrossALoadUntilTheProjectIsSaved) {
  const std::string project = WriteProject("inv.qx2");
  Open("\"torvu\" \"" + project + "\"");
  const std::string hex = WriteHex("fw.hex", {0x11, 0x22, 0x33, 0x44});
  const std::string marked = project + "* - " + LookupMessage(msg::kProgramTitle);
  const std::string clean = project + " - " + LookupMessage(msg::kProgramTitle);

  FindControlAs<QAbstractButton>(window.get(), mw::kInv)->click();
  ASSERT_EQ(Title(), marked);
  window->HandleDrop({QString::fromStdString(hex)}, Inside(mw::kFlashFrame));
  EXPECT_EQ(window->workbench().flashImage().length(), 4);
  EXPECT_EQ(Title(), marked) << "the load keeps the unsaved Inv";
  window->RunCommand(mw::kReloadFlash);
  EXPECT_EQ(Title(), marked);
  EXPECT_TRUE(window->workbench().project().modified());

  // The close question comes, and Yes writes the setting that the load did not save.
  QString question;
  WhenModal<QMessageBox>([&](QMessageBox& box) {
    question = box.text();
    for (QAbstractButton* button : box.buttons()) {
      if (box.buttonRole(button) == QMessageBox::YesRole) button->click();
    }
  });
  window->close();
  QApplication::processEvents();
  EXPECT_FALSE(question.isEmpty());
  EXPECT_FALSE(window->isVisible());
  EXPECT_NE(ReadAll(project).find("FlashInvert=1"), std::string::npos) << ReadAll(project);
  window.reset();

  // Edited bytes without a changed setting: loading the file again gives them up, and the
  // project is clean again.
  Open("\"torvu\" \"" + project + "\"");
  window->HandleDrop({QString::fromStdString(hex)}, Inside(mw::kFlashFrame));
  CPreview* pane = window->flashPreview();
  const CellBox box = pane->layout().HexCellBox(0, 0);
  QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
  QTest::keyClicks(pane, "7e");
  ASSERT_EQ(Title(), marked);
  WhenModal<QMessageBox>([](QMessageBox& box) { ClickRole(box, QMessageBox::NoRole); });  // Discard
  window->RunCommand(mw::kReloadFlash);
  EXPECT_EQ(Title(), clean);
  // Project > Save takes the mark of a setting away.
  FindControlAs<QAbstractButton>(window.get(), mw::kInv)->click();
  ASSERT_EQ(Title(), marked);
  window->RunCommand(mw::kSaveProject);
  EXPECT_EQ(Title(), clean);
}

TEST_F(MainWindowTest, DroppedFilesLoadWhereTheyLand) {
  Open();
  const std::string hex = WriteHex("e.hex", {1, 2, 3, 4});
  window->HandleDrop({QString::fromStdString(hex)}, Inside(mw::kEepromFrame));
  MemoryImage& eeprom = window->workbench().eepromImage();
  EXPECT_EQ(eeprom.length(), 4);
  EXPECT_EQ(Status(), eeprom.ImageStatusText());
  EXPECT_EQ(Text(mw::kEepromFileLine), hex);
  EXPECT_TRUE(Enabled(mw::kVerifyEeprom));  // the EEPROM holds data now
  EXPECT_FALSE(window->workbench().flashImage().HasData());

  // Nothing happens for a file without extension outside the panes, or for two files.
  const std::string status = Status();
  window->HandleDrop({QString::fromStdString(Write("noext", "x"))}, FindControl(window.get(), mw::kChipErase)->geometry().center());
  window->HandleDrop({QString::fromStdString(hex), QString::fromStdString(hex)}, Inside(mw::kFlashFrame));
  EXPECT_FALSE(window->workbench().flashImage().HasData());
  EXPECT_EQ(Status(), status);

  // A project with "QX1" in capitals loads wherever it lands.
  const std::string project = WriteProject("P.QX1");
  window->HandleDrop({QString::fromStdString(project)}, Inside(mw::kFlashFrame));
  EXPECT_EQ(window->workbench().project().fileName(), project);
  EXPECT_EQ(Title(), project + " - " + LookupMessage(msg::kProgramTitle));
  EXPECT_EQ(window->deviceList()->currentText().toStdString(), "ATmega8/8A");
}

TEST_F(MainWindowTest, TypingInTheFlashPaneEditsTheImageAndMarksLabelAndTitle) {
  const std::string project = WriteProject("edit.qx2");
  Open("\"torvu\" \"" + project + "\"");
  const std::string hex = WriteHex("fw.hex", {0x11, 0x22, 0x33, 0x44});
  window->HandleDrop({QString::fromStdString(hex)}, Inside(mw::kFlashFrame));
  CPreview* pane = window->flashPreview();
  const CellBox box = pane->layout().HexCellBox(0, 0);
  QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
  QTest::keyClicks(pane, "7e");
  MemoryImage& flash = window->workbench().flashImage();
  EXPECT_EQ(flash.data()[0], 0x7E);
  EXPECT_EQ(flash.marks()[0], ImageMark::Changed);
  EXPECT_EQ(Text(mw::kFlashFileLine), hex + "*");
  EXPECT_EQ(Title(), project + "* - " + LookupMessage(msg::kProgramTitle));
}

// The close box and Project > Exit with unsaved work: the question comes for a changed
// project and for edited bytes, in the window's language; Yes saves, No gives up the
// changes, Cancel keeps the window. With nothing changed the window closes at once.
TEST_F(MainWindowTest, ClosingWithUnsavedWorkAsksFirst) {
  enum class Change { Nothing, Project, Bytes, BytesOnly };
  enum class Answer { None, Yes, No, Cancel };
  struct Case {
    const char* name;
    Change change;
    Answer answer;
    bool byExit;
    bool russian;
    bool closes;
  };
  const Case cases[] = {
      {"nothing changed", Change::Nothing, Answer::None, false, false, true},
      {"nothing changed, Exit", Change::Nothing, Answer::None, true, false, true},
      {"project, Cancel", Change::Project, Answer::Cancel, false, false, false},
      {"project, No", Change::Project, Answer::No, true, false, true},
      {"project, Yes", Change::Project, Answer::Yes, false, true, true},
      {"bytes, Cancel by Exit", Change::Bytes, Answer::Cancel, true, true, false},
      {"bytes, No", Change::Bytes, Answer::No, false, false, true},
      {"bytes, Yes", Change::Bytes, Answer::Yes, true, false, true},
      {"bytes of an unchanged project, Yes", Change::BytesOnly, Answer::Yes, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings->WriteRussian(c.russian);  // the window takes its language from the settings
    const std::string project = WriteProject("close.qx2");
    const std::string hex = WriteHex("close.hex", {0x11, 0x22, 0x33, 0x44});
    Open("\"torvu\" \"" + project + "\"");
    window->HandleDrop({QString::fromStdString(hex)}, Inside(mw::kFlashFrame));
    if (c.change == Change::Project) FindControlAs<QAbstractButton>(window.get(), mw::kInv)->click();
    if (c.change == Change::Bytes || c.change == Change::BytesOnly) {
      CPreview* pane = window->flashPreview();
      const CellBox box = pane->layout().HexCellBox(0, 0);
      QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
      QTest::keyClicks(pane, "7e");
    }
    if (c.change == Change::BytesOnly) {
      // A new project (after its question, answered No) takes the project's mark away; the
      // image keeps its edit.
      WhenModal<QMessageBox>([](QMessageBox& box) { ClickRole(box, QMessageBox::NoRole); });
      window->RunCommand(mw::kNewProject);
      ASSERT_FALSE(window->workbench().project().modified());
      ASSERT_TRUE(window->workbench().flashImage().modified());
    }
    const std::string projectBefore = ReadAll(project);

    QString question;
    QStringList buttons;
    if (c.answer != Answer::None) {
      WhenModal<QMessageBox>([&](QMessageBox& box) {
        question = box.text() + "\n" + box.informativeText();
        for (QAbstractButton* button : box.buttons()) buttons << button->text();
        const QMessageBox::ButtonRole role = c.answer == Answer::Yes  ? QMessageBox::YesRole
                                             : c.answer == Answer::No ? QMessageBox::NoRole
                                                                      : QMessageBox::RejectRole;
        for (QAbstractButton* button : box.buttons()) {
          if (box.buttonRole(button) == role) button->click();
        }
      });
    }
    if (c.byExit) {
      window->RunCommand(mw::kExit);
    } else {
      window->close();
    }
    QApplication::processEvents();

    EXPECT_EQ(!question.isEmpty(), c.answer != Answer::None) << question.toStdString();
    EXPECT_EQ(window->isVisible(), !c.closes);
    if (c.answer != Answer::None) {
      const QString expected =
          QString::fromUtf8(c.russian ? "Сохранить изменения перед выходом?" : "Save the changes before closing?");
      EXPECT_TRUE(question.startsWith(expected)) << question.toStdString();
      EXPECT_EQ(buttons.size(), 3);
      EXPECT_EQ(buttons.contains(QString::fromUtf8("Отмена")), c.russian);
      // The question names what is unsaved.
      EXPECT_EQ(question.contains(QString::fromStdString(hex)), c.change != Change::Project);
    }
    const bool saved = c.answer == Answer::Yes;
    if (c.change == Change::Bytes || c.change == Change::BytesOnly) {
      EXPECT_EQ(ReadAll(hex).substr(9, 2) == "7E", saved) << ReadAll(hex);
    }
    if (c.change == Change::Project) {
      EXPECT_EQ(ReadAll(project).find("FlashInvert=1") != std::string::npos, saved);
    }
    if (!saved) {
      EXPECT_EQ(ReadAll(project), projectBefore);
    }
    if (!c.closes) {
      // Still there, with the changes.
      EXPECT_TRUE(window->workbench().project().modified() || window->workbench().flashImage().modified());
    }
    window.reset();
    SetRussian(false);
  }
}

// Every command id of the menu bar (both bars, submenus included).
QList<int> MenuCommands(QMenuBar* bar) {
  QList<int> ids;
  std::function<void(QMenu*)> walk = [&](QMenu* menu) {
    for (QAction* action : menu->actions()) {
      if (action->menu()) walk(action->menu());
      if (action->data().isValid()) ids << action->data().toInt();
    }
  };
  for (QAction* top : TopLevelMenuActions(bar)) {
    if (top->menu()) walk(top->menu());
  }
  return ids;
}

TEST_F(MainWindowTest, EveryMenuCommandAndButtonRunsOnTheVirtualBoard) {
  Open("\"torvu\" \"" + WriteProject("all.qx2") + "\"");
  StartBoard(false);
  window->HandleDrop({QString::fromStdString(WriteHex("f.hex", RandomBytes(64, 1)))}, Inside(mw::kFlashFrame));
  window->HandleDrop({QString::fromStdString(WriteHex("e.hex", RandomBytes(16, 2)))}, Inside(mw::kEepromFrame));

  // Boxes take their default button, every other dialog is cancelled; the progress dialog
  // runs to its end.
  QStringList dialogs;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&dialogs] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      box->defaultButton() != nullptr ? box->defaultButton()->click() : box->accept();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal); dialog != nullptr && !qobject_cast<ProgressDialog*>(modal)) {
      dialogs << dialog->metaObject()->className();
      dialog->reject();
    }
  });
  closer.start(10);

  QList<int> ids = MenuCommands(FindMenuBar(window.get()));
  for (const layouts::ControlLayout& row : layouts::kMainWindowLayout.controls) {
    const bool control = row.kind == layouts::ControlKind::PushButton || row.kind == layouts::ControlKind::CheckBox;
    if (control && !ids.contains(row.id)) ids << row.id;  // a button with a menu item runs once
  }
  ids.removeAll(mw::kExit);  // Exit ends the window
  ids.removeAll(mw::kHelp);  // Help hands the manual to the desktop's browser
  ASSERT_GE(ids.size(), 40);
  for (int id : ids) {
    window->RunCommand(id);
    ASSERT_TRUE(window->isVisible()) << id;
    EXPECT_FALSE(window->workbench().link().connected()) << id;
    EXPECT_FALSE(Status().empty()) << id;
  }
  for (const char* name : {"torvu::CBoardDlg", "torvu::CLanguageDlg", "torvu::CAboutDlg", "QFileDialog"}) {
    EXPECT_TRUE(dialogs.contains(name)) << name << " in " << dialogs.join(", ").toStdString();
  }
}

// In Russian every menu and every item has an Alt letter of its own within its menu (the
// recent projects, which are paths, and the greyed placeholder aside).
TEST_F(MainWindowTest, RussianMenusHaveAltLettersEverywhere) {
  settings->WriteRussian(true);
  Open();
  ASSERT_TRUE(IsRussian());
  const auto letter = [](const QString& text) -> QChar {
    for (int i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != '&') continue;
      if (text[i + 1] != '&') return text[i + 1].toLower();
      ++i;  // "&&" is an ampersand shown
    }
    return QChar();
  };
  QMenuBar* bar = FindMenuBar(window.get());
  QSet<QChar> topLetters;
  for (QAction* top : TopLevelMenuActions(bar)) {
    const QChar topLetter = letter(top->text());
    EXPECT_FALSE(topLetter.isNull()) << top->text().toStdString();
    EXPECT_FALSE(topLetters.contains(topLetter)) << top->text().toStdString();
    topLetters.insert(topLetter);
    QSet<QChar> letters;
    for (QAction* item : top->menu()->actions()) {
      const int id = item->data().isValid() ? item->data().toInt() : 0;
      if (item->isSeparator() || (id >= kRecentPlaceholderCommand && id <= kFirstRecentCommand + kRecentCount - 1)) continue;
      const QChar itemLetter = letter(item->text());
      EXPECT_FALSE(itemLetter.isNull()) << item->text().toStdString();
      EXPECT_FALSE(letters.contains(itemLetter)) << item->text().toStdString();
      letters.insert(itemLetter);
    }
  }
  SetRussian(false);
}

// Tab goes through the Flash group and its pane, then the EEPROM group and its pane.
TEST_F(MainWindowTest, TabReachesTheHexPanesInReadingOrder) {
  Open();
  std::vector<QWidget*> order;
  QWidget* start = FindControl(window.get(), mw::kInv);
  QWidget* w = start;
  do {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window.get()) && w->isEnabled()) order.push_back(w);
    w = w->nextInFocusChain();
  } while (w != start && order.size() < 40);
  const std::vector<QWidget*> expected = {FindControl(window.get(), mw::kInv), FindControl(window.get(), mw::kLoadFlash),
                                          FindControl(window.get(), mw::kReloadFlash), window->flashPreview(),
                                          FindControl(window.get(), mw::kInc), FindControl(window.get(), mw::kLoadEeprom),
                                          FindControl(window.get(), mw::kReloadEeprom), window->eepromPreview(),
                                          window->sckList(), window->familyList(), window->deviceList()};
  ASSERT_GE(order.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(order[i], expected[i]) << i;
}

// The project dialogs show each pattern once, and a box is wide enough for its title and for a
// path on one line.
TEST_F(MainWindowTest, ProjectFiltersAndBoxWidths) {
  Open();
  QStringList filters;
  WhenModal<QFileDialog>([&](QFileDialog& dialog) {
    filters = dialog.nameFilters();
    dialog.reject();
  });
  window->RunCommand(mw::kSaveProjectAs);
  ASSERT_FALSE(filters.isEmpty());
  EXPECT_EQ(filters[0], "TORVU Projects (*.qx2)");
  for (const QString& filter : filters) EXPECT_EQ(filter.count("*.qx2") + filter.count("*.torvu"), 1) << filter.toStdString();

  const std::string path = "/tmp/" + std::string(20, 'd') + "/firmware-of-the-line-board.hex";
  int width = 0, pathWidth = 0, titleWidth = 0;
  WhenModal<QMessageBox>([&](QMessageBox& box) {
    box.adjustSize();
    width = box.width();
    const QFontMetrics metrics(box.font());
    pathWidth = metrics.horizontalAdvance(QString::fromStdString(FormatMessage(msg::kCannotReadFileFirst, path)));
    titleWidth = metrics.horizontalAdvance(box.windowTitle());
    box.accept();
  });
  ErrorBox(window->ui(), BoxOwner::MainWindow, FormatMessage(msg::kCannotReadFileFirst, path));
  EXPECT_GT(width, pathWidth);
  EXPECT_GT(width, titleWidth + 100);
}

TEST_F(MainWindowTest, FirstRunAsksForThePortBeforeTheWindowIsShown) {
  settings->WritePortAndSpeed(0, 0);
  settings->WriteInt("Language", "Russian", 5);
  bool windowShown = true;
  WhenModal<CBoardDlg>([&](CBoardDlg& dialog) {
    windowShown = window->isVisible();
    FindControlAs<QRadioButton>(&dialog, CBoardDlg::kPortButtons[2])->click();  // COM3
    FindControlAs<QPushButton>(&dialog, layouts::kIdOk)->click();
  });
  Open();
  EXPECT_FALSE(windowShown);
  EXPECT_EQ(window->workbench().board().com, 3);
  const SettingsStore stored(dir / "torvu.ini");
  EXPECT_EQ(stored.ReadInt("Connect", "COM", 0), 3);
  EXPECT_EQ(stored.ReadInt("Language", "Russian", 0), 1);  // any other value is written as 1
}

TEST_F(MainWindowTest, MostRecentProjectOpensAtStartAndStaysOnTop) {
  const std::string older = WriteProject("older.qx2");
  const std::string recent = WriteProject("recent.qx2");
  settings->WriteRecent({recent, older, kUnspecified, kUnspecified, kUnspecified, kUnspecified, kUnspecified,
                         kUnspecified});
  settings->WriteLoadMostRecent(1);
  Open();
  EXPECT_EQ(window->workbench().project().fileName(), recent);
  EXPECT_EQ(window->recent().entries()[0], recent);
  EXPECT_EQ(window->recent().entries()[1], older);
  ASSERT_NE(FindMenuCommand(FindMenuBar(window.get()), kFirstRecentCommand + 1), nullptr);
  EXPECT_EQ(FindMenuCommand(FindMenuBar(window.get()), kFirstRecentCommand + 1)->text().toStdString(), older);

  // The second recent item opens that project and moves it to the top.
  FindMenuCommand(FindMenuBar(window.get()), kFirstRecentCommand + 1)->trigger();
  EXPECT_EQ(window->workbench().project().fileName(), older);
  EXPECT_EQ(window->recent().entries()[0], older);
}

TEST_F(MainWindowTest, QuietOptionLoadsTheProjectAndStartsTheLog) {
  const std::string project = WriteProject("quiet.qx2");
  Open("\"torvu\" \"" + project + "\" -quietautoprogram");
  EXPECT_TRUE(window->startRequest().autoProgram);
  EXPECT_TRUE(window->startRequest().quiet);
  EXPECT_EQ(window->workbench().project().fileName(), project);
  window.reset();
  std::ifstream log(dir / "log.txt");
  std::string line;
  std::getline(log, line);
  EXPECT_EQ(line, "TORVU started in quietautoprogram mode.");
}

// The unattended runs: the sequence once, "AUTOPROGRAM: OK" into the log or a box only after a
// DONE text, and the window does not stay open either way.
TEST_F(MainWindowTest, CommandLineAutoProgramRuns) {
  board = std::make_unique<sim::VirtualBoard>(sim::BoardOptions{});
  std::string error;
  ASSERT_TRUE(board->Start(error)) << error;
  Write("torvu.ini", "[Connect]\nCOM=1\nHighSpeed=0\n[Ports]\nCOM1=" + board->path() + "\n");
  settings = std::make_unique<SettingsStore>(dir / "torvu.ini");
  Write("e.bin", std::string("\x01\x02\x03", 3));
  const std::string good = Write("good.qx2", "[Files]\nFlash=[Unspecified]\nEeprom=" + (dir / "e.bin").string() +
                                                 "\n[Settings]\nResetStrobeLength=20\n[AutoProgram]\n"
                                                 "AutoEepromProgram=1\nAutoEepromVerify=1\n");
  const std::string empty = WriteProject("empty.qx2");
  const auto run = [&](const std::string& project, const char* option) {
    window = std::make_unique<CQX1Dlg>(*settings);
    ModalWatcher watcher;
    EXPECT_FALSE(window->Initialise("\"torvu\" \"" + project + "\" " + option, dir.string()));
    const QStringList boxes = watcher.boxes;
    window.reset();
    return boxes;
  };
  const auto log = [&] {
    std::ifstream in(dir / "log.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };

  EXPECT_TRUE(run(good, "-quietautoprogram").isEmpty());
  EXPECT_EQ(log(), (std::vector<std::string>{"TORVU started in quietautoprogram mode.", "AUTOPROGRAM: OK"}));
  EXPECT_EQ(board->Inspect([](sim::BoardModel& m) { return dynamic_cast<sim::AvrTarget&>(m.target()).eeprom(); })[2],
            0x03);

  EXPECT_TRUE(run(empty, "-quietautoprogram").isEmpty());
  EXPECT_EQ(log().size(), 3u) << "a run without actions writes no OK";
  EXPECT_EQ(log().back(), "TORVU started in quietautoprogram mode.");

  EXPECT_EQ(run(good, "-autoprogram"), QStringList{"AUTOPROGRAM: OK"});
  EXPECT_TRUE(run(empty, "-autoprogram").isEmpty());
  EXPECT_EQ(log().size(), 3u) << "only the quiet run logs";
}

TEST_F(MainWindowTest, AutoProgramButtonRunsTheSequence) {
  Open("\"torvu\" \"" + WriteProject("p.qx2") + "\"");
  StartBoard(false);
  window->RunCommand(mw::kAutoProgram);
  EXPECT_EQ(Status(), LookupMessage(msg::kNoActionsInAutoProgram));
}

// The pauses of Auto-program (the reset strobe length before each step) keep the window
// painting: a repaint asked for while "Pausing..." is on the status line is done during the
// pause, not after the run.
TEST_F(MainWindowTest, TheWindowPaintsDuringTheAutoProgramPauses) {
  Open("\"torvu\" \"" + Write("pause.qx2", "[Files]\nFlash=[Unspecified]\n[Settings]\nResetStrobeLength=300\n"
                                           "[AutoProgram]\nAutoErase=1\nAutoEmptyCheck=1\n[Device]\nDeviceNo=17\n") +
       "\"");
  StartBoard(false);
  const QString pausing = QString::fromUtf8(LookupMessage(msg::kPausing));
  struct PaintWatcher : QObject {
    QLabel* status = nullptr;
    QString pausing;
    int paintedWhilePausing = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && status->text() == pausing) ++paintedWhilePausing;
      return false;
    }
  } watcher;
  watcher.status = window->statusLine();
  watcher.pausing = pausing;
  window->flashPreview()->installEventFilter(&watcher);
  QTimer ask;
  QObject::connect(&ask, &QTimer::timeout, [&] {
    if (window->statusLine()->text() == pausing) window->flashPreview()->update();
  });
  ask.start(20);
  ModalWatcher boxes;
  window->RunCommand(mw::kAutoProgram);
  ask.stop();
  window->flashPreview()->removeEventFilter(&watcher);
  EXPECT_EQ(Status(), LookupMessage(msg::kAutoProgramDoneNothing));
  EXPECT_TRUE(boxes.boxes.isEmpty()) << boxes.boxes.join("|").toStdString();
  EXPECT_GT(watcher.paintedWhilePausing, 0);
}

// A click on the status line opens Project Settings; after OK the window shows the part
// chosen there and the title marks the project modified.
TEST_F(MainWindowTest, StatusLineOpensProjectSettings) {
  Open("\"torvu\" \"" + WriteProject("p.qx2") + "\"");
  const int mega16 = FindByName("ATmega16/16A");
  WhenModal<COptionsDlg>([mega16](COptionsDlg& dialog) {
    FindControlAs<QComboBox>(&dialog, COptionsDlg::kDeviceList)->setCurrentIndex(mega16);
    // The project has no delays: its Flash PAGE value 0 would be refused, ticked or not.
    FindControlAs<QLineEdit>(&dialog, ids::options::kFlashPageDelayValue)->setText("15");
    FindControlAs<QPushButton>(&dialog, layouts::kIdOk)->click();
  });
  QTest::mouseClick(window->statusLine(), Qt::LeftButton);
  EXPECT_EQ(window->workbench().deviceIndex(), mega16);
  EXPECT_EQ(window->deviceList()->currentText().toStdString(), "ATmega16/16A");
  EXPECT_NE(Title().find('*'), std::string::npos) << Title();
}

// Without a port a command that needs the board stops at once with the same words; Lock&Fuse
// Bits reads the part before its dialog opens, so without a board nothing opens.
TEST_F(MainWindowTest, CommandsThatNeedTheBoardStopWithoutAPort) {
  settings->WritePortAndSpeed(0, 0);
  WhenModal<CBoardDlg>([](CBoardDlg& dialog) { dialog.reject(); });
  Open();
  for (int command : {mw::kReadFlash, mw::kReadEeprom, mw::kLockFuseBits}) {
    SCOPED_TRACE(command);
    window->ui().SetStatus("");
    ModalWatcher watcher;
    window->RunCommand(command);
    EXPECT_EQ(Status(), LookupMessage(msg::kSelectPortOrSearch));
    ASSERT_EQ(watcher.boxes.size(), 1);
    EXPECT_EQ(watcher.boxes[0].toStdString(), LookupMessage(msg::kNoBoardSpecified));
  }
}

QString Plain(QString caption) { return caption.remove('&'); }

TEST_F(MainWindowTest, LanguageCommandTranslatesTheWholeWindowAndIsWrittenOnClose) {
  Open();
  WhenModal<CLanguageDlg>([](CLanguageDlg& dialog) {
    FindControlAs<QRadioButton>(&dialog, CLanguageDlg::kRussian)->click();
    FindControlAs<QPushButton>(&dialog, layouts::kIdOk)->click();
  });
  window->RunCommand(mw::kLanguage);
  ASSERT_TRUE(IsRussian());

  QMenuBar* bar = FindMenuBar(window.get());
  const QList<QAction*> top = TopLevelMenuActions(bar);
  ASSERT_EQ(top.size(), 6);
  EXPECT_EQ(Plain(top[0]->text()), QString::fromUtf8("Проект"));
  EXPECT_EQ(top[1]->text(), "&Flash");
  EXPECT_EQ(top[2]->text(), "&Eeprom");
  EXPECT_EQ(Plain(FindMenuCommand(bar, mw::kNewProject)->text()), QString::fromUtf8("Новый"));
  // Help stays at the right-hand end.
  auto* corner = qobject_cast<QMenuBar*>(bar->cornerWidget(Qt::TopRightCorner));
  ASSERT_NE(corner, nullptr);
  EXPECT_TRUE(corner->actions().contains(top[5]));
  EXPECT_GE(corner->width(), corner->sizeHint().width()) << "the longer caption goes behind the overflow arrow";
  EXPECT_EQ(Title(), std::string(kUnspecified) + " - " + LookupMessage(msg::kProgramTitle));
  EXPECT_EQ(Text(mw::kProgramEeprom), ProgramEepromCaption(window->workbench().device()));
  EXPECT_NE(Text(mw::kProgramEeprom), "Program Eeprom");

  // The toolkit's own buttons follow where its Russian texts are installed.
  if (QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm")) {
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
  }

  window.reset();
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
  EXPECT_EQ(SettingsStore(dir / "torvu.ini").ReadInt("Language", "Russian", 0), 1);
}

// An operation's text is on the screen before the operation waits on the board: the status
// line is painted when it is set, not when the event loop next comes round.
TEST_F(MainWindowTest, TheStatusLineIsPaintedWhenItIsSet) {
  Open();
  struct PaintWatcher : QObject {
    QStringList painted;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) painted << static_cast<QLabel*>(watched)->text();
      return false;
    }
  } watcher;
  window->statusLine()->installEventFilter(&watcher);
  window->ui().SetStatus(FormatMessage(msg::kConnectingToCom, 1));
  EXPECT_EQ(watcher.painted, QStringList{QString::fromStdString(FormatMessage(msg::kConnectingToCom, 1))});
  window->statusLine()->removeEventFilter(&watcher);
}

TEST_F(MainWindowTest, ProgramAndVerifyRoundOnTheVirtualBoardBehindTheProgressDialog) {
  Open("\"torvu\" \"" + WriteProject("m8.qx2") + "\"");
  StartBoard(false);
  const std::vector<uint8_t> firmware = RandomBytes(100, 7);
  window->HandleDrop({QString::fromStdString(WriteHex("fw.hex", firmware))}, Inside(mw::kFlashFrame));
  ASSERT_TRUE(Enabled(mw::kProgramFlash));

  ModalWatcher watcher;
  FindControlAs<QPushButton>(window.get(), mw::kProgramFlash)->click();
  EXPECT_EQ(Status(), FormatMessage(msg::kFlashProgramDone, 100));
  const std::vector<uint8_t> flash = BoardFlash();
  EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), flash.begin()));

  FindControlAs<QPushButton>(window.get(), mw::kVerifyFlash)->click();
  EXPECT_EQ(Status(), FormatMessage(msg::kFlashVerifyOk, 100));
  EXPECT_TRUE(watcher.boxes.isEmpty()) << watcher.boxes.join("|").toStdString();
  EXPECT_GE(watcher.progressCaptions.size(), 1);
  EXPECT_FALSE(window->workbench().link().connected());
}

// For an AT45 part the Program EEPROM button sets the "power of 2" page size, after a question
// that cannot be answered OK by Enter alone: its default is Cancel, which changes nothing.
TEST_F(MainWindowTest, PowerOf2FromTheProgramEepromButton) {
  Open("\"torvu\" \"" + WriteProject("m8.qx2") + "\"");
  StartBoard(false, "AT45DB011D");
  window->workbench().ChooseDevice(FindByName("AT45DB011D"));
  window->Refresh();
  ASSERT_TRUE(Enabled(mw::kProgramEeprom));
  ASSERT_EQ(Text(mw::kProgramEeprom), kPowerOf2Caption);
  const auto binaryPages = [this] {
    return board->Inspect(
        [](sim::BoardModel& m) { return dynamic_cast<sim::At45Target&>(m.target()).binaryPagesAfterPowerUp(); });
  };
  const std::string question = "Set \"power of 2\" bit for AT45 memory?\nThis operation could not be reverted.";

  {
    // Enter on the question: the default button, Cancel.
    ModalWatcher watcher;
    FindControlAs<QPushButton>(window.get(), mw::kProgramEeprom)->click();
    ASSERT_EQ(watcher.boxes.size(), 1) << watcher.boxes.join("|").toStdString();
    EXPECT_EQ(watcher.boxes[0].toStdString(), question);
    EXPECT_EQ(Status(), "Set \"power of 2\" bit for AT45 memory was cancelled.");
    EXPECT_FALSE(binaryPages());
  }

  // OK chosen on purpose.
  QStringList boxes;
  QString defaultButton;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    boxes << box->text();
    if (boxes.size() == 1) {
      defaultButton = box->defaultButton() != nullptr ? box->defaultButton()->text() : QString();
      box->button(QMessageBox::Ok)->click();
    } else {
      box->accept();
    }
  });
  answer.start(10);
  FindControlAs<QPushButton>(window.get(), mw::kProgramEeprom)->click();
  answer.stop();
  EXPECT_EQ(Status(), "Set \"power of 2\" bit for AT45 memory is Done!");
  ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
  EXPECT_EQ(boxes[0].toStdString(), question);
  EXPECT_EQ(defaultButton.remove('&'), QMessageBox(QMessageBox::NoIcon, "", "", QMessageBox::Cancel).button(QMessageBox::Cancel)->text().remove('&'));
  EXPECT_EQ(boxes[1].toStdString(), "To complete \"power of 2\" bit programming power cycle the device.");
  EXPECT_TRUE(binaryPages());
  EXPECT_FALSE(window->workbench().link().connected());
}

TEST_F(MainWindowTest, CancelInTheProgressDialogStopsProgrammingOnThePacedBoard) {
  Open("\"torvu\" \"" + WriteProject("m8.qx2") + "\"");
  StartBoard(true);  // 19200 baud: the whole Flash takes seconds
  const std::vector<uint8_t> firmware = RandomBytes(0x2000, 9);
  window->HandleDrop({QString::fromStdString(WriteHex("big.hex", firmware))}, Inside(mw::kFlashFrame));

  bool cancelled = false;
  ModalWatcher watcher([&cancelled](ProgressDialog& dialog) {
    if (!cancelled && dialog.bar()->value() > 0) {
      cancelled = true;
      dialog.cancelButton()->click();
    }
  });
  window->RunCommand(mw::kProgramFlash);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(Status(), LookupMessage(msg::kProgrammingCancelled));
  EXPECT_GT(watcher.maxPercent, 0);
  EXPECT_LT(watcher.maxPercent, 100);
  const std::vector<uint8_t> flash = BoardFlash();
  EXPECT_EQ(flash.back(), 0xFF);  // the last page was never written
  EXPECT_FALSE(window->workbench().link().connected());
  EXPECT_FALSE(window->workbench().flashImage().busy());
}

// Advanced > Update firmware version... on a board that runs only its loader: the settings
// dialog shows both versions, and while the image goes out Cancel is hidden and Escape does
// nothing; the board then holds our image and the status line says so.
TEST_F(MainWindowTest, FirmwareUpdateCannotBeCancelled) {
  Open();
  sim::BoardOptions options;
  options.noFirmware = true;
  board = std::make_unique<sim::VirtualBoard>(options);
  std::string error;
  ASSERT_TRUE(board->Start(error)) << error;
  window->workbench().SetPortPath(board->path());

  QString shownCurrent, shownNew;
  bool normalPreset = false;
  WhenModal<CSelfProgramSettings>([&](CSelfProgramSettings& dialog) {
    shownCurrent = dialog.ControlAs<QLabel>(CSelfProgramSettings::kCurrentVersion)->text();
    shownNew = dialog.ControlAs<QLabel>(CSelfProgramSettings::kNewVersion)->text();
    normalPreset = dialog.ControlAs<QRadioButton>(CSelfProgramSettings::kNormalSpeed)->isChecked();
    dialog.ControlAs<QPushButton>(layouts::kIdOk)->click();
  });
  int looks = 0;
  bool cancelShown = false;
  bool escapeCancelled = false;
  ModalWatcher watcher([&](ProgressDialog& dialog) {
    ++looks;
    cancelShown = cancelShown || !dialog.cancelButton()->isHidden();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    escapeCancelled = escapeCancelled || dialog.userCancelled() || !dialog.isVisible();
  });
  window->RunCommand(ids::main_window::kUpdateFirmware);

  EXPECT_EQ(shownCurrent.toStdString(), "Bootloader");
  EXPECT_EQ(shownNew.toStdString(), "1.0c");
  EXPECT_TRUE(normalPreset);
  EXPECT_GT(looks, 0);
  EXPECT_FALSE(cancelShown);
  EXPECT_FALSE(escapeCancelled);
  EXPECT_EQ(watcher.boxes, QStringList{QString::fromUtf8(LookupMessage(msg::kPowerCycleForBootloader))});
  EXPECT_EQ(Status(), "Version successfully updated");
  const std::vector<uint8_t> received = board->Inspect([](sim::BoardModel& m) { return m.uploadedImage(); });
  EXPECT_TRUE(std::equal(received.begin(), received.end(), FirmwareImage().begin(), FirmwareImage().end()));
  EXPECT_FALSE(window->workbench().link().connected());
}

// Closing the window while a program runs: the run stops as after Cancel, the board leaves
// programming mode and is back at 19200 baud, and the window closes once that is done.
TEST_F(MainWindowTest, ClosingTheWindowDuringProgrammingCancelsAndDisconnects) {
  Open("\"torvu\" \"" + WriteProject("m8.qx2") + "\"");
  StartBoard(true);
  const std::vector<uint8_t> firmware = RandomBytes(0x2000, 11);
  window->HandleDrop({QString::fromStdString(WriteHex("big.hex", firmware))}, Inside(mw::kFlashFrame));
  window->show();

  bool closed = false;
  ModalWatcher watcher([&](ProgressDialog& dialog) {
    if (!closed && dialog.bar()->value() > 0) {
      closed = true;
      window->close();
    }
  });
  window->RunCommand(mw::kProgramFlash);
  ASSERT_TRUE(closed);
  EXPECT_TRUE(window->isVisible()) << "the window waits for the run to end";
  EXPECT_EQ(Status(), LookupMessage(msg::kProgrammingCancelled));
  EXPECT_FALSE(window->workbench().link().connected());
  EXPECT_EQ(board->Inspect([](sim::BoardModel& m) { return m.baudRate(); }), 19200);
  EXPECT_TRUE(watcher.boxes.isEmpty()) << watcher.boxes.join("|").toStdString();
  QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 2000);
}

// Every way of replacing the project asks the question Exit asks while work is unsaved:
// Cancel keeps the project and the edited byte, No replaces them, Yes saves first.
TEST_F(MainWindowTest, ReplacingTheProjectAsksAboutUnsavedWorkFirst) {
  using R = QMessageBox::ButtonRole;
  struct Case {
    const char* name;
    int command;  // 0: the other project dropped onto the window
    R answer;
  };
  const Case cases[] = {
      {"New, Cancel", mw::kNewProject, R::RejectRole},       {"New, No", mw::kNewProject, R::NoRole},
      {"Open, Cancel", mw::kOpenProject, R::RejectRole},      {"Open, No", mw::kOpenProject, R::NoRole},
      {"Open, Yes", mw::kOpenProject, R::YesRole},            {"Reload, Cancel", mw::kReloadProject, R::RejectRole},
      {"Close, Cancel", mw::kCloseProject, R::RejectRole},     {"Close, No", mw::kCloseProject, R::NoRole},
      {"recent, Cancel", kFirstRecentCommand, R::RejectRole},    {"recent, No", kFirstRecentCommand, R::NoRole},
      {"dropped, Cancel", 0, R::RejectRole},       {"dropped, No", 0, R::NoRole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string other = WriteProject("other.qx1");
    const std::string project = WriteProject("mine.qx2");
    const std::string hex = WriteHex("mine.hex", {0x11, 0x22, 0x33, 0x44});
    window = std::make_unique<CQX1Dlg>(*settings);
    window->Initialise("\"torvu\" \"" + project + "\"", dir.string());
    window->show();
    window->recent().AddRecent(project);
    window->recent().AddRecent(other);  // the first recent project is the other one
    window->HandleDrop({QString::fromStdString(hex)}, Inside(mw::kFlashFrame));
    window->flashPreview()->setFocus();
    CPreview* pane = window->flashPreview();
    const CellBox cell = pane->layout().HexCellBox(0, 0);
    QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
    QTest::keyClicks(pane, "55");
    ASSERT_EQ(window->workbench().flashImage().data()[0], 0x55);

    Answers answers({c.answer}, QString::fromStdString(other));
    if (c.command == 0) {
      window->HandleDrop({QString::fromStdString(other)}, Inside(mw::kFlashFrame));
    } else {
      window->RunCommand(c.command);
    }
    ASSERT_EQ(answers.boxes.size(), 1) << answers.boxes.join("|").toStdString();
    EXPECT_EQ(answers.boxes[0], "Save the changes before closing?");
    const MemoryImage& flash = window->workbench().flashImage();
    if (c.answer == R::RejectRole) {
      EXPECT_EQ(window->workbench().project().fileName(), project);
      EXPECT_EQ(flash.data()[0], 0x55);
      EXPECT_TRUE(flash.modified());
      EXPECT_EQ(Title(), project + "* - " + LookupMessage(msg::kProgramTitle));
    } else {
      EXPECT_NE(Title(), project + "* - " + LookupMessage(msg::kProgramTitle));
    }
    EXPECT_EQ(ReadAll(hex).substr(9, 2), c.answer == R::YesRole ? "55" : "11") << "saved only after Yes";
    window.reset();
  }
}

// A pane's edited or read-back bytes are not replaced by a load without a question: Load,
// Reload and a dropped file ask Save / Discard / Cancel; Cancel keeps the bytes, the "*" and
// the question of Exit. Auto-program asks once before the run for both reloaded images.
TEST_F(MainWindowTest, LoadingOverUnsavedBytesAsksFirst) {
  using R = QMessageBox::ButtonRole;
  const std::string project = Write("load.qx2", "[Files]\nFlash=[Unspecified]\n[Settings]\nResetStrobeLength=20\n[Device]\nDeviceNo=17\n");
  const std::string hex = WriteHex("load.hex", {0x11, 0x22, 0x33, 0x44});
  const std::string other = WriteHex("other.hex", {0x66, 0x77});
  Open("\"torvu\" \"" + project + "\"");
  StartBoard(false);
  MemoryImage& flash = window->workbench().flashImage();
  const auto typeAtZero = [&] {
    window->HandleDrop({QString::fromStdString(hex)}, Inside(mw::kFlashFrame));
    ASSERT_FALSE(flash.modified());
    CPreview* pane = window->flashPreview();
    const CellBox cell = pane->layout().HexCellBox(0, 0);
    QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
    QTest::keyClicks(pane, "55");
    ASSERT_EQ(flash.data()[0], 0x55);
  };
  struct Case {
    const char* name;
    std::function<void()> load;
  };
  const Case cases[] = {
      {"Load", [&] { window->RunCommand(mw::kLoadFlash); }},
      {"Reload", [&] { window->RunCommand(mw::kReloadFlash); }},
      {"drop", [&] { window->HandleDrop({QString::fromStdString(other)}, Inside(mw::kFlashFrame)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    typeAtZero();
    {
      Answers answers({R::RejectRole}, QString::fromStdString(other));
      c.load();
      ASSERT_EQ(answers.boxes.size(), 1);
      EXPECT_EQ(answers.boxes[0].toStdString(), LookupMessage(msg::kSaveImageBeforeReplacing));
      EXPECT_EQ(answers.defaults[0], "Save") << "Enter saves: nothing is lost by it";
    }
    EXPECT_EQ(flash.data()[0], 0x55);
    EXPECT_EQ(Text(mw::kFlashFileLine), hex + "*");
    {
      Answers answers({R::NoRole}, QString::fromStdString(other));
      c.load();
      ASSERT_EQ(answers.boxes.size(), 1);
    }
    EXPECT_FALSE(flash.modified());
    EXPECT_EQ(ReadAll(hex).substr(9, 2), "11") << "Discard saves nothing";
  }
  // Save writes the edit to its file before the file is loaded again.
  typeAtZero();
  {
    Answers answers({R::YesRole});
    window->RunCommand(mw::kReloadFlash);
  }
  EXPECT_EQ(flash.data()[0], 0x55);
  EXPECT_EQ(ReadAll(hex).substr(9, 2), "55");

  // Bytes read from the part into a closed pane have no file: Save asks for one, and a
  // cancelled prompt keeps them.
  window->RunCommand(ids::main_window::kCloseFlash);
  {
    ModalWatcher watcher;
    window->RunCommand(mw::kReadFlash);
  }
  ASSERT_TRUE(flash.modified());
  const std::vector<uint8_t> read(flash.data().begin(), flash.data().end());
  {
    Answers answers({R::YesRole});  // the file prompt is cancelled
    window->HandleDrop({QString::fromStdString(other)}, Inside(mw::kFlashFrame));
    EXPECT_EQ(answers.boxes.size(), 1);
  }
  EXPECT_TRUE(std::equal(read.begin(), read.end(), flash.data().begin(), flash.data().end()));

  // Auto-program with both reloads: one question for both images, before anything runs;
  // Cancel runs nothing.
  window->HandleDrop({QString::fromStdString(WriteHex("e.hex", {1, 2}))}, Inside(mw::kEepromFrame));
  window->workbench().eepromImage().SetByte(0, 9);
  ProjectOptions options = window->workbench().project().options();
  options.autoFlashReload = options.autoEepromReload = options.autoFlashProgram = true;
  window->workbench().project().SetOptions(options);
  window->ui().SetStatus("before");
  {
    Answers answers({R::RejectRole});
    window->RunCommand(mw::kAutoProgram);
    ASSERT_EQ(answers.boxes.size(), 1);
    EXPECT_EQ(answers.boxes[0].toStdString(), LookupMessage(msg::kSaveImagesBeforeAutoProgram));
  }
  EXPECT_EQ(Status(), "before");
  EXPECT_TRUE(flash.modified());
  EXPECT_TRUE(window->workbench().eepromImage().modified());
}

// A refused Auto-program run does not leave the last part's "DONE" and green bytes on the
// screen: each run starts by taking them away and ends with its own outcome.
TEST_F(MainWindowTest, ARefusedAutoProgramShowsItsOwnOutcome) {
  const std::string firmware = WriteHex("fw.hex", RandomBytes(64, 3));
  const std::string project =
      Write("auto.qx2", "[Files]\nFlash=" + firmware + "\n[Settings]\nResetStrobeLength=20\nCheckSign=1\n[AutoProgram]\n"
                        "AutoFlashProgram=1\nAutoFlashVerify=1\n[Device]\nDeviceNo=17\n");
  struct Case {
    const char* name;
    std::function<void()> refuse;
    std::function<void()> undo;
  };
  int holder = -1;
  const Case cases[] = {
      {"a store that cannot be opened",
       [&] { settings->WriteProductionStore("sqlite:" + (dir / "no" / "such" / "folder" / "line.db").string()); },
       [&] { settings->WriteProductionStore(""); }},
      {"a busy port",
       [&] {
         holder = ::open(board->path().c_str(), O_RDWR | O_NOCTTY);
         ASSERT_GE(holder, 0);
         ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
       },
       [&] { ::close(holder); }},
      {"a signature refused",
       [&] { window->workbench().ChooseDevice(FindByName("ATmega16/16A")); },
       [&] { window->workbench().ChooseDevice(FindByName("ATmega8/8A")); }},
  };
  Open("\"torvu\" \"" + project + "\"");
  StartBoard(false);
  const auto verifiedBytes = [&] {
    const auto marks = window->workbench().flashImage().marks();
    return std::count(marks.begin(), marks.end(), ImageMark::Verified);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      ModalWatcher watcher;
      window->RunCommand(mw::kAutoProgram);
      ASSERT_EQ(Status(), FormatMessage(msg::kAutoProgramDoneFlash, 64)) << watcher.boxes.join("|").toStdString();
      ASSERT_GT(verifiedBytes(), 0);
    }
    c.refuse();
    QStringList shown;
    {
      ModalWatcher watcher;  // boxes take their default: the signature question No
      window->RunCommand(mw::kAutoProgram);
      shown = watcher.boxes;
    }
    c.undo();
    EXPECT_FALSE(shown.isEmpty()) << "the refusal says why";
    EXPECT_EQ(Status().rfind("Autoprogram: ERROR", 0), 0u) << Status();
    EXPECT_EQ(verifiedBytes(), 0) << "no byte stays green from the part before";
  }
}

// The waits of the window's own commands keep it painted: a repaint asked for in the middle of
// a 1000 ms reset strobe (Read signature) and while Recover board waits for answers is done
// then, not after the command.
TEST_F(MainWindowTest, TheWindowPaintsDuringTheStrobeAndRecover) {
  Open("\"torvu\" \"" + Write("strobe.qx2", "[Files]\nFlash=[Unspecified]\n[Settings]\nResetStrobeLength=1000\n"
                                            "[Device]\nDeviceNo=17\n") + "\"");
  StartBoard(false);
  struct Case {
    int command;
    QString waiting;  // the status text of the wait
  };
  const Case cases[] = {
      {ids::main_window::kReadSignature, QString::fromStdString(FormatMessage(msg::kResetStrobe, 1000))},
      {ids::main_window::kRecoverBoard, QString::fromStdString(FormatMessage(msg::kRecoveringAt, 115200))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    struct PaintWatcher : QObject {
      QLabel* status = nullptr;
      QString waiting;
      int painted = 0;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && status->text() == waiting) ++painted;
        return false;
      }
    } watcher;
    watcher.status = window->statusLine();
    watcher.waiting = c.waiting;
    window->flashPreview()->installEventFilter(&watcher);
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, [&] {
      if (window->statusLine()->text() == c.waiting) window->flashPreview()->update();
    });
    ask.start(20);
    ModalWatcher boxes;
    window->RunCommand(c.command);
    ask.stop();
    window->flashPreview()->removeEventFilter(&watcher);
    EXPECT_GT(watcher.painted, 0) << Status();
    EXPECT_FALSE(window->workbench().link().connected());
  }
}

// A HEX file with a wrong checksum dropped onto a pane: the question's default is Cancel, and
// Enter loads nothing, neither the records nor the text as binary.
TEST_F(MainWindowTest, ABrokenHexFileIsNotLoadedByEnter) {
  Open();
  const std::string bad = Write("bad.hex", ":0100000001FF\n:00000001FF\n");
  ModalWatcher watcher;
  window->HandleDrop({QString::fromStdString(bad)}, Inside(mw::kFlashFrame));
  ASSERT_EQ(watcher.boxes.size(), 1);
  EXPECT_EQ(watcher.boxes[0].toStdString(), LookupMessage(msg::kHexChecksumLoadAnyway));
  EXPECT_FALSE(window->workbench().flashImage().HasData());
  EXPECT_EQ(Text(mw::kFlashFileLine), kUnspecified);
}

// Recent projects are kept as absolute paths, so a window started in another folder finds
// them; an entry an earlier version kept relative is shown as missing and opens nothing.
TEST_F(MainWindowTest, RecentProjectsAreKeptAbsolute) {
  const std::string project = WriteProject("here.qx2");
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  Open("\"torvu\" \"here.qx2\"");
  fs::current_path(before);
  EXPECT_EQ(window->recent().entries()[0], project);
  window.reset();

  settings->WriteString("Recent", "Project1", "old.qx2");
  settings->WriteString("Recent", "Project2", project);
  Write("old.qx2", ReadAll(project));  // there is such a file here, but nobody knows it was meant
  Open();
  QStringList items;
  std::function<void(QMenu*)> walk = [&](QMenu* menu) {
    for (QAction* item : menu->actions()) {
      if (item->menu()) walk(item->menu());
      if (item->data().toInt() == kFirstRecentCommand || item->data().toInt() == kFirstRecentCommand + 1) items << item->text();
    }
  };
  for (QAction* top : TopLevelMenuActions(FindMenuBar(window.get()))) {
    if (top->menu()) walk(top->menu());
  }
  EXPECT_EQ(items, (QStringList{"old.qx2 (missing)", QString::fromStdString(project)}));
  ModalWatcher watcher;
  window->RunCommand(kFirstRecentCommand);
  EXPECT_EQ(watcher.boxes, QStringList{QString::fromStdString(FormatMessage(msg::kErrorReadingProjectFile, "old.qx2"))});
  EXPECT_EQ(window->workbench().project().fileName(), kUnspecified);
  window->RunCommand(kFirstRecentCommand + 1);
  EXPECT_EQ(window->workbench().project().fileName(), project);
}

}  // namespace
}  // namespace torvu
