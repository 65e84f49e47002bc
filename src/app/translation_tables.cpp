// Captions of the main menu bar and of the dialogs in both languages, in table order.
#include "app/messages.h"

namespace torvu {

// A code above zero is a menu command; zero or less the top-level menu at position -code.
const std::array<MenuTranslation, kMenuTranslationCount> kMenuTranslations = {{
    {0, "&Project", "&Проект"},  // top-level position 0
    {32784, "&New", "&Новый"},  // command 32784
    {32780, "&Open...", "&Открыть..."},  // command 32780
    {32783, "&Reload", "&Перезагрузить"},  // command 32783
    {32781, "&Save", "&Сохранить"},  // command 32781
    {32782, "Save &As...", "Сохранить &как..."},  // command 32782
    {32792, "&Close", "&Закрыть"},  // command 32792
    {1015, "Auto-&Program", "&Автопрограммирование"},  // command 1015
    {32913, "Production S&tation...", "Производственная &линия..."},  // command 32913
    {32800, "Recent Projects", "Проекты"},  // command 32800
    {1056, "&Exit", "&Выход"},  // command 1056
    {1006, "&Load...", "&Открыть..."},  // command 1006
    {32908, "Load A&t...", "Открыть по &адресу..."},  // command 32908
    {32790, "Rel&oad...", "Пере&загрузить"},  // command 32790
    {32776, "&Save", "&Сохранить"},  // command 32776
    {32774, "Save &As...", "Сохранить &как..."},  // command 32774
    {32771, "&Close", "Закр&ыть"},  // command 32771
    {1009, "&Program", "&Программировать"},  // command 1009
    {1010, "&Verify", "Про&верить"},  // command 1010
    {1013, "&Read", "Прочи&тать"},  // command 1013
    {1007, "&Load...", "&Открыть..."},  // command 1007
    {32909, "Load A&t...", "Открыть по &адресу..."},  // command 32909
    {32791, "Rel&oad...", "Пере&загрузить"},  // command 32791
    {32772, "&Save", "&Сохранить"},  // command 32772
    {32775, "Save &As...", "Сохранить &как..."},  // command 32775
    {32773, "&Close", "Закр&ыть"},  // command 32773
    {1011, "&Program", "&Программировать"},  // command 1011
    {1012, "&Verify", "Про&верить"},  // command 1012
    {1014, "&Read", "Прочи&тать"},  // command 1014
    {-3, "&Settings", "&Настройки"},  // top-level position 3
    {32795, "&Project Settings...", "&Настройки проекта..."},  // command 32795
    {1016, "&Lock&&Fuse Bits...", "&Lock/Fuse биты..."},  // command 1016
    {32785, "&Board Settings...", "Настройки &платы..."},  // command 32785
    {32911, "Production &Store...", "Производственная &база..."},  // command 32911
    {32912, "Production L&og...", "Производственный &журнал..."},  // command 32912
    {32907, "Select Lan&guage...", "&Язык/Language..."},  // command 32907
    {-4, "&Advanced", "&Дополнительно"},  // top-level position 4
    {32779, "&Empty Check...", "Проверка на &чистоту..."},  // command 32779
    {32777, "&Read Signature...", "Чтение &сигнатуры..."},  // command 32777
    {32904, "Read &Calibration Bytes...", "Чтение &калибровочных байтов..."},  // command 32904
    {32901, "&TORVU Programmer Info...", "&Информация о программаторе..."},  // command 32901
    {32910, "&Update firmware version...", "&Обновить версию платы..."},  // command 32910
    {-5, "&Help", "По&мощь"},  // top-level position 5, right-justified
    {32789, "&Help", "&Помощь"},  // command 32789
    {16, "&About", "&О программе..."},  // command 16
}};

namespace {

// Captions of dialog 138, Project Settings, keyed by control number. The span in this dialog's row
// takes its length from this array, so an added entry needs no count changed. Controls 1060 to
// 1062 and 1064 to 1066 share the captions Reload, Program and Verify but stay distinct numbers.
// Captions that hold \n carry a line break in both languages.
constexpr DialogItemTranslation kDialog138Items[] = {
    {3001, "Enable data polling", "Включить опрос готовности"},
    {3002, "Auto check signature\nbefore each operation", "Проверять сигнатуру\nперед каждой операцией"},
    {3003, "Disable Synchronization", "Отменить синхронизацию"},
    {1063, "Erase Chip", "Стереть"},
    {1069, "Blank Check", "Проверить чистоту"},
    {1060, "Reload", "Перезагр."},
    {1061, "Program", "Запрогр."},
    {1062, "Verify", "Проверить"},
    {1064, "Reload", "Перезагр."},
    {1065, "Program", "Запрогр."},
    {1066, "Verify", "Проверить"},
    {1117, "SCK Settings", "Настройка SCK"},
    {1116, "Programming Settings", "Настройки программирования"},
    {1119, "Autoprogram Settings", "Настройки автопрограммирования"},
    {1120, "General", "Основные"},
    {1121, "Flash", "Flash"},
    {1122, "Eeprom", "Eeprom"},
    {2, "&Cancel", "Отмена"},
    {1124, "Autoincrement", "Автоинкремент"},
    {1300, "Number &formats...", "&Форматы номеров..."},
    {1338, "Keep and compare", "Сохранение и сравнение"},
    {1339, "Keep EEPROM through erase", "Сохранять EEPROM при стирании"},
    {1340, "Program only what differs", "Программировать только отличия"},
    {1341, "Keep ranges:", "Сохранять:"},
    {1118, "Reset strobe length", "Длина импульса сброса"},
    {1123, "Lock and Fuse Bits", "Биты защиты и Fuse-биты"},
    {1144, "Autoprogram", "Автопрограммировать"},
    {1151, "Fuses first operation", "Сначала fuse-биты"},
    {3, "Configure...", "Настроить..."},
    {1126, "Device:", "Микросхема:"},
    {1125, "Delays overriring", "Переопределение времен задержек"},
    {1140, "Flash BYTE", "Flash, байт"},
    {1141, "Flash PAGE", "Flash, страница"},
    {1147, "Eeprom BYTE", "Eeprom, байт"},
    {1149, "Eeprom PAGE", "Eeprom, страница"},
    // The units beside the four delay edits.
    {3011, "ms", "мс"},
    {3012, "ms", "мс"},
    {3013, "ms", "мс"},
    {3014, "ms", "мс"},
    {1350, "Parts in repair keep:", "При ремонте сохранять:"},
    {1351, "Flash number", "номер во Flash"},
    {1352, "EEPROM number", "номер в EEPROM"},
    {1353, "Unit data", "данные изделия"},
};
// Dialog 130 is the board settings dialog, titled Programmer Settings. Control 2 is Cancel here,
// as in dialogs 129, 148, 149, 150 and 151, while dialog 138 gives it an ampersand and dialog 140
// another meaning.
constexpr DialogItemTranslation kDialog130Items[] = {
    {1113, "Communication port", "Коммуникационный порт"},
    {1114, "Baud rate", "Скорость обмена"},
    {1055, "Low speed", "Низкая скорость"},
    {1054, "Standard speed", "Стандартная скорость"},
    {1060, "USB interface", "Интерфейс USB"},
    {2, "Cancel", "Отмена"},
};
// Dialog 132, About, has two captions only; the second names the platform in both languages.
constexpr DialogItemTranslation kDialog132Items[] = {
    {1104, "In-System Programmer", "Внутрисхемный программатор TORVU"},
    {1105, "For Linux", "Для Linux"},
};
// Dialog 148 chooses the language. Controls 1125 and 1126 have the same text in both columns, so
// each choice reads in both languages whichever one is current.
constexpr DialogItemTranslation kDialog148Items[] = {
    {2, "Cancel", "Отмена"},
    {1104, "Language", "Язык"},
    {1125, "English/Английский", "English/Английский"},
    {1126, "Russian/Русский", "Russian/Русский"},
};
// Dialog 102 is the main window. Controls 1009 to 1015 and 32779 carry the same numbers as the
// menu commands with matching captions in kMenuTranslations, for example 1013 Read Flash and the
// Read command 1013.
constexpr DialogItemTranslation kDialog102Items[] = {
    {1079, "Device", "Микросхема"},
    {1009, "Program Flash", "Программир. Flash"},
    {1013, "Read Flash", "Чтение Flash"},
    {1010, "Verify Flash", "Проверка Flash"},
    {1011, "Program Eeprom", "Программир. Eeprom"},
    {1014, "Read Eeprom", "Чтение Eeprom"},
    {1012, "Verify Eeprom", "Проверка Eeprom"},
    {1015, "Autoprogram", "Автопрограммирование"},
    {1103, "Read signature", "Чтение сигнатуры"},
    {1008, "Chip erase", "Стирание микросхемы"},
    {32779, "Blank check", "Проверка на чистоту"},
};
// Dialog 129 is the progress dialog; its only translated control is the Cancel button.
constexpr DialogItemTranslation kDialog129Items[] = {
    {2, "Cancel", "Отмена"},
};
// In dialog 140, control 2 is "Close without saving" rather than Cancel. The Russian text of 1138
// adds that a pressed button means a programmed fuse bit reads 0.
constexpr DialogItemTranslation kDialog140Items[] = {
    {1114, "Lock Bits", "Биты защиты"},
    {1115, "Fuse Bits", "Fuse биты"},
    {1134, "Boot Lock Bits", "Boot Lock биты"},
    {1132, "Program", "Программировать"},
    {3, "Read", "Прочитать"},
    {4, "Verify", "Проверить"},
    {5, "Chip Erase", "Стереть микросхему"},
    {2, "Close without saving", "Выйти без сохранения"},
    {1160, "Close and save settings", "Сохранить и выйти"},
    {1161, "From file...", "Из файла..."},
    {1138, "A button is pressed if the fuse bit is programmed", "Нажатая кнопка обозначает, что fuse бит запрограммирован (0)"},
};
// Dialog 149, Load Address, holds the address caption and the choice between decimal and
// hexadecimal.
constexpr DialogItemTranslation kDialog149Items[] = {
    {2, "Cancel", "Отмена"},
    {1131, "Address", "Адрес"},
    {1129, "Decimal", "Десятичный"},
    {1130, "Hexadecimal", "Шестнадцатиричный"},
};
// Dialog 150, Self-Program Settings, has two speed choices, Update on control 1 and Cancel on
// control 2. Controls 1155 and 1157 show "-" in both languages.
constexpr DialogItemTranslation kDialog150Items[] = {
    {1153, "Settings", "Настройки"},
    {1154, "Current version", "Текущая версия"},
    {1156, "New firmware version", "Новая версия прошивки"},
    {1155, "-", "-"},
    {1157, "-", "-"},
    {1158, "Program at normal speed", "Стандартная скорость"},
    {1159, "Program at reduced speed", "Замедленная скорость"},
    {1, "Update", "Обновить"},
    {2, "Cancel", "Отмена"},
};

constexpr DialogItemTranslation kDialog151Items[] = {
    {2, "Cancel", "Отмена"},
    {1201, "Store", "База"},
    {1203, "Auto-program takes each part's serial numbers from this store and logs every part:\nsqlite:PATH or postgresql://... Empty: the project counts, as without a store.",
     "Автопрограммирование берёт серийные номера из этой базы и записывает каждую микросхему в журнал:\nsqlite:ПУТЬ или postgresql://... Пусто: номера считает проект, как без базы."},
};

// Dialog 152, Production Log: caption 1212 holds nine newline-separated names. The Russian text
// keeps the same count and order, so splitting either language on \n gives entries that match one
// to one.
constexpr DialogItemTranslation kDialog152Items[] = {
    {1310, "From (local time)", "С (местное время)"},
    {1312, "Counter", "Счётчик"},
    {1212, "Time\nStation\nPort\nPart\nCounter\nFlash No.\nEEPROM No.\nResult\nStatus",
     "Время\nСтанция\nПорт\nМикросхема\nСчётчик\nНомер Flash\nНомер EEPROM\nИтог\nСтатус"},
    {1213, "Save as CSV...", "Сохранить в CSV..."},
    {1, "Close", "Закрыть"},
};

}  // namespace

// FindDialogTranslation searches these rows linearly and returns the first row with the given
// number; each dialog number appears once here. The spans point into namespace-scope arrays, so
// the returned pointer stays valid for the whole run. The initializer count must equal
// kDialogTranslationCount. A shorter list still compiles but leaves trailing rows zeroed, with
// dialog 0 and null titles, while a longer list fails to compile.
const std::array<DialogTranslation, kDialogTranslationCount> kDialogTranslations = {{
    {138, "Project Settings", "Настройки проекта", kDialog138Items},
    {130, "Programmer Settings", "Настройки программатора", kDialog130Items},
    {132, "About", "О программе", kDialog132Items},
    {148, "Language", "Язык", kDialog148Items},
    {102, "", "", kDialog102Items},
    {129, "", "", kDialog129Items},
    {140, "", "", kDialog140Items},
    {149, "Load Address", "Загрузить по адресу", kDialog149Items},
    {150, "Self-Program Settings", "Настройки обновления версии", kDialog150Items},
    {151, "Production Store", "Производственная база", kDialog151Items},
    {152, "Production Log", "Производственный журнал", kDialog152Items},
}};

}  // namespace torvu
