// The Project Settings dialog driven as a person would: fields typed, boxes ticked, OK or
// Cancel pressed, and the project checked afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "app/messages.h"
#include "devices/device_catalogue.h"
#include "ui/dialog_builder.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/options_dialog.h"
#include "ui/serial_format_dialog.h"
#include "scripted_ui.h"

#include <QSpinBox>

namespace torvu {
namespace {

using layouts::kIdCancel;
using layouts::kIdOk;

class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProjectOptions options = NewProjectOptions();
    options.deviceIndex = FindByName("ATmega8/8A");
    project.SetOptions(options);
    project.ClearModified();
  }

  void Change(const std::function<void(ProjectOptions&)>& change) {
    ProjectOptions options = project.options();
    change(options);
    project.SetOptions(options);
    project.ClearModified();
  }

  std::unique_ptr<COptionsDlg> Open(COptionsDlg::LockFuseEditor editor = {}) {
    return std::make_unique<COptionsDlg>(project, std::move(editor));
  }

  template <typename T>
  static T* Control(COptionsDlg& dialog, int id) {
    return FindControlAs<T>(&dialog, id);
  }

  // Presses OK; every box that opens is closed and its text kept. True when the dialog closed.
  bool PressOk(COptionsDlg& dialog) {
    boxes.clear();
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes.push_back(box->text().toStdString());
        box->accept();
      }
    });
    watcher.start(5);
    bool closed = false;
    QObject::connect(&dialog, &QDialog::accepted, [&closed] { closed = true; });
    Control<QPushButton>(dialog, kIdOk)->click();
    return closed;
  }

  ProjectSettings project;
  std::vector<std::string> boxes;
};

TEST_F(OptionsDialogTest, StrobeLengthIsNormalisedAtOnceAndKeptAfterCancel) {
  const std::tuple<int, int, const char*> cases[] = {{120, 3, "150 ms"}, {5000, 6, "1000 ms"}, {20, 0, "20 ms"}};
  for (const auto& [stored, position, text] : cases) {
    Change([&](ProjectOptions& o) { o.resetStrobeLength = stored; });
    auto dialog = Open();
    EXPECT_EQ(Control<QSlider>(*dialog, COptionsDlg::kStrobeSlider)->value(), position) << stored;
    EXPECT_EQ(Control<QLabel>(*dialog, COptionsDlg::kStrobeText)->text().toStdString(), text);
    Control<QPushButton>(*dialog, kIdCancel)->click();
    EXPECT_EQ(project.options().resetStrobeLength, std::stoi(text));
    EXPECT_FALSE(project.modified());
  }
  auto dialog = Open();
  Control<QSlider>(*dialog, COptionsDlg::kStrobeSlider)->setValue(5);
  EXPECT_EQ(Control<QLabel>(*dialog, COptionsDlg::kStrobeText)->text().toStdString(), "500 ms");
  ASSERT_TRUE(PressOk(*dialog));
  EXPECT_EQ(project.options().resetStrobeLength, 500);
}

