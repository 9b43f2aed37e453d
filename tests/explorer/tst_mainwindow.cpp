/*
 * Checks the explorer's main window as a user meets it: its size and placement, the named controls
 * and where they sit, tool buttons, pager pages, popup menus, status bar panels, the splitter, the
 * splash box and the colour helpers. Before each test function and each data row, init builds a
 * window, sets it to the designed client size and shows it; cleanup closes it. Controls are
 * reached by object name through Control and Find, and inner parts such as the splash, progress
 * bar and file-type items through Probe. Data-driven tests pair a _data function that declares
 * columns and rows with a body that reads them by QFETCH.
 */
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSemaphore>
#include <QSlider>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>
#include <set>
#include <vector>

#include "common/ExplorerFormProbe.h"
#include "common/TestDir.h"
#include "common/WindowControls.h"
#include "common/WindowFixture.h"
#include "controls/SplitterWnd.h"
#include "core/FileRecord.h"
#include "explorer/Colors.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/SplashBox.h"
#include "explorer/StatusBar.h"
#include "explorer/UniversalExplorerForm.h"
#include "explorer/WindowSettings.h"

// TWindowFixture supplies FWindow, FDir and the helpers that make, show, list and close a window;
// QtTest runs each private slot below as its own test, wrapped in init and cleanup.
class TMainWindowTest : public QObject, TWindowFixture {
  Q_OBJECT

 private slots:
  // Runs before every test function and before every row of a data-driven one, so no test sees a
  // window that another test changed.
  void init();
  void cleanup();

  void windowStartsEmptyAndCentredWithFocusOnDrives();
  void everyNamedControlIsFound();
  void toolBarButtons_data();
  void toolBarButtons();
  void pagerPagesAndToolBars();
  void narrowWindowsKeepEveryControlReachable();
  void trackBars();
  void popupMenus_data();
  void popupMenus();
  void fileTypeFilterStartsAllMarked();
  void statusBarPanels();
  void splitterGeometry();
  void pageSwitchKeepsRowsSelectionAndSort();
  void statusBarCancelsWhileMainPanelIsDisabled();
  void statusBarClickWhileIdleChangesNothingVisible();
  void driveBoxMovesTheFolderTree();
  void folderTreeShowsOnlyFolders();
  void listContextMenuOpensFileListPopup();
  void splashDoesNotTakeFocusAndClosesOnClick();
  void splashClosesAtTheFirstKeyOrClickAnywhere_data();
  void splashClosesAtTheFirstKeyOrClickAnywhere();
  void splashStaysAwayWhenAFolderIsRestored_data();
  void splashStaysAwayWhenAFolderIsRestored();
  void lightenColor_data();
  void lightenColor();
  void closeHidesSplashAndEnds();

 private:
  // Uses findChild, which yields nullptr when no child of that type has that name, so the caller
  // can check whether a control exists before using it.
  template <typename T>
  T* Find(const char* name) const {
    return FWindow->findChild<T*>(QLatin1String(name));
  }

  // The controls these tests use most, found by their objectNames.
  TFileListView* FileListView() const { return Control<TFileListView>(*FWindow, "FileListView"); }
  QWidget* VisViewPanel() const { return Control<QWidget>(*FWindow, "VisViewPanel"); }
};

// Each test starts from a newly made window; when MakeWindow fails, QVERIFY ends init and QtTest
// skips the test function it precedes.
void TMainWindowTest::init() {
  QVERIFY(MakeWindow());
  // The offscreen screen is 800 pixels wide, too narrow for the classic size the window takes
  // on a larger screen: the tests below look at the window as designed, at that size.
  FWindow->resize(TUniversalExplorerForm::kClientWidth, TUniversalExplorerForm::kClientHeight);
  // Shown only after the resize, so the first layout and every geometry check below see the 992 by
  // 556 window.
  QVERIFY(ShowWindow());
}

// Runs after every test function and data row, so the next init can make a new window.
void TMainWindowTest::cleanup() { CloseWindow(); }

// Checks the starting state of init's window, then builds a second window without init's resize to
// see the size and place the program picks on its own.
void TMainWindowTest::windowStartsEmptyAndCentredWithFocusOnDrives() {
  QCOMPARE(FWindow->windowTitle(), QStringLiteral("Veskora"));
  // The 992 by 556 here comes from init's resize to kClientWidth and kClientHeight.
  QCOMPARE(FWindow->size(), QSize(992, 556));
  QCOMPARE(FWindow->focusWidget(),
           static_cast<QWidget*>(Control<QComboBox>(*FWindow, "driveCombo")));
  QCOMPARE(FileListView()->Model()->rowCount(), 0);
  QCOMPARE(FWindow->StatusText(), QString());
  QVERIFY(Control<QWidget>(*FWindow, "MainPanel")->isEnabled());
  // The cancel flag starts cleared; the status bar tests further down set it with clicks.
  QVERIFY(!FWindow->CancelState()->Cancelled);
  // Before any search has run, Probe reports no search node.
  QCOMPARE(Probe(*FWindow).SearchNode(), nullptr);
  // A window as the program makes it: the classic size where the screen has room for it (its
  // height here, not its width), centred.
  TUniversalExplorerForm fresh;
  // This window skips init's resize and lives only until the end of the function, so it shows the
  // size the program chooses itself.
  fresh.show();
  QVERIFY(QTest::qWaitForWindowExposed(&fresh));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // boundedTo keeps the smaller value of each dimension: for an area 800 wide and at least 590
  // high, the bound is 792 by at least 556, so the window ends up 792 by 556.
  QCOMPARE(fresh.size(), QSize(992, 556).boundedTo(area.size() - QSize(8, 34)));
  const QPoint centre = fresh.geometry().center();
  // The centre may stray by up to 8 pixels across and 20 down from the area's centre; the message
  // prints the centre found when it strays further.
  QVERIFY2(std::abs(centre.x() - area.center().x()) <= 8 &&
               std::abs(centre.y() - area.center().y()) <= 20,
           qPrintable(QStringLiteral("window centre %1,%2").arg(centre.x()).arg(centre.y())));
  // The whole window, not just its centre, has to lie inside the available area.
  QVERIFY(area.contains(fresh.geometry()));
}

