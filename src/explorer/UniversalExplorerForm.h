#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/BackThread.h"
#include "core/CancelledState.h"
#include "core/FileTypeIndex.h"
#include "core/ProgressClock.h"
#include "explorer/FileCommandAsker.h"
#include "explorer/ThumbnailController.h"
#include "explorer/WindowSettings.h"

class QAction;
class TCommandActions;
enum class TCommand;
class QComboBox;
class QEventLoop;
class QMenu;
class QProgressBar;
class QSlider;
class QFileSystemModel;
class QTreeView;
class TControlPager;
class TFileListView;
class TGlyphButton;
class TImageList;
class TMetroVORNItemTimeline;
class TTakenDatesReader;
class TTimelineRowsAdapter;
class TTimelineTrackBars;
struct TFileRecord;
class TPagerToolBar;
struct TScanBatch;
class TPane;
class TSplashBox;
class TSplitterWnd;
class TStatusBar;
class TScanIcons;
class TStringIntIndex;

// The program's one window. It creates at start every object that the file work and the
// timeline need, lays out the folder pane, the file list, the timeline panel, the two toolbar
// pages and the status bar, and tears all of it down again at close. Every long operation is
// started from one of its handlers.
//
// Ownership: the window owns every long-lived object below and frees them in a fixed order
// (the destructor); the file list owns its rows' records.
//
// While a long operation runs, MainPanel is disabled, which disables every control except the
// status bar: a click anywhere on the status bar sets the cancel flag. At most one background
// task runs at a time; the window waits for it with its event loop running, so it repaints,
// takes the worker's progress and rows, and answers the Cancel panel meanwhile. A close
// request during a task lets the task end normally and closes the window afterwards.
//
// Every field is private. Controls are reached by their objectName (each carries its field's
// name); tests inspect the rest through one friend, TExplorerFormProbe (tests/common).
class TUniversalExplorerForm : public QMainWindow {
  Q_OBJECT
  friend class TExplorerFormProbe;

 public:
  // The client area: the window's classic 1000 x 590 outer size less a 4-pixel frame and a
  // 30-pixel caption.
  static constexpr int kClientWidth = 992;
  static constexpr int kClientHeight = 556;
  // The number of file-type filter items (FileTypePopup): one per category.
  static constexpr int kFileTypeCount = ::kFileTypeCount;

  explicit TUniversalExplorerForm(QWidget* parent = nullptr);

  // The record-lifetime contract, checked: every row's number matches its place, and every
  // holder of records (the thumbnail queue and its workers, the thumbnail memory, the timeline,
  // the search position, the duplicate pass's choices and kept twins) holds listed records
  // only. Empty when all is well, else the first fault. Tests run it after deletes, rescans
  // and cancels.
  QString RecordHoldersFault() const;
  ~TUniversalExplorerForm() override;  // FormDestroy

  // Text of status panel 0.
  QString StatusText() const;
  void SetStatusText(const QString& text);

  // The folder chosen in the folder tree (raw bytes, ending with "/"), empty when none.
  QByteArray SelectedFolder() const;
  // Makes `folder` (raw bytes) the tree's current item and keeps it in view while the tree
  // loads the folders above it, until the user scrolls the tree; nothing is listed. False when
  // the tree has no such folder.
  bool SelectFolderInTree(const QByteArray& folder);
  // Lists `folder` (raw bytes) as a click on it in the tree would, for a folder the tree cannot
  // stand for: its name is not UTF-8 (the tree shows such names as text that has lost their
  // bytes) or the tree has not loaded it. The scan toggles list it again until the tree is
  // clicked.
  void ListFolderBesideTree(const QByteArray& folder);

  TCancelledState* CancelState() const { return FCancelState.get(); }

  // Page change of the toolbar pager: the file list shows exactly on page 0 ("Explore"), the
  // timeline panel exactly on page 1 ("Timeline").
  void MainControlBarTabChanged(int index);

