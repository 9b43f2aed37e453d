// The window's remembered settings: read at start, applied to the controls, written at close.

#include <QAction>
#include <QFile>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

#include "controls/SplitterWnd.h"
#include "explorer/CommandActions.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/SplashBox.h"
#include "explorer/UniversalExplorerForm.h"
#include "explorer/WindowFit.h"

void TUniversalExplorerForm::UseSettingsFile(const QString& path, bool folderGiven) {
  TWindowSettings settings;
  ReadWindowSettings(path, settings);  // the defaults unless read; any trouble is said there
  FSettingsPath = path;
  ApplySettings(settings, !folderGiven);
  // A window restored with a folder is one the user goes straight back to work in: no splash.
  if (folderGiven || !settings.LastFolder.isEmpty()) {
    FSplashShown = true;
    if (FSplash) FSplash->close();
  }
}

TWindowSettings TUniversalExplorerForm::CurrentSettings() const {
  TWindowSettings settings;
  settings.Geometry = saveGeometry();
  settings.WindowState = saveState();
  settings.FolderPaneWidth = TVPane->PaneSize();
  settings.ListHeader = FileListView->header()->saveState();
  settings.Page = MainControlBar->CurrentIndex();
  settings.FlatView = Command(TCommand::FlatView)->isChecked();
  settings.HiddenOrSystem = Command(TCommand::HiddenOrSystem)->isChecked();
  settings.ProtectedFiles = Command(TCommand::ProtectedFiles)->isChecked();
  settings.OSFolders = Command(TCommand::OSFolders)->isChecked();
  settings.FileTypes = CheckedFileTypes();
  settings.IncludeEmptyFiles = includeEmptyFilesMnu->isChecked();
  settings.KeepRule = int(CheckedKeepRule());
  settings.AvoidCopyNames = avoidCopyNamesMnu->isChecked();
  settings.ReferenceFolders = ReferenceFolders();
  settings.RememberDigests = rememberDigestsMnu->isChecked();
  if (FRememberedPending) {
    // Nothing listed in this run: what was remembered still stands.
    settings.SortColumn = FRememberedSortColumn;
    settings.SortDescending = FRememberedSortDescending;
    settings.ShowThumbs = FRememberedShowThumbs;
  } else {
    settings.SortColumn = FileListView->Model()->SortColumn();
    settings.SortDescending = FileListView->Model()->SortDirection() == Qt::DescendingOrder;
    settings.ShowThumbs = Command(TCommand::ShowThumbs)->isChecked();
  }
  settings.LastFolder = FLastListedFolder;
  return settings;
}

void TUniversalExplorerForm::ApplySettings(const TWindowSettings& settings, bool selectLastFolder) {
  if (!settings.Geometry.isEmpty()) {
    if (restoreGeometry(settings.Geometry))
      KeepOnScreen();
    else
      qWarning("veskora: the remembered window geometry makes no sense; using the default");
  }
  if (!settings.WindowState.isEmpty()) restoreState(settings.WindowState);

  // The header's state brings the sort arrow and the Thumbnail column's visibility with it;
  // both follow the list and "Show Thumbs" below instead.
  QHeaderView* head = FileListView->header();
  if (!settings.ListHeader.isEmpty() && !head->restoreState(settings.ListHeader))
    qWarning("veskora: the remembered list columns make no sense; using the default");
  head->setSortIndicator(-1, Qt::AscendingOrder);

  if (settings.Page >= 0 && settings.Page < MainControlBar->PageCount())
    MainControlBar->SetCurrentIndex(settings.Page);

  // The toggles only change their state here: nothing is listed until a folder is chosen.
  Command(TCommand::FlatView)->setChecked(settings.FlatView);
  Command(TCommand::HiddenOrSystem)->setChecked(settings.HiddenOrSystem);
  Command(TCommand::ProtectedFiles)->setChecked(settings.ProtectedFiles);
  Command(TCommand::OSFolders)->setChecked(settings.OSFolders);
  for (int i = 0; i < kFileTypeCount; ++i)
    FileTypeItems[i]->setChecked(settings.FileTypes[std::size_t(i)]);
  includeEmptyFilesMnu->setChecked(settings.IncludeEmptyFiles);
  if (settings.KeepRule >= 0 && settings.KeepRule < kKeepRuleCount)
    KeepRuleItems[settings.KeepRule]->setChecked(true);
  avoidCopyNamesMnu->setChecked(settings.AvoidCopyNames);
  rememberDigestsMnu->setChecked(settings.RememberDigests);
  for (const QByteArray& folder : settings.ReferenceFolders) AddReferenceFolder(folder);

  Command(TCommand::ShowThumbs)->setChecked(settings.ShowThumbs);
  ShowThumbsToggled();
  if (settings.SortColumn >= 0)
    FileListView->SortBy(settings.SortColumn,
                         settings.SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  FRememberedPending = true;
  FRememberedSortColumn = settings.SortColumn;
  FRememberedSortDescending = settings.SortDescending;
  FRememberedShowThumbs = settings.ShowThumbs;

  // The splitter scales its panes with the window's size, and the window takes its remembered
  // size only when shown: until then a size change goes to the list's pane alone.
  if (settings.FolderPaneWidth >= 0) {
    MainSplitPanel->SetProportionalResize(false);
    MainSplitPanel->SetPaneSize(
        TVPane, std::uint16_t(std::clamp(settings.FolderPaneWidth, int(TVPane->MinPaneSize()),
                                         int(kMaxRememberedPaneWidth))));
    FRestoringPaneWidth = true;
    if (isVisible()) EndRestoringPaneWidth();
  }

  FLastListedFolder = settings.LastFolder;
  FRememberedFolderInTree =
      selectLastFolder && !settings.LastFolder.isEmpty() && SelectFolderInTree(settings.LastFolder);
  UpdateCommands();
}

void TUniversalExplorerForm::KeepOnScreen() {
  if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  const QScreen* screen = QGuiApplication::screenAt(geometry().center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // Before the window is shown its frame is not known: the classic one (4-pixel border,
  // 30-pixel caption) stands in for it.
  const QMargins border(4, 30, 4, 4);
  const QRect frame = geometry().marginsAdded(border);
  const QRect kept = KeepFrameInside(frame, screen->availableGeometry());
  if (kept != frame) setGeometry(kept.marginsRemoved(border));
}

void TUniversalExplorerForm::ApplyRememberedToListing() {
  if (!FRememberedPending) return;
  FRememberedPending = false;
  if (FRememberedSortColumn >= 0)
    FileListView->SortBy(FRememberedSortColumn,
                         FRememberedSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  if (FRememberedShowThumbs) {
    Command(TCommand::ShowThumbs)->setChecked(true);
    ShowThumbsToggled();
  }
}

void TUniversalExplorerForm::EndRestoringPaneWidth() {
  if (!FRestoringPaneWidth) return;
  // After the resizes that showing the window has queued.
  QTimer::singleShot(0, this, [this] {
    FRestoringPaneWidth = false;
    MainSplitPanel->SetProportionalResize(true);
  });
}
