// Listing a folder: the folder tree's click, the four scan toggles and the file-type filter.

#include <QAction>
#include <QKeyEvent>
#include <QTreeView>

#include "core/FolderScan.h"
#include "core/ProgressClock.h"
#include "core/ScanIcons.h"
#include "core/WorkerThreadQueue.h"
#include "explorer/CommandActions.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/ImageList.h"
#include "explorer/TakenDatesReader.h"
#include "explorer/UniversalExplorerForm.h"
#include "graph/VeskoraXGraphUtils.h"

TTypeFilter TUniversalExplorerForm::CheckedFileTypes() const {
  TTypeFilter filter{};
  for (int category = 0; category < kFileTypeCount; ++category)
    filter[static_cast<std::size_t>(category)] = FileTypeItems[category]->isChecked();
  return filter;
}

void TUniversalExplorerForm::FileTreeViewClick() {
  if (FTaskRunning) return;
  FListedBesideTree = false;
  ListFolder(SelectedFolder());
}

void TUniversalExplorerForm::ListFolderBesideTree(const QByteArray& folder) {
  if (FTaskRunning) return;
  FListedBesideTree = true;
  ListFolder(folder.endsWith('/') ? folder : folder + '/');
}

void TUniversalExplorerForm::ListFolderAgain() {
  // The tree's current item at start-up is "/", which the user never chose: until a folder has
  // been listed nothing is listed again, as a flat scan of the whole root would take minutes.
  if (!FFolderChosen) return;
  if (FListedBesideTree)
    ListFolder(FLastListedFolder);
  else if (FileTreeView->currentIndex().isValid())
    FileTreeViewClick();
}

void TUniversalExplorerForm::ListFolder(const QByteArray& folder) {
  // One task at a time; and without a chosen folder there is nothing to list.
  if (FTaskRunning || folder.isEmpty()) return;
  FFolderChosen = true;
  FLastListedFolder = folder;

  // The thumbnail queue is emptied here, before its records go.
  FThumbnails->ClearQueue();

  // The flag stops work that may still walk the old rows while they are freed.
  FCancelState->Cancelled = true;
  FileListView->Model()->Clear();
  // The list's reset has dropped the timeline's items already; an empty list sends none.
  FTimeline->Clear();
  FTimelineStale = false;

  Command(TCommand::ShowHashes)->setChecked(false);
  Command(TCommand::ShowThumbs)->setChecked(false);
  ShowThumbsToggled();

  // The scan copies this; menu changes from now on count from the next scan.
  FTypeFilter = CheckedFileTypes();
  FCancelState->Cancelled = false;

  FScanIcons->BeginScan();
  TBackThreadOptions options;
  options.Mode = btmScan;
  options.Window = this;
  options.CancelState = FCancelState.get();
  options.Folder = folder;
  options.Scan.FlatView = Command(TCommand::FlatView)->isChecked();
  options.Scan.ShowSystem = options.Scan.ShowHidden =
      Command(TCommand::HiddenOrSystem)->isChecked();
  options.Scan.ShowProtected = Command(TCommand::ProtectedFiles)->isChecked();
  options.Scan.OSFolderIndex =
      Command(TCommand::OSFolders)->isChecked() ? nullptr : FOSFolderIndex.get();
  options.Scan.TypeFilter = FTypeFilter;
  options.FileTypeIndex = FFileTypeIndex.get();
  const bool flat = options.Scan.FlatView;
  const bool hidden = options.Scan.ShowHidden;
  RunBackgroundTask(btmScan, std::make_unique<TUEBackThread>(std::move(options)),
                    QStringLiteral("Getting Files..."), {}, [this, folder, flat, hidden] {
                      return ListingStatusText(folder, flat, hidden);
                    });
  // The list is complete (or as far as a cancel let it come): the one place the timeline is
  // built anew.
  RebuildTimelineWhenShown();
  ApplyRememberedToListing();
  FTakenDates->ReadListed();
}

QString TUniversalExplorerForm::ListingStatusText(const QByteArray& folder, bool flat,
                                                  bool hidden) const {
  const int rows = FileListView->Model()->rowCount();
  QString text = ViewingStatusText(rows, FTotalBytes);
  // A folder of folders lists nothing without Flat View: say where its files are.
  if (rows > 0 || flat || FCancelState->Cancelled) return text;
  const int folders = CountSubfolders(folder, hidden);
  if (folders == 1)
    text += QStringLiteral(" \u2014 1 folder; Flat View lists the files inside it.");
  else if (folders > 1)
    text +=
        QStringLiteral(" \u2014 %1 folders; Flat View lists the files inside them.").arg(folders);
  return text;
}

void TUniversalExplorerForm::ScanOptionChanged() {
  // The button has changed its state already: list the same folder with the new options.
  ListFolderAgain();
}

bool TUniversalExplorerForm::eventFilter(QObject* watched, QEvent* event) {
  // Enter on a folder of the tree lists it, as a click does; the arrow keys only move.
  if (watched == FileTreeView && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && FileTreeView->currentIndex().isValid()) {
      FileTreeViewClick();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}