// Every object name in the list must be found; the later tests reach these controls by the same
// names.
void TMainWindowTest::everyNamedControlIsFound() {
  const char* names[] = {"MainPanel",
                         "MainControlBar",
                         "FilesTBPage",
                         "VisPage",
                         "filesToolBar",
                         "ActToolBar",
                         "SrchToolBar",
                         "TimelineViewToolBar",
                         "MainSplitPanel",
                         "TVPane",
                         "VisPane",
                         "driveCombo",
                         "FileTreeView",
                         "FileListView",
                         "VisViewPanel",
                         "StatusBar",
                         "FileListPopup",
                         "VisPopup",
                         "FileTypePopup",
                         "keepRulesMnu",
                         "showHashesMnu",
                         "srchCombo",
                         "timelineScaleTrackBar",
                         "timelineSizeTrackbar",
                         "FProgressBar"};
  // The name is passed as the failure message, so a failing run says which control could not be
  // found.
  for (const char* name : names) QVERIFY2(Find<QObject>(name) != nullptr, name);

  QWidget* mainPanel = Control<QWidget>(*FWindow, "MainPanel");
  // The status bar must stay outside the panel that long operations disable.
  QVERIFY(!mainPanel->isAncestorOf(Control<TStatusBar>(*FWindow, "StatusBar")));
  // Because the splitter and the pager sit inside MainPanel, disabling that panel also disables
  // them, while the status bar outside it stays usable.
  QVERIFY(mainPanel->isAncestorOf(Control<TSplitterWnd>(*FWindow, "MainSplitPanel")));
  QVERIFY(mainPanel->isAncestorOf(Control<TControlPager>(*FWindow, "MainControlBar")));

  auto* search = Find<QComboBox>("srchCombo");
  // The search box is editable, shows at most 10 items in its drop-down, and has no completer, so
  // typed text is not completed from earlier entries.
  QVERIFY(search->isEditable());
  QCOMPARE(search->maxVisibleItems(), 10);
  QCOMPARE(search->completer(), nullptr);

  // At start page 0 is current: the file list is shown and the timeline panel is hidden, with its
  // background colour already set for when it appears.
  QVERIFY(FileListView()->isVisible());
  QVERIFY(!VisViewPanel()->isVisible());
  QCOMPARE(VisViewPanel()->palette().color(QPalette::Window), QColor(0, 24, 63));
}

// One row per tool button, giving its object name, the toolbar that holds it, its caption and
// whether it toggles.
void TMainWindowTest::toolBarButtons_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("toolBar");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<bool>("checkable");

  const struct {
    const char* Name;
    const char* ToolBar;
    const char* Caption;
    bool Checkable;
  } buttons[] = {
      {"rcFoldersBtn", "filesToolBar", "Flat View", true},
      {"showHiddenBtn", "filesToolBar", "Hidden or System", true},
      {"showProtectedBtn", "filesToolBar", "Protected Files", true},
      {"showOSFoldersBtn", "filesToolBar", "OS Folders", true},
      {"fileTypeFilterBtn", "filesToolBar", "Filter", false},
      {"showHashesBtn", "filesToolBar", "Show Hashes", true},
      {"showThumbsBtn", "filesToolBar", "Show Thumbs", true},
      {"selectDupesBtn", "filesToolBar", "Select Dupes", false},
      {"selectUniqueBtn", "filesToolBar", "Select Unique", false},
      {"selectAllBtn", "filesToolBar", "Select All", false},
      {"cpToClipboardBtn", "ActToolBar", "List to Clipboard", false},
      {"copyCheckedBtn", "ActToolBar", "Copy Files", false},
      {"linkCheckedBtn", "ActToolBar", "Link Files", false},
      {"deleteCheckedBtn", "ActToolBar", "Delete Files", false},
      {"firstSrchBtn", "SrchToolBar", "Find First", false},
      {"nextSrchBtn", "SrchToolBar", "Find Next", false},
  };
  // Each row is named after the button's object name, so a failure names the button it concerns.
  for (const auto& button : buttons) {
    QTest::newRow(button.Name) << QString::fromLatin1(button.Name)
                               << QString::fromLatin1(button.ToolBar)
                               << QString::fromLatin1(button.Caption) << button.Checkable;
  }
}

// Checks one button per data row: where it sits, its caption, size, style and icon, how it
// toggles, and which menu, if any, it carries.
void TMainWindowTest::toolBarButtons() {
  QFETCH(QString, name);
  QFETCH(QString, toolBar);
  QFETCH(QString, caption);
  QFETCH(bool, checkable);

  auto* button = FWindow->findChild<QToolButton*>(name);
  QVERIFY(button != nullptr);
  // The button must sit somewhere inside the toolbar named in its row, not merely somewhere in the
  // window.
  QVERIFY(FWindow->findChild<QWidget*>(toolBar)->isAncestorOf(button));
  QCOMPARE(button->text(), caption);
  QCOMPARE(button->size(), QSize(50, 50));
  QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  QVERIFY(!button->icon().isNull());
  QCOMPARE(button->isCheckable(), checkable);
  // No button starts pressed, whether or not it can toggle.
  QVERIFY(!button->isChecked());
  if (checkable) {  // check buttons stay down until pressed again
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!button->isChecked());
  }
  if (name == QLatin1String("fileTypeFilterBtn")) {
    // InstantPopup opens the filter menu on any click, so the button runs no action of its own.
    QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(button->menu(), Control<QMenu>(*FWindow, "FileTypePopup"));
  } else if (name == QLatin1String("selectDupesBtn")) {
    // A click still runs the pass; the menu opens from the arrow part.
    QCOMPARE(button->popupMode(), QToolButton::MenuButtonPopup);
    QCOMPARE(button->menu(), Control<QMenu>(*FWindow, "keepRulesMnu"));
  } else if (name == QLatin1String("showHashesBtn")) {
    QCOMPARE(button->popupMode(), QToolButton::MenuButtonPopup);
    QCOMPARE(button->menu(), Control<QMenu>(*FWindow, "showHashesMnu"));
  } else {
    // Every button not handled above carries no menu.
    QCOMPARE(button->menu(), nullptr);
  }
  // The two search buttons are told apart by their tag property: 0 for Find First, 1 for Find
  // Next.
  if (name == QLatin1String("firstSrchBtn")) QCOMPARE(button->property("tag").toInt(), 0);
  if (name == QLatin1String("nextSrchBtn")) QCOMPARE(button->property("tag").toInt(), 1);
}