  // The status bar's events.
  void StatusBarClick();
  void StatusBarDrawPanel(int panel, const QRect& rect);

  // What closing the window does to the task running then. Either way the window closes once
  // the task has ended.
  enum class TOnClose {
    Cancel,  // work that only reads (a scan, digests, a search): nothing is at stake in it
    Finish,  // work that changes files (copy, delete) goes on to its end, never left half done
  };

  // One long task from its start to its end, whichever way it ends: while the object lives the
  // window is busy (FTaskRunning set, the cancel flag cleared, MainPanel disabled, the wait
  // cursor, `caption` in the status bar); its destructor empties the progress displays, shows
  // the closing text (by default the "Viewing ..." summary), enables the window again and
  // carries out a close asked for meanwhile. Every long task of the window holds one.
  class TBusyScope {
   public:
    TBusyScope(TUniversalExplorerForm& window, const QString& caption, TOnClose onClose,
               std::function<QString()> closingText = {});
    ~TBusyScope();
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

   private:
    TUniversalExplorerForm& FWindow;
    std::function<QString()> FClosingText;
    // The control that had the focus: disabling MainPanel takes it away, and it comes back at
    // the end, so that Tab goes on from where the user was rather than from the toolbar.
    QPointer<QWidget> FFocus;
  };

  // Runs one background task to its end: busy (TBusyScope) with `caption`, starts the thread
  // and waits for it with the event loop running; takes what the worker still had queued,
  // then (scan) the thread's byte total, and runs `onEnded` (before the closing text); in
  // every case, also when the worker failed, frees the thread and restores the window with
  // `closingText` (by default the "Viewing ..." summary). Does nothing while a task runs
  // already. The thread's receiver (its options' Window) is this window: its last notice,
  // WM_UE_ENDED, ends the wait.
  void RunBackgroundTask(TBackThreadMode mode, std::unique_ptr<TUEBackThread> thread,
                         const QString& caption, const std::function<void()>& onEnded = {},
                         std::function<QString()> closingText = {});
  bool TaskRunning() const { return FTaskRunning; }

  // The worker's notices, on the interface thread (posted as WM_UE_PROGRESS and
  // WM_UE_SCANBATCH; event() dispatches them here).
  void WMUEProgress(std::int64_t done, std::int64_t total);
  void ApplyScanBatch(TScanBatch& batch);

  // The six marks of FileTypePopup, in category order.
  TTypeFilter CheckedFileTypes() const;
  // The status text after listing `folder`, with a hint when it has only folders.
  QString ListingStatusText(const QByteArray& folder, bool flat, bool hidden) const;

  // The action of a command: every toolbar button, popup item and key of the command shows and
  // triggers it (ExplorerCommands.cpp).
  QAction* Command(TCommand command) const;

  // What the commands do, and the folder tree's click.
  void ScanOptionChanged();
  void ShowHashesToggled();
  void ShowThumbsToggled();
  void SelectAllRows();
  void ListSelectedToClipboard();
  void CopySelectedFiles();
  void DeleteSelectedFiles();
  // "Link Files": each selected row that "Select Dupes" chose is replaced by a link to its kept
  // copy, after one question (how: Share Data or Hard Link); the rows stay listed.
  void LinkSelectedFiles();
  // "Find First" and "Find Next": the first row from the top, or after the last match, whose name
  // or path holds the search box's text becomes the only one selected.
  void FindFirst() { FindMatch(false); }
  void FindNext() { FindMatch(true); }
  void ShowSelectedInTimeline();
  void OpenContainingFolder();
  void CopySelectedPaths();
  void ToggleTimelineSelectMode();
  void ZoomTimelineToFit();
  void ShowSelectedInList();
  void FileTreeViewClick();
  // The folder listed last, listed again with the scan options as they are now; nothing before
  // a folder has been listed.
  void ListFolderAgain();
  void timelineScaleTrackBarChange();
  void timelineSizeTrackbarChange();

