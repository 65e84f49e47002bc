// Commands of the main window that only need dialogs and the settings: Board Settings, the
// first-run port question, Advanced Board Settings, Language and Help.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "app/settings_store.h"

class QWidget;

namespace torvu {

class UserInterface;

// Board Settings (32785): reads "COM" and "HighSpeed", opens the dialog with them; on OK the
// choice goes into `connect` and is written at once; on Cancel `connect` keeps the values
// just read. True on OK.
bool RunBoardSettingsCommand(QWidget* parent, SettingsStore& settings, BoardConnectionSettings& connect);

// Start-up: with no port chosen (0) the Board Settings dialog opens with port 0 and speed 0
// and OK takes its choice; then "COM", "HighSpeed" and "Russian" are written in any case.
void AskPortOnFirstRun(QWidget* parent, SettingsStore& settings, BoardConnectionSettings& connect);

// Advanced Board Settings (32786, the right double click): reads "Special1" to "Special4"
// into `connect`, opens the dialog; on OK stores and writes the four delays. True on OK.
bool RunAdvancedBoardSettingsCommand(QWidget* parent, SettingsStore& settings, BoardConnectionSettings& connect);

// Language (32907): the Language dialog with the current language; on OK the language
// becomes the chosen one (also when unchanged) and the main window is translated again.
// True on OK: the caller then rebuilds the title and the buttons.
bool RunLanguageCommand(QWidget* mainWindow, UserInterface* ui = nullptr);

// Production Store (32911): the store address from the settings in the dialog; on OK it is
// written to the settings. True on OK.
bool RunProductionStoreCommand(QWidget* parent, SettingsStore& settings);

// Production Log (32912): the records of the store the settings name, in the Production Log
// dialog. Without a store, or with one that cannot be read, a box says so. True when the
// dialog was shown.
bool RunProductionLogCommand(QWidget* parent, const SettingsStore& settings, UserInterface& ui);

// The manual: "help/torvu.htm" in the current directory, else in the installed data folders
// (`dataFolders`, each holding "torvu/help/torvu.htm"). Empty when there is none.
QString FindHelpFile(const QStringList& dataFolders);
QStringList DefaultHelpFolders();

// Hands a file to the desktop's default handler; false when the desktop has none for it.
using DesktopOpener = std::function<bool(const QString& file)>;
bool OpenWithDesktop(const QString& file);

// Help (32789): opens the manual with the desktop's default handler (`open`); where the
// desktop has none, the manual opens in a window of the program's own (HelpWindow), owned by
// `owner`. Without a manual, the box of message 1199 naming "help/torvu.htm".
void RunHelpCommand(QWidget* owner, UserInterface& ui, const QStringList& dataFolders = DefaultHelpFolders(),
                    const DesktopOpener& open = OpenWithDesktop);

// The program's own window for the manual: a text browser whose links work. One per owner;
// asking again brings it to the front.
QWidget* ShowHelpWindow(QWidget* owner, const QString& file);
QWidget* FindHelpWindow(const QWidget* owner);

// The question before the main window closes with unsaved work; `changes` names what is
// unsaved, one line each.
enum class CloseAnswer { Save, Discard, Stay };
CloseAnswer AskSaveBeforeClose(QWidget* owner, const QStringList& changes);
// The same question with its own text: before a load replaces bytes that are not saved, with
// the buttons Save, Discard and Cancel. Save is the default, Escape is Cancel (Stay).
CloseAnswer AskSaveOrDiscard(QWidget* owner, const QString& question, const QStringList& changes,
                             bool namedButtons = true);

inline constexpr const char* kHelpFile = "help/torvu.htm";

struct MainWindowEnables;

// Applies the refresh to a main window built from its layout and menu: the title, the enabled
// state of the ten buttons and of menu item 32904, and Program EEPROM's caption.
void ApplyMainWindowRefresh(QWidget* window, const MainWindowEnables& enables, const std::string& programEepromCaption,
                            const std::string& title);

}  // namespace torvu
