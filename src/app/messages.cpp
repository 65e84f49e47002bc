/*
 * Keeps the process-wide language flag and finds catalogue messages and dialog rows by linear
 * search, choosing English or Russian at each lookup.
 */
#include "app/messages.h"

#include <atomic>

namespace torvu {

namespace {
// Written only on the interface thread, read by workers too.
std::atomic<bool> s_russian{false};
}  // namespace

// Relaxed order is enough because the flag is one self-contained bool that publishes no other
// data.
void SetRussian(bool russian) { s_russian.store(russian, std::memory_order_relaxed); }
bool IsRussian() { return s_russian.load(std::memory_order_relaxed); }

// The first row with a matching number wins, and an unknown number gives kNotTranslated.
const char* LookupMessage(int number) {
  for (const Message& message : kMessageCatalogue) {
    if (message.number == number) return IsRussian() ? message.russian : message.english;
  }
  return kNotTranslated;
}

const DialogTranslation* FindDialogTranslation(int dialog) {
  for (const DialogTranslation& row : kDialogTranslations) {
    if (row.dialog == dialog) return &row;
  }
  return nullptr;
}

}  // namespace torvu
