// Draws every dialog of the window into PNG files, so the layouts can be looked at and
// compared with their tables: ui_gallery <folder> [ru].
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/fuse_texts.h"
#include "app/messages.h"
#include "app/sck_and_strobe.h"
#include "app/settings_store.h"
#include "app/user_interface.h"
#include "images/hex_file.h"
#include "operations/device_check.h"
#include "operations/workbench.h"
#include "fake_preview_source.h"
#include "ui/board_dialogs.h"
#include "ui/firmware_dialog.h"
#include "ui/main_menu.h"
#include "ui/options_dialog.h"
#include "ui/qt_user_interface.h"
#include "ui/dialog_builder.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/lock_fuse_dialog.h"
#include "ui/preview.h"
#include "ui/progress_dialog.h"
#include "ui/main_window_view.h"
#include "ui/options_dialog.h"
#include "ui/qt_user_interface.h"
#include "app/message_ids.h"
#include "images/project.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <functional>
#include "ui/serial_format_dialog.h"
#include "ui/window_commands.h"
#include "ui/window_rules.h"
#include "ui/small_dialogs.h"
#include "ui/translate_window.h"

namespace {

using namespace torvu;

class IdleTask : public ProgressRunner {
 public:
  bool StartWorker() override { return true; }
  bool done() const override { return false; }
  int FinishWorker() override { return 0; }
  void RequestCancel() override {}
  bool cancellable() const override { return true; }
};

// Dialogs that run operations get a Workbench that says nothing.
class SilentUserInterface : public UserInterface {
 public:
  void SetStatus(const std::string&) override {}
  BoxAnswer ShowMessageBox(const MessageBoxRequest&) override { return BoxAnswer::Ok; }
  std::optional<std::string> AskFileName(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<LoadAddressAnswer> AskLoadAddress(const std::string&) override { return std::nullopt; }
};

void Save(QWidget& widget, const QString& folder, const QString& name) {
  widget.show();
  QApplication::processEvents();
  // The frame the window manager draws is not part of the grab; the title goes in the name.
  widget.grab().save(folder + "/" + name + ".png");
  widget.hide();
}

// Saves the first modal window that `open` shows, then closes it.
void SaveModal(const QString& folder, const QString& name, const std::function<void()>& open) {
  QTimer grabber;
  QObject::connect(&grabber, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    grabber.stop();
    QApplication::processEvents();
    modal->grab().save(folder + "/" + name + ".png");
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      box->escapeButton() != nullptr ? box->escapeButton()->click() : box->reject();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    }
  });
  grabber.start(20);
  open();
}

// The main window's widgets with two filled images, as the program shows them.
class MainWindowPreview : public MainWindowView {
 public:
  MainWindowPreview() : m_flash(0x1A0), m_eeprom(40, 0x00) {
    for (size_t i = 0; i < m_flash.bytes.size(); ++i) {
      m_flash.bytes[i] = static_cast<uint8_t>(i * 7);
      m_flash.marks[i] = static_cast<int>((i / 48) % 7);
    }
    flashPreview()->SetSource(&m_flash);
    eepromPreview()->SetSource(&m_eeprom);
    familyList()->addItem("ATmega...");
    deviceList()->addItem("ATmega8/8A");
    for (const SckPeriod& period : kSckPeriods) sckList()->addItem(QString::fromUtf8(period.label));
    sckList()->setCurrentIndex(kDefaultSpiPeriod);
    FindControlAs<QLabel>(this, 1003)->setText("/home/user/blink.hex");
    FindControlAs<QLabel>(this, 1004)->setText("[Unspecified]");
    statusLine()->setText(QString::fromUtf8(LookupMessage(1016)));
    TranslateWindow(this, layouts::kMainWindowDialog);
    const DeviceRecord& device = DeviceAt(kDefaultDevice);
    ApplyMainWindowRefresh(this, ComputeEnables(device, device, true, false), ProgramEepromCaption(device),
                           MainWindowTitle("[Unspecified]", false));
  }

 private:
  testing::FakePreviewSource m_flash;
  testing::FakePreviewSource m_eeprom;
};

