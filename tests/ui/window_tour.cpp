// Not a test: walks the real main window through a session on a virtual ATmega8 and saves a
// picture after each step, so the window can be looked at as a user sees it:
// window_tour <folder> [project]. Run it from the source folder (the example project names
// its HEX file relative to it), with a display or QT_QPA_PLATFORM=offscreen.
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <iostream>

#include "app/messages.h"
#include "app/settings_store.h"
#include "operations/workbench.h"
#include "sim/virtual_board.h"
#include "ui/main_window.h"
#include "ui/progress_dialog.h"
#include "ui/translate_window.h"

using namespace torvu;

namespace {

QString g_folder;

void Grab(QWidget& widget, const QString& name) {
  QApplication::processEvents();
  widget.grab().save(g_folder + "/" + name + ".png");
  std::cout << name.toStdString() << ": " << widget.windowTitle().toStdString() << "\n";
}

// The whole screen, every window on it, as a person in front of it sees it.
void GrabScreen(const QString& name) {
  for (int i = 0; i < 10; ++i) {
    QApplication::processEvents();
    QThread::msleep(30);
  }
  if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(g_folder + "/" + name + ".png");
  std::cout << name.toStdString() << "\n";
}

// Answers the next box with Cancel (its escape button) after taking its picture.
void CancelNextBox(const QString& name) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, name] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      Grab(*box, name);
      std::cout << "  box: " << box->text().toStdString() << " / " << box->informativeText().toStdString() << "\n";
      box->escapeButton() ? box->escapeButton()->click() : box->reject();
    }
  });
  timer->start(20);
}

// Grabs the progress dialog once while it runs and answers boxes with their default button.
class Watcher {
 public:
  explicit Watcher(const QString& name) : m_name(name) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* progress = qobject_cast<ProgressDialog*>(modal)) {
        if (!m_grabbed && progress->bar()->value() >= 30) {
          m_grabbed = true;
          Grab(*progress, m_name);
        }
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        Grab(*box, m_name + "_box");
        std::cout << "  box: " << box->text().toStdString() << "\n";
        box->defaultButton() ? box->defaultButton()->click() : box->accept();
      }
    });
    m_timer.start(20);
  }

 private:
  QString m_name;
  QTimer m_timer;
  bool m_grabbed = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  g_folder = argc > 1 ? argv[1] : ".";
  const std::string project = argc > 2 ? argv[2] : "examples/blink.qx2";
  QDir().mkpath(g_folder);

  char pattern[] = "/tmp/torvu-tour-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path dir = pattern;
  SettingsStore settings(dir / "torvu.ini");
  settings.WritePortAndSpeed(1, 1);

  sim::BoardOptions options;
  options.pace = true;
  sim::VirtualBoard board(options);
  std::string error;
  if (!board.Start(error)) {
    std::cerr << error << "\n";
    return 1;
  }
  {
    CQX1Dlg window(settings);
    window.Initialise("\"torvu\" \"" + project + "\"", dir.string());
    window.workbench().SetPortPath(board.path());
    window.show();
    Grab(window, "1_started");
    const auto run = [&](int id, const QString& name) {
      Watcher watcher(name + "_progress");
      window.RunCommand(id);
      Grab(window, name);
      std::cout << "  status: " << window.statusLine()->text().toStdString() << "\n";
    };
    run(1009, "2_programmed");
    run(1010, "3_verified");
    run(1013, "4_read");
    GrabScreen("4_read_screen");
    run(32777, "5_signature");
    run(32901, "6_board_info");
    run(1008, "7_erased");
    run(32779, "8_blank_check");
    window.resize(window.width() + 200, window.height() + 100);
    Grab(window, "9_grown");
    SetRussian(true);
    TranslateWindow(&window, 102, &window.ui());
    window.Refresh();
    Grab(window, "10_russian");
    window.resize(window.minimumSize());
    Grab(window, "11_russian_smallest");
    run(1013, "12_russian_read");
    GrabScreen("12_russian_read_screen");
    // The long path of the image shortens in its middle; the whole path is in the tooltip.
    window.RunCommand(32789);
    GrabScreen("13_help_screen");
    // Closing with the bytes just read: the question, answered with Cancel.
    CancelNextBox("14_close_question");
    window.close();
    std::cout << "  still open: " << window.isVisible() << "\n";
  }
  board.Stop();
  std::filesystem::remove_all(dir);
  return 0;
}
