#pragma once

#include <QObject>
#include <QString>

#include <array>

class QAction;
class QIcon;
class QMenu;
class QToolButton;
class QWidget;

// The window's commands. Each is one QAction, whatever it is reached from (a toolbar button, the
// list's popup, the timeline's popup, a key): the action holds the text, icon, key, check state
// and enabled state, and every surface shows and triggers that one action.
enum class TCommand {
  FlatView,
  HiddenOrSystem,
  ProtectedFiles,
  OSFolders,
  ShowHashes,
  ShowThumbs,
  SelectDupes,
  SelectUnique,
  SelectDupeFolders,
  SelectAll,
  ListToClipboard,
  CopyFiles,
  LinkFiles,
  DeleteFiles,
  OpenContainingFolder,
  CopyPath,
  Search,  // Ctrl+F: the focus into the search box
  FindFirst,
  FindNext,
  ListAgain,
  ShowSelectedInTimeline,
  ShowSelectedInList,
  SelectItems,
  ZoomToFit,
  Cancel,
};
inline constexpr int kCommandCount = int(TCommand::Cancel) + 1;

// What the commands' enabled states depend on.
struct TCommandState {
  bool TaskRunning = false;
  // A folder was listed in this run, or the one of the last run is selected in the folder tree.
  bool FolderToListAgain = false;
  bool RowsListed = false;
  bool RowsSelected = false;
};

// Whether `command` can act in `state`. While a task runs only Cancel can; at rest every command
// can except those that would do nothing at all. A command that asks the user something
// ("Delete Files", "Copy Files", "Link Files") stays enabled with nothing selected, and asks.
bool CommandEnabled(TCommand command, const TCommandState& state);

// The commands' actions, children of the window. Surfaces are attached here and nowhere else,
// so each command is wired once.
class TCommandActions : public QObject {
  Q_OBJECT

 public:
  explicit TCommandActions(QWidget* window);

  // Makes the command's action. `buttonText` is the shorter text of its toolbar button and
  // tooltip (the text itself when empty); a checkable command starts up.
  QAction* Add(TCommand command, const char* name, const QString& text, const QIcon& icon,
               bool checkable, const QString& buttonText = {});
  QAction* Action(TCommand command) const { return FActions[std::size_t(command)]; }

  // The button shows the command and triggers it; setting the button's check state sets the
  // command's.
  void ShowOnButton(TCommand command, QToolButton* button) const;
  // A popup item named `name` for the command: its text, icon (with a check mark drawn for a
  // checkable command), check and enabled state follow the action, and choosing it triggers
  // the action. Popup items keep names of their own, so one command can appear in two popups.
  QAction* AddPopupItem(QMenu* menu, const char* name, TCommand command) const;

  // Sets every action's enabled state from `state`.
  void Update(const TCommandState& state) const;

 private:
  std::array<QAction*, kCommandCount> FActions{};
};