// A delay field whose override is ticked is checked; a refusal names the field and leaves the
// focus on it. A greyed-out field (override unticked) cannot be corrected, so its value is
// brought into range and taken. The Eeprom PAGE value takes any integer.
TEST_F(OptionsDialogTest, DelayFieldsAtAndPastTheirLimits) {
  struct Case {
    int check;
    int edit;
    bool ticked;
    const char* text;
    const char* refusal;  // nullptr: accepted
    int value;            // what the project holds after OK
    bool russian = false;
  };
  int32_t ProjectOptions::*const flashPage = &ProjectOptions::delayPageValue;
  const Case cases[] = {
      {1141, 1142, true, "2", "Flash PAGE: Enter an integer between 3 and 50.", 0},
      {1141, 1142, true, "3", nullptr, 3},
      {1141, 1142, true, "50", nullptr, 50},
      {1141, 1142, true, "51", "Flash PAGE: Enter an integer between 3 and 50.", 0},
      {1140, 1143, true, "36", nullptr, 36},
      {1140, 1143, true, "37", "Flash BYTE: Enter an integer between 0 and 36.", 0},
      {1147, 1148, true, "x", "Eeprom BYTE: Enter an integer.", 0},
      {1149, 1150, true, "500", nullptr, 500},
      {1149, 1150, true, "-3", nullptr, -3},
      {1141, 1142, true, "2", "Flash, страница: Введите целое число от 3 до 50.", 0, true},
      {1147, 1148, true, "x", "Eeprom, байт: Введите целое число.", 0, true},
      // Unticked: brought into range, never refused.
      {1141, 1142, false, "2", nullptr, 3},
      {1141, 1142, false, "51", nullptr, 50},
      {1140, 1143, false, "37", nullptr, 36},
      {1147, 1148, false, "x", nullptr, NewProjectOptions().delayByteValue2},
      {1149, 1150, false, "-3", nullptr, -3},
  };
  const std::pair<int, int32_t ProjectOptions::*> values[] = {{1142, flashPage},
                                                              {1143, &ProjectOptions::delayByteValue},
                                                              {1148, &ProjectOptions::delayByteValue2},
                                                              {1150, &ProjectOptions::delayPageValue2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.edit) + " " + c.text + (c.ticked ? " ticked" : " unticked"));
    SetRussian(c.russian);
    Change([](ProjectOptions& o) { o = NewProjectOptions(); });
    auto dialog = Open();
    dialog->show();
    ASSERT_FALSE(Control<QLineEdit>(*dialog, c.edit)->isEnabled()) << "override unticked at first";
    Control<QCheckBox>(*dialog, c.check)->setChecked(c.ticked);
    Control<QLineEdit>(*dialog, c.edit)->setText(c.text);
    const bool closed = PressOk(*dialog);
    SetRussian(false);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(closed);
      EXPECT_TRUE(boxes.empty());
      for (const auto& [edit, value] : values) {
        if (edit == c.edit) {
          EXPECT_EQ(project.options().*value, c.value);
        }
      }
    } else {
      EXPECT_FALSE(closed);
      EXPECT_EQ(boxes, std::vector<std::string>{c.refusal});
      EXPECT_EQ(dialog->focusWidget(), Control<QLineEdit>(*dialog, c.edit)) << "the focus is on the refused field";
    }
  }
}

TEST_F(OptionsDialogTest, EnableRuleFollowsTheCheckBoxes) {
  auto dialog = Open();
  const std::pair<int, int> pairs[] = {{1140, 1143}, {1141, 1142}, {1147, 1148}, {1149, 1150},
                                       {1067, 1068}, {1070, 1071}};
  for (const auto& [check, edit] : pairs) {
    EXPECT_FALSE(Control<QWidget>(*dialog, edit)->isEnabled()) << edit;
    Control<QCheckBox>(*dialog, check)->setChecked(true);
    EXPECT_TRUE(Control<QWidget>(*dialog, edit)->isEnabled()) << edit;
  }
  EXPECT_FALSE(Control<QWidget>(*dialog, COptionsDlg::kConfigure)->isEnabled());
}

TEST_F(OptionsDialogTest, AddressesAreHexadecimalAndKeepTheirValueOnNonsense) {
  Change([](ProjectOptions& o) {
    o.autoIncAddressFlash = 0xABC;
    o.autoIncAddress = 0x12;
  });
  auto dialog = Open();
  EXPECT_EQ(Control<QLineEdit>(*dialog, 1068)->text().toStdString(), "ABC");
  EXPECT_EQ(Control<QLineEdit>(*dialog, 1071)->text().toStdString(), "12");
  Control<QLineEdit>(*dialog, 1068)->setText("1fG0");
  Control<QLineEdit>(*dialog, 1071)->setText("G");
  ASSERT_TRUE(PressOk(*dialog));
  EXPECT_EQ(project.options().autoIncAddressFlash, 0x1F);
  EXPECT_EQ(project.options().autoIncAddress, 0x12);
}

// A counted serial number before the start of its image is refused (with no image loaded
// only that can be judged), as is a text that is no hexadecimal number; an address the
// counter does not use is not.
// What an erase keeps and "only what differs" reach the project with OK; a range list that is
// no list is refused by name and keeps the dialog open.
TEST_F(OptionsDialogTest, KeepAndCompareReachTheProject) {
  namespace id = ids::options;
  auto dialog = Open();
  Control<QLineEdit>(*dialog, id::kKeepRanges)->setText("eeprom:9-3");
  EXPECT_FALSE(PressOk(*dialog));
  EXPECT_EQ(boxes, (std::vector<std::string>{"Keep ranges: 'eeprom:9-3' ends before it starts"}));
  Control<QCheckBox>(*dialog, id::kKeepEeprom)->setChecked(true);
  Control<QCheckBox>(*dialog, id::kOnlyIfDifferent)->setChecked(true);
  Control<QCheckBox>(*dialog, id::kKeepSerialEeprom)->setChecked(true);
  Control<QCheckBox>(*dialog, id::kKeepUnit)->setChecked(true);
  Control<QLineEdit>(*dialog, id::kKeepRanges)->setText(" flash:0x1F00-0x1FFF ");
  EXPECT_TRUE(PressOk(*dialog));
  EXPECT_TRUE(project.options().keepEeprom);
  EXPECT_TRUE(project.options().onlyIfDifferent);
  // A part in repair: the EEPROM's number and the unit data kept, the Flash's number not.
  EXPECT_FALSE(project.options().keepSerialFlash);
  EXPECT_TRUE(project.options().keepSerial);
  EXPECT_TRUE(project.options().keepUnit);
  EXPECT_EQ(project.options().keepRanges, "flash:0x1F00-0x1FFF");
  auto again = Open();
  EXPECT_EQ(Control<QLineEdit>(*again, id::kKeepRanges)->text(), "flash:0x1F00-0x1FFF");
  EXPECT_TRUE(Control<QCheckBox>(*again, id::kKeepEeprom)->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(*again, id::kKeepSerialFlash)->isChecked());
  EXPECT_TRUE(Control<QCheckBox>(*again, id::kKeepSerialEeprom)->isChecked());
  EXPECT_TRUE(Control<QCheckBox>(*again, id::kKeepUnit)->isChecked());
}

