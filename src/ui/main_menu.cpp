/*
 * Builds the main menu bar from its layout, translates it, then inserts one action per shown
 * recent project before the placeholder command in the top-level menu that holds it, giving each a
 * command id counted from kFirstRecentCommand.
 */
#include "ui/main_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/settings_store.h"
#include "ui/dialog_builder.h"
#include "ui/layouts/dialog_layouts.h"
#include "ui/translate_window.h"

namespace torvu {

QMenuBar* BuildMainMenu(std::span<const std::string> recentProjects, QWidget* parent) {
  QMenuBar* bar = BuildMenuBar(layouts::kMainMenuLayout, parent);
  TranslateMenuBar(bar);
  QAction* placeholder = FindMenuCommand(bar, layouts::kRecentPlaceholderCommand);
  if (!placeholder) return bar;
  QMenu* menu = nullptr;
  // There is no break, so if several top-level menus hold the placeholder, the last one found is
  // used.
  for (QAction* top : TopLevelMenuActions(bar)) {
    if (top->menu() && top->menu()->actions().contains(placeholder)) menu = top->menu();
  }
  int count = 0;
  for (const std::string& path : RecentMenuEntries(recentProjects)) {
    // The path is the whole caption: an ampersand in it is shown, not a mnemonic.
    auto* item = new QAction(QString::fromStdString(path).replace('&', "&&"), menu);
    item->setData(layouts::kFirstRecentCommand + count);
    menu->insertAction(placeholder, item);
    ++count;
  }
  if (count > 0) {
    menu->removeAction(placeholder);
    delete placeholder;
  }
  return bar;
}

std::vector<std::string> RecentMenuEntries(std::span<const std::string> recentProjects) {
  std::vector<std::string> shown;
  for (const std::string& path : recentProjects) {
    // Stops at kRecentCount entries or at the first kUnspecified path, so entries after an
    // unspecified one never show: {a, kUnspecified, b} shows only a.
    if (static_cast<int>(shown.size()) == kRecentCount || path == kUnspecified) break;
    shown.push_back(path);
  }
  return shown;
}

}  // namespace torvu