// Checks the pager's two pages, the toolbars on each page with their captions, that each toolbar
// fits its page's height, and the left-to-right order on the first page.
void TMainWindowTest::pagerPagesAndToolBars() {
  TControlPager* pager = Control<TControlPager>(*FWindow, "MainControlBar");
  // This fixed 83-pixel height bounds the page height that each toolbar's size hint is compared
  // against below.
  QCOMPARE(pager->height(), 83);
  QCOMPARE(pager->PageCount(), 2);
  QCOMPARE(pager->CurrentIndex(), 0);
  QCOMPARE(pager->PageCaption(0), QStringLiteral("Explore"));
  QCOMPARE(pager->PageCaption(1), QStringLiteral("Timeline"));
  QCOMPARE(pager->Page(0), Control<QWidget>(*FWindow, "FilesTBPage"));
  QCOMPARE(pager->Page(1), Control<QWidget>(*FWindow, "VisPage"));

  const struct {
    TPagerToolBar* ToolBar;
    QWidget* Page;
    const char* Caption;
  } toolBars[] = {{Control<TPagerToolBar>(*FWindow, "filesToolBar"),
                   Control<QWidget>(*FWindow, "FilesTBPage"), "Files"},
                  {Control<TPagerToolBar>(*FWindow, "ActToolBar"),
                   Control<QWidget>(*FWindow, "FilesTBPage"), "Actions"},
                  {Control<TPagerToolBar>(*FWindow, "SrchToolBar"),
                   Control<QWidget>(*FWindow, "FilesTBPage"), "Search"},
                  {Control<TPagerToolBar>(*FWindow, "TimelineViewToolBar"),
                   Control<QWidget>(*FWindow, "VisPage"), "Timeline View"}};
  for (const auto& entry : toolBars) {
    QVERIFY(entry.Page->isAncestorOf(entry.ToolBar));
    QCOMPARE(entry.ToolBar->Caption(), QLatin1String(entry.Caption));
    // Everything on a page must fit in the pager's height, measured with the page shown.
    pager->SetCurrentIndex(entry.Page == Control<QWidget>(*FWindow, "VisPage") ? 1 : 0);
    // QTRY_VERIFY polls, giving the page switch time to show the page before its height is read.
    QTRY_VERIFY(entry.Page->isVisible());
    // The caption is the failure message, naming the toolbar that is taller than its page.
    QVERIFY2(entry.ToolBar->sizeHint().height() <= entry.Page->height(), entry.Caption);
  }
  // Back to page 0, so the x positions below are read on the visible Files page.
  pager->SetCurrentIndex(0);
  // Files, Actions and Search sit side by side, in that order.
  QVERIFY(Control<TPagerToolBar>(*FWindow, "filesToolBar")->x() <
          Control<TPagerToolBar>(*FWindow, "ActToolBar")->x());
  QVERIFY(Control<TPagerToolBar>(*FWindow, "ActToolBar")->x() <
          Control<TPagerToolBar>(*FWindow, "SrchToolBar")->x());
}

// However narrow the window is allowed to get, no control is squeezed over another, every
// control of a page can be scrolled into view, and the status bar's panels are on screen.
void TMainWindowTest::narrowWindowsKeepEveryControlReachable() {
  // Each page lives in a scroller with left and right arrows; at narrow widths the arrows move the
  // controls along by changing the offset.
  TControlPager* pager = Control<TControlPager>(*FWindow, "MainControlBar");
  // The window's minimum size hint is the narrowest it may get, and it must not exceed 640 pixels.
  const int minimum = FWindow->minimumSizeHint().width();
  QVERIFY2(minimum <= 640, qPrintable(QString::number(minimum)));
  // Three widths, each narrower than the last and ending at the minimum, all at a height of 590.
  for (const int width : {1000, 800, minimum}) {
    FWindow->resize(width, 590);
    // QTRY_COMPARE gives the window system time to apply the resize before the width is compared.
    QTRY_COMPARE(FWindow->width(), width);
    const QString at = QStringLiteral(" at %1 pixels").arg(width);
    for (int index = 0; index < pager->PageCount(); ++index) {
      pager->SetCurrentIndex(index);
      TPageScroller* scroller = pager->Scroller(index);
      QVERIFY(scroller->isVisible());
      // Only tool buttons, combo boxes and sliders count as controls; labels and container widgets
      // are left out of the overlap and reach checks.
      std::vector<QWidget*> controls;
      for (QWidget* child : pager->Page(index)->findChildren<QWidget*>())
        if (qobject_cast<QToolButton*>(child) || qobject_cast<QComboBox*>(child) ||
            qobject_cast<QSlider*>(child))
          controls.push_back(child);
      QVERIFY(!controls.empty());
      // Every pair is compared once, with both rectangles mapped into the scroller's coordinates
      // so that controls on different toolbars can be compared.
      for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
          const QRect a(controls[i]->mapTo(scroller, QPoint(0, 0)), controls[i]->size());
          const QRect b(controls[j]->mapTo(scroller, QPoint(0, 0)), controls[j]->size());
          QVERIFY2(!a.intersects(b), qPrintable(controls[i]->objectName() + QLatin1Char('/') +
                                                controls[j]->objectName() + at));
        }
      // Scrolled from one end to the other, each control is whole on screen at some point.
      std::set<QWidget*> seen;
      // A control counts as seen when its box lies wholly inside the scroller's width;
      // QRect::right is left plus width minus one, so a box ending on the last pixel still counts.
      const auto look = [&] {
        for (QWidget* control : controls) {
          const QRect box(control->mapTo(scroller, QPoint(0, 0)), control->size());
          if (box.left() >= 0 && box.right() < scroller->width()) seen.insert(control);
        }
      };
      look();
      // The 100-click cap ends the loop even if the right arrow never hides; the checks below then
      // fail rather than hang.
      for (int clicks = 0; scroller->RightArrow()->isVisible() && clicks < 100; ++clicks) {
        scroller->RightArrow()->click();
        look();
      }
      // Every control must have been wholly on screen at one offset or another.
      QCOMPARE(seen.size(), controls.size());
      QVERIFY(!scroller->RightArrow()->isVisible());
      // After scrolling to the far end, the left arrow shows exactly when the offset is above
      // zero.
      QCOMPARE(scroller->LeftArrow()->isVisible(), scroller->Offset() > 0);
      while (scroller->LeftArrow()->isVisible()) scroller->LeftArrow()->click();
      // Clicking the left arrow until it hides must bring the scroller back to offset 0.
      QCOMPARE(scroller->Offset(), 0);
    }
    pager->SetCurrentIndex(0);
    // Checked with page 0 current: each status bar panel's right edge lies inside the bar, so no
    // panel is cut off at this width.
    for (int panel = 0; panel < TStatusBar::kPanelCount; ++panel)
      QVERIFY2(Control<TStatusBar>(*FWindow, "StatusBar")->PanelRect(panel).right() <
                   Control<TStatusBar>(*FWindow, "StatusBar")->width(),
               qPrintable(QString::number(panel) + at));
    // The Cancel panel keeps its 80 pixels at every width tried.
    QCOMPARE(Control<TStatusBar>(*FWindow, "StatusBar")->PanelRect(2).width(), 80);
  }
  // Wide enough, nothing scrolls.
  FWindow->resize(1000, 590);
  QTRY_COMPARE(FWindow->width(), 1000);
  QVERIFY(!pager->Scroller(0)->RightArrow()->isVisible());
  // At 1000 pixels panel 0 is back to the 560 that statusBarPanels expects at the designed size.
  QCOMPARE(Control<TStatusBar>(*FWindow, "StatusBar")->PanelRect(0).width(), 560);
}

