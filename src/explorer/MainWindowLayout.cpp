// Building the window's controls: the toolbar pager and its toolbars, the popup menus, the
// folder pane, the view pane and the status bar.

#include <QActionGroup>
#include <QComboBox>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSlider>
#include <QTreeView>
#include <QVBoxLayout>

#include "controls/SplitterWnd.h"
#include "explorer/Colors.h"
#include "explorer/CommandActions.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListView.h"
#include "explorer/Glyphs.h"
#include "explorer/StatusBar.h"
#include "explorer/UniversalExplorerForm.h"
#include "platform/Drives.h"

namespace {

// Glyphs of the six file-type items of the filter, in category order.
constexpr TGlyph kFileTypeGlyphs[kFileTypeCount] = {glAppFiles,   glOfficeFiles, glImageFiles,
                                                    glVideoFiles, glAudioFiles,  glArchiveFiles};

// Fixed width given to every slider placed by LabelledTrackBar.
constexpr int kTrackBarWidth = 160;
// The search box leaves room for every button at full size at the window's first width.
constexpr int kSearchComboWidth = 120;
constexpr int kSearchComboCompactWidth = 90;  // in a narrow window

// Stacks a caption above a slider in a box of its own. The caption is named after the slider with
// "Label" added (for example "timelineScaleTrackBarLabel") and is set as the slider's buddy. The
// bottom stretch keeps both at the top when the box is taller than they need.
QWidget* LabelledTrackBar(QSlider* slider, const QString& label, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(4, 2, 4, 2);
  column->setSpacing(2);
  auto* caption = new QLabel(label, box);
  caption->setObjectName(slider->objectName() + QStringLiteral("Label"));
  caption->setBuddy(slider);
  QPalette palette = caption->palette();
  // Caption text is set to a fixed near-white colour, whatever the style's text colour is.
  palette.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
  caption->setPalette(palette);
  column->addWidget(caption);
  // The slider is created without a parent; adding it to the layout reparents it to the box, which
  // then owns it.
  column->addWidget(slider);
  column->addStretch(1);
  slider->setFixedWidth(kTrackBarWidth);
  return box;
}

// Returns a slider with no parent, so it must be placed through LabelledTrackBar or another layout
// to get an owner. Position is set here, before any handler is connected.
QSlider* MakeTrackBar(const char* name, int minimum, int maximum, int position) {
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setObjectName(QLatin1String(name));
  slider->setRange(minimum, maximum);
  slider->setValue(position);
  slider->setToolTip(QStringLiteral("Detail"));
  return slider;
}

}  // namespace

// Takes the button's caption and icon from the command's action as they are at this moment.
// CreateCommands must already have run, or Command would have no action to give.
TGlyphButton* TUniversalExplorerForm::AddCommandButton(TPagerToolBar* toolBar, const char* name,
                                                       TCommand command) {
  const QAction* action = Command(command);
  auto* button = new TGlyphButton(QLatin1String(name), action->iconText(), action->icon());
  FCommands->ShowOnButton(command, button);
  toolBar->AddWidget(button);
  return button;
}

// `glyph` is cast to TGlyph and must be a valid glyph index. The returned action belongs to the
// menu.
QAction* TUniversalExplorerForm::AddMenuItem(QMenu* menu, const char* name, const QString& caption,
                                             int glyph) {
  QAction* item = menu->addAction(GlyphIcon(TGlyph(glyph)), caption);
  item->setObjectName(QLatin1String(name));
  return item;
}

