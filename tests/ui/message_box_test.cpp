// Message boxes on a wide screen (1920 pixels, tests/ui/wide-screen.json): a long line wraps
// inside the box instead of running past its right edge. The toolkit keeps a box narrower than
// 1000 pixels there, so a box that asks for the width of its longest line gets cut.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <string>

#include "app/fuse_texts.h"
#include "app/messages.h"
#include "devices/device_catalogue.h"
#include "devices/fuse_model.h"
#include "ui/dialog_builder.h"
#include "ui/qt_user_interface.h"
#include "ui/small_dialogs.h"

namespace torvu {
namespace {

struct Seen {
  bool found = false;
  QRect box;
  QRect label;
  int labelNeeds = 0;  // the height the label's text needs at the label's width
  QString text;
};

// Runs `open` (which shows a modal box) and returns what the box looked like.
Seen ShowAndLook(const std::function<void()>& open) {
  Seen seen;
  QTimer::singleShot(0, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    if (label != nullptr) {
      seen.found = true;
      seen.box = box->rect();
      seen.label = QRect(label->mapTo(box, QPoint(0, 0)), label->size());
      seen.labelNeeds = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
      seen.text = label->text();
    }
    box->done(QMessageBox::Ok);
  });
  open();
  return seen;
}

void ExpectWholeText(const Seen& seen, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_TRUE(seen.found) << "no box came";
  const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
  EXPECT_LE(seen.box.width(), screen);
  EXPECT_LE(seen.label.right(), seen.box.right()) << "the text runs past the box's right edge";
  EXPECT_GE(seen.label.height(), seen.labelNeeds) << "the wrapped text is taller than its place";
}

class MessageBoxTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { SetRussian(GetParam()); }
  void TearDown() override { SetRussian(false); }
};

TEST_P(MessageBoxTest, LongLinesWrapInsideTheBox) {
  QtUserInterface ui(nullptr, nullptr);
  // The dangerous-fuse question of an ATmega8 with every bit programmed.
  LockFuseSettings all;
  all.fuse.fill(true);
  const std::string fuseWarning = FuseWarningText(ModelOf(FindByName("ATmega8/8A")), all);
  ASSERT_FALSE(fuseWarning.empty());
  const std::pair<std::string, std::string> boxes[] = {
      {"fuse warning", fuseWarning},
      {"firmware update", LookupMessage(1195)},
      {"password refusal", LookupMessage(2081)},
  };
  for (const auto& [what, text] : boxes) {
    MessageBoxRequest request;
    request.text = text;
    request.caption = LookupMessage(1025);
    request.icon = BoxIcon::Question;
    request.buttons = BoxButtons::Ok;
    ExpectWholeText(ShowAndLook([&] { ui.ShowMessageBox(request); }), what);
  }
}

// The Production Store dialog refuses an address with a password in a box of its own.
TEST_P(MessageBoxTest, ThePasswordRefusalWraps) {
  CProductionStoreDlg dialog("");
  FindControlAs<QLineEdit>(&dialog, CProductionStoreDlg::kStoreEdit)->setText("postgresql://line:secret@db.example/production");
  dialog.show();
  const Seen seen = ShowAndLook([&] { FindControlAs<QPushButton>(&dialog, ids::kOk)->click(); });
  ExpectWholeText(seen, "password refusal");
  EXPECT_EQ(seen.text.toStdString(), LookupMessage(2081));
  EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, MessageBoxTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Russian" : "English"; });

}  // namespace
}  // namespace torvu

int main(int argc, char** argv) {
  // A screen as wide as a common desktop's, unless the run names a platform of its own.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + TORVU_WIDE_SCREEN_CONFIG);
  }
  QApplication app(argc, argv);
  QFont font = QApplication::font();
  font.setPixelSize(13);
  QApplication::setFont(font);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