// Checks the two timeline sliders: their ranges, start values, tooltips, the toolbar holding them
// and their labels.
void TMainWindowTest::trackBars() {
  QSlider* scale = Control<QSlider>(*FWindow, "timelineScaleTrackBar");
  QSlider* size = Control<QSlider>(*FWindow, "timelineSizeTrackbar");
  QCOMPARE(scale->orientation(), Qt::Horizontal);
  // Comparing the range as a pair prints both bounds on a failure.
  QCOMPARE(std::pair(scale->minimum(), scale->maximum()), std::pair(1, 50000));
  QCOMPARE(scale->value(), 300);
  QCOMPARE(std::pair(size->minimum(), size->maximum()), std::pair(5, 100));
  QCOMPARE(size->value(), 10);
  QCOMPARE(scale->toolTip(), QStringLiteral("Detail"));
  QCOMPARE(size->toolTip(), QStringLiteral("Detail"));
  QVERIFY(Control<TPagerToolBar>(*FWindow, "TimelineViewToolBar")->isAncestorOf(scale));
  QVERIFY(Control<TPagerToolBar>(*FWindow, "TimelineViewToolBar")->isAncestorOf(size));
  // Each label's object name is its slider's name with "Label" added.
  QCOMPARE(Find<QLabel>("timelineScaleTrackBarLabel")->text(), QStringLiteral("Scale"));
  QCOMPARE(Find<QLabel>("timelineSizeTrackbarLabel")->text(), QStringLiteral("Item Size"));
}

// Each row gives a menu's object name and its items, in order, as the body below writes them out.
void TMainWindowTest::popupMenus_data() {
  QTest::addColumn<QString>("menu");
  // "-" is a separator; "*" marks a checkable item; each item's object name follows its text.
  QTest::addColumn<QStringList>("items");

  // The items of this menu and VisPopup line up with the Actions tool buttons and the list and
  // timeline commands.
  QTest::newRow("FileListPopup") << QStringLiteral("FileListPopup")
                                 << QStringList{"List to Clipboard fileListToClipboardMnu",
                                                "Copy Files fileCopyFilesMnu",
                                                "Link Files fileLinkFilesMnu",
                                                "Delete Files fileDelFilesMnu",
                                                "Open Containing Folder fileOpenFolderMnu",
                                                "Copy Path fileCopyPathMnu",
                                                "-",
                                                "Show Thumbnails* fileShowThumbnailsMnu",
                                                "Show Selected in Timeline "
                                                "fileShowSelInTimelineViewMnu"};
  QTest::newRow("VisPopup") << QStringLiteral("VisPopup")
                            << QStringList{"Select Items visSelectStartMnu",
                                           "-",
                                           "Zoom to Fit visZoomToFitMnu",
                                           "-",
                                           "List to Clipboard visListToClipboardMnu",
                                           "Copy Files visCopyFilesMnu",
                                           "Link Files visLinkFilesMnu",
                                           "Delete Files visDelFilesMnu",
                                           "-",
                                           "Show Thumbnails* visShowThumbnailsMnu",
                                           "Show Selected in List visShowSelInListViewMnu"};
  // The first item of the keep-rules menu carries an object name ending in "Btn", not "Mnu".
  QTest::newRow("keepRulesMnu") << QStringLiteral("keepRulesMnu")
                                << QStringList{"Select Dupe Folders selectDupeFoldersBtn",
                                               "-",
                                               "Keep the Last in List Order* keepLastMnu",
                                               "Keep the Oldest* keepOldestMnu",
                                               "Keep the Newest* keepNewestMnu",
                                               "Keep the Shortest Path* keepShortestMnu",
                                               "-",
                                               "Avoid Copy Names* avoidCopyNamesMnu",
                                               "Include Empty Files* includeEmptyFilesMnu",
                                               "-",
                                               "Keep Copies in Folder... keepInFolderMnu"};
  QTest::newRow("showHashesMnu") << QStringLiteral("showHashesMnu")
                                 << QStringList{"Remember Digests* rememberDigestsMnu",
                                                "Forget Remembered Digests forgetDigestsMnu"};
  // Written without object names, since the body leaves them out for FileTypePopup;
  // fileTypeFilterStartsAllMarked checks them.
  QTest::newRow("FileTypePopup") << QStringLiteral("FileTypePopup")
                                 << QStringList{"Application/System Files*",
                                                "Office/Document Files*",
                                                "Image Files*",
                                                "Video Files*",
                                                "Audio Files*",
                                                "Archive/Store Files*"};
}

void TMainWindowTest::popupMenus() {
  QFETCH(QString, menu);
  QFETCH(QStringList, items);
  // A menu missing under the row's name fails here instead of being dereferenced below.
  auto* popup = FWindow->findChild<QMenu*>(menu);
  QVERIFY(popup != nullptr);
  // The file-type items' names are checked with the filter; here only that they have one.
  const bool withNames = menu != QStringLiteral("FileTypePopup");
  QStringList actual;
  for (const QAction* item : popup->actions()) {
    // A separator is written as "-" and needs no object name.
    if (item->isSeparator()) {
      actual += QStringLiteral("-");
      continue;
    }
    // Every item but a separator must have an object name, even in FileTypePopup where the name is
    // not compared.
    QVERIFY2(!item->objectName().isEmpty(), qPrintable(item->text()));
    // For example, a checkable item named fileShowThumbnailsMnu with the text "Show Thumbnails" is
    // written as "Show Thumbnails* fileShowThumbnailsMnu".
    actual += item->text() + (item->isCheckable() ? QStringLiteral("*") : QString()) +
              (withNames ? QStringLiteral(" ") + item->objectName() : QString());
  }
  QCOMPARE(actual, items);
}

