// The window's life: start-up (in the fixed order the rest of the program relies on), close,
// tear-down, the page switch and the status bar's events.

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>

#include "containers/StringIndex.h"
#include "controls/SplitterWnd.h"
#include "core/FolderScan.h"
#include "core/ImageFetchThread.h"
#include "core/ScanIcons.h"
#include "core/WorkerThreadQueue.h"
#include "explorer/CommandActions.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/FileTypeIcons.h"
#include "explorer/ImageList.h"
#include "explorer/ProgramLauncherProgress.h"
#include "explorer/SplashBox.h"
#include "explorer/StatusBar.h"
#include "explorer/TakenDatesReader.h"
#include "explorer/TimelineRowsAdapter.h"
#include "explorer/UniversalExplorerForm.h"
#include "explorer/WindowFit.h"
#include "graph/VeskoraXGraphUtils.h"
#include "platform/ShownPath.h"

TUniversalExplorerForm::TUniversalExplorerForm(QWidget* parent)
    : QMainWindow(parent), FileImageList(std::make_unique<TImageList>()) {
  setObjectName(QStringLiteral("UniversalExplorerForm"));
  setWindowTitle(QStringLiteral("Veskora"));
  CreateControls();
  resize(kClientWidth, kClientHeight);
  CenterOnScreen();
  FileListView->Model()->SetImageList(FileImageList.get());
  WatchCommandState();

  // Without a session bus there is no launcher progress; every task still shows its progress
  // in the status bar.
  InitLauncherProgress();

  // The progress bar lies over status panel 1; StatusBarDrawPanel keeps it there.
  FProgressBar = new QProgressBar(StatusBar);
  FProgressBar->setObjectName(QStringLiteral("FProgressBar"));
  FProgressBar->setRange(0, 100);
  FProgressBar->setValue(0);
  FProgressBar->setTextVisible(false);
  // Inactive until a long task runs (TBusyScope).
  FProgressBar->setEnabled(false);
  FProgressBar->setFixedHeight(StatusBar->height() - 4);
  StatusBarDrawPanel(1, StatusBar->PanelRect(1));
  StatusBar->OnClick = [this] { StatusBarClick(); };
  StatusBar->OnDrawPanel = [this](int panel, const QRect& rect) {
    StatusBarDrawPanel(panel, rect);
  };

  FScanIcons = std::make_unique<TScanIcons>([this](const QByteArray& ext) {
    const TTypeIconNames names = IconNamesOfExt(ext);
    return FileImageList->Add(FileTypeIcon(names.IconName, names.GenericIconName));
  });

  // Shown with the window (showEvent), above it as its transient, not above other programs.
  FSplash = std::make_unique<TSplashBox>(this);

  FOSFolderIndex = std::make_unique<TStringIntIndex>();
  FillOSFolderIndex(*FOSFolderIndex);

  FCancelState = std::make_unique<TCancelledState>();

  ApplyStyleColours();

  CreateTimeline();

  FFileTypeIndex = std::make_unique<TFileTypeIndex>();
  FillFileTypeIndex(*FFileTypeIndex);

  FSearchNode = nullptr;
  WatchSearchNode();
  WatchKeptTwins();

  CreateThumbnails();
  CreateTakenDates();

  NameControlsForAccessibility();
  // The tree reads folders in the background; rows arriving above the current folder push it
  // out of view, so it is scrolled back as they arrive, until the user scrolls the tree.
  const auto reveal = [this] {
    if (FRevealingTreeFolder && FileTreeView->currentIndex().isValid())
      FileTreeView->scrollTo(FileTreeView->currentIndex());
  };
  connect(FileTreeModel, &QFileSystemModel::directoryLoaded, this, reveal);
  connect(FileTreeModel, &QAbstractItemModel::rowsInserted, this, reveal);
  connect(FileTreeModel, &QAbstractItemModel::layoutChanged, this, reveal);
  connect(FileTreeView->verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this] { FRevealingTreeFolder = false; });
  MainPanel->setEnabled(true);
  driveCombo->setFocus(Qt::OtherFocusReason);
}

