// Applies the caption tables of app/messages.h to an open window: the menu bar of the main
// window and the title and control captions of every dialog that has a table row.
#pragma once

#include <QWidget>
#include <string>

class QMenuBar;

namespace torvu {

class UserInterface;

// Translates `window` as dialog `dialogNumber` into the current language, the tooltips of
// ui/window_texts.h included. For the main window (102) the menu bar is translated first; a main window without a menu bar gets the
// "Cannot translate menu." box, through `ui` when given, else as a box of its own.
void TranslateWindow(QWidget* window, int dialogNumber, UserInterface* ui = nullptr);

// Runs the menu rows over a menu bar (also used after the menu has been rebuilt).
void TranslateMenuBar(QMenuBar* bar);

// A word of a file dialog as the core hands it over (a type name of its filter list such as
// "HEX Files", or the first file name "Untitled"), in the current language.
QString ShownFileDialogText(const std::string& english);

}  // namespace torvu