// Checks the file-type items' object names and start marks, that one item toggles alone, and that
// checked and unchecked icons differ enough to see.
void TMainWindowTest::fileTypeFilterStartsAllMarked() {
  const char* names[] = {
      "ApplicationSystemFiles1", "OfficeFiles1", "ImageFiles1", "VideoFiles1", "AudioFiles1",
      "ArchiveStoreFiles1"};
  // names holds one entry per category, in the order Probe's FileTypeItem index gives them.
  for (int category = 0; category < TUniversalExplorerForm::kFileTypeCount; ++category) {
    QAction* item = Probe(*FWindow).FileTypeItem(category);
    QCOMPARE(item->objectName(), QLatin1String(names[category]));
    QVERIFY(item->isChecked());
  }
  // An item toggles its own mark and nothing else.
  Probe(*FWindow).FileTypeItem(2)->trigger();
  QVERIFY(!Probe(*FWindow).FileTypeItem(2)->isChecked());
  QVERIFY(Probe(*FWindow).FileTypeItem(1)->isChecked() &&
          Probe(*FWindow).FileTypeItem(3)->isChecked());

  // The mark is plain to see, not only the frame a style draws around a checked item's icon:
  // at the menu's icon size, a marked item's picture differs from the unmarked one in a fifth
  // of its pixels or more.
  std::vector<QAction*> checkable;
  // The six file-type items and the four named actions below form the list of checkable items
  // whose icons are compared.
  for (int category = 0; category < TUniversalExplorerForm::kFileTypeCount; ++category)
    checkable.push_back(Probe(*FWindow).FileTypeItem(category));
  checkable.push_back(Control<QAction>(*FWindow, "fileShowThumbnailsMnu"));
  checkable.push_back(Control<QAction>(*FWindow, "visShowThumbnailsMnu"));
  checkable.push_back(Control<QAction>(*FWindow, "includeEmptyFilesMnu"));
  checkable.push_back(Control<QAction>(*FWindow, "rememberDigestsMnu"));
  // The icon side is taken from the menu's own style, the size at which a menu draws its item
  // icons.
  const int side =
      Control<QMenu>(*FWindow, "FileTypePopup")->style()->pixelMetric(QStyle::PM_SmallIconSize);
  for (const QAction* item : checkable) {
    // The On and Off pixmaps are the images a checked and an unchecked item show.
    const QImage on = item->icon().pixmap(side, QIcon::Normal, QIcon::On).toImage();
    const QImage off = item->icon().pixmap(side, QIcon::Normal, QIcon::Off).toImage();
    QCOMPARE(on.size(), off.size());
    int changed = 0;
    for (int y = 0; y < on.height(); ++y)
      for (int x = 0; x < on.width(); ++x)
        if (on.pixel(x, y) != off.pixel(x, y)) ++changed;
    // Multiplying by 5 avoids a division: a 16 by 16 icon of 256 pixels needs at least 52 changed,
    // since 52 times 5 is 260 while 51 times 5 is 255.
    QVERIFY2(changed * 5 >= on.width() * on.height(),
             qPrintable(item->objectName() + QStringLiteral(": ") + QString::number(changed)));
  }
}

// Checks the status bar's height and placement, its four panels, the Cancel label, the progress
// bar fitted into panel 1, and the status text round trip.
void TMainWindowTest::statusBarPanels() {
  TStatusBar* bar = Control<TStatusBar>(*FWindow, "StatusBar");
  // The bar is 26 pixels high, with its bottom edge on the central widget's bottom edge.
  QCOMPARE(bar->height(), 26);
  QCOMPARE(bar->y() + bar->height(), FWindow->centralWidget()->height());
  // Widths of 560, 100, 80 and 20 add up to 760, all at the designed width.
  const int widths[] = {560, 100, 80, 20};
  int left = 0;
  for (int panel = 0; panel < TStatusBar::kPanelCount; ++panel) {
    // Panels run left to right with no gaps; panel 2, for example, starts at 560 plus 100, which
    // is 660, and is 80 wide.
    QCOMPARE(bar->PanelRect(panel), QRect(left, 0, widths[panel], 26));
    left += widths[panel];
  }
  QCOMPARE(Find<QLabel>("StatusPanel2")->text(), QStringLiteral("Cancel"));
  QVERIFY(bar->PanelRect(2).contains(Find<QLabel>("StatusPanel2")->geometry()));

  // The progress bar is a child of the status bar, on top of panel 1.
  QProgressBar* progress = Probe(*FWindow).ProgressBar();
  QCOMPARE(progress->parentWidget(), static_cast<QWidget*>(bar));
  QCOMPARE(std::pair(progress->minimum(), progress->maximum()), std::pair(0, 100));
  QCOMPARE(progress->value(), 0);
  // Panel 1 shrunk by 3 at the left and top, 1 at the right and bottom; 4 less than the bar.
  QCOMPARE(progress->geometry(), QRect(563, 3, 96, 22));

  // Text set through the window comes back unchanged and is what panel 0's label shows.
  FWindow->SetStatusText(QStringLiteral("Viewing 3 files (1536 bytes)."));
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 3 files (1536 bytes)."));
  QCOMPARE(Find<QLabel>("StatusPanel0")->text(), FWindow->StatusText());
}

// Checks the two panes of the main splitter, their sizes and the controls each pane holds.
void TMainWindowTest::splitterGeometry() {
  TSplitterWnd* split = Control<TSplitterWnd>(*FWindow, "MainSplitPanel");
  TPane* treePane = Control<TPane>(*FWindow, "TVPane");
  TPane* viewPane = Control<TPane>(*FWindow, "VisPane");
  QComboBox* drives = Control<QComboBox>(*FWindow, "driveCombo");
  QTreeView* tree = Control<QTreeView>(*FWindow, "FileTreeView");
  // The splitter spans the window's full 992 pixels.
  QCOMPARE(split->width(), 992);
  QCOMPARE(split->PaneCount(), 2);
  QCOMPARE(split->Pane(0), treePane);
  QCOMPARE(split->Pane(1), viewPane);
  const int height = split->height();
  QVERIFY(height > 0);
  // QTRY_COMPARE waits for the splitter's layout; the tree pane ends at 243, the view pane starts
  // at 249, leaving a 6-pixel gap, and 249 plus 743 is 992.
  QTRY_COMPARE(treePane->geometry(), QRect(0, 0, 243, height));
  QCOMPARE(viewPane->geometry(), QRect(249, 0, 743, height));
  // The two pane sizes, 246 and 746, add up to the splitter's 992.
  QCOMPARE(treePane->PaneSize(), 246);
  QCOMPARE(viewPane->PaneSize(), 746);
  QVERIFY(treePane->isAncestorOf(drives));
  QVERIFY(treePane->isAncestorOf(tree));
  // Within the tree pane the drive box sits above the folder tree.
  QVERIFY(drives->y() < tree->y());
  QVERIFY(viewPane->isAncestorOf(FileListView()));
  QVERIFY(viewPane->isAncestorOf(VisViewPanel()));
}

