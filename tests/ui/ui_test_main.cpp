// Runs the window tests inside one QApplication without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // A small font keeps the main window inside the 800 x 600 screen of the offscreen platform,
  // so it can still grow in the resize tests.
  QFont font = QApplication::font();
  font.setPixelSize(10);
  QApplication::setFont(font);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
