// The floor for the window's start: a bare Qt dialog of the main window's size, nothing in it
// (bare_window WIDTH HEIGHT), or with one line of text (bare_window WIDTH HEIGHT text), which
// adds what every window with text pays: finding and loading a font. With
// TORVU_FIRST_PAINT_FILE set it notes its first paint and ends there, as torvu does.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <cstdlib>

#include "ui/first_paint_probe.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  torvu::FirstPaintProbe probe(torvu::FirstPaintProbe::Path());
  if (torvu::FirstPaintProbe::Path() != nullptr) app.installEventFilter(&probe);
  QDialog window;
  if (argc > 3) new QLabel("Flash length: 131072 (0x20000) bytes", &window);
  const int width = argc > 2 ? std::atoi(argv[1]) : 896;
  const int height = argc > 2 ? std::atoi(argv[2]) : 478;
  window.resize(width, height);
  window.show();
  return app.exec();
}
