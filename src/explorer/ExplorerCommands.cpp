// The window's commands: one action each, made here with what it does; the toolbars, the two
// popups and the keys only show and trigger these actions (MainWindowLayout.cpp,
// ExplorerKeyboard.cpp), and their enabled states come from one place, UpdateCommands.

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>

#include <functional>

#include "explorer/CommandActions.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/Glyphs.h"
#include "explorer/UniversalExplorerForm.h"

// Builds every command action and connects each to its handler. Command, WatchCommandState and
// UpdateCommands all go through FCommands, so this must run before any of them.
void TUniversalExplorerForm::CreateCommands() {
  FCommands = new TCommandActions(this);
  // glGlyphCount: a command with no picture, reached from a key only.
  const auto add = [this](TCommand command, const char* name, const QString& text, TGlyph glyph,
                          std::function<void()> run, bool checkable = false,
                          const QString& buttonText = {}) {
    // Passing glGlyphCount gives an empty icon. Only the Show Thumbnails command passes a separate
    // button text; the others pass an empty one.
    QAction* action =
        FCommands->Add(command, name, text, glyph == glGlyphCount ? QIcon() : GlyphIcon(glyph),
                       checkable, buttonText);
    // For a checkable action, Qt emits triggered after the check state has flipped. That is why
    // ShowHashesToggled can read isChecked to learn the new state.
    connect(action, &QAction::triggered, this, std::move(run));
  };
  // All four view options share this handler: toggling any of them lists the folder again with the
  // changed option.
  const auto listAgain = [this] { ScanOptionChanged(); };
  add(TCommand::FlatView, "flatViewAct", QStringLiteral("Flat View"), glFlatView, listAgain, true);
  add(TCommand::HiddenOrSystem, "hiddenOrSystemAct", QStringLiteral("Hidden or System"),
      glHiddenFiles, listAgain, true);
  add(TCommand::ProtectedFiles, "protectedFilesAct", QStringLiteral("Protected Files"),
      glProtectedFiles, listAgain, true);
  add(TCommand::OSFolders, "osFoldersAct", QStringLiteral("OS Folders"), glOSFolders, listAgain,
      true);
  add(
      TCommand::ShowHashes, "showHashesAct", QStringLiteral("Show Hashes"), glShowHashes,
      [this] { ShowHashesToggled(); }, true);
  add(
      TCommand::ShowThumbs, "showThumbsAct", QStringLiteral("Show Thumbnails"), glShowThumbs,
      [this] { ShowThumbsToggled(); }, true, QStringLiteral("Show Thumbs"));
  // Select Dupes has its own handler. Select Unique and Select Dupe Folders both go through
  // RunCopyCommand and differ only in their TCopyCommand value.
  add(TCommand::SelectDupes, "selectDupesAct", QStringLiteral("Select Dupes"), glSelectDupes,
      [this] { SelectDuplicateRows(); });
  add(TCommand::SelectUnique, "selectUniqueAct", QStringLiteral("Select Unique"), glSelectUnique,
      [this] { RunCopyCommand(TCopyCommand::Unique); });
  add(TCommand::SelectDupeFolders, "selectDupeFoldersAct", QStringLiteral("Select Dupe Folders"),
      glDupeFolders, [this] { RunCopyCommand(TCopyCommand::DupeFolders); });
  add(TCommand::SelectAll, "selectAllAct", QStringLiteral("Select All"), glSelectAll,
      [this] { SelectAllRows(); });
  add(TCommand::ListToClipboard, "listToClipboardAct", QStringLiteral("List to Clipboard"),
      glListToClipboard, [this] { ListSelectedToClipboard(); });
  add(TCommand::CopyFiles, "copyFilesAct", QStringLiteral("Copy Files"), glCopyFiles,
      [this] { CopySelectedFiles(); });
  add(TCommand::LinkFiles, "linkFilesAct", QStringLiteral("Link Files"), glLinkFiles,
      [this] { LinkSelectedFiles(); });
  add(TCommand::DeleteFiles, "deleteFilesAct", QStringLiteral("Delete Files"), glDeleteFiles,
      [this] { DeleteSelectedFiles(); });
  add(TCommand::OpenContainingFolder, "openContainingFolderAct",
      QStringLiteral("Open Containing Folder"), glOpenFolder, [this] { OpenContainingFolder(); });
  add(TCommand::CopyPath, "copyPathAct", QStringLiteral("Copy Path"), glCopyPath,
      [this] { CopySelectedPaths(); });
  add(TCommand::Search, "searchAct", QStringLiteral("Search"), glGlyphCount, [this] {
    // The search box is on the Explore page, with its text ready to be replaced.
    if (MainControlBar->CurrentIndex() != 0) MainControlBar->SetCurrentIndex(0);
    // The focus reason is ShortcutFocusReason because this command is reached from a key.
    srchCombo->setFocus(Qt::ShortcutFocusReason);
    if (QLineEdit* edit = srchCombo->lineEdit()) edit->selectAll();
  });
  add(TCommand::FindFirst, "findFirstAct", QStringLiteral("Find First"), glFindFirst,
      [this] { FindFirst(); });
  add(TCommand::FindNext, "findNextAct", QStringLiteral("Find Next"), glFindNext,
      [this] { FindNext(); });
  // When FFolderChosen is false, the click handler decides what to list. UpdateCommands also
  // counts FRememberedFolderInTree when enabling this command.
  add(TCommand::ListAgain, "listAgainAct", QStringLiteral("List Again"), glGlyphCount, [this] {
    // The folder of the last run, selected in the tree, is listed as a click on it would.
    FFolderChosen ? ListFolderAgain() : FileTreeViewClick();
  });
  add(TCommand::ShowSelectedInTimeline, "showSelectedInTimelineAct",
      QStringLiteral("Show Selected in Timeline"), glShowSelected,
      [this] { ShowSelectedInTimeline(); });
  add(TCommand::ShowSelectedInList, "showSelectedInListAct",
      QStringLiteral("Show Selected in List"), glShowSelected, [this] { ShowSelectedInList(); });
  add(TCommand::SelectItems, "selectItemsAct", QStringLiteral("Select Items"), glSelectItems,
      [this] { ToggleTimelineSelectMode(); });
  add(TCommand::ZoomToFit, "zoomToFitAct", QStringLiteral("Zoom to Fit"), glZoomToFit,
      [this] { ZoomTimelineToFit(); });
  // Cancel goes through StatusBarClick, the same path as clicking the status bar's cancel panel
  // while TBusyScope has it active.
  add(TCommand::Cancel, "cancelAct", QStringLiteral("Cancel"), glGlyphCount,
      [this] { StatusBarClick(); });
}