// Shows a box through the window's own user interface and saves it while it is open.
void SaveBox(QtUserInterface& ui, const std::string& text, BoxButtons buttons, const QString& folder, const QString& name) {
  QTimer::singleShot(0, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      box->grab().save(folder + "/" + name + ".png");
      qobject_cast<QMessageBox*>(box)->done(QMessageBox::No);
    }
  });
  MessageBoxRequest request;
  request.text = text;
  request.caption = LookupMessage(1016);
  request.icon = buttons == BoxButtons::Ok ? BoxIcon::Information : BoxIcon::Question;
  request.buttons = buttons;
  request.defaultAnswer = buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No;
  ui.ShowMessageBox(request);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? argv[1] : ".";
  QDir().mkpath(folder);
  const bool russian = argc > 2 && QString(argv[2]) == "ru";
  SetRussian(russian);
  const QString suffix = russian ? "_ru" : "";

  MainWindowPreview main;
  Save(main, folder, "main_102" + suffix);
  main.resize(main.width() + 120, main.height() + 80);
  Save(main, folder, "main_102_grown" + suffix);

  CBoardDlg board(15, 1);
  Save(board, folder, "board_130" + suffix);
  CBoardAdvDlg advanced({0, 5, 10, 0});
  Save(advanced, folder, "board_advanced_139" + suffix);
  CLanguageDlg language(russian);
  Save(language, folder, "language_148" + suffix);
  CLoadAddressDlg address(0x1A0);
  Save(address, folder, "load_address_149" + suffix);
  CProductionStoreDlg productionStore("sqlite:/srv/line/production.db");
  Save(productionStore, folder, "production_store_151" + suffix);
  CAboutDlg about;
  Save(about, folder, "about_132" + suffix);

  SilentUserInterface silent;
  SettingsStore store(QDir(folder).filePath("gallery.ini").toStdString());
  Workbench bench(silent, store);
  LockFuseSettings bits;
  bits.canRead = true;
  bits.lockMode = 1;
  bits.fuse[13] = bits.fuse[9] = bits.fuse[10] = bits.fuse[0] = true;
  bits.bootLock[0] = true;
  CLockFuseDlg lockFuse(bench, FindByName("ATmega8/8A"), bits);
  Save(lockFuse, folder, "lock_fuse_140_atmega8" + suffix);
  CLockFuseDlg lockFusePwm(bench, FindByName("AT90PWM1/2B/3B"), bits);
  Save(lockFusePwm, folder, "lock_fuse_140_at90pwm" + suffix);
  CLockFuseDlg lockFuse89(bench, FindByName("AT89S8253"), LockFuseSettings{});
  lockFuse89.SetAutoProgramMode(true);
  Save(lockFuse89, folder, "lock_fuse_140_at89s8253_auto" + suffix);

  // A device path typed for "COM".
  CBoardDlg boardPath(13, 0, nullptr, {}, "/dev/pts/7");
  Save(boardPath, folder, "board_130_typed_path" + suffix);

  ProjectSettings project;
  COptionsDlg options(project, {});
  Save(options, folder, "project_settings_138" + suffix);

  // The formats of the serial numbers, the EEPROM's as text after a prefix.
  SerialFormatDialog formats({.name = "le2", .prefix = {}, .suffix = {}}, {.name = "dec6", .prefix = "SN-", .suffix = {}},
                             [](bool isFlash, const SerialFormatText&) -> std::optional<int64_t> {
                               return isFlash ? std::optional<int64_t>(0x1234) : std::optional<int64_t>(123);
                             });
  Save(formats, folder, "serial_formats" + suffix);

  CSelfProgramSettings firmware(LookupMessage(1189), "1.0c");
  Save(firmware, folder, "self_program_150" + suffix);

  // Each menu of the bar, opened.
  QWidget menuHost;
  QMenuBar* bar = BuildMainMenu({}, &menuHost);
  menuHost.resize(700, 30);
  bar->resize(700, bar->sizeHint().height());
  menuHost.show();
  int menuNumber = 0;
  for (QAction* top : TopLevelMenuActions(bar)) {
    QMenu* menu = top->menu();
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    menu->grab().save(folder + QString("/menu_%1%2.png").arg(menuNumber++).arg(suffix));
    menu->hide();
  }

  QtUserInterface boxes(nullptr, nullptr);
  std::array<int, 3> otherSignature = {0x1E, 0x94, 0x03};
  SaveBox(boxes, OtherPartQuestion(DeviceAt(FindByName("ATmega8/8A")), otherSignature), BoxButtons::YesNo, folder,
          "box_signature_question" + suffix);
  SaveBox(boxes, OtherPartQuestion(DeviceAt(FindByName("ATmega8/8A")), {0x1E, 0x97, 0x7F}), BoxButtons::YesNo,
          folder, "box_signature_question_unknown" + suffix);
  SaveBox(boxes,
          FormatMessage(2029, std::string("/home/user/blink-atmega16.elf"), std::string("ATmega16/16A"), 0x1E, 0x94,
                        0x03, std::string("ATmega8/8A")) +
              ".\n" + LookupMessage(2123),
          BoxButtons::YesNo, folder, "box_lock_fuse_from_file" + suffix);
  LockFuseSettings dangerous;
  dangerous.fuse.fill(true);
  SaveBox(boxes, FuseWarningText(ModelOf(FindByName("ATmega8/8A")), dangerous), BoxButtons::YesNo, folder,
          "box_fuse_warning" + suffix);
  SaveBox(boxes, LookupMessage(1195), BoxButtons::Ok, folder, "box_firmware_power_cycle" + suffix);
  CProductionStoreDlg refusal("postgresql://line:secret@db.example/production");
  refusal.show();
  QTimer::singleShot(0, [&] {
    if (QWidget* box = QApplication::activeModalWidget(); box && box != &refusal) {
      box->grab().save(folder + "/box_password_refusal" + suffix + ".png");
      qobject_cast<QMessageBox*>(box)->done(QMessageBox::Ok);
    }
  });
  FindControlAs<QPushButton>(&refusal, ids::kOk)->click();
  refusal.hide();

  // The questions and boxes that keep work from being lost and report a failure once.
  QLabel status;
  QtUserInterface ui(&main, &status);
  const QStringList changes = {QString::fromUtf8(InLanguage("Flash image: /home/user/blink.hex", "Образ Flash: /home/user/blink.hex"))};
  SaveModal(folder, "question_replace_project" + suffix, [&] { AskSaveBeforeClose(&main, changes); });
  SaveModal(folder, "question_replace_image" + suffix,
            [&] { AskSaveOrDiscard(&main, QString::fromUtf8(LookupMessage(msg::kSaveImageBeforeReplacing)), changes); });
  SaveModal(folder, "question_autoprogram_reload" + suffix,
            [&] { AskSaveOrDiscard(&main, QString::fromUtf8(LookupMessage(msg::kSaveImagesBeforeAutoProgram)), changes); });
  SaveModal(folder, "question_hex_checksum" + suffix, [&] { ui.ShowMessageBox(HexChecksumQuestion()); });
  SaveModal(folder, "question_load_at_overlap" + suffix, [&] {
    AskYesNo(ui, BoxOwner::MainWindow, LookupMessage(msg::kFileWillOverlap), LookupMessage(msg::kProgramTitle),
             BoxIcon::Question, BoxAnswer::No);
  });
  SaveModal(folder, "box_programming_failed" + suffix, [&] {
    InfoBox(ui, BoxOwner::MainWindow,
            FormatMessage(msg::kBoardFailureHint,
                          std::string(LookupMessage(msg::kErrorProgrammingFlash)) + ": " + LookupMessage(msg::kConnectionError),
                          ui.RecoverBoardCommand()));
  });
  {
    ProjectSettings project;
    COptionsDlg options(project, {});
    options.show();
    FindControlAs<QCheckBox>(&options, 1067)->setChecked(true);
    FindControlAs<QLineEdit>(&options, 1068)->setText("12G4");
    SaveModal(folder, "options_serial_address_refused" + suffix, [&] { FindControlAs<QPushButton>(&options, layouts::kIdOk)->click(); });
  }
  main.statusLine()->setText(QString::fromUtf8(LookupMessage(msg::kAutoProgramNothingProgrammed)));
  Save(main, folder, "main_102_autoprogram_refused" + suffix);

  IdleTask task;
  ProgressDialog progress(task);
  progress.BeginProgress(LookupMessage(1071), LookupMessage(1072));
  progress.ShowPercent(42, FormatMessage(1151, 42));
  progress.show();
  for (int frame = 0; frame < 3; ++frame) {
    QApplication::processEvents();
    progress.grab().save(folder + QString("/progress_129_frame%1%2.png").arg(frame).arg(suffix));
    QEventLoop loop;
    QTimer::singleShot(230, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return 0;
}
