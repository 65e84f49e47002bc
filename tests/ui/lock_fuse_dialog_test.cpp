// The Lock/Fuse Bits dialog laid out for a few parts, and its commit with the dangerous-fuse
// warning, driven as a person would.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/messages.h"
#include "devices/fuse_model.h"
#include "app/settings_store.h"
#include "operations/workbench.h"
#include "scripted_ui.h"
#include "sim/virtual_board.h"
#include "ui/lock_fuse_dialog.h"
#include "temp_folder.h"

namespace torvu {
namespace {

class LockFuseDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_settings = std::make_unique<SettingsStore>(m_dir / "torvu.ini");
    m_bench = std::make_unique<Workbench>(ui, *m_settings);
    SetRussian(false);
  }
  void TearDown() override { SetRussian(false); }

  std::unique_ptr<CLockFuseDlg> Dialog(const char* part, LockFuseSettings settings = {}) {
    const int index = FindByName(part);
    EXPECT_GE(index, 0) << part;
    return std::make_unique<CLockFuseDlg>(*m_bench, index, settings);
  }

  static QPushButton* Fuse(CLockFuseDlg& d, int j) {
    return d.ControlAs<QPushButton>(CLockFuseDlg::kFuseButtons[static_cast<size_t>(j)]);
  }

  testing::ScriptedUserInterface ui;
  Workbench& bench() { return *m_bench; }

 private:
  testing::TempFolder m_folder{"torvu-lockfuse"};
  const std::filesystem::path& m_dir = m_folder.path();
  std::unique_ptr<SettingsStore> m_settings;
  std::unique_ptr<Workbench> m_bench;
};

TEST_F(LockFuseDialogTest, AnAtmega8) {
  LockFuseSettings s;
  s.canRead = true;
  s.lockMode = 1;
  s.fuse[13] = true;
  s.bootLock[2] = true;
  auto d = Dialog("ATmega8/8A", s);
  const std::vector<QString> names = {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0",   "SUT1",   "BODEN",   "BODLEVEL",
                                      "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "CKOPT", "SPIEN", "WDTON", "RSTDISBL"};
  for (int j = 0; j < 24; ++j) {
    QPushButton* button = Fuse(*d, j);
    if (j < 16) {
      EXPECT_EQ(button->text(), names[static_cast<size_t>(j)]);
      EXPECT_TRUE(button->isEnabled()) << j;
      EXPECT_EQ(button->isChecked(), j == 13) << j;
    } else {
      EXPECT_EQ(button->text(), "Unused");
      EXPECT_FALSE(button->isEnabled()) << j;
    }
  }
  const std::vector<QString> boxes = {"BLB01", "BLB02", "BLB11", "BLB12"};
  for (size_t j = 0; j < 4; ++j) {
    auto* box = d->ControlAs<QCheckBox>(CLockFuseDlg::kBootLockBoxes[j]);
    EXPECT_EQ(box->text(), boxes[j]);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->isChecked(), j == 2);
  }
  auto* lb3 = d->ControlAs<QRadioButton>(1089);
  EXPECT_EQ(lb3->text(), "LB1+LB2+LB3 (89S only)");
  EXPECT_FALSE(lb3->isEnabled());
  EXPECT_EQ(d->ControlAs<QRadioButton>(1088)->text(), "LB1+LB2: R&&W protect") << "shows as R&W";
  EXPECT_TRUE(d->ControlAs<QRadioButton>(1087)->isChecked());
  EXPECT_TRUE(d->Control(CLockFuseDlg::kRead)->isEnabled());
  EXPECT_TRUE(d->Control(CLockFuseDlg::kVerify)->isEnabled());
}