// Looks up the action made for this command in CreateCommands.
QAction* TUniversalExplorerForm::Command(TCommand command) const {
  return FCommands->Action(command);
}

// Keeps RowsListed and RowsSelected current by recomputing on every row insert, removal, reset and
// selection change. The closing call sets the first state before any of these signals has fired.
void TUniversalExplorerForm::WatchCommandState() {
  const TFileListModel* model = FileListView->Model();
  const auto update = [this] { UpdateCommands(); };
  connect(model, &QAbstractItemModel::rowsInserted, this, update);
  connect(model, &QAbstractItemModel::rowsRemoved, this, update);
  connect(model, &QAbstractItemModel::modelReset, this, update);
  connect(FileListView->selectionModel(), &QItemSelectionModel::selectionChanged, this, update);
  UpdateCommands();
}

// Gathers four flags and lets FCommands decide every action's enabled state. TBusyScope calls this
// after setting FTaskRunning, both when a task starts and when it ends. For example, an empty list
// with no task running gives RowsListed false and RowsSelected false.
void TUniversalExplorerForm::UpdateCommands() {
  TCommandState state;
  state.TaskRunning = FTaskRunning;
  // Either flag alone enables List Again, matching the two ways its handler can list a folder.
  state.FolderToListAgain = FFolderChosen || FRememberedFolderInTree;
  state.RowsListed = FileListView->Model()->rowCount() > 0;
  state.RowsSelected = FileListView->selectionModel()->hasSelection();
  FCommands->Update(state);
}