// Switching pages must leave the file list's rows, its selection and its sort order untouched,
// over two rounds of switching.
void TMainWindowTest::pageSwitchKeepsRowsSelectionAndSort() {
  TControlPager* pager = Control<TControlPager>(*FWindow, "MainControlBar");
  TFileListModel* model = FileListView()->Model();
  // The records are made in memory under "/tmp/" with set sizes; no folder is listed for them.
  std::vector<std::unique_ptr<TFileRecord>> batch;
  const std::pair<const char*, std::int64_t> files[] = {
      {"b.txt", 300}, {"a.jpg", 100}, {"c.doc", 200}};
  for (const auto& [name, size] : files) {
    auto record = MakeFileRecord(QByteArray("/tmp/") + name);
    record->Size = size;
    batch.push_back(std::move(record));
  }
  // AppendRows receives the whole vector by move.
  model->AppendRows(std::move(batch));
  QCOMPARE(model->rowCount(), 3);
  // The record pointer is kept because sorting moves c.doc from row 2 to row 1, so checks by row
  // index would no longer match.
  TFileRecord* chosen = model->Record(2);  // c.doc
  FileListView()->selectionModel()->select(
      model->index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Ascending by size, the order becomes a.jpg at 100, c.doc at 200, b.txt at 300, which is what
  // check expects.
  model->SortBy(fcSize, Qt::AscendingOrder);

  // check is run once after sorting and again after each page switch, and compares the same record
  // pointer each time.
  const auto check = [&] {
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->Record(0)->Name().toByteArray(), QByteArray("a.jpg"));
    QCOMPARE(model->Record(1)->Name().toByteArray(), QByteArray("c.doc"));
    QCOMPARE(model->Record(2)->Name().toByteArray(), QByteArray("b.txt"));
    QCOMPARE(model->SortColumn(), int(fcSize));
    QCOMPARE(FileListView()->SelectedCount(), 1);
    QCOMPARE(FileListView()->FirstSelected(), chosen);
  };
  check();

  // The second round shows that coming back to a page once does not change what a later switch
  // finds.
  for (int round = 0; round < 2; ++round) {
    // The click lands on the centre of tab 1's rectangle, so the switch to the timeline goes
    // through the tab bar as a user's would; the way back uses SetCurrentIndex.
    QTest::mouseClick(pager->TabBar(), Qt::LeftButton, {}, pager->TabBar()->tabRect(1).center());
    QCOMPARE(pager->CurrentIndex(), 1);
    QVERIFY(!FileListView()->isVisible());
    QVERIFY(VisViewPanel()->isVisible());
    // QTRY_COMPARE waits for the timeline panel to fill the view pane.
    QTRY_COMPARE(VisViewPanel()->size(), Control<TPane>(*FWindow, "VisPane")->size());
    // The grabbed pixel at 5,5 shows the panel's background colour, the one
    // everyNamedControlIsFound checks in the palette.
    QCOMPARE(VisViewPanel()->grab().toImage().pixelColor(5, 5), QColor(0, 24, 63));
    QVERIFY(Control<TPagerToolBar>(*FWindow, "TimelineViewToolBar")->isVisible());
    QVERIFY(!Control<TPagerToolBar>(*FWindow, "filesToolBar")->isVisible());
    check();

    pager->SetCurrentIndex(0);
    QVERIFY(FileListView()->isVisible());
    QVERIFY(!VisViewPanel()->isVisible());
    QVERIFY(Control<TPagerToolBar>(*FWindow, "filesToolBar")->isVisible());
    check();
  }
}

// While MainPanel is disabled, a click anywhere on the status bar must set the cancel flag.
void TMainWindowTest::statusBarCancelsWhileMainPanelIsDisabled() {
  QWidget* mainPanel = Control<QWidget>(*FWindow, "MainPanel");
  TStatusBar* statusBar = Control<TStatusBar>(*FWindow, "StatusBar");
  // Disabling MainPanel disables every widget inside it, which the checks below confirm for the
  // tool buttons, the drive box and the list.
  mainPanel->setEnabled(false);
  for (QToolButton* button : mainPanel->findChildren<QToolButton*>())
    QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
  QVERIFY(!Control<QComboBox>(*FWindow, "driveCombo")->isEnabled());
  QVERIFY(!FileListView()->isEnabled());
  QVERIFY(statusBar->isEnabled());

  // Wherever the click lands on the bar: the Cancel panel, the text, the progress bar.
  const QPoint points[] = {statusBar->PanelRect(2).center(), statusBar->PanelRect(0).center(),
                           statusBar->PanelRect(1).center(), statusBar->PanelRect(3).center()};
  // The flag is cleared before each click, so each point is shown to cancel on its own.
  for (const QPoint& point : points) {
    FWindow->CancelState()->Cancelled = false;
    // childAt gives the label or progress bar under the point, or nullptr on bare bar; the click
    // goes to that widget, with the point mapped into its coordinates.
    QWidget* target = statusBar->childAt(point);
    if (target == nullptr) target = statusBar;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(statusBar, point));
    QVERIFY2(FWindow->CancelState()->Cancelled, qPrintable(target->objectName()));
  }
  mainPanel->setEnabled(true);
}