// A field of several bits (CKSEL, SUT, BOOTSZ of the ATmega8) is one row with its value, in
// the place of its first bit; its bits' buttons are hidden. A value chosen there presses the
// same bits, so the bytes written are those the buttons pressed one by one give.
TEST_F(LockFuseDialogTest, AFieldOfSeveralBitsIsOneRowWithItsValue) {
  LockFuseSettings s;
  s.fuse[13] = true;                           // SPIEN
  s.fuse[1] = s.fuse[2] = s.fuse[3] = true;    // CKSEL = 0001
  auto d = Dialog("ATmega8/8A", s);
  d->show();
  QApplication::processEvents();
  const auto field = [&](size_t f) { return d->ControlAs<QComboBox>(CLockFuseDlg::kFuseFieldBoxes[f]); };
  EXPECT_EQ(field(0)->currentText(), "CKSEL = 0001");
  EXPECT_EQ(field(1)->currentText(), "SUT = 11");
  EXPECT_EQ(field(2)->currentText(), "BOOTSZ = 11");
  EXPECT_EQ(field(0)->count(), 16);
  EXPECT_FALSE(field(3)->isVisible()) << "the ATmega8 has three fields";
  EXPECT_EQ(field(0)->pos(), Fuse(*d, 0)->pos());
  EXPECT_EQ(field(2)->pos(), Fuse(*d, 9)->pos()) << "BOOTSZ0's place";
  for (int j : {0, 1, 2, 3, 4, 5, 9, 10}) EXPECT_FALSE(Fuse(*d, j)->isVisible()) << j;
  for (int j : {6, 7, 8, 11, 12, 13, 14, 15}) EXPECT_TRUE(Fuse(*d, j)->isVisible()) << j;

  // CKSEL = 0100 and BOOTSZ = 01 chosen as a person chooses them.
  for (const auto& [f, value] : {std::pair{size_t{0}, 4}, std::pair{size_t{2}, 1}}) {
    field(f)->setCurrentIndex(value);
    emit field(f)->activated(value);
  }
  ASSERT_TRUE(d->Collect(false));
  const FuseModel& model = ModelOf(FindByName("ATmega8/8A"));
  EXPECT_EQ(EncodeFuseGroup(model, 1, d->edited()), (std::array<uint8_t, 4>{0xAC, 0xA0, 0xFF, 0xF4}));
  EXPECT_EQ(EncodeFuseGroup(model, 2, d->edited()), (std::array<uint8_t, 4>{0xAC, 0xA8, 0xFF, 0xDB}));

  // The same bits pressed one by one in a second dialog give the same bytes.
  auto byHand = Dialog("ATmega8/8A", s);
  Fuse(*byHand, 2)->click();                            // CKSEL2 released
  for (int j : {0, 10}) Fuse(*byHand, j)->click();      // CKSEL0 and BOOTSZ1 programmed
  ASSERT_TRUE(byHand->Collect(false));
  for (int g : {1, 2}) EXPECT_EQ(EncodeFuseGroup(model, g, byHand->edited()), EncodeFuseGroup(model, g, d->edited())) << g;
  EXPECT_EQ(byHand->ControlAs<QComboBox>(CLockFuseDlg::kFuseFieldBoxes[0])->currentText(), "CKSEL = 0100")
      << "a button pressed shows in its field's row";
}

TEST_F(LockFuseDialogTest, PartsWithoutBootLocksOrWithEmptyPlacesOrLb3) {
  auto tiny = Dialog("ATtiny13/13A");
  for (int id : CLockFuseDlg::kBootLockBoxes) {
    EXPECT_EQ(tiny->ControlAs<QCheckBox>(id)->text(), "Unused");
    EXPECT_FALSE(tiny->Control(id)->isEnabled());
  }
  EXPECT_EQ(Fuse(*tiny, 12)->text(), "SPMEN");
  EXPECT_EQ(Fuse(*tiny, 13)->text(), "Unused");
  EXPECT_FALSE(tiny->Control(CLockFuseDlg::kRead)->isEnabled()) << "opened with canRead false";
  EXPECT_FALSE(tiny->Control(CLockFuseDlg::kVerify)->isEnabled());

  auto pwm = Dialog("AT90PWM1/2B/3B");
  EXPECT_EQ(Fuse(*pwm, 19)->text(), "_EMPTY_");
  EXPECT_FALSE(Fuse(*pwm, 19)->isEnabled());
  EXPECT_EQ(Fuse(*pwm, 20)->text(), "PSCRV");
  EXPECT_TRUE(Fuse(*pwm, 23)->isEnabled());

  auto at89 = Dialog("AT89S52");
  EXPECT_EQ(at89->ControlAs<QRadioButton>(1089)->text(), "LB1+LB2+LB3");
  EXPECT_TRUE(at89->Control(1089)->isEnabled());
  EXPECT_EQ(at89->ControlAs<QRadioButton>(1086)->text(), "No locking");
}

