#include <QApplication>

#include "app/messages.h"
#include "app/settings_store.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("TORVU");
  QApplication::setApplicationName("TORVU");

  torvu::SettingsStore settings(torvu::SettingsStore::DefaultPath());
  torvu::SetRussian(settings.ReadRussian());

  torvu::CQX1Dlg window;
  window.show();
  return QApplication::exec();
}