// Checks that Cancel and the progress bar turn live while a listing runs and turn back afterwards,
// and that a click at rest changes nothing.
void TMainWindowTest::statusBarClickWhileIdleChangesNothingVisible() {
  // At rest "Cancel" and the progress box look inactive; while a task runs they are live, and
  // inactive again once it has ended.
  const auto cancelTextColor = [this] {
    return Control<TStatusBar>(*FWindow, "StatusBar")
        ->findChild<QLabel*>(QStringLiteral("StatusPanel2"))
        ->palette()
        .color(QPalette::WindowText);
  };
  QVERIFY(!Control<TStatusBar>(*FWindow, "StatusBar")->CancelActive());
  QVERIFY(!Probe(*FWindow).ProgressBar()->isEnabled());
  const QColor idleText = cancelTextColor();
  // The idle text colour must differ from white, since white is the colour checked for while the
  // task runs.
  QVERIFY(idleText != QColor(Qt::white));
  QVERIFY(FDir->MakeFile("a.txt", "a"));
  QSemaphore looked;
  bool liveWhileRunning = false;
  // The hook waits on the semaphore until the timer callback has read the controls and released
  // it, so the task is still running when they are looked at.
  FWindow->SetOnWorkerStarted([&looked] { looked.acquire(); });  // held until looked at
  // With a zero delay the callback runs the next time the event loop turns, which happens during
  // the listing below.
  QTimer::singleShot(0, FWindow.get(), [&] {
    liveWhileRunning = Control<TStatusBar>(*FWindow, "StatusBar")->CancelActive() &&
                       Probe(*FWindow).ProgressBar()->isEnabled() &&
                       cancelTextColor() == QColor(Qt::white);
    // Releasing lets the started task go on; without it the listing below would not complete.
    looked.release();
  });
  QVERIFY(ListTestFolder());
  QVERIFY(liveWhileRunning);
  QVERIFY(!Control<TStatusBar>(*FWindow, "StatusBar")->CancelActive());
  QVERIFY(!Probe(*FWindow).ProgressBar()->isEnabled());
  QCOMPARE(cancelTextColor(), idleText);

  // A click on the Cancel panel at rest must leave the status text, the progress value, the
  // enabled panel and the current page as they were.
  FWindow->SetStatusText(QStringLiteral("Viewing 0 files (0 bytes)."));
  QTest::mouseClick(Control<TStatusBar>(*FWindow, "StatusBar"), Qt::LeftButton, {},
                    Control<TStatusBar>(*FWindow, "StatusBar")->PanelRect(2).center());
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 0 files (0 bytes)."));
  QCOMPARE(Probe(*FWindow).ProgressBar()->value(), 0);
  QVERIFY(Control<QWidget>(*FWindow, "MainPanel")->isEnabled());
  QCOMPARE(Control<TControlPager>(*FWindow, "MainControlBar")->CurrentIndex(), 0);
}

// Picking an entry in the drive box moves the folder tree's selected folder to that entry, and
// picking entry 0 moves it back to the root.
void TMainWindowTest::driveBoxMovesTheFolderTree() {
  QComboBox* drives = Control<QComboBox>(*FWindow, "driveCombo");
  QVERIFY(drives->count() >= 1);
  // The first entry is the root "/", which is also the folder selected at start.
  QCOMPARE(drives->itemText(0), QStringLiteral("/"));
  QCOMPARE(FWindow->SelectedFolder(), QByteArray("/"));
  // The home folder must be an entry in the box, found by its encoded path stored as item data.
  const int home = drives->findData(QFile::encodeName(QDir::homePath()));
  QVERIFY(home >= 0);
  // When home is the root, both entries name the same folder and the move could not be seen.
  if (QDir::homePath() == QLatin1String("/")) QSKIP("the home folder is the root here");
  // Emitting activated directly does what picking the entry does, without opening the drop-down.
  emit drives->activated(home);
  // The selected folder is reported with a trailing slash.
  QCOMPARE(FWindow->SelectedFolder(), QFile::encodeName(QDir::homePath()) + '/');
  emit drives->activated(0);
  QCOMPARE(FWindow->SelectedFolder(), QByteArray("/"));
}

// The tree offers what a scan can list: folders, hidden ones too, and links to folders; not
// FIFOs, sockets, files or links that lead nowhere.
void TMainWindowTest::folderTreeShowsOnlyFolders() {
  // The folder holds a plain folder, a hidden one and a file, then links, a FIFO and possibly a
  // socket and a device node.
  QVERIFY(FDir->MakeDir("plain") && FDir->MakeDir(".hidden") && FDir->MakeFile("file"));
  QVERIFY(FDir->MakeSymlink("plain", "to-folder") && FDir->MakeSymlink("file", "to-file"));
  // "broken" points at nothing, and "loop" points at itself, so neither resolves to a folder.
  QVERIFY(FDir->MakeSymlink("nowhere", "broken") && FDir->MakeSymlink("loop", "loop"));
  QVERIFY(FDir->MakeFifo("fifo"));
  // Where no socket can be made, the check goes on without one instead of failing.
  const bool hasSocket = FDir->MakeSocket("socket");
  if (!hasSocket) qWarning("no socket file could be made here; checked without one");
  // A character device like /dev/null, where this user may make one.
  if (::mknod(FDir->Abs("device").constData(), S_IFCHR | 0644, makedev(1, 3)) != 0)
    qWarning("no device node could be made here; checked without one");
  // The folder tree's model is a QFileSystemModel found by its object name.
  QFileSystemModel* model = Control<QFileSystemModel>(*FWindow, "FileTreeModel");
  // chopped(1) drops the trailing slash of the test folder's path, so the path matches the form
  // QFileSystemModel reports.
  const QString path = QFile::decodeName(FDir->Path().chopped(1));
  // The spy is made before the fetch, so a directoryLoaded signal sent at once is not missed.
  QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
  const QModelIndex folder = model->index(path);
  QVERIFY(folder.isValid());
  // fetchMore starts loading the folder's children when the model has not loaded them yet.
  if (model->canFetchMore(folder)) model->fetchMore(folder);
  // QTRY_VERIFY waits until a directoryLoaded signal has carried this folder's path.
  QTRY_VERIFY(loaded.contains(QVariantList{path}));

  // Names are sorted, so the comparison does not depend on the order the model lists rows in.
  const auto shown = [model, folder] {
    QStringList names;
    for (int row = 0; row < model->rowCount(folder); ++row)
      names << model->fileName(model->index(row, 0, folder));
    names.sort();
    return names;
  };
  // Only the two folders and the link to a folder are shown; everything else made above is left
  // out.
  QTRY_COMPARE(shown(), (QStringList{".hidden", "plain", "to-folder"}));
  // The model treats the link to a folder as a folder.
  QVERIFY(model->isDir(model->index(path + "/to-folder")));
}

// A context menu request on the list opens FileListPopup, and one on the timeline panel opens
// VisPopup.
void TMainWindowTest::listContextMenuOpensFileListPopup() {
  // The signal is emitted directly, as a right-click would emit it, without sending a mouse event.
  emit FileListView()->customContextMenuRequested(QPoint(10, 10));
  QTRY_VERIFY(Control<QMenu>(*FWindow, "FileListPopup")->isVisible());
  Control<QMenu>(*FWindow, "FileListPopup")->hide();
  // The timeline panel is hidden on page 0, so page 1 is made current before its menu is asked
  // for.
  Control<TControlPager>(*FWindow, "MainControlBar")->SetCurrentIndex(1);
  emit VisViewPanel()->customContextMenuRequested(QPoint(10, 10));
  QTRY_VERIFY(Control<QMenu>(*FWindow, "VisPopup")->isVisible());
  Control<QMenu>(*FWindow, "VisPopup")->hide();
}