// Order matters: the commands must exist before any button or popup item reads them; the popup
// menus must exist before the toolbar buttons attach them; and MainControlBar exists only once
// CreateToolBarPages has run.
void TUniversalExplorerForm::CreateControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  auto* column = new QVBoxLayout(client);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  setCentralWidget(client);

  MainPanel = new QWidget(client);
  MainPanel->setObjectName(QStringLiteral("MainPanel"));
  auto* panelColumn = new QVBoxLayout(MainPanel);
  panelColumn->setContentsMargins(0, 0, 0, 0);
  panelColumn->setSpacing(0);
  // With stretch 1, MainPanel takes all the height the status bar does not use.
  column->addWidget(MainPanel, 1);

  // The status bar is MainPanel's sibling: disabling MainPanel leaves it, and its Cancel
  // panel, usable.
  StatusBar = new TStatusBar(client);
  column->addWidget(StatusBar);

  // CreateCommands runs first because AddCommandButton and AddPopupItem both reach the actions
  // through it.
  CreateCommands();
  CreatePopupMenus();
  CreateToolBarPages();
  // The pager sits above the splitter in MainPanel's column.
  panelColumn->addWidget(MainControlBar);

  MainSplitPanel = new TSplitterWnd(MainPanel);
  MainSplitPanel->setObjectName(QStringLiteral("MainSplitPanel"));
  // The splitter's settings and both panes (which join the splitter through SetSplitterWnd) are
  // set up between BeginLoading and EndLoading.
  MainSplitPanel->BeginLoading();
  MainSplitPanel->SetOrientation(swVertical);
  MainSplitPanel->SetThickness(6);
  MainSplitPanel->SetCursorVert(Qt::SplitHCursor);
  MainSplitPanel->SetCursorHorz(Qt::SplitVCursor);
  MainSplitPanel->SetBarStyle(sbCheckered);
  // The bar gaps show the splitter's own colour, the button-shadow colour.
  MainSplitPanel->setAutoFillBackground(true);
  QPalette splitterPalette = MainSplitPanel->palette();
  splitterPalette.setColor(QPalette::Window, splitterPalette.color(QPalette::Mid));
  MainSplitPanel->setPalette(splitterPalette);
  CreateFolderPane();
  CreateViewPane();
  MainSplitPanel->EndLoading();
  panelColumn->addWidget(MainSplitPanel, 1);
  // Runs last, after every control, menu and action above exists.
  CreateKeyboardShortcuts();
}

