// Texts of the window that the program's translation tables do not hold, each in both
// languages: tooltips of the controls whose captions are symbols or absent, the question
// before the window closes with unsaved work, and the manual's own window.
#pragma once

#include <QString>

#include "app/messages.h"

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
    {102, 1059, {"Show the two bytes of every 16-bit word swapped", "Показывать байты каждого 16-битного слова переставленными"}},
    {102, 1006, {"Load a file into the Flash image", "Загрузить файл во Flash"}},
    {102, 32790, {"Reload the Flash image from its file", "Перезагрузить Flash из файла"}},
    {102, 1060,
     {"Increment the serial number in the EEPROM image after programming",
      "Увеличивать серийный номер в Eeprom после программирования"}},
    {102, 1007, {"Load a file into the EEPROM image", "Загрузить файл в Eeprom"}},
    {102, 32791, {"Reload the EEPROM image from its file", "Перезагрузить Eeprom из файла"}},
    {102, 1148, {"SCK period: the programming clock of the part", "Период SCK: частота программирования микросхемы"}},
    {102, 1005, {"Family", "Семейство"}},
    {102, 1016, {"Device", "Микросхема"}},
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