TEST_F(OptionsDialogTest, ACountedSerialAddressBeforeTheImageIsRefused) {
  struct Case {
    int box;
    int edit;
    bool ticked;
    const char* text;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {1067, 1068, true, "FFFFFFFF",
       {"Flash (HEX): The Flash serial number address 0xFFFFFFFF lies outside the Flash image (0 bytes)."}},
      {1070, 1071, true, "80000000",
       {"Eeprom (HEX): The Eeprom serial number address 0x80000000 lies outside the Eeprom image (0 bytes)."}},
      {1067, 1068, false, "FFFFFFFF", {}},
      {1067, 1068, true, "1FFF", {}},
      {1067, 1068, true, " 0x1f ", {}},
      // A ticked field holds a hexadecimal number and nothing else, as a delay field holds an
      // integer: no digits, digits with garbage after them and nothing at all are refused by
      // name instead of keeping the old value or a part of the text.
      {1067, 1068, true, "ZZ", {"Flash (HEX): Enter a hexadecimal number."}},
      {1067, 1068, true, "12G4", {"Flash (HEX): Enter a hexadecimal number."}},
      {1070, 1071, true, "", {"Eeprom (HEX): Enter a hexadecimal number."}},
      {1070, 1071, true, "0x", {"Eeprom (HEX): Enter a hexadecimal number."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto dialog = Open();
    Control<QCheckBox>(*dialog, c.box)->setChecked(c.ticked);
    Control<QLineEdit>(*dialog, c.edit)->setText(c.text);
    EXPECT_EQ(PressOk(*dialog), c.boxes.empty());
    EXPECT_EQ(boxes, c.boxes);
  }
}

// "Number formats..." edits each memory's format; the preview reads the number at the address
// the dialog shows, and the project gets the formats with OK only.
TEST_F(OptionsDialogTest, NumberFormatsShowTheNextBytesAndReachTheProjectWithOk) {
  testing::ScriptedUserInterface ui;
  MemoryImage flash{false};
  MemoryImage eeprom{true};
  flash.InitImage(ui, &project);
  eeprom.InitImage(ui, &project);
  project.Bind(ui, flash, eeprom);
  eeprom.PrepareForRead(16);
  const std::string text = "SN-0041";
  for (size_t i = 0; i < text.size(); ++i) eeprom.SetByte(4 + i, static_cast<uint8_t>(text[i]));

  auto dialog = Open();
  Control<QCheckBox>(*dialog, COptionsDlg::kIncEeprom)->setChecked(true);
  Control<QLineEdit>(*dialog, COptionsDlg::kIncEepromAddress)->setText("4");
  std::vector<std::string> previews;
  ASSERT_TRUE(dialog->RunSerialFormats([&](SerialFormatDialog& formats) {
    formats.encodingBox(false)->setCurrentIndex(4);  // decimal text
    formats.widthBox(false)->setValue(4);
    formats.prefixEdit(false)->setText("SN-");
    previews.push_back(formats.preview(false)->text().toStdString());
    formats.widthBox(false)->setValue(2);
    previews.push_back(formats.preview(false)->text().toStdString());  // "SN-00"
    formats.prefixEdit(false)->setText("SN/");
    previews.push_back(formats.preview(false)->text().toStdString());  // another prefix: no number
    formats.prefixEdit(false)->setText("SN-");
    formats.widthBox(false)->setValue(4);
    formats.encodingBox(true)->setCurrentIndex(2);  // little-endian
    formats.widthBox(true)->setValue(2);
    formats.accept();
  }));
  EXPECT_EQ(previews, (std::vector<std::string>{"41: SN-0041 (53 4E 2D 30 30 34 31)", "0: SN-00 (53 4E 2D 30 30)",
                                                 "the image holds no number in this format yet"}));
  EXPECT_EQ(project.options().serialFormat, SerialFormatText{}) << "nothing before OK";
  ASSERT_TRUE(PressOk(*dialog));
  EXPECT_EQ(project.options().serialFormat, (SerialFormatText{.name = "dec4", .prefix = "SN-", .suffix = {}}));
  EXPECT_EQ(project.options().serialFormatFlash, (SerialFormatText{.name = "le2", .prefix = {}, .suffix = {}}));

  // A prefix of letters no chip's text holds is refused by name and keeps the dialog open.
  auto again = Open();
  bool accepted = true;
  again->RunSerialFormats([&](SerialFormatDialog& formats) {
    EXPECT_EQ(formats.encodingBox(false)->currentIndex(), 4) << "the dialog opens on the project's format";
    formats.prefixEdit(false)->setText(QString::fromUtf8("№-"));
    EXPECT_NE(formats.preview(false)->text().toStdString().find("printable ASCII"), std::string::npos);
    QTimer::singleShot(0, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    formats.accept();
    accepted = formats.result() == QDialog::Accepted;
  });
  EXPECT_FALSE(accepted);
}

TEST_F(OptionsDialogTest, StepsAreWrittenAndUntickedLockFuseClearsTheBits) {
  Change([](ProjectOptions& o) {
    o.programFuse = true;
    o.lockFuse.lockMode = 2;
    o.lockFuse.fuse[3] = true;
  });
  auto dialog = Open();
  for (int id : {1063, 1061, 1062, 1065}) Control<QCheckBox>(*dialog, id)->setChecked(true);
  Control<QCheckBox>(*dialog, COptionsDlg::kLockFuseAuto)->click();  // unticks
  ASSERT_TRUE(PressOk(*dialog));
  const ProjectOptions& o = project.options();
  EXPECT_TRUE(o.autoErase && o.autoFlashProgram && o.autoFlashVerify && o.autoEepromProgram);
  EXPECT_FALSE(o.autoEmptyCheck || o.autoFlashReload || o.autoEepromVerify);
  EXPECT_FALSE(o.programFuse);
  EXPECT_EQ(o.lockFuse, LockFuseSettings{});
}

TEST_F(OptionsDialogTest, LockFuseSettingsHandOff) {
  int opened = 0;
  bool keep = false;
  auto editor = [&](int device, LockFuseSettings& working) {
    ++opened;
    EXPECT_EQ(device, project.options().deviceIndex);
    working.lockMode = 1;
    return keep;
  };
  // Ticking opens the settings; a dialog closed without SAVE + CLOSE unticks again.
  auto dialog = Open(editor);
  Control<QCheckBox>(*dialog, COptionsDlg::kLockFuseAuto)->click();
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(Control<QCheckBox>(*dialog, COptionsDlg::kLockFuseAuto)->isChecked());
  EXPECT_FALSE(Control<QWidget>(*dialog, COptionsDlg::kConfigure)->isEnabled());

  keep = true;
  Control<QCheckBox>(*dialog, COptionsDlg::kLockFuseAuto)->click();
  EXPECT_TRUE(Control<QCheckBox>(*dialog, COptionsDlg::kLockFuseAuto)->isChecked());
  ASSERT_TRUE(PressOk(*dialog));
  EXPECT_TRUE(project.options().programFuse);
  EXPECT_EQ(project.options().lockFuse.lockMode, 1);

  // Another part chosen in the list: message 1166 and nothing opens.
  dialog = Open(editor);
  Control<QComboBox>(*dialog, COptionsDlg::kDeviceList)->setCurrentIndex(FindByName("ATmega16/16A"));
  QTimer watcher;
  std::vector<std::string> shown;
  QObject::connect(&watcher, &QTimer::timeout, [&shown] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown.push_back(box->text().toStdString());
      box->accept();
    }
  });
  watcher.start(5);
  EXPECT_FALSE(dialog->RunLockFuseSettings());
  EXPECT_EQ(shown, std::vector<std::string>{LookupMessage(1166)});
  EXPECT_EQ(opened, 2);
  ASSERT_TRUE(PressOk(*dialog));
  EXPECT_EQ(dialog->chosenDevice(), FindByName("ATmega16/16A"));
}

}  // namespace
}  // namespace torvu