// Every commit asks about a dangerous combination; No keeps the dialog open as it was.
TEST_F(LockFuseDialogTest, SaveAndCloseWarnsAboutSpien) {
  auto d = Dialog("ATmega8/8A");
  d->SetAutoProgramMode(true);
  ui.Answer(BoxAnswer::No);
  ui.Answer(BoxAnswer::Yes);
  int result = -1;
  QTimer::singleShot(0, d.get(), [&] {
    EXPECT_EQ(d->windowTitle().toStdString(), LookupMessage(1194));
    EXPECT_FALSE(d->Control(CLockFuseDlg::kChipErase)->isEnabled());
    QTest::mouseClick(Fuse(*d, 0), Qt::LeftButton);  // CKSEL0 programmed
    QTest::mouseClick(d->ControlAs<QPushButton>(CLockFuseDlg::kSaveAndClose), Qt::LeftButton);
    EXPECT_TRUE(d->isVisible()) << "declined: still open";
    QTest::mouseClick(d->ControlAs<QPushButton>(CLockFuseDlg::kSaveAndClose), Qt::LeftButton);
  });
  result = d->exec();
  EXPECT_EQ(result, CLockFuseDlg::kSaveAndClose);
  ASSERT_EQ(ui.boxes().size(), 2u);
  EXPECT_EQ(ui.boxes()[0].text, std::string(LookupMessage(1001)) + FormatMessage(1003, "SPIEN") + LookupMessage(1004));
  EXPECT_EQ(ui.boxes()[0].caption, "Warning");
  EXPECT_EQ(ui.boxes()[0].defaultAnswer, BoxAnswer::No);
  EXPECT_TRUE(d->edited().fuse[0]);
  EXPECT_FALSE(d->edited().fuse[13]);
  EXPECT_TRUE(ui.scriptUsedUp());
}

// RSTDISBL ends serial programming as surely as SPIEN: pressing it asks the same question,
// with No as its default, and No keeps the dialog open.
TEST_F(LockFuseDialogTest, RstdisblWarnsLikeSpien) {
  LockFuseSettings s;
  s.fuse[13] = true;  // SPIEN programmed: nothing to warn about yet
  auto d = Dialog("ATmega8/8A", s);
  d->SetAutoProgramMode(true);
  ui.Answer(BoxAnswer::No);
  ui.Answer(BoxAnswer::Yes);
  QTimer::singleShot(0, d.get(), [&] {
    ASSERT_EQ(Fuse(*d, 15)->text(), "RSTDISBL");
    QTest::mouseClick(Fuse(*d, 15), Qt::LeftButton);
    QTest::mouseClick(d->ControlAs<QPushButton>(CLockFuseDlg::kSaveAndClose), Qt::LeftButton);
    EXPECT_TRUE(d->isVisible()) << "declined: still open";
    QTest::mouseClick(d->ControlAs<QPushButton>(CLockFuseDlg::kSaveAndClose), Qt::LeftButton);
  });
  EXPECT_EQ(d->exec(), CLockFuseDlg::kSaveAndClose);
  ASSERT_EQ(ui.boxes().size(), 2u);
  EXPECT_EQ(ui.boxes()[0].text,
            std::string(LookupMessage(1001)) + FormatMessage(1002, "RSTDISBL") + LookupMessage(1004));
  EXPECT_EQ(ui.boxes()[0].defaultAnswer, BoxAnswer::No);
  EXPECT_TRUE(d->edited().fuse[15]);
}

// A pressed fuse button (a programmed bit) looks plainly unlike a released one, not a shade of
// grey away: the mean brightness of the two pictures differs by more than a third of the range.
TEST_F(LockFuseDialogTest, APressedFuseButtonIsPlainToSee) {
  LockFuseSettings s;
  s.fuse[13] = true;
  auto d = Dialog("ATmega8/8A", s);
  d->show();
  QApplication::processEvents();
  const auto brightness = [](QWidget* widget) {
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) sum += qGray(image.pixel(x, y));
    }
    return sum / (image.width() * image.height());
  };
  ASSERT_TRUE(Fuse(*d, 13)->isChecked());
  ASSERT_FALSE(Fuse(*d, 12)->isChecked());
  EXPECT_GT(brightness(Fuse(*d, 12)) - brightness(Fuse(*d, 13)), 255.0 / 3);
}

