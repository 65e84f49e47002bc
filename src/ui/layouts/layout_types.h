// Plain records for the dialog and menu tables of src/ui/layouts. They hold data only; the
// builder (ui/dialog_builder.h) turns a table into widgets.
#pragma once

#include <cstdint>
#include <span>

#include "app/control_ids.h"

namespace torvu::layouts {

// What a row becomes on the screen.
enum class ControlKind {
  GroupBox,      // a titled frame; the controls inside it are its siblings
  Label,         // static text
  TextLine,      // static text in a sunken frame (file-name lines, the status line)
  Frame,         // an empty frame (the two preview places of the main window, the About frames)
  PushButton,
  CheckBox,
  RadioButton,
  Edit,
  DropDownList,  // a combo box; the height is that of the opened list
  ProgressBar,
  Animation,     // the looping picture of the progress dialog
  Picture,       // the About picture
  Slider,        // a horizontal track bar
  Table,         // read-only rows; the caption names the columns, one a line
};

// Style flags of a row.
namespace style {
inline constexpr uint32_t kNone = 0;
inline constexpr uint32_t kHidden = 1u << 0;
inline constexpr uint32_t kCentred = 1u << 1;       // text centred
inline constexpr uint32_t kRightAligned = 1u << 2;  // text right-aligned
inline constexpr uint32_t kClickable = 1u << 3;     // a text line that reports clicks
inline constexpr uint32_t kDigitsOnly = 1u << 4;    // an edit that takes only digits
inline constexpr uint32_t kUpperCase = 1u << 5;     // an edit that turns letters to capitals
inline constexpr uint32_t kDefault = 1u << 6;       // the default push button
inline constexpr uint32_t kGroup = 1u << 7;         // the first radio button of a group
inline constexpr uint32_t kVScroll = 1u << 8;       // a list with a scroll bar
inline constexpr uint32_t kBorder = 1u << 9;        // a thin border (progress bar)
inline constexpr uint32_t kToggle = 1u << 10;       // a push button that stays pressed when clicked
inline constexpr uint32_t kPath = 1u << 11;         // a text line showing a file path: shortened in the
                                                    // middle, the file name kept whole
inline constexpr uint32_t kEditable = 1u << 12;     // a drop-down list whose text can also be typed
}  // namespace style

// Resize rule flags of a row: how the control follows a change of the window's client size.
// A stretch flag wins over the move flag of the same direction.
namespace resize {
inline constexpr uint16_t kNone = 0;
inline constexpr uint16_t kFollowRight = 1;   // moves right by the width change
inline constexpr uint16_t kFollowBottom = 2;  // moves down by the height change
inline constexpr uint16_t kStretchRight = 4;  // the right edge moves by the width change
inline constexpr uint16_t kStretchDown = 8;   // the bottom edge moves by the height change
}  // namespace resize

// Control identifiers every dialog shares.
inline constexpr int kIdOk = ids::kOk;
inline constexpr int kIdCancel = ids::kCancel;
inline constexpr int kIdStatic = -1;  // a label nobody looks up

struct ControlLayout {
  int id;
  ControlKind kind;
  const char* caption;  // the layout caption; the translation tables replace it where they have a row
  int x, y, width, height;  // dialog units
  uint32_t style = style::kNone;
  uint16_t resize = resize::kNone;
};

struct DialogLayout {
  int dialog;           // the dialog number the translation table uses
  const char* title;    // the layout title
  int width, height;    // dialog units
  std::span<const ControlLayout> controls;
};

enum class MenuItemKind { Command, Separator, Greyed };

struct MenuItemLayout {
  int command;  // 0 for a separator
  const char* caption;
  MenuItemKind kind = MenuItemKind::Command;
  // The key that runs the command from anywhere in the window ("Ctrl+O"), the same in both
  // languages; nullptr for none.
  const char* shortcut = nullptr;
};

struct MenuLayout {
  const char* caption;
  std::span<const MenuItemLayout> items;
  bool rightJustified = false;  // stands at the right end of the menu bar
};

}  // namespace torvu::layouts
