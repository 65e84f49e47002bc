// The main window's widgets without the program behind them: layout 102 with its menu, the
// two preview panes over their frames, the resize rules, dropped files, Enter and Escape
// doing nothing, and the right double click. Every command arrives as one signal with the
// identifier of its menu item or control; the window that owns the images and the project
// connects to it.
#pragma once

#include <QMetaType>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <span>
#include <string>
#include <vector>

#include "ui/drop_rules.h"
#include "ui/resizing_dialog.h"

class QComboBox;
class QLabel;

namespace torvu {

class CPreview;

class MainWindowView : public CResizingDialog {
  Q_OBJECT

 public:
  explicit MainWindowView(QWidget* parent = nullptr);

  CPreview* flashPreview() const { return m_flashPreview; }
  CPreview* eepromPreview() const { return m_eepromPreview; }
  QLabel* statusLine() const;
  QComboBox* familyList() const;
  QComboBox* deviceList() const;
  QComboBox* sckList() const;

  // Replaces the menu bar by a fresh translated one with the recent projects; nothing to do
  // when the bar shows those projects already.
  void RebuildMenu(std::span<const std::string> recentProjects);

  // Places each preview pane exactly over its frame (1002 Flash, 1001 EEPROM).
  void PlacePreviews();
  void GiveHeightToEeprom(int dy);

  // Files dropped at a point of the client area (what a drop on the window does).
  void HandleDrop(const QStringList& files, QPoint clientPoint);

 signals:
  // A menu item, a button, a check box (1059 Inv, 1060 Inc) or the status line (1057).
  void command(int id);
  // A new selection in the family (1005), device (1016) or SCK (1148) list.
  void selectionChanged(int listId, int index);
  // A single file dropped: what to do with it (LoadProject or LoadImage).
  void fileDropped(const DropDecision& decision);
  // The right double click on the window's own surface.
  void advancedBoardSettingsRequested();

 protected:
  // Asked before the window closes by its close box (and by Exit): false keeps it open.
  virtual bool ConfirmClose() { return true; }

  void ClientResized() override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ConnectMenu();

  CPreview* m_flashPreview;
  std::vector<std::string> m_menuRecent;  // the recent projects the menu bar shows
  CPreview* m_eepromPreview;
};

}  // namespace torvu

Q_DECLARE_METATYPE(torvu::DropDecision)