  // The timeline as drawn (null until the window builds it), for tools that measure it.
  const TMetroVORNItemTimeline* Timeline() const;
  // Fits the timeline's scale and position to every tile ("Zoom to Fit" fits the selection).
  void ZoomTimelineToFitAll();

  // Keyboard (ExplorerKeyboard.cpp): the keys of the commands, the tooltips that name them and
  // the tab order of the panes; called once, when the controls exist.
  void CreateKeyboardShortcuts();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void closeEvent(QCloseEvent* event) override;  // FormClose
  void showEvent(QShowEvent* event) override;

 private:
  void FindMatch(bool fromLastMatch);
  // Lists `folder` (raw bytes, ending with "/"): the scan with the options as they are now.
  void ListFolder(const QByteArray& folder);

  // The controls, built by CreateControls.
  void CreateControls();
  void CreateToolBarPages();
  void CreatePopupMenus();
  void CreateFolderPane();
  void CreateViewPane();
  void DriveComboChange(int index);
  void ApplyStyleColours();
  void CenterOnScreen();
  // Brings a restored window back inside the screen it is on, smaller where it must be.
  void KeepOnScreen();

  // The commands' actions, made before any control shows them.
  void CreateCommands();
  // Keeps the commands' enabled states up to date with the rows and the selection; called once,
  // when the list exists.
  void WatchCommandState();
  // Sets every command's enabled state from the window's state now (CommandEnabled).
  void UpdateCommands();
  TCommandActions* FCommands = nullptr;  // owned by the window
  // A toolbar button named `name` that shows and triggers `command`.
  TGlyphButton* AddCommandButton(TPagerToolBar* toolBar, const char* name, TCommand command);
  QAction* AddMenuItem(QMenu* menu, const char* name, const QString& caption, int glyph);

  // Controls, named as their objectName. Owned through Qt's parent chain.
  QWidget* MainPanel = nullptr;
  TControlPager* MainControlBar = nullptr;
  QWidget* FilesTBPage = nullptr;
  QWidget* VisPage = nullptr;
  TPagerToolBar* filesToolBar = nullptr;
  TPagerToolBar* ActToolBar = nullptr;
  TPagerToolBar* SrchToolBar = nullptr;
  TPagerToolBar* TimelineViewToolBar = nullptr;
  TGlyphButton* rcFoldersBtn = nullptr;
  TGlyphButton* showHiddenBtn = nullptr;
  TGlyphButton* showProtectedBtn = nullptr;
  TGlyphButton* showOSFoldersBtn = nullptr;
  TGlyphButton* fileTypeFilterBtn = nullptr;
  TGlyphButton* showHashesBtn = nullptr;
  TGlyphButton* showThumbsBtn = nullptr;
  TGlyphButton* selectDupesBtn = nullptr;
  TGlyphButton* selectUniqueBtn = nullptr;
  TGlyphButton* selectAllBtn = nullptr;
  TGlyphButton* cpToClipboardBtn = nullptr;
  TGlyphButton* copyCheckedBtn = nullptr;
  TGlyphButton* linkCheckedBtn = nullptr;
  TGlyphButton* deleteCheckedBtn = nullptr;
  QComboBox* srchCombo = nullptr;
  TGlyphButton* firstSrchBtn = nullptr;
  TGlyphButton* nextSrchBtn = nullptr;
  QSlider* timelineScaleTrackBar = nullptr;
  QSlider* timelineSizeTrackbar = nullptr;
  TSplitterWnd* MainSplitPanel = nullptr;
  TPane* TVPane = nullptr;
  TPane* VisPane = nullptr;
  QComboBox* driveCombo = nullptr;
  QTreeView* FileTreeView = nullptr;
  QFileSystemModel* FileTreeModel = nullptr;
  TFileListView* FileListView = nullptr;
  QWidget* VisViewPanel = nullptr;
  TStatusBar* StatusBar = nullptr;
  QMenu* FileListPopup = nullptr;
  QMenu* VisPopup = nullptr;
  QMenu* FileTypePopup = nullptr;
  // The drop-down of "Select Dupes": how the pass chooses.
  QMenu* keepRulesMnu = nullptr;
  QAction* includeEmptyFilesMnu = nullptr;
  // The keep rules, in TKeepRule's order, one checked at a time; and the copy-name filter.
  static constexpr int kKeepRuleCount = 4;
  QAction* KeepRuleItems[kKeepRuleCount] = {};
  QAction* avoidCopyNamesMnu = nullptr;
  TKeepRule CheckedKeepRule() const;
  // "Keep Copies in Folder...": asks for a folder and adds it (AddReferenceFolder).
  QAction* keepInFolderMnu = nullptr;
  void AskReferenceFolder();
  // The reference folders, one checked item each below keepInFolderMnu, in the order added;
  // unchecking an item removes its folder.
  std::vector<QAction*> ReferenceFolderItems;

