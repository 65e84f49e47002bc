// The Language, Load Address and About dialogs.
#pragma once

#include <QPixmap>
#include <optional>
#include <string>
#include <vector>

#include "ui/layout_dialog.h"
#include "app/control_ids.h"
#include "production/store.h"

namespace torvu {

// Language (dialog 148): false English, true Russian.
class CLanguageDlg : public CLayoutDialog {
  Q_OBJECT

 public:
  static constexpr int kEnglish = ids::language::kEnglish;
  static constexpr int kRussian = ids::language::kRussian;

  explicit CLanguageDlg(bool russian, QWidget* parent = nullptr);
  bool russian() const { return m_russian; }

 protected:
  void OnOk() override;

 private:
  bool m_russian;
};

// Load Address (dialog 149): where a file is placed in an image.
class CLoadAddressDlg : public CLayoutDialog {
  Q_OBJECT

 public:
  static constexpr int kAddressEdit = ids::load_address::kAddressEdit;
  static constexpr int kDecimal = ids::load_address::kDecimal;
  static constexpr int kHexadecimal = ids::load_address::kHexadecimal;
  static constexpr int kMaxChars = 6;

  // `proposed` is shown as four or more upper-case hexadecimal digits, "Hexadecimal" ticked.
  explicit CLoadAddressDlg(int proposed, QWidget* parent = nullptr);
  int address() const { return m_address; }
  // The text as typed and the base chosen for it, once the dialog closed with OK.
  const std::string& text() const { return m_text; }
  bool hexadecimal() const { return m_hexadecimal; }

 protected:
  void OnOk() override;

 private:
  int m_address;
  std::string m_text;
  bool m_hexadecimal = true;
};

// The address a Load Address text gives: read as "%d" or "%x"; a text that does not start
// with a number of that base, or with a minus sign, gives 0.
int ParseDialogLoadAddress(const std::string& text, bool decimal);

// The text the dialog proposes for an address: "%04X".
std::string FormatLoadAddress(int address);

// Production Store (dialog 151): the store Auto-program takes its serial numbers from.
class CProductionStoreDlg : public CLayoutDialog {
  Q_OBJECT

 public:
  static constexpr int kStoreEdit = ids::production_store::kStoreEdit;

  explicit CProductionStoreDlg(const std::string& address, QWidget* parent = nullptr);
  // The address as typed, blanks at its ends removed, once the dialog closed with OK.
  const std::string& address() const { return m_address; }

 protected:
  // An address that holds a password is refused: the settings file keeps no secret.
  void OnOk() override;

 private:
  std::string m_address;
};

class UserInterface;

// Production Log (dialog 152): the production store's records, oldest first with the newest in
// view, times in local time, failed and cancelled rows marked, a summary above them; a filter
// by time (from a local time on) and by counter; Save as CSV... writes the rows shown as
// `torvu-cli log --csv` does.
class CProductionLogDlg : public CLayoutDialog {
  Q_OBJECT

 public:
  static constexpr int kSummary = ids::production_log::kSummary;
  static constexpr int kTable = ids::production_log::kTable;
  static constexpr int kSaveCsv = ids::production_log::kSaveCsv;
  static constexpr int kSince = ids::production_log::kSince;
  static constexpr int kCounter = ids::production_log::kCounter;

  // `store` names the store (its address without a password). The filter starts at `since`
  // (UTC, as the log writes it; empty: every time) and `counter` (empty: every counter).
  CProductionLogDlg(const std::string& store, std::vector<production::LogRecord> records, UserInterface& ui,
                    QWidget* parent = nullptr, const std::string& since = {}, const std::string& counter = {});

  // The records the filter lets through, in the table's order.
  const std::vector<production::LogRecord>& shown() const { return m_records; }

 private:
  void OnSaveCsv();
  void ApplyFilter();

  std::string m_store;
  std::vector<production::LogRecord> m_all;
  std::vector<production::LogRecord> m_records;  // shown
  UserInterface& m_ui;
};

// A log time (UTC, "YYYY-MM-DDTHH:MM:SSZ") in local time, "YYYY-MM-DD HH:MM:SS"; a text that is
// no such time as it is.
std::string LocalLogTime(const std::string& utc);
// A local time as a person types it ("YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]") as a log time in
// UTC; nothing when it is no time.
std::optional<std::string> LogTimeFromLocal(const std::string& local);

using production::AddressHoldsPassword;

// About (dialog 132).
class CAboutDlg : public CLayoutDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  // The program's picture at the given size.
  static QPixmap DrawPicture(QSize size);
};

}  // namespace torvu
