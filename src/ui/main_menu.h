// The main window's menu bar: a fresh copy of menu 131, translated, with the recent projects
// in place of the greyed "Recent Projects" placeholder.
#pragma once

#include <span>
#include <string>
#include <vector>

class QMenuBar;
class QWidget;

namespace torvu {

// Builds menu 131 for `parent`, runs the menu translation over it and puts the recent
// projects (most recent first, up to eight, up to the first "[Unspecified]") in front of the
// placeholder as items 32801 to 32808 with the full path as text; with at least one item
// the placeholder goes, else it stays greyed.
QMenuBar* BuildMainMenu(std::span<const std::string> recentProjects, QWidget* parent);

// The recent projects that menu shows, in order.
std::vector<std::string> RecentMenuEntries(std::span<const std::string> recentProjects);

}  // namespace torvu