  // The drop-down of "Show Hashes": whether the passes keep digests between runs, and emptying
  // what they kept (ExplorerDigests.cpp).
  QMenu* showHashesMnu = nullptr;
  QAction* rememberDigestsMnu = nullptr;
  QAction* forgetDigestsMnu = nullptr;
  void ForgetRememberedDigests();
  // Where the passes keep digests between runs; empty while "Remember Digests" is off.
  QByteArray DigestCachePath() const;

  // The file-type filter items, in category order.
  QAction* FileTypeItems[kFileTypeCount] = {};

  // FileImageList: icons of the file types met by scans; the list's and the timeline's images.
  std::unique_ptr<TImageList> FileImageList;

  // Timeline
  // FTimeline draws the file list on VisViewPanel. FTimelineRows is the list as the timeline's
  // rows and keeps the view in step with the list's selection and rows; FTimelineTrackBars
  // applies the Scale and Item Size bars and the wheel. Freed before everything else, the view
  // before the rows it reads.
  std::unique_ptr<TTimelineRowsAdapter> FTimelineRows;
  std::unique_ptr<TMetroVORNItemTimeline> FTimeline;
  std::unique_ptr<TTimelineTrackBars> FTimelineTrackBars;
  // The window's wheel, wherever no control used it: zooms the timeline while it shows.
  void FormMouseWheel(Qt::KeyboardModifiers shift, int wheelDelta, bool& handled);
  void CreateTimeline();
  void DestroyTimeline();
  // A new listing's timeline is built when the timeline page shows, not before: its items take
  // about 56 bytes per row, which a user who never opens the page should not pay. Rows removed
  // meanwhile need nothing, as the build reads the list as it is then.
  void RebuildTimelineWhenShown();
  void BuildTimelineIfStale();
  bool FTimelineStale = false;

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Fields that are not controls.
  std::unique_ptr<TScanIcons> FScanIcons;  // gives scanned rows their FileImageList indexes
  std::unique_ptr<TStringIntIndex> FOSFolderIndex;  // system folders a scan skips
  std::unique_ptr<TCancelledState> FCancelState;
  std::unique_ptr<TFileTypeIndex> FFileTypeIndex;  // extension -> category, filled at start
  TTypeFilter FTypeFilter = kAllFileTypes;         // the categories the next scan lists
  std::unique_ptr<TSplashBox> FSplash;
  bool FSplashShown = false;
  QProgressBar* FProgressBar = nullptr;  // laid over status panel 1; freed by the window
  std::int64_t FTotalBytes = 0;
  // FTaskCaption, FTaskStart and FLastProgress of the progress display.
  TProgressClock FProgressClock;
  bool FTaskRunning = false;
  QEventLoop* FTaskLoop = nullptr;  // the wait of RunBackgroundTask, while it runs
  // Set by the first listing of a folder the user chose; until then the scan toggles list
  // nothing.
  bool FFolderChosen = false;
  // The folder listed last in the previous run is the tree's current item: F5 lists it.
  bool FRememberedFolderInTree = false;
  // The folder listed last was given by its bytes (ListFolderBesideTree), not by the tree.
  bool FListedBesideTree = false;
  bool FRevealingTreeFolder = false;         // SelectFolderInTree keeps the current folder in view
  bool FCloseRequested = false;              // the window closes once the running task has ended
  TOnClose FTaskOnClose = TOnClose::Finish;  // of the running task
  TFileRecord* FSearchNode = nullptr;        // record where "Find Next" resumes