void TUniversalExplorerForm::CreatePopupMenus() {
  FileTypePopup = new QMenu(this);
  FileTypePopup->setObjectName(QStringLiteral("FileTypePopup"));
  // Each category is checkable on its own, with no action group, so any combination of categories
  // can be on; all start checked.
  for (int category = 0; category < kFileTypeCount; ++category) {
    const auto index = static_cast<std::size_t>(category);
    QAction* item = AddMenuItem(FileTypePopup, kFileTypeItemNames[index],
                                QLatin1String(kFileTypeCaptions[index]), kFileTypeGlyphs[index]);
    item->setCheckable(true);
    // Replaces the plain icon set by AddMenuItem with the version that shows a tick when checked.
    item->setIcon(CheckableGlyphIcon(kFileTypeGlyphs[index]));
    item->setChecked(true);
    // FileTypeItems is indexed by category; CreateToolBarPages later connects each item to a
    // rescan.
    FileTypeItems[category] = item;
  }

  keepRulesMnu = new QMenu(this);
  keepRulesMnu->setObjectName(QStringLiteral("keepRulesMnu"));
  FCommands->AddPopupItem(keepRulesMnu, "selectDupeFoldersBtn", TCommand::SelectDupeFolders);
  keepRulesMnu->addSeparator();
  // Which copy of each group stays unselected: one rule at a time, the last in list order first.
  auto* keepRules = new QActionGroup(keepRulesMnu);
  // Exclusive: checking one rule unchecks the others. Rule 0, "Keep the Last in List Order",
  // starts checked.
  keepRules->setExclusive(true);
  // The names, the captions and KeepRuleItems share the rule index.
  const char* ruleNames[kKeepRuleCount] = {"keepLastMnu", "keepOldestMnu", "keepNewestMnu",
                                           "keepShortestMnu"};
  const QString ruleCaptions[kKeepRuleCount] = {
      QStringLiteral("Keep the Last in List Order"), QStringLiteral("Keep the Oldest"),
      QStringLiteral("Keep the Newest"), QStringLiteral("Keep the Shortest Path")};
  for (int rule = 0; rule < kKeepRuleCount; ++rule) {
    QAction* item = AddMenuItem(keepRulesMnu, ruleNames[rule], ruleCaptions[rule], glSelectDupes);
    item->setCheckable(true);
    item->setIcon(CheckableGlyphIcon(glSelectDupes));
    item->setChecked(rule == 0);
    keepRules->addAction(item);
    KeepRuleItems[rule] = item;
  }
  keepRulesMnu->addSeparator();
  // Combines with the rule: a copy named like a copy ("photo (1).jpg") stays only when every
  // copy of its group is.
  avoidCopyNamesMnu = AddMenuItem(keepRulesMnu, "avoidCopyNamesMnu",
                                  QStringLiteral("Avoid Copy Names"), glSelectDupes);
  // Checkable but left unchecked, so this option starts off.
  avoidCopyNamesMnu->setCheckable(true);
  avoidCopyNamesMnu->setIcon(CheckableGlyphIcon(glSelectDupes));
  // Off by default: empty files are markers more often than copies (__init__.py, .gitkeep).
  includeEmptyFilesMnu = AddMenuItem(keepRulesMnu, "includeEmptyFilesMnu",
                                     QStringLiteral("Include Empty Files"), glSelectDupes);
  includeEmptyFilesMnu->setCheckable(true);
  includeEmptyFilesMnu->setIcon(CheckableGlyphIcon(glSelectDupes));
  keepRulesMnu->addSeparator();
  // Folders whose files stay, whichever rule is chosen; each added one follows as an item of
  // its own (AddReferenceFolderItem).
  keepInFolderMnu = AddMenuItem(keepRulesMnu, "keepInFolderMnu",
                                QStringLiteral("Keep Copies in Folder..."), glOpenFolder);
  // Unlike the items above, this one runs an action rather than holding a state.
  connect(keepInFolderMnu, &QAction::triggered, this, [this] { AskReferenceFolder(); });

  showHashesMnu = new QMenu(this);
  showHashesMnu->setObjectName(QStringLiteral("showHashesMnu"));
  rememberDigestsMnu = AddMenuItem(showHashesMnu, "rememberDigestsMnu",
                                   QStringLiteral("Remember Digests"), glShowHashes);
  rememberDigestsMnu->setCheckable(true);
  rememberDigestsMnu->setIcon(CheckableGlyphIcon(glShowHashes));
  // Remembering digests starts on; the Forget item below is a plain action, not a toggle.
  rememberDigestsMnu->setChecked(true);
  forgetDigestsMnu = AddMenuItem(showHashesMnu, "forgetDigestsMnu",
                                 QStringLiteral("Forget Remembered Digests"), glShowHashes);
  connect(forgetDigestsMnu, &QAction::triggered, this, [this] { ForgetRememberedDigests(); });

  FileListPopup = new QMenu(this);
  FileListPopup->setObjectName(QStringLiteral("FileListPopup"));
  // Both popups add items through FCommands, so one command can appear in both menus
  // (ListToClipboard, CopyFiles, LinkFiles, DeleteFiles, ShowThumbs) as well as on the toolbars.
  const auto addItem = [this](QMenu* menu, const char* name, TCommand command) {
    FCommands->AddPopupItem(menu, name, command);
  };
  addItem(FileListPopup, "fileListToClipboardMnu", TCommand::ListToClipboard);
  addItem(FileListPopup, "fileCopyFilesMnu", TCommand::CopyFiles);
  addItem(FileListPopup, "fileLinkFilesMnu", TCommand::LinkFiles);
  addItem(FileListPopup, "fileDelFilesMnu", TCommand::DeleteFiles);
  addItem(FileListPopup, "fileOpenFolderMnu", TCommand::OpenContainingFolder);
  addItem(FileListPopup, "fileCopyPathMnu", TCommand::CopyPath);
  FileListPopup->addSeparator();
  addItem(FileListPopup, "fileShowThumbnailsMnu", TCommand::ShowThumbs);
  // The list's popup sends the selection to the timeline; the timeline's popup at the end of this
  // method sends it back to the list.
  addItem(FileListPopup, "fileShowSelInTimelineViewMnu", TCommand::ShowSelectedInTimeline);

  VisPopup = new QMenu(this);
  VisPopup->setObjectName(QStringLiteral("VisPopup"));
  addItem(VisPopup, "visSelectStartMnu", TCommand::SelectItems);
  VisPopup->addSeparator();
  addItem(VisPopup, "visZoomToFitMnu", TCommand::ZoomToFit);
  VisPopup->addSeparator();
  addItem(VisPopup, "visListToClipboardMnu", TCommand::ListToClipboard);
  addItem(VisPopup, "visCopyFilesMnu", TCommand::CopyFiles);
  addItem(VisPopup, "visLinkFilesMnu", TCommand::LinkFiles);
  addItem(VisPopup, "visDelFilesMnu", TCommand::DeleteFiles);
  VisPopup->addSeparator();
  addItem(VisPopup, "visShowThumbnailsMnu", TCommand::ShowThumbs);
  addItem(VisPopup, "visShowSelInListViewMnu", TCommand::ShowSelectedInList);
}