// From file fills the buttons from an ELF file's fuse and lock bytes; a file built for another
// part is asked about first. Nothing goes to the board (no port is chosen here at all).
TEST_F(LockFuseDialogTest, FromFileFillsTheDialog) {
  // The avr-gcc fixture for the ATmega16: fuse bytes E4 D9, lock byte CE (LB1, BLB11, BLB12).
  const std::string elf = TORVU_FIXTURES_DIR "/images/elf_atmega16.elf";
  struct Case {
    const char* part;
    std::optional<BoxAnswer> answer;  // to the signature question; none: not asked
    bool filled;
  };
  const Case cases[] = {
      {"ATmega16/16A", std::nullopt, true},
      {"ATmega8/8A", BoxAnswer::No, false},
      {"ATmega8/8A", BoxAnswer::Yes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    auto d = Dialog(c.part);
    ui.Clear();
    ui.AnswerFileName(elf);
    if (c.answer) ui.Answer(*c.answer);
    QPushButton* fromFile = d->ControlAs<QPushButton>(CLockFuseDlg::kFromFile);
    ASSERT_TRUE(fromFile->isEnabled());
    fromFile->click();
    EXPECT_TRUE(ui.scriptUsedUp());
    if (c.answer) {
      // It programs nothing: the question says what it takes and that Program writes.
      ASSERT_EQ(ui.boxes().size(), 1u);
      const std::string question = ui.boxes()[0].text;
      EXPECT_EQ(question, "'" + elf + "' is built for ATmega16/16A (signature 1E 94 03), not for the chosen " + c.part +
                              ".\nTake its lock and fuse bits into this dialog all the same? Nothing is written to the "
                              "part until Program is pressed.");
      EXPECT_EQ(question.find("program it"), std::string::npos);
    }
    for (int j = 0; j < 16; ++j) {
      const bool programmed = (((j < 8 ? 0xE4 : 0xD9) >> (j % 8)) & 1) == 0;
      EXPECT_EQ(Fuse(*d, j)->isChecked(), c.filled && programmed) << j;
    }
    EXPECT_EQ(d->ControlAs<QRadioButton>(CLockFuseDlg::kLockModeButtons[1])->isChecked(), c.filled);
    for (size_t j = 0; j < 4; ++j) {
      EXPECT_EQ(d->ControlAs<QCheckBox>(CLockFuseDlg::kBootLockBoxes[j])->isChecked(), c.filled && j >= 2) << j;
    }
    EXPECT_EQ(d->current().canRead, false) << "still as the dialog was opened";
  }
  // The serial memories and the AT89S parts take no bytes from a compiler's file.
  EXPECT_FALSE(Dialog("AT89S51")->ControlAs<QPushButton>(CLockFuseDlg::kFromFile)->isEnabled());
}

// The dialog's Chip Erase reads the bits back after an erase the part came out of unlocked, and
// not after one that left it locked.
TEST_F(LockFuseDialogTest, ChipEraseReadsBackOnlyAnErasedPart) {
  struct Case {
    const char* what;
    bool lockStuck;
    bool readBack;
  };
  for (const Case c : {Case{"erased", false, true}, Case{"still locked", true, false}}) {
    SCOPED_TRACE(c.what);
    sim::BoardOptions options;
    options.locked = true;
    options.faults.lockStuck = c.lockStuck;
    sim::VirtualBoard board(options);
    std::string error;
    ASSERT_TRUE(board.Start(error)) << error;
    bench().SetPortPath(board.path());
    bench().ChooseDevice(FindByName("ATmega8/8A"));
    LockFuseSettings opened;
    opened.lockMode = 2;
    auto d = Dialog("ATmega8/8A", opened);
    ui.Clear();
    d->ControlAs<QPushButton>(CLockFuseDlg::kChipErase)->click();
    const auto boxes = ui.boxTexts();
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), LookupMessage(1045)), c.lockStuck ? 1 : 0)
        << "Device is still locked";
    EXPECT_EQ(d->current().canRead, c.readBack);
    // Read back, the erased part shows its lock bits cleared; not read, the dialog keeps mode 2.
    EXPECT_EQ(d->ControlAs<QRadioButton>(CLockFuseDlg::kLockModeButtons[0])->isChecked(), c.readBack);
    EXPECT_EQ(d->ControlAs<QRadioButton>(CLockFuseDlg::kLockModeButtons[2])->isChecked(), !c.readBack);
    board.Stop();
  }
}

TEST_F(LockFuseDialogTest, CloseWithoutSavingHandsNothingBack) {
  LockFuseSettings s;
  s.fuse[13] = true;
  auto d = Dialog("ATmega8/8A", s);
  d->SetAutoProgramMode(true);
  QTimer::singleShot(0, d.get(), [&] {
    QTest::mouseClick(Fuse(*d, 13), Qt::LeftButton);
    QTest::mouseClick(d->ControlAs<QPushButton>(2), Qt::LeftButton);
  });
  EXPECT_EQ(d->exec(), QDialog::Rejected);
  EXPECT_TRUE(ui.boxes().empty()) << "no commit, no warning";
  EXPECT_EQ(d->current(), s);
}

TEST_F(LockFuseDialogTest, ManualModeInRussian) {
  SetRussian(true);
  auto d = Dialog("ATmega8/8A");
  QTimer::singleShot(0, d.get(), [&] {
    EXPECT_EQ(d->windowTitle().toStdString(), LookupMessage(1193));
    EXPECT_FALSE(d->Control(CLockFuseDlg::kSaveAndClose)->isEnabled());
    EXPECT_EQ(d->ControlAs<QPushButton>(CLockFuseDlg::kRead)->text().toStdString(), "Прочитать");
    EXPECT_EQ(d->ControlAs<QRadioButton>(1086)->text().toStdString(), LookupMessage(1006));
    EXPECT_EQ(Fuse(*d, 20)->text().toStdString(), LookupMessage(1014));
    d->reject();
  });
  d->exec();
}

}  // namespace
}  // namespace torvu
