// The numbered texts of the program in English and Russian, the language flag, and the
// caption tables of the menu bar and the dialogs.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <type_traits>

namespace torvu {

struct Message {
  int32_t number;
  const char* english;
  const char* russian;  // UTF-8
};

struct MenuTranslation {
  int32_t code;  // > 0: a menu command; <= 0: the top-level menu at position -code
  const char* english;
  const char* russian;
};

struct DialogItemTranslation {
  int32_t control;
  const char* english;
  const char* russian;
};

struct DialogTranslation {
  int32_t dialog;  // 102 main window, 129 progress, 130 board settings, ...
  const char* englishTitle;
  const char* russianTitle;
  std::span<const DialogItemTranslation> items;
};

inline constexpr int kMessageCount = 309;
inline constexpr int kMenuTranslationCount = 45;
inline constexpr int kDialogTranslationCount = 11;

extern const std::array<Message, kMessageCount> kMessageCatalogue;
extern const std::array<MenuTranslation, kMenuTranslationCount> kMenuTranslations;
extern const std::array<DialogTranslation, kDialogTranslationCount> kDialogTranslations;

// The process-wide language: false English (the start), true Russian. Read at every lookup,
// so a text looked up after a change is in the new language.
void SetRussian(bool russian);
bool IsRussian();

inline constexpr const char* kNotTranslated = "NOT TRANSLATED";

// The text of message `number` in the current language; "NOT TRANSLATED" when there is none.
const char* LookupMessage(int number);

// Picks the English or Russian text of a table row by the current language.
inline const char* InLanguage(const char* english, const char* russian) { return IsRussian() ? russian : english; }

// The dialog row for a dialog number, or nullptr.
const DialogTranslation* FindDialogTranslation(int dialog);

namespace detail {
template <typename T>
auto FormatArg(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return value.c_str();
  } else {
    return value;
  }
}
}  // namespace detail

// Fills a printf-style catalogue format. Arguments follow the format's conversions; a
// std::string stands for %s.
template <typename... Args>
std::string FormatText(const char* format, const Args&... args) {
  const int size = std::snprintf(nullptr, 0, format, detail::FormatArg(args)...);
  if (size <= 0) return {};
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, detail::FormatArg(args)...);
  text.resize(static_cast<size_t>(size));
  return text;
}

template <typename... Args>
std::string FormatMessage(int number, const Args&... args) {
  return FormatText(LookupMessage(number), args...);
}

}  // namespace torvu