// Builds a pager with two pages: Explore (index 0) with the Files, Actions and Search toolbars,
// and Timeline (index 1) with the timeline toolbar.
void TUniversalExplorerForm::CreateToolBarPages() {
  MainControlBar = new TControlPager(MainPanel);
  MainControlBar->setObjectName(QStringLiteral("MainControlBar"));

  FilesTBPage = new QWidget;
  FilesTBPage->setObjectName(QStringLiteral("FilesTBPage"));
  MainControlBar->AddPage(FilesTBPage, GlyphIcon(glExplorePage), QStringLiteral("Explore"));
  VisPage = new QWidget;
  VisPage->setObjectName(QStringLiteral("VisPage"));
  MainControlBar->AddPage(VisPage, GlyphIcon(glTimelinePage), QStringLiteral("Timeline"));

  filesToolBar = new TPagerToolBar(QStringLiteral("filesToolBar"), QStringLiteral("Files"));
  rcFoldersBtn = AddCommandButton(filesToolBar, "rcFoldersBtn", TCommand::FlatView);
  showHiddenBtn = AddCommandButton(filesToolBar, "showHiddenBtn", TCommand::HiddenOrSystem);
  showProtectedBtn = AddCommandButton(filesToolBar, "showProtectedBtn", TCommand::ProtectedFiles);
  showOSFoldersBtn = AddCommandButton(filesToolBar, "showOSFoldersBtn", TCommand::OSFolders);
  // The filter is a menu of options, not a command: it has no action of its own.
  fileTypeFilterBtn = new TGlyphButton(QStringLiteral("fileTypeFilterBtn"),
                                       QStringLiteral("Filter"), GlyphIcon(glFilter));
  filesToolBar->AddWidget(fileTypeFilterBtn);
  fileTypeFilterBtn->setMenu(FileTypePopup);
  // InstantPopup makes any click on the button open the menu. The MenuButtonPopup buttons below
  // instead run their command on a click and open the menu only from their arrow.
  fileTypeFilterBtn->setPopupMode(QToolButton::InstantPopup);
  showHashesBtn = AddCommandButton(filesToolBar, "showHashesBtn", TCommand::ShowHashes);
  showHashesBtn->setMenu(showHashesMnu);
  showHashesBtn->setPopupMode(QToolButton::MenuButtonPopup);
  showThumbsBtn = AddCommandButton(filesToolBar, "showThumbsBtn", TCommand::ShowThumbs);
  selectDupesBtn = AddCommandButton(filesToolBar, "selectDupesBtn", TCommand::SelectDupes);
  // A click runs the pass; the arrow part opens its options.
  selectDupesBtn->setMenu(keepRulesMnu);
  selectDupesBtn->setPopupMode(QToolButton::MenuButtonPopup);
  selectUniqueBtn = AddCommandButton(filesToolBar, "selectUniqueBtn", TCommand::SelectUnique);
  selectAllBtn = AddCommandButton(filesToolBar, "selectAllBtn", TCommand::SelectAll);
  MainControlBar->AddToolBar(FilesTBPage, filesToolBar);
  // A changed type filter lists the folder again at once, as the scan toggles do; triggered
  // (not toggled) so restoring the remembered marks at start does not start a scan.
  for (QAction* item : FileTypeItems)
    connect(item, &QAction::triggered, this, [this] { ScanOptionChanged(); });

  ActToolBar = new TPagerToolBar(QStringLiteral("ActToolBar"), QStringLiteral("Actions"));
  cpToClipboardBtn = AddCommandButton(ActToolBar, "cpToClipboardBtn", TCommand::ListToClipboard);
  copyCheckedBtn = AddCommandButton(ActToolBar, "copyCheckedBtn", TCommand::CopyFiles);
  linkCheckedBtn = AddCommandButton(ActToolBar, "linkCheckedBtn", TCommand::LinkFiles);
  deleteCheckedBtn = AddCommandButton(ActToolBar, "deleteCheckedBtn", TCommand::DeleteFiles);
  MainControlBar->AddToolBar(FilesTBPage, ActToolBar);

  SrchToolBar = new TPagerToolBar(QStringLiteral("SrchToolBar"), QStringLiteral("Search"));
  srchCombo = new QComboBox;
  srchCombo->setObjectName(QStringLiteral("srchCombo"));
  srchCombo->setEditable(true);
  srchCombo->setMaxVisibleItems(10);
  srchCombo->setCompleter(nullptr);
  // NoInsert keeps typed text out of the drop-down list unless other code adds it.
  srchCombo->setInsertPolicy(QComboBox::NoInsert);
  // The combo box gets a fixed full width; the compact width passed to AddWidget below goes to the
  // toolbar along with it.
  srchCombo->setFixedWidth(kSearchComboWidth);
  SrchToolBar->AddWidget(srchCombo, kSearchComboCompactWidth);
  firstSrchBtn = AddCommandButton(SrchToolBar, "firstSrchBtn", TCommand::FindFirst);
  nextSrchBtn = AddCommandButton(SrchToolBar, "nextSrchBtn", TCommand::FindNext);
  firstSrchBtn->setProperty("tag", 0);
  nextSrchBtn->setProperty("tag", 1);
  MainControlBar->AddToolBar(FilesTBPage, SrchToolBar);

  TimelineViewToolBar =
      new TPagerToolBar(QStringLiteral("TimelineViewToolBar"), QStringLiteral("Timeline View"));
  timelineScaleTrackBar = MakeTrackBar("timelineScaleTrackBar", 1, 50000, 300);
  timelineSizeTrackbar = MakeTrackBar("timelineSizeTrackbar", 5, 100, 10);
  TimelineViewToolBar->AddWidget(
      LabelledTrackBar(timelineScaleTrackBar, QStringLiteral("Scale"), TimelineViewToolBar));
  TimelineViewToolBar->AddWidget(
      LabelledTrackBar(timelineSizeTrackbar, QStringLiteral("Item Size"), TimelineViewToolBar));
  MainControlBar->AddToolBar(VisPage, TimelineViewToolBar);
  // Connected after MakeTrackBar set the starting positions, so those initial values call no
  // handler; every later change, whether by the user or by code, does.
  connect(timelineScaleTrackBar, &QSlider::valueChanged, this,
          [this] { timelineScaleTrackBarChange(); });
  connect(timelineSizeTrackbar, &QSlider::valueChanged, this,
          [this] { timelineSizeTrackbarChange(); });

  // The first page is selected before CurrentChanged is connected, so choosing it at build time
  // does not reach MainControlBarTabChanged.
  MainControlBar->SetCurrentIndex(0);
  connect(MainControlBar, &TControlPager::CurrentChanged, this,
          [this](int index) { MainControlBarTabChanged(index); });
}