// Checks the splash box's window flags and parent, its version text, that the main window keeps
// the activation and focus, and that a click on the splash closes it.
void TMainWindowTest::splashDoesNotTakeFocusAndClosesOnClick() {
  auto* splash = Probe(*FWindow).Splash();
  QVERIFY(splash != nullptr);
  QVERIFY(splash->isVisible());
  QVERIFY(splash->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  // Above its own window only, not above every other program and the popup menus.
  QVERIFY(!splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // With the window as parent, the splash stays above that window only.
  QCOMPARE(splash->parentWidget(), FWindow.get());
  QVERIFY(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
  QVERIFY(splash->testAttribute(Qt::WA_ShowWithoutActivating));
  // The version text includes the version the application reports.
  QVERIFY(splash->VersionText().contains(QCoreApplication::applicationVersion()));
  // The window, not the splash above it, is the active one, with the focus on the drive box.
  QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(FWindow.get()));
  QVERIFY(!splash->isActiveWindow());
  QCOMPARE(QApplication::focusWidget(),
           static_cast<QWidget*>(Control<QComboBox>(*FWindow, "driveCombo")));
  // A click inside the splash hides it.
  QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(20, 20));
  QVERIFY(!splash->isVisible());
}

// Three rows: a click in the list, a key in the folder tree, and the window's shortcut key.
void TMainWindowTest::splashClosesAtTheFirstKeyOrClickAnywhere_data() {
  QTest::addColumn<QString>("input");
  QTest::newRow("a click in the list") << "click";
  QTest::newRow("a key in the folder tree") << "key";
  QTest::newRow("a window's shortcut key") << "shortcut";
}

// Whichever input comes first closes the splash, and the input still reaches its target.
void TMainWindowTest::splashClosesAtTheFirstKeyOrClickAnywhere() {
  QFETCH(QString, input);
  // The window is made active first, so keys and clicks reach its widgets.
  FWindow->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
  auto* splash = Probe(*FWindow).Splash();
  QVERIFY(splash->isVisible());
  // The click or key still does what it was meant for.
  if (input == "click") {
    QTest::mouseClick(FileListView()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(QApplication::focusWidget(), FileListView());
  } else if (input == "key") {
    auto* tree = Control<QTreeView>(*FWindow, "FileTreeView");
    tree->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(tree, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), tree);
  } else {
    // Ctrl+Tab sent to the focused widget switches the pager from page 0 to page 1.
    QTest::keyClick(FWindow->focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(Control<TControlPager>(*FWindow, "MainControlBar")->CurrentIndex(), 1);
  }
  QVERIFY(!splash->isVisible());
  // Gone for good: its timer does not bring it back, and later input passes untouched.
  QTest::mouseClick(FileListView()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  QVERIFY(!splash->isVisible());
}

// Three rows covering whether the settings name a last folder and whether a folder is given at
// start.
void TMainWindowTest::splashStaysAwayWhenAFolderIsRestored_data() {
  QTest::addColumn<bool>("remembered");   // the settings name the folder listed last
  QTest::addColumn<bool>("folderGiven");  // a folder came on the command line
  QTest::newRow("remembered folder") << true << false;
  QTest::newRow("folder on the command line") << false << true;
  QTest::newRow("no folder") << false << false;
}

void TMainWindowTest::splashStaysAwayWhenAFolderIsRestored() {
  QFETCH(bool, remembered);
  QFETCH(bool, folderGiven);
  // The settings file is written into its own temporary folder, so the other tests' settings are
  // left alone.
  TTestDir config;
  QVERIFY(config.IsValid());
  TWindowSettings settings;
  // Only the "remembered folder" row stores a last folder; the others keep the default settings.
  if (remembered) settings.LastFolder = config.Path();
  const QString path = QFile::decodeName(config.Abs("veskora.conf"));
  QVERIFY(WriteWindowSettings(path, settings));
  // StartWindow gets the settings file's path and whether a folder is given, and returns a window
  // to inspect.
  const auto window = StartWindow(path, folderGiven);
  QVERIFY(window);
  // The splash shows only in the "no folder" row.
  QCOMPARE(Probe(*window).Splash()->isVisible(), !remembered && !folderGiven);
}

// Each row gives a colour, an amount added to each channel, and the colour expected back.
void TMainWindowTest::lightenColor_data() {
  QTest::addColumn<uint>("color");
  QTest::addColumn<int>("amount");
  QTest::addColumn<uint>("expected");
  // 4276545 is 0x414141; adding 40, which is 0x28, to each channel gives 0x696969, which is
  // 6908265.
  QTest::newRow("light panel colour") << 4276545u << 40 << 6908265u;
  // 0xF0 plus 0x28 and 0xFE plus 0x28 both pass 255 and clamp to 0xFF, while 0x10 plus 0x28 gives
  // 0x38.
  QTest::newRow("each channel clamps at 255") << 0xF0FE10u << 40 << 0xFFFF38u;
  // 0x10 and 0x20 minus 0x25 fall below zero and clamp to 0, while 0x30 minus 0x25 gives 0x0B.
  QTest::newRow("negative amount clamps at 0") << 0x102030u << -0x25 << 0x00000Bu;
  QTest::newRow("zero keeps the colour") << 3158063u << 0 << 3158063u;
  // The top byte 0xFF is dropped, leaving three zero channels, each raised by 1 to give 0x010101.
  QTest::newRow("bits above blue are dropped") << 0xFF000000u << 1 << 0x010101u;
}

// Runs once per row of lightenColor_data; the QColorOf check at the end is the same in every row.
void TMainWindowTest::lightenColor() {
  QFETCH(uint, color);
  QFETCH(int, amount);
  QFETCH(uint, expected);
  // The result is cast to uint so that it compares with the expected column's type.
  QCOMPARE(uint(LightenColor(color, amount)), expected);
  // Red is in the low byte.
  QCOMPARE(QColorOf(6512478), QColor(0x5E, 0x5F, 0x63));
}

// Closing the window must succeed, hide it and hide its splash.
void TMainWindowTest::closeHidesSplashAndEnds() {
  QVERIFY(FWindow->close());
  QVERIFY(!FWindow->isVisible());
  QVERIFY(!Probe(*FWindow).Splash()->isVisible());
}

// QTEST_MAIN supplies main, which makes the application object and runs every private slot; the
// moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TMainWindowTest)
#include "tst_mainwindow.moc"
