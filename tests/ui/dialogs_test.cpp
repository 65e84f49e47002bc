// The board dialogs and the small dialogs, driven as a person would: the dialog is opened,
// its buttons are clicked, and the values it hands back are checked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "app/messages.h"
#include "sim/virtual_board.h"
#include "temp_folder.h"
#include "ui/board_dialogs.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/small_dialogs.h"

namespace torvu {
namespace {

using layouts::kIdCancel;
using layouts::kIdOk;

// Looks up a control by its layout identifier as type T. When FindControlAs gives null, the
// failure message names the id, but null is still returned, and callers dereference the result
// directly.
template <typename T>
T* Find(QWidget* dialog, int id) {
  T* control = FindControlAs<T>(dialog, id);
  EXPECT_NE(control, nullptr) << id;
  return control;
}

// Runs the dialog modally; `act` runs once it is open, and may press its buttons.
template <typename Dialog, typename Act>
int RunModal(Dialog& dialog, Act act) {
  // The zero-delay timer fires only once exec() has started its event loop, so `act` finds the
  // dialog open. A click on OK or Cancel inside it ends that loop, and exec's result is what the
  // tests compare with Accepted or Rejected. Capturing by reference holds because exec blocks
  // until the dialog closes.
  QTimer::singleShot(0, &dialog, [&] { act(static_cast<QWidget*>(&dialog)); });
  return dialog.exec();
}

// Presses the push button with a real left mouse click, so its clicked signal and the dialog's
// accept or reject handling run as they would for a person.
void Click(QWidget* dialog, int id) { QTest::mouseClick(Find<QPushButton>(dialog, id), Qt::LeftButton); }

// A radio button takes clicks on its circle and caption only, so click near its left end.
void Tick(QWidget* dialog, int id) {
  auto* radio = Find<QRadioButton>(dialog, id);
  // The point 4 pixels in from the left, at half height, is where the click lands. The check
  // afterwards catches a click that did not turn the button on.
  QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(4, radio->height() / 2));
  EXPECT_TRUE(radio->isChecked()) << id;
}

// Port 15 has no radio of its own, so the dialog checks 1157 and shows 15 in the editable box
// 3005. Speed 1 checks 1054. OK hands both values back unchanged.
TEST(BoardDialogTest, OtherPortNumberShowsInTheEditAndComesBack) {
  CBoardDlg dialog(15, 1);
  EXPECT_TRUE(Find<QRadioButton>(&dialog, 1157)->isChecked());
  EXPECT_EQ(Find<QComboBox>(&dialog, 3005)->currentText(), "15");
  EXPECT_TRUE(Find<QRadioButton>(&dialog, 1054)->isChecked());
  EXPECT_EQ(RunModal(dialog, [](QWidget* d) { Click(d, kIdOk); }), QDialog::Accepted);
  EXPECT_EQ(dialog.port(), 15);
  EXPECT_EQ(dialog.speed(), 1);
}

// Speed 2 checks 1060 even though that button is hidden, and OK still returns 2 because nothing
// else was ticked. In the second dialog, ticking 1055 switches the returned speed to 0.
TEST(BoardDialogTest, HiddenUsbSpeedIsKeptUntilAnotherIsTicked) {
  CBoardDlg keep(3, 2);
  EXPECT_TRUE(Find<QRadioButton>(&keep, 1060)->isChecked());
  EXPECT_TRUE(Find<QRadioButton>(&keep, 1060)->isHidden());
  RunModal(keep, [](QWidget* d) { Click(d, kIdOk); });
  EXPECT_EQ(keep.speed(), 2);
  EXPECT_EQ(keep.port(), 3);

  CBoardDlg change(3, 2);
  RunModal(change, [](QWidget* d) {
    Tick(d, 1055);
    Click(d, kIdOk);
  });
  EXPECT_EQ(change.speed(), 0);
}

// Each COM choice comes with the device it stands for; devices that are not there are marked.
TEST(BoardDialogTest, PortPathsStandUnderTheChoices) {
  std::vector<SerialPortInfo> ports;
  // Twelve ports, COM1 to COM12, with only COM2 present (n == 2). COM2 also gets a by-id path, so
  // its tooltip has a second line that names it.
  for (int n = 1; n <= 12; ++n) ports.push_back({n, "/dev/ttyX" + std::to_string(n), n == 2, "", ""});
  ports[1].byId = "/dev/serial/by-id/usb-adapter";
  CBoardDlg plain(1, 0);
  CBoardDlg dialog(1, 0, nullptr, ports);
  // The path labels add height, so the dialog built with a port list must be taller than the same
  // dialog built without one.
  EXPECT_GT(dialog.height(), plain.height());
  auto* left = dialog.findChild<QLabel*>("portPaths1");
  auto* right = dialog.findChild<QLabel*>("portPaths2");
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  // The ports are split over two labels: the left text splits into six pieces on newlines, and the
  // right one opens with COM7.
  EXPECT_EQ(left->text().split('\n').size(), 6);
  EXPECT_TRUE(left->text().startsWith("COM1  /dev/ttyX1  (not present)\nCOM2  /dev/ttyX2\n")) << left->text().toStdString();
  EXPECT_TRUE(right->text().startsWith("COM7  /dev/ttyX7  (not present)")) << right->text().toStdString();
  // A tooltip gives the device path, then on a second line either the by-id path or "(not
  // present)".
  EXPECT_EQ(Find<QRadioButton>(&dialog, 1057)->toolTip(), "/dev/ttyX2\n/dev/serial/by-id/usb-adapter");
  EXPECT_EQ(Find<QRadioButton>(&dialog, 1056)->toolTip(), "/dev/ttyX1\n(not present)");
}

TEST(BoardDialogTest, FirstRunOffersCom1AtLowSpeed) {
  // Opened on port 0 and speed 0: 1056 and 1055 are checked, and the box proposes 13 rather than
  // 0. OK then returns port 1 and speed 0.
  CBoardDlg dialog(0, 0);
  EXPECT_TRUE(Find<QRadioButton>(&dialog, 1056)->isChecked());
  EXPECT_TRUE(Find<QRadioButton>(&dialog, 1055)->isChecked());
  EXPECT_EQ(Find<QComboBox>(&dialog, 3005)->currentText(), "13");
  EXPECT_EQ(dialog.windowTitle(), "Programmer Settings");
  EXPECT_EQ(Find<QRadioButton>(&dialog, 1055)->text(), "Low speed");
  RunModal(dialog, [](QWidget* d) { Click(d, kIdOk); });
  EXPECT_EQ(dialog.port(), 1);
  EXPECT_EQ(dialog.speed(), 0);
}

TEST(BoardDialogTest, PortButtonsGiveTheirIndexAndAnEmptyEditGivesNoPort) {
  // Every entry of kPortButtons except the last is ticked in turn, and each must give its index
  // plus one. For example, entry 0 gives port 1 and entry 10 gives port 11.
  for (size_t i = 0; i < CBoardDlg::kPortButtons.size() - 1; ++i) {
    CBoardDlg dialog(0, 0);
    RunModal(dialog, [i](QWidget* d) {
      Tick(d, CBoardDlg::kPortButtons[i]);
      Click(d, kIdOk);
    });
    EXPECT_EQ(dialog.port(), static_cast<int>(i) + 1);
  }
  // Opening on port 20 puts 20 in the box. Clearing the box before OK makes port() return 0, not
  // 20.
  CBoardDlg empty(20, 0);
  RunModal(empty, [](QWidget* d) {
    Find<QComboBox>(d, 3005)->setEditText("");
    Click(d, kIdOk);
  });
  EXPECT_EQ(empty.port(), 0);
}

// A device path typed for "COM" (a virtual board's pseudo-terminal here) needs no hand-edited
// settings file: the port table maps a port to it, and the dialog shows it the next time.
TEST(BoardDialogTest, ATypedDevicePathGoesIntoThePortTable) {
  // The virtual board is started so that its path() names a device that exists; the final
  // DescribePort check relies on that.
  sim::VirtualBoard board(sim::BoardOptions{});
  std::string error;
  ASSERT_TRUE(board.Start(error)) << error;
  testing::TempFolder folder("torvu-board-dialog");
  // `settings` is used only for the check after the loop. Each case writes to its own fresh file,
  // so one case's port table does not carry into the next.
  SettingsStore settings(folder.path() / "torvu.ini");
  std::vector<SerialPortInfo> ports;
  for (int n = 1; n <= 12; ++n) ports.push_back({n, "/dev/ttyX" + std::to_string(n), false, "", ""});

  // openedWith is the port the dialog starts on; it also picks which mapped path MappedPortPath
  // hands to the dialog.
  struct Case {
    const char* what;
    int openedWith;
    std::string typed;
    int port;          // the port chosen
    std::string path;  // what the port table then names for it
  };
  // How the cases differ. A path typed with the dialog opened on port 2 is mapped to port 13,
  // while opened on 17 it keeps 17. Typing /dev/ttyX5, a listed port's own path, chooses port 5
  // with its default path. Typing 14 chooses port 14 with its default path.
  const Case cases[] = {
      {"a path, opened on a COM button", 2, board.path(), 13, board.path()},
      {"a path, opened on a higher port", 17, board.path(), 17, board.path()},
      {"the path a COM button stands for", 0, "/dev/ttyX5", 5, DefaultPortPath(5)},
      {"a number", 3, "14", 14, DefaultPortPath(14)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is named after the expected port, so every case reads and writes a separate file in
    // the same folder.
    SettingsStore fresh(folder.path() / (std::string("torvu-") + std::to_string(c.port) + ".ini"));
    CBoardDlg dialog(c.openedWith, 1, nullptr, ports, MappedPortPath(fresh, c.openedWith));
    RunModal(dialog, [&](QWidget* d) {
      auto* box = Find<QComboBox>(d, 3005);
      // Focus and selectAll make the typed keys replace the box's current text instead of being
      // added to it.
      box->setFocus();
      box->lineEdit()->selectAll();
      QTest::keyClicks(box->lineEdit(), QString::fromStdString(c.typed));
      EXPECT_TRUE(Find<QRadioButton>(d, 1157)->isChecked()) << "typing chooses COM";
      Click(d, kIdOk);
    });
    EXPECT_EQ(dialog.port(), c.port);
    // The dialog's choice is stored, then read back through a second SettingsStore opened on the
    // same file, so the checks go through what that store loads.
    ASSERT_TRUE(StoreBoardSettings(fresh, dialog));
    SettingsStore reread(fresh.path());
    EXPECT_EQ(reread.ReadConnect().com, c.port);
    EXPECT_EQ(reread.PortPath(c.port), c.path);
  }

  // Stored, the path comes back into the box and opens as the port's device.
  ASSERT_TRUE(settings.WriteString("Ports", "COM13", board.path()));
  // Opened on port 13 with a path written under COM13, the dialog must check 1157 and put the path
  // itself, not the number, in the box.
  CBoardDlg again(13, 0, nullptr, ports, MappedPortPath(settings, 13));
  EXPECT_TRUE(Find<QRadioButton>(&again, 1157)->isChecked());
  EXPECT_EQ(Find<QComboBox>(&again, 3005)->currentText().toStdString(), board.path());
  // The stored path is the running virtual board's, so DescribePort reports it as present.
  EXPECT_TRUE(DescribePort(13, settings.PortPath(13)).present);
  board.Stop();
}

TEST(BoardDialogTest, CancelReturnsTheValuesGiven) {
  // Ticking 1056 before Cancel changes nothing that is returned: the dialog is rejected, and
  // port() and speed() still give 7 and 1.
  CBoardDlg dialog(7, 1);
  EXPECT_EQ(RunModal(dialog,
                     [](QWidget* d) {
                       Tick(d, 1056);
                       Click(d, kIdCancel);
                     }),
            QDialog::Rejected);
  EXPECT_EQ(dialog.port(), 7);
  EXPECT_EQ(dialog.speed(), 1);
}

TEST(DelayValidationTest, AcceptsZeroToThousand) {
  // error holds the exact message expected. This tells out-of-range integers apart from text that
  // is no integer at all.
  struct Case {
    const char* text;
    const char* error;  // nullptr: accepted
    int value;
  };
  // " 25 " shows that spaces around the number are accepted. 99999999999 does not fit an int and
  // gets the "Enter an integer." message, not the range message.
  const Case cases[] = {
      {"0", nullptr, 0},
      {"1000", nullptr, 1000},
      {" 25 ", nullptr, 25},
      {"1001", "Enter an integer between 0 and 1000.", 0},
      {"-1", "Enter an integer between 0 and 1000.", 0},
      {"", "Enter an integer.", 0},
      {"12ms", "Enter an integer.", 0},
      {"99999999999", "Enter an integer.", 0},
  };
  for (const Case& c : cases) {
    // -7 is outside 0..1000, so an accepted case cannot pass just because value was left
    // unwritten.
    int value = -7;
    const auto error = ValidateDelay(c.text, &value);
    if (c.error) {
      ASSERT_TRUE(error) << c.text;
      EXPECT_EQ(*error, c.error);
    } else {
      ASSERT_FALSE(error) << c.text;
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(BoardAdvancedDialogTest, ShowsAndReturnsTheFourDelays) {
  // Delays 1 to 4 fill the edits in kDelayEdits order. Setting 1078 to 1000 and 1076 to 0 changes
  // the third and first delays, which gives the expected {0, 2, 1000, 4}.
  CBoardAdvDlg dialog({1, 2, 3, 4});
  EXPECT_EQ(dialog.windowTitle(), "Advanced Board Settings");
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Find<QLineEdit>(&dialog, CBoardAdvDlg::kDelayEdits[i])->text(), QString::number(i + 1));
  RunModal(dialog, [](QWidget* d) {
    Find<QLineEdit>(d, 1078)->setText("1000");
    Find<QLineEdit>(d, 1076)->setText("0");
    Click(d, kIdOk);
  });
  EXPECT_EQ(dialog.delays(), (std::array<int, 4>{0, 2, 1000, 4}));
}

TEST(BoardAdvancedDialogTest, RefusedDelayKeepsTheDialogOpen) {
  CBoardAdvDlg dialog({0, 0, 0, 0});
  bool stillOpen = false;
  QString boxText;
  // The nested zero-delay timers are queued before OK is clicked. The first runs inside the
  // message box's own event loop, saves its text and closes it. The second runs after the box is
  // gone, records whether the dialog is still visible, then cancels it.
  RunModal(dialog, [&](QWidget* d) {
    Find<QLineEdit>(d, 1077)->setText("1001");
    // The validation box is modal: read and close it, then look at the dialog.
    QTimer::singleShot(0, d, [&, d] {
      // A modal widget other than the dialog is the validation box. qt_msgbox_label is the object
      // name QMessageBox gives to its text label.
      if (QWidget* box = QApplication::activeModalWidget(); box && box != d) {
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) boxText = label->text();
        box->close();
      }
      QTimer::singleShot(0, d, [&, d] {
        stillOpen = d->isVisible();
        Click(d, kIdCancel);
      });
    });
    Click(d, kIdOk);
  });
  EXPECT_EQ(boxText, "Enter an integer between 0 and 1000.");
  EXPECT_TRUE(stillOpen);
  // Cancel after the refusal leaves all four delays at their starting zeros, so the 1001 was never
  // taken.
  EXPECT_EQ(dialog.delays(), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(LoadAddressTest, ParsesAsTheTickedBaseSays) {
  struct Case {
    const char* text;
    bool decimal;
    int address;
  };
  // Worked cases: "4096" is 4096 in decimal but 0x4096 in hexadecimal. "1A0" read as decimal gives
  // 1, and "G12" read as hexadecimal gives 0. Empty text gives 0 in both bases.
  const Case cases[] = {
      {"01A0", false, 0x1A0}, {"4096", true, 4096}, {"4096", false, 0x4096}, {"", false, 0},
      {"", true, 0},          {"G12", false, 0},    {"1A0", true, 1},        {"FFFFFF", false, 0xFFFFFF},
      // A negative address would index in front of the image.
      {"-16", true, 0},       {"-1", false, 0},     {" -5", true, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDialogLoadAddress(c.text, c.decimal), c.address) << c.text;
  // FormatLoadAddress writes at least four capital hexadecimal digits (0x1A0 becomes 01A0) and
  // does not cut longer values (0x12345 becomes 12345).
  EXPECT_EQ(FormatLoadAddress(0x1A0), "01A0");
  EXPECT_EQ(FormatLoadAddress(0x12345), "12345");
}

TEST(LoadAddressDialogTest, ProposalHexadecimalDecimalAndEmpty) {
  // 0x1A0 shows as 01A0 with 1130 checked, and OK returns it unchanged. The second dialog ticks
  // 1129 before typing, so 4096 is read as decimal. The third clears the edit and gets 0 rather
  // than its starting 0x40.
  CLoadAddressDlg proposal(0x1A0);
  EXPECT_EQ(Find<QLineEdit>(&proposal, 1128)->text(), "01A0");
  EXPECT_TRUE(Find<QRadioButton>(&proposal, 1130)->isChecked());
  RunModal(proposal, [](QWidget* d) { Click(d, kIdOk); });
  EXPECT_EQ(proposal.address(), 0x1A0);

  CLoadAddressDlg decimal(0);
  RunModal(decimal, [](QWidget* d) {
    Tick(d, 1129);
    auto* edit = Find<QLineEdit>(d, 1128);
    edit->clear();
    QTest::keyClicks(edit, "4096");
    Click(d, kIdOk);
  });
  EXPECT_EQ(decimal.address(), 4096);

  CLoadAddressDlg empty(0x40);
  RunModal(empty, [](QWidget* d) {
    Find<QLineEdit>(d, 1128)->clear();
    Click(d, kIdOk);
  });
  EXPECT_EQ(empty.address(), 0);
}

TEST(LoadAddressDialogTest, TypingIsUpperCaseAndAtMostSixCharacters) {
  // Eight lowercase characters are typed; they come out in capitals and stop after six, so "12"
  // never gets in.
  CLoadAddressDlg dialog(0);
  auto* edit = Find<QLineEdit>(&dialog, 1128);
  edit->clear();
  QTest::keyClicks(edit, "abcdef12");
  EXPECT_EQ(edit->text(), "ABCDEF");
}

TEST(LanguageDialogTest, PreselectsAndReturnsTheChoice) {
  // Built with false, the dialog checks 1125, and ticking 1126 then OK makes russian() true. Built
  // with true, it checks 1126, and Cancel keeps true even though 1125 was ticked.
  CLanguageDlg english(false);
  EXPECT_TRUE(Find<QRadioButton>(&english, 1125)->isChecked());
  RunModal(english, [](QWidget* d) {
    Tick(d, 1126);
    Click(d, kIdOk);
  });
  EXPECT_TRUE(english.russian());

  // SetRussian(true) is in force only while the dialog is built, so the title is translated at
  // construction. Resetting it right away stops the global language setting from reaching later
  // tests.
  SetRussian(true);
  CLanguageDlg russian(true);
  SetRussian(false);
  EXPECT_EQ(russian.windowTitle(), "Язык");
  EXPECT_TRUE(Find<QRadioButton>(&russian, 1126)->isChecked());
  RunModal(russian, [](QWidget* d) {
    Tick(d, 1125);
    Click(d, kIdCancel);
  });
  EXPECT_TRUE(russian.russian());
}

TEST(AboutDialogTest, ShowsThePictureAndTheTexts) {
  // The picture label 2010 must hold a pixmap that is not null, besides the two fixed captions.
  CAboutDlg about;
  EXPECT_EQ(about.windowTitle(), "About");
  auto* picture = Find<QLabel>(&about, 2010);
  EXPECT_FALSE(picture->pixmap().isNull());
  EXPECT_EQ(Find<QLabel>(&about, 1104)->text(), "In-System Programmer");
  EXPECT_EQ(Find<QLabel>(&about, 1105)->text(), "For Linux");
  EXPECT_EQ(RunModal(about, [](QWidget* d) { Click(d, kIdOk); }), QDialog::Accepted);
}

}  // namespace
}  // namespace torvu