void TUniversalExplorerForm::CreateFolderPane() {
  TVPane = new TPane;
  TVPane->setObjectName(QStringLiteral("TVPane"));
  TVPane->SetPaneSize(246);
  TVPane->SetMinPaneSize(30);
  TVPane->SetSplitterWnd(MainSplitPanel);
  TVPane->setAutoFillBackground(true);
  TVPane->setBackgroundRole(QPalette::Base);
  auto* column = new QVBoxLayout(TVPane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  driveCombo = new QComboBox(TVPane);
  driveCombo->setObjectName(QStringLiteral("driveCombo"));
  // Each item shows the decoded drive name and keeps the raw bytes as its data; DriveComboChange
  // reads those bytes back.
  for (const QByteArray& drive : AvailableDrives())
    driveCombo->addItem(QFile::decodeName(drive), drive);
  column->addWidget(driveCombo);

  // The model is owned by the form rather than by the pane.
  FileTreeModel = new QFileSystemModel(this);
  FileTreeModel->setObjectName(QStringLiteral("FileTreeModel"));
  // Folders and links to folders only. Without QDir::System, FIFOs, sockets, device nodes and
  // links that lead nowhere (broken or looping) stay out: none of them is a folder to list.
  FileTreeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
  FileTreeModel->setReadOnly(true);
  // Rooting the model at "/" lets DriveComboChange find an index for any drive path under it.
  FileTreeModel->setRootPath(QStringLiteral("/"));

  FileTreeView = new QTreeView(TVPane);
  FileTreeView->setObjectName(QStringLiteral("FileTreeView"));
  FileTreeView->setModel(FileTreeModel);
  FileTreeView->setHeaderHidden(true);
  // Only the name column stays; QFileSystemModel's other columns are hidden.
  for (int section = 1; section < FileTreeModel->columnCount(); ++section)
    FileTreeView->setColumnHidden(section, true);
  FileTreeView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FileTreeView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // A long folder name scrolls sideways rather than being cut.
  FileTreeView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  // With stretch off, a column sized to its contents can grow wider than the viewport, which is
  // what brings the horizontal scroll bar.
  FileTreeView->header()->setStretchLastSection(false);
  // Uniform rows let the view skip measuring each row, which matters for large folders.
  FileTreeView->setUniformRowHeights(true);
  FileTreeView->setFrameShape(QFrame::NoFrame);
  column->addWidget(FileTreeView, 1);
  connect(FileTreeView, &QTreeView::clicked, this, [this] { FileTreeViewClick(); });
  // The tree's events also pass through the form's eventFilter.
  FileTreeView->installEventFilter(this);
  connect(driveCombo, &QComboBox::activated, this, [this](int index) { DriveComboChange(index); });
  // `activated` fires only on a user's choice, so the first drive is shown by a direct call. With
  // no drives, itemData is empty and the call returns without doing anything.
  DriveComboChange(0);
}

void TUniversalExplorerForm::DriveComboChange(int index) {
  // These bytes are the raw drive path stored by CreateFolderPane.
  const QByteArray drive = driveCombo->itemData(index).toByteArray();
  if (drive.isEmpty()) return;
  const QModelIndex folder = FileTreeModel->index(QFile::decodeName(drive));
  // An invalid index means the model has no entry for that path; the tree is then left as it was.
  if (!folder.isValid()) return;
  FileTreeView->setCurrentIndex(folder);
  FileTreeView->expand(folder);
  // Scrolling places the drive's folder at the top, with its expanded children below it.
  FileTreeView->scrollTo(folder, QAbstractItemView::PositionAtTop);
}

// The file list and the timeline panel share one column, each with stretch 1. At start only the
// list shows, because the panel is hidden.
void TUniversalExplorerForm::CreateViewPane() {
  VisPane = new TPane;
  VisPane->setObjectName(QStringLiteral("VisPane"));
  VisPane->SetPaneSize(746);
  VisPane->SetMinPaneSize(30);
  VisPane->SetSplitterWnd(MainSplitPanel);
  VisPane->setAutoFillBackground(true);
  VisPane->setBackgroundRole(QPalette::Base);
  auto* column = new QVBoxLayout(VisPane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  FileListView = new TFileListView(VisPane);
  FileListView->setObjectName(QStringLiteral("FileListView"));
  FileListView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FileListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // For a scroll area the requested position is in viewport coordinates, so it is mapped from
    // the viewport, not from the view.
    FileListPopup->popup(FileListView->viewport()->mapToGlobal(at));
  });
  column->addWidget(FileListView, 1);

  VisViewPanel = new QWidget(VisPane);
  VisViewPanel->setObjectName(QStringLiteral("VisViewPanel"));
  VisViewPanel->setAutoFillBackground(true);
  // Explicit: a child takes its parent's role otherwise, and the pane paints with Base.
  VisViewPanel->setBackgroundRole(QPalette::Window);
  QPalette dark = VisViewPanel->palette();
  dark.setColor(QPalette::Window, QColor(0, 24, 63));
  VisViewPanel->setPalette(dark);
  VisViewPanel->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(VisViewPanel, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { VisPopup->popup(VisViewPanel->mapToGlobal(at)); });
  VisViewPanel->hide();
  column->addWidget(VisViewPanel, 1);
}

// Changes only the file list's palette. The Active and Inactive groups follow whether the list's
// window is active, which gives the two selection colours.
void TUniversalExplorerForm::ApplyStyleColours() {
  // Selection: the light panel's end colour while the list has the focus, a lighter grey
  // otherwise; the text on it stays readable in both.
  QPalette palette = FileListView->palette();
  palette.setColor(QPalette::Active, QPalette::Highlight, QColorOf(kLightPanelEndColor));
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   QColorOf(LightenColor(kLightPanelColor, 40)));
  palette.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
  // White highlighted text is set for both groups, so it does not fall back to the style's colour
  // when the window is inactive.
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
  FileListView->setPalette(palette);
}
