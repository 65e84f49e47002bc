// CQX1Dlg, the main window: the widgets of MainWindowView over the Workbench, which owns the
// images, the project, the board settings and every device command. The window only passes
// commands on and shows what the core's listeners report.
#pragma once

#include <cstdio>
#include <vector>
#include <memory>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "images/project.h"
#include "ui/main_window_view.h"
#include "ui/qt_user_interface.h"

class QTranslator;

namespace torvu {

class SettingsStore;
class Workbench;
class ImagePreviewSource;
class WindowMailbox;

class CQX1Dlg : public MainWindowView {
  Q_OBJECT

 public:
  // The settings store must outlive the window; the window writes to it when it is destroyed.
  explicit CQX1Dlg(SettingsStore& settings, QWidget* parent = nullptr);
  ~CQX1Dlg() override;

  // The start-up sequence: recent list and menu, board settings (the port question on the
  // first run), empty images, device lists, the project of the last run or of the command
  // line (the whole text, program path first), the SCK list, translation and refresh.
  // `quietLogFolder` is where "log.txt" of a quiet run goes (the current directory). With
  // -autoprogram or -quietautoprogram it runs the auto-program sequence once and returns false:
  // the window does not stay open. True otherwise.
  bool Initialise(std::string_view commandLine, const std::string& quietLogFolder = ".");

  Workbench& workbench() { return *m_workbench; }
  QtUserInterface& ui() { return *m_ui; }
  RecentList& recent() { return m_recent; }
  const CommandLineRequest& startRequest() const { return m_startRequest; }

  // Runs a command of the menu, a button or a check box, as a click does.
  void RunCommand(int command);
  // A new selection in the family, device or SCK list.
  void OnSelectionChanged(int listId, int index);

  // The title, the enabled buttons, the Program EEPROM caption, the device lists, the check
  // boxes and the SCK selection from the core's present state.
  void Refresh();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The question before closing while the project or an image holds unsaved changes.
  bool ConfirmClose() override;

 public:
  // The question before the project is replaced (New, Open, Reload, Close, a recent project, a
  // dropped project) while the project or an image holds unsaved changes: the one Exit asks.
  // True when the work was saved or given up; false keeps everything as it is.
  bool ConfirmReplaceProject();
  // The question before a load replaces `images` holding bytes that are edited or read from
  // the part and not saved: Save, Discard or Cancel, asked once for all of them. `question`
  // is the catalogue message asked. True when nothing unsaved is left to lose.
  bool ConfirmReplaceImages(const std::vector<MemoryImage*>& images, int question);

 private:
  void OnDrop(const DropDecision& decision);
  void OnImageChanged(bool isFlash, unsigned changes);
  void FillDeviceLists();
  // The recent projects in the Project menu.
  void ShowRecentList();
  void SelectSckPeriod();
  void SetTabOrder();
  // Appends to "log.txt" of a quiet run, when it is open.
  void WriteLog(const std::string& text);
  // Auto-program once: with the production store of the settings when one is set.
  void RunAutoProgram(bool quiet);
  // Flash > Load and Load At (`at`): the file is chosen first, then unsaved bytes are asked
  // about, then the file is loaded.
  void LoadImageCommand(MemoryImage& image, bool at);
  // A project command that replaces the project, after the question about unsaved work.
  template <typename F>
  void ReplaceProject(F&& replace);
  // Saves the project (or the changed images alone when only they changed); true when
  // nothing unsaved is left.
  bool SaveAllWork();
  bool AnythingUnsaved();
  // The toolkit's own texts (file dialogs, box buttons) in the current language.
  void TranslateToolkit();
  // Runs `work` on this window's thread (listeners may be called from a worker).
  template <typename F>
  void OnWindowThread(F&& work);

  SettingsStore& m_settings;
  std::unique_ptr<QtUserInterface> m_ui;
  WindowMailbox* m_mailbox = nullptr;  // what the workers hand to the interface thread
  std::unique_ptr<Workbench> m_workbench;
  RecentList m_recent;
  std::unique_ptr<ProjectMenu> m_projectMenu;
  std::unique_ptr<ImagePreviewSource> m_flashSource;
  std::unique_ptr<ImagePreviewSource> m_eepromSource;
  CommandLineRequest m_startRequest;
  std::FILE* m_quietLog = nullptr;
  std::unique_ptr<QTranslator> m_toolkitTranslator;
  bool m_refreshing = false;
};

}  // namespace torvu
