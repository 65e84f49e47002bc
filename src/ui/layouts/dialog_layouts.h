// The layouts of the program's dialogs and of the main menu, one table each.
#pragma once

#include "images/project.h"
#include "ui/layouts/layout_types.h"

namespace torvu::layouts {

// Dialog numbers (the translation tables use the same ones).
inline constexpr int kMainWindowDialog = 102;
inline constexpr int kProgressDialog = 129;
inline constexpr int kBoardDialog = 130;
inline constexpr int kMainMenu = 131;
inline constexpr int kAboutDialog = 132;
inline constexpr int kOptionsDialog = 138;
inline constexpr int kBoardAdvancedDialog = 139;
inline constexpr int kLockFuseDialog = 140;
inline constexpr int kLanguageDialog = 148;
inline constexpr int kLoadAddressDialog = 149;
inline constexpr int kSelfProgramDialog = ids::self_program::kDialog;
inline constexpr int kProductionStoreDialog = ids::production_store::kDialog;
inline constexpr int kProductionLogDialog = ids::production_log::kDialog;

extern const DialogLayout kMainWindowLayout;
extern const DialogLayout kProgressLayout;
extern const DialogLayout kBoardLayout;
extern const DialogLayout kAboutLayout;
extern const DialogLayout kBoardAdvancedLayout;
extern const DialogLayout kLanguageLayout;
extern const DialogLayout kLoadAddressLayout;
extern const DialogLayout kLockFuseLayout;  // lock_fuse_layout.cpp
extern const DialogLayout kSelfProgramLayout;
extern const DialogLayout kProductionStoreLayout;
extern const DialogLayout kProductionLogLayout;
extern const DialogLayout kOptionsLayout;  // options_layout.cpp

// Menu 131: the six top-level menus of the main window in bar order.
extern const std::span<const MenuLayout> kMainMenuLayout;

// The commands of the greyed "Recent Projects" placeholder and of the recent items, which the
// recent list owns.
using torvu::kFirstRecentCommand;
using torvu::kRecentPlaceholderCommand;

// Every dialog layout of the program. A dialog added here is built, translated and checked
// for clipped captions like the others.
std::span<const DialogLayout* const> AllDialogLayouts();

// The layout of a dialog by its number, or nullptr.
const DialogLayout* FindDialogLayout(int dialog);

// A caption a control shows at run time that neither its layout nor the translation table
// holds (Program EEPROM's AT45 caption).
struct RuntimeCaption {
  int dialog;
  int control;
  const char* text;
};
std::span<const RuntimeCaption> RuntimeCaptions();

}  // namespace torvu::layouts
