// Texts of the window that the program's translation tables do not hold, each in both
// languages: tooltips of the controls whose captions are symbols or absent, the question
// before the window closes with unsaved work, and the manual's own window.
#pragma once

#include <QString>

#include "app/messages.h"
#include "app/control_ids.h"
#include "ui/layouts/dialog_layouts.h"

namespace torvu {

struct WindowText {
  const char* english;
  const char* russian;
};

// The text in the current language.
inline QString InLanguage(const WindowText& text) { return QString::fromUtf8(InLanguage(text.english, text.russian)); }

struct ControlToolTip {
  int dialog;
  int control;
  WindowText text;
};

inline constexpr ControlToolTip kControlToolTips[] = {
    {layouts::kMainWindowDialog, ids::main_window::kInv, {"Show the two bytes of every 16-bit word swapped", "Показывать байты каждого 16-битного слова переставленными"}},
    {layouts::kMainWindowDialog, ids::main_window::kLoadFlash, {"Load a file into the Flash image", "Загрузить файл во Flash"}},
    {layouts::kMainWindowDialog, ids::main_window::kReloadFlash, {"Reload the Flash image from its file", "Перезагрузить Flash из файла"}},
    {layouts::kMainWindowDialog, ids::main_window::kInc,
     {"Increment the serial number in the EEPROM image after programming",
      "Увеличивать серийный номер в Eeprom после программирования"}},
    {layouts::kMainWindowDialog, ids::main_window::kLoadEeprom, {"Load a file into the EEPROM image", "Загрузить файл в Eeprom"}},
    {layouts::kMainWindowDialog, ids::main_window::kReloadEeprom, {"Reload the EEPROM image from its file", "Перезагрузить Eeprom из файла"}},
    {layouts::kMainWindowDialog, ids::main_window::kSckList, {"SCK period: the programming clock of the part", "Период SCK: частота программирования микросхемы"}},
    {layouts::kMainWindowDialog, ids::main_window::kFamilyList, {"Family", "Семейство"}},
    {layouts::kMainWindowDialog, ids::main_window::kDeviceList, {"Device", "Микросхема"}},
};

// The question before the window closes while the project or an image holds unsaved changes.
inline constexpr WindowText kSaveBeforeClose = {"Save the changes before closing?", "Сохранить изменения перед выходом?"};
inline constexpr WindowText kChangedProject = {"Project: %1", "Проект: %1"};
inline constexpr WindowText kChangedFlash = {"Flash image: %1", "Образ Flash: %1"};
inline constexpr WindowText kChangedEeprom = {"EEPROM image: %1", "Образ Eeprom: %1"};
inline constexpr WindowText kYes = {"&Yes", "&Да"};
inline constexpr WindowText kNo = {"&No", "&Нет"};
inline constexpr WindowText kCancel = {"Cancel", "Отмена"};

// The title of the window that shows the manual when the desktop cannot open it.
inline constexpr WindowText kHelpTitle = {"TORVU: Help", "TORVU: помощь"};

}  // namespace torvu