  // Thumbnails (ThumbnailController.h); the window forwards these to FThumbnails.
 public:
  // Queues a record's picture (nothing while "Show Thumbs" is up or when the record was
  // requested before), or asks again for a held picture made smaller than pictures are now
  // drawn, and wakes the workers.
  void RequestThumbnail(TFileRecord* record);
  // The pictures held in memory stay within a budget (kThumbnailMemoryBudget unless set):
  // beyond it the pictures seen longest ago, and not in view, are let go, and their records
  // are asked for again when they come into view again.
  void SetThumbnailMemoryBudget(std::int64_t bytes);
  std::int64_t ThumbnailMemoryHeld() const;
  // The pictures asked of the thumbnail workers since start, and those they have finished.
  std::int32_t ThumbnailsRequested() const;
  std::int32_t ThumbnailsFinished() const;
  static constexpr std::int64_t kThumbnailMemoryBudget = TThumbnailController::kMemoryBudget;
  void PauseThumbnailWorkers();
  // WM_UE_THUMBPROGRESS: "Generating Thumbnail: N of M" in status panel 0.
  void WMUEThumbProgress(std::int64_t handled, std::int64_t requested);

  static constexpr int kThumbnailWorkers = TThumbnailController::kWorkers;

  // The reader of the listed pictures' Taken dates, which goes on after a listing.
  TTakenDatesReader* TakenDates() const { return FTakenDates.get(); }

 private:
  // The thumbnail workers, their queue, memory and cells; created at start, after the
  // timeline, and freed before it.
  std::unique_ptr<TThumbnailController> FThumbnails;
  void CreateThumbnails();
  // Created at start after the file-type index, which it reads.
  std::unique_ptr<TTakenDatesReader> FTakenDates;
  void CreateTakenDates();

  // Accessible names and descriptions of the controls that no caption names
  // (ExplorerAccessibility.cpp); called once, when the controls exist.
  void NameControlsForAccessibility();

  // Remembered settings
 public:
  // Reads the settings kept at `path` and applies them; the window writes them back there when
  // it closes. The last folder listed is selected in the tree (not listed) unless
  // `folderGiven`, a folder from the command line, is listed instead. Without a call the window
  // neither reads nor writes any settings (tests build windows of their own).
  void UseSettingsFile(const QString& path, bool folderGiven);
  TWindowSettings CurrentSettings() const;
  void ApplySettings(const TWindowSettings& settings, bool selectLastFolder);

 private:
  // A listing starts in scan order with "Show Thumbs" off; the sort and "Show Thumbs" that were
  // remembered are applied again when the first listing of the run has ended.
  void ApplyRememberedToListing();
  QString FSettingsPath;
  QByteArray FLastListedFolder;  // raw bytes, ending with "/"
  bool FRememberedPending = false;
  int FRememberedSortColumn = -1;
  bool FRememberedSortDescending = false;
  bool FRememberedShowThumbs = false;
  // While the window takes its remembered size, the folder pane keeps its remembered width.
  void EndRestoringPaneWidth();
  bool FRestoringPaneWidth = false;
  static constexpr int kMaxRememberedPaneWidth = 4000;