TUniversalExplorerForm::~TUniversalExplorerForm() {
  // The controls outlive this body (QWidget frees them later, and hiding them may still lay
  // out the list): nothing they read may point at members freed here.
  FileListView->Model()->SetImageList(nullptr);
  // The workers end before their queue and before the list frees the records they may hold;
  // one held by its file system is given up after the time limit, as closing does. No event
  // loop runs here: nothing may reach a window being destroyed, nor re-enter whoever destroys
  // it.
  FThumbnails.reset();
  DestroyTimeline();
  FOSFolderIndex.reset();
  FScanIcons.reset();
  FFileTypeIndex.reset();
  delete FProgressBar;
  FProgressBar = nullptr;
  FCancelState.reset();
  FSplash.reset();
}

void TUniversalExplorerForm::closeEvent(QCloseEvent* event) {
  if (FSplash) FSplash->close();
  // The thumbnail workers are stopped here, at once, also while a task runs.
  FThumbnails->StopWorkers();
  if (FTaskRunning) {
    // The window closes after the task's clean-up: destroying it now would pull the window from
    // under the task's loop. Work that only reads is cancelled so that the end comes soon (a
    // search looks at the close request itself, since the Cancel panel does not stop it);
    // copy and delete go on to their normal end.
    FCloseRequested = true;
    if (FTaskOnClose == TOnClose::Cancel) FCancelState->Cancelled = true;
    event->ignore();
    return;
  }
  if (!FSettingsPath.isEmpty()) WriteWindowSettings(FSettingsPath, CurrentSettings());
  event->accept();
}

void TUniversalExplorerForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  EndRestoringPaneWidth();
  if (FSplashShown || !FSplash) return;
  FSplashShown = true;
  FSplash->ShowSplash();
}

void TUniversalExplorerForm::CenterOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // Centre the outer frame, made smaller on a screen smaller than it; before the window is shown
  // its frame is not known yet, so use the classic one (4-pixel border, 30-pixel caption).
  const QSize border(8, 34);
  const QRect frame =
      PlaceWindowFrame(QSize(kClientWidth, kClientHeight) + border, screen->availableGeometry());
  resize(frame.size() - border);
  move(frame.topLeft());
}

QString TUniversalExplorerForm::StatusText() const { return StatusBar->StatusText(); }

void TUniversalExplorerForm::SetStatusText(const QString& text) { StatusBar->SetStatusText(text); }

bool TUniversalExplorerForm::SelectFolderInTree(const QByteArray& folder) {
  QByteArray path = folder;
  if (path.size() > 1 && path.endsWith('/')) path.chop(1);
  const QModelIndex index = FileTreeModel->index(QFile::decodeName(path));
  if (!index.isValid()) return false;
  FileTreeView->setCurrentIndex(index);
  FileTreeView->scrollTo(index);
  FRevealingTreeFolder = true;
  return true;
}

QByteArray TUniversalExplorerForm::SelectedFolder() const {
  const QModelIndex current = FileTreeView->currentIndex();
  if (!current.isValid()) return {};
  // The tree gives the folder as text, in which a name that is not UTF-8 (where Qt lists one at
  // all) has lost its bytes: they are found again from it. A folder gone meanwhile lists nothing.
  const QString shown = FileTreeModel->filePath(current);
  QByteArray folder = RawFolderPathOf(shown);
  if (folder.isEmpty()) folder = QFile::encodeName(shown);
  if (!folder.endsWith('/')) folder.append('/');
  return folder;
}

void TUniversalExplorerForm::MainControlBarTabChanged(int index) {
  FileListView->setVisible(index == 0);
  VisViewPanel->setVisible(index == 1);
  if (index == 1) BuildTimelineIfStale();
}

void TUniversalExplorerForm::StatusBarClick() { FCancelState->Cancelled = true; }

void TUniversalExplorerForm::StatusBarDrawPanel(int panel, const QRect& rect) {
  if (panel != 1 || FProgressBar == nullptr) return;
  const QRect bounds = rect.adjusted(3, 3, -1, -1);
  if (FProgressBar->geometry() != bounds) FProgressBar->setGeometry(bounds);
}