  // Digests, file operations, search
 public:
  // The two row passes of the background thread, with their captions.
  void GetMD5Hashes();
  void SelectDuplicateRows() { RunCopyCommand(TCopyCommand::Dupes); }
  // "Select Dupes", "Select Unique" and "Select Dupe Folders": one pass that digests what it
  // needs, selects and shows the groups.
  void RunCopyCommand(TCopyCommand command);
  // Adds a reference folder (raw bytes; a final "/" is dropped); one already there is not added
  // twice.
  void AddReferenceFolder(const QByteArray& folder);
  std::vector<QByteArray> ReferenceFolders() const;
  // The status text once a digest pass has ended, cancelled or not.
  QString DigestPassClosingText() const;
  // Writes a pass's digests into the records and keeps the duplicate pass's choices.
  void ApplyDigestBatch(TDigestBatch& batch);
  // Copies (into `folder`, raw bytes), trashes or links (`link` tells how) `records`, the
  // selected rows, on the worker thread.
  void ProcessSelectedFiles(TSelectedFilesAction action, const QByteArray& folder,
                            const std::vector<TFileRecord*>& records,
                            TLinkAnswer link = laHardLink);
  // Takes a copy's, delete's or link's outcomes: trashed rows leave the list, linked rows take
  // the identity of the file now under their path, progress is shown.
  void ApplyFileOpBatch(TFileOpBatch& batch);

  // Who the file commands ask and tell: `asker` (not owned; it outlives its use here), or the
  // window's own dialogs when it is nullptr, as at start.
  void SetFileCommandAsker(TFileCommandAsker* asker);
  // Hooks that tests and benchmarks set in place of the worker's start and the user's trash;
  // an empty hook, as at start, gives the window's own behaviour back.
  // Run first on every worker thread the window starts.
  void SetOnWorkerStarted(std::function<void()> hook);
  // Where deleted files go (raw bytes): empty for the user's own trash.
  void SetTrashDataHome(const QByteArray& dataHome);

 private:
  // The asker set above, else FDialogs, made on first use.
  TFileCommandAsker& Asker();
  TFileCommandAsker* FAsker = nullptr;
  std::unique_ptr<TFileCommandAsker> FDialogs;
  // The hooks set above.
  std::function<void()> OnWorkerStarted;
  QByteArray FTrashDataHome;

  // What the last "Select Dupes" chose, by selected record: the kept copy and the states both
  // files had. "Delete Files" checks a row against it just before trashing it. Entries go with
  // their records.
  std::unordered_map<const TFileRecord*, TKeptTwin> FKeptTwins;

  // Keeps FSearchNode off rows that leave the list; called once from the constructor.
  void WatchSearchNode();
  // Keeps FKeptTwins and FPendingChoices to listed records; called once from the constructor.
  void WatchKeptTwins();
  // The duplicate pass's choices, applied in one step when the pass ends however it ends: Qt
  // merges every range added to a selection with every range already in it, so selecting
  // batch by batch costs the square of the selection and stalls the window on a large list.
  std::vector<TDuplicateOutcome> FPendingChoices;
  std::vector<TFileRecord*> FPendingAlone;
  std::vector<TGroupMarkOf> FPendingGroups;
  // What the last duplicate pass found, when it ran to its end.
  std::optional<TDupesSummary> FDupesSummary;
  // The last pass's note about trouble with the remembered digests, added to its closing text.
  QString FDigestCacheNote;
  QString WithDigestCacheNote(const QString& text) const;
  void ApplyPendingSelection();
  // Selects exactly these rows (any order), as few ranges as they make.
  void SelectOnlyRows(std::vector<int> rows);

  // The copy or delete under way.
  struct TFileOpState {
    TSelectedFilesAction Action = sfaCopy;
    std::int64_t Total = 0;
    std::int64_t TotalBytes = 0;
    std::vector<TFileOpFailure> Failures;
    std::int64_t Processed = 0;
    std::int64_t Visited = 0;
    std::int64_t Skipped = 0;
    std::int64_t Freed = 0;
    // Rows a hard link made the same file as their kept copy: no longer a copy to delete.
    std::vector<const TFileRecord*> Merged;
  };
  TFileOpState FFileOp;
  // The status text once a copy, delete or link has ended: the "Viewing ..." summary, and how
  // many files the user chose to skip or how many were linked and the space that won.
  QString FileOpClosingText() const;
  void ReportFileOperation();
};
