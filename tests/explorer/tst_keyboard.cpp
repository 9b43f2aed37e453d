// The window from the keyboard: every key is sent as a key event to the control that has the
// focus, in the real window, offscreen, over real temporary files.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTreeView>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "common/TestDir.h"
#include "common/WindowControls.h"
#include "common/WindowFixture.h"
#include "common/WindowTasks.h"
#include "core/UEEvents.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/StatusBar.h"
#include "explorer/UniversalExplorerForm.h"
#include "explorer/WindowSettings.h"
#include "platform/IconTheme.h"

namespace {

// Counts the presses of one key that reach a widget.
class TKeyCounter : public QObject {
 public:
  explicit TKeyCounter(int key) : FKey(key) {}
  int Count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == FKey) ++Count;
    return false;
  }

 private:
  int FKey;
};

}  // namespace

class TKeyboardTest : public QObject, TWindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void viewKeysStayWithTheFocusedControl_data();
  void viewKeysStayWithTheFocusedControl();
  void deleteWithNothingSelectedAsksAsTheButtonDoes();
  void searchFromTheKeyboard();
  void enterListsAFolderAndF5ListsItAgain();
  void ctrlTabTurnsThePageAndTakesTheFocusAlong();
  void popupKeyOpensTheFocusedViewsMenu_data();
  void popupKeyOpensTheFocusedViewsMenu();
  void escapeCancelsOnlyWhileATaskRuns();
  void toolTipsNameTheKeys();
  void tabGoesFromDrivesToTreeToListAndRoundTheToolBar();
  void focusStaysWhereItWasAfterAListing();
  void enterOpensTheFileAsADoubleClickDoes();
  void f5ListsTheFolderRememberedFromTheLastRun_data();
  void f5ListsTheFolderRememberedFromTheLastRun();
  void escapeDuringAPassSaysHowFarItCame_data();
  void escapeDuringAPassSaysHowFarItCame();

 private:
  // Lists the test folder through the tree, sorted by name.
  void List();
  // Gives `widget` the focus, as a click or Tab would, and returns the control that has it.
  QWidget* Focus(QWidget* widget);
  bool InSearchBox(const QWidget* widget) const {
    return widget == Control<QComboBox>(*FWindow, "srchCombo") ||
           Control<QComboBox>(*FWindow, "srchCombo")->isAncestorOf(widget);
  }
  QStringList ListedNames() const { return ::ListedNames(*FWindow); }
  QStringList SelectedNames() const { return ::SelectedNames(*FWindow); }
  void SelectOnly(const QString& name);

  // The controls these tests use most, found by their objectNames.
  TFileListView* FileListView() const { return Control<TFileListView>(*FWindow, "FileListView"); }
  QWidget* VisViewPanel() const { return Control<QWidget>(*FWindow, "VisViewPanel"); }
  int FAskedDelete = 0;
  QList<QByteArray> FOpened;  // the files the list asked to open
};

void TKeyboardTest::initTestCase() {
  SetUpIconTheme();
  // Deleted files go to a trash of the test's own.
  QVERIFY(UseOwnDataHome());
}

void TKeyboardTest::init() {
  QVERIFY(MakeWindow());
  QVERIFY(FDir->MakeFile("a.txt", "1") && FDir->MakeFile("b.txt", "22") &&
          FDir->MakeFile("c.txt", "333"));
  FAskedDelete = 0;
  FAsker->OnConfirmDelete = [this](const TDeleteQuestion&) { return ++FAskedDelete, true; };
  FAsker->OnReport = [](const TFileOpReport&) {};
  FOpened.clear();
  FileListView()->OnOpenFile = [this](const QByteArray& path) { FOpened += path; };
  QVERIFY(ShowWindow());
  // Window shortcuts act only in the active window.
  FWindow->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
}

void TKeyboardTest::cleanup() { CloseWindow(); }

void TKeyboardTest::List() {
  QVERIFY(ListTestFolder());
  FileListView()->Model()->SortBy(fcName, Qt::AscendingOrder);
}

QWidget* TKeyboardTest::Focus(QWidget* widget) {
  widget->setFocus(Qt::MouseFocusReason);
  [&] { QTRY_VERIFY(QApplication::focusWidget() != nullptr); }();
  return QApplication::focusWidget();
}

void TKeyboardTest::SelectOnly(const QString& name) {
  const TFileListModel& model = *FileListView()->Model();
  for (int row = 0; row < model.rowCount(); ++row) {
    if (QString::fromUtf8(model.Record(row)->Name()) == name)
      FileListView()->selectionModel()->setCurrentIndex(
          model.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

void TKeyboardTest::viewKeysStayWithTheFocusedControl_data() {
  // The list's commands act from the list and the timeline panel; in the search box and the
  // folder tree the same keys do what they do there.
  QTest::addColumn<QString>("focus");  // "list", "timeline", "search", "tree"
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("effect");
  const int ctrl = Qt::ControlModifier;
  QTest::newRow("Ctrl+A in the list") << "list" << int(Qt::Key_A) << ctrl << "all rows selected";
  QTest::newRow("Ctrl+A in the timeline")
      << "timeline" << int(Qt::Key_A) << ctrl << "all rows selected";
  QTest::newRow("Ctrl+A in the search box")
      << "search" << int(Qt::Key_A) << ctrl << "search text selected";
  QTest::newRow("Ctrl+C in the list") << "list" << int(Qt::Key_C) << ctrl << "list copied";
  QTest::newRow("Ctrl+C in the timeline") << "timeline" << int(Qt::Key_C) << ctrl << "list copied";
  QTest::newRow("Ctrl+C in the search box")
      << "search" << int(Qt::Key_C) << ctrl << "search text copied";
  QTest::newRow("Ctrl+C in the tree") << "tree" << int(Qt::Key_C) << ctrl << "nothing";
  QTest::newRow("Delete in the list") << "list" << int(Qt::Key_Delete) << 0 << "trashed";
  QTest::newRow("Delete in the timeline") << "timeline" << int(Qt::Key_Delete) << 0 << "trashed";
  QTest::newRow("Delete in the search box")
      << "search" << int(Qt::Key_Delete) << 0 << "search text edited";
  QTest::newRow("Delete in the tree") << "tree" << int(Qt::Key_Delete) << 0 << "nothing";
}

void TKeyboardTest::viewKeysStayWithTheFocusedControl() {
  QFETCH(QString, focus);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, effect);
  List();
  QCOMPARE(ListedNames(), QStringList({"a.txt", "b.txt", "c.txt"}));
  SelectOnly(QStringLiteral("b.txt"));
  QApplication::clipboard()->setText(QStringLiteral("before"));
  QLineEdit* search = Control<QComboBox>(*FWindow, "srchCombo")->lineEdit();
  search->setText(QStringLiteral("needle"));
  search->setSelection(1, 3);  // "eed"

  QWidget* target = nullptr;
  if (focus == "list") target = Focus(FileListView());
  if (focus == "tree") target = Focus(Control<QTreeView>(*FWindow, "FileTreeView"));
  if (focus == "search") target = Focus(Control<QComboBox>(*FWindow, "srchCombo"));
  if (focus == "timeline") {
    Control<TControlPager>(*FWindow, "MainControlBar")->SetCurrentIndex(1);
    target = Focus(VisViewPanel());
    QCOMPARE(target, VisViewPanel());
  }
  QVERIFY(target);
  QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

  const QString clipboard = QApplication::clipboard()->text();
  if (effect == "all rows selected") {
    QCOMPARE(SelectedNames(), ListedNames());
    QCOMPARE(search->selectedText(), QStringLiteral("eed"));
  } else if (effect == "list copied") {
    QVERIFY2(clipboard.contains("b.txt") && !clipboard.contains("a.txt"), qPrintable(clipboard));
  } else if (effect == "trashed") {
    QCOMPARE(FAskedDelete, 1);
    QCOMPARE(ListedNames(), QStringList({"a.txt", "c.txt"}));
    QVERIFY(!QFileInfo::exists(QFile::decodeName(FDir->Abs("b.txt"))));
    QVERIFY(QFileInfo::exists(QFile::decodeName(FDataHome->Abs("Trash/files/b.txt"))));
    // The focus comes back to where the key was pressed once the deletion has ended.
    QVERIFY(Control<QWidget>(*FWindow, "MainPanel")->isEnabled());
    QCOMPARE(QApplication::focusWidget(), target);
  } else if (effect == "search text selected") {
    QCOMPARE(search->selectedText(), QStringLiteral("needle"));
  } else if (effect == "search text copied") {
    QCOMPARE(clipboard, QStringLiteral("eed"));
  } else if (effect == "search text edited") {
    QCOMPARE(search->text(), QStringLiteral("nle"));
  } else {
    QCOMPARE(effect, QStringLiteral("nothing"));
  }
  // Whatever the key did elsewhere, the list's own commands did not run.
  if (effect != "all rows selected") QCOMPARE(SelectedNames().size(), effect == "trashed" ? 0 : 1);
  if (effect != "list copied") QVERIFY2(!clipboard.contains("b.txt"), qPrintable(clipboard));
  if (effect != "trashed") {
    QCOMPARE(FAskedDelete, 0);
    QCOMPARE(ListedNames().size(), 3);
  }
}

void TKeyboardTest::deleteWithNothingSelectedAsksAsTheButtonDoes() {
  List();
  FileListView()->clearSelection();
  QTest::keyClick(Focus(FileListView()), Qt::Key_Delete);
  // The question counts no file, and saying yes to it deletes nothing.
  QCOMPARE(FAskedDelete, 1);
  QCOMPARE(ListedNames().size(), 3);
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 3 files (6 bytes)."));
}

void TKeyboardTest::searchFromTheKeyboard() {
  QVERIFY(FDir->MakeFile("x-one", "") && FDir->MakeFile("x-two", ""));
  List();
  // Ctrl+F from the timeline page brings the search box, with its text ready to be replaced.
  Control<TControlPager>(*FWindow, "MainControlBar")->SetCurrentIndex(1);
  Control<QComboBox>(*FWindow, "srchCombo")->setEditText(QStringLiteral("old"));
  QTest::keyClick(Focus(VisViewPanel()), Qt::Key_F, Qt::ControlModifier);
  QCOMPARE(Control<TControlPager>(*FWindow, "MainControlBar")->CurrentIndex(), 0);
  QTRY_VERIFY(InSearchBox(QApplication::focusWidget()));
  QCOMPARE(Control<QComboBox>(*FWindow, "srchCombo")->lineEdit()->selectedText(),
           QStringLiteral("old"));

  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x-"));
  QCOMPARE(Control<QComboBox>(*FWindow, "srchCombo")->currentText(), QStringLiteral("x-"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QCOMPARE(SelectedNames(), QStringList({"x-one"}));
  // The search box keeps the focus: F3 goes on from there.
  QVERIFY(InSearchBox(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
  QCOMPARE(SelectedNames(), QStringList({"x-two"}));
  // F3 acts from the list too, and Enter there does not search.
  QWidget* list = Focus(FileListView());
  QTest::keyClick(list, Qt::Key_Return);
  QCOMPARE(SelectedNames(), QStringList({"x-two"}));
  QTest::keyClick(list, Qt::Key_F3);
  QCOMPARE(SelectedNames(), QStringList({"x-one"}));  // from the top again
}

void TKeyboardTest::enterListsAFolderAndF5ListsItAgain() {
  // Before any folder was chosen F5 lists nothing (the tree's start is the whole root).
  QWidget* tree = Focus(Control<QTreeView>(*FWindow, "FileTreeView"));
  QTest::keyClick(tree, Qt::Key_F5);
  QCOMPARE(FileListView()->Model()->rowCount(), 0);

  QVERIFY(SelectFolder(*FWindow, FDir->Path()));
  QTest::keyClick(tree, Qt::Key_Return);
  QCOMPARE(FileListView()->Model()->rowCount(), 3);

  QVERIFY(FDir->MakeFile("d.txt", "4444"));
  QWidget* list = Focus(FileListView());
  QTest::keyClick(list, Qt::Key_F5);
  QCOMPARE(FileListView()->Model()->rowCount(), 4);
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 4 files (10 bytes)."));
  QCOMPARE(QApplication::focusWidget(), list);
}

void TKeyboardTest::ctrlTabTurnsThePageAndTakesTheFocusAlong() {
  TControlPager* pager = Control<TControlPager>(*FWindow, "MainControlBar");
  QTest::keyClick(Focus(FileListView()), Qt::Key_Tab, Qt::ControlModifier);
  QCOMPARE(pager->CurrentIndex(), 1);
  QVERIFY(VisViewPanel()->isVisible());
  QTRY_COMPARE(QApplication::focusWidget(), VisViewPanel());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
  QCOMPARE(pager->CurrentIndex(), 0);
  QTRY_COMPARE(QApplication::focusWidget(), FileListView());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                  Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(pager->CurrentIndex(), 1);

  // From the folder tree the page turns and the focus stays in the tree.
  QWidget* tree = Focus(Control<QTreeView>(*FWindow, "FileTreeView"));
  QTest::keyClick(tree, Qt::Key_Tab, Qt::ControlModifier);
  QCOMPARE(pager->CurrentIndex(), 0);
  QCOMPARE(QApplication::focusWidget(), tree);
}

void TKeyboardTest::popupKeyOpensTheFocusedViewsMenu_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::newRow("Menu key in the list") << 0 << int(Qt::Key_Menu) << 0;
  QTest::newRow("Shift+F10 in the list") << 0 << int(Qt::Key_F10) << int(Qt::ShiftModifier);
  QTest::newRow("Menu key in the timeline") << 1 << int(Qt::Key_Menu) << 0;
  QTest::newRow("Shift+F10 in the timeline") << 1 << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void TKeyboardTest::popupKeyOpensTheFocusedViewsMenu() {
  QFETCH(int, page);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  List();
  SelectOnly(QStringLiteral("b.txt"));
  Control<TControlPager>(*FWindow, "MainControlBar")->SetCurrentIndex(page);
  QWidget* view = page == 0 ? static_cast<QWidget*>(FileListView()) : VisViewPanel();
  QMenu* popup =
      page == 0 ? Control<QMenu>(*FWindow, "FileListPopup") : Control<QMenu>(*FWindow, "VisPopup");
  QMenu* other =
      page == 0 ? Control<QMenu>(*FWindow, "VisPopup") : Control<QMenu>(*FWindow, "FileListPopup");

  // Not from the folder tree: it is no view of the files.
  QTest::keyClick(Focus(Control<QTreeView>(*FWindow, "FileTreeView")), Qt::Key(key),
                  Qt::KeyboardModifiers(modifiers));
  QVERIFY(!popup->isVisible() && !other->isVisible());

  QTest::keyClick(Focus(view), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  QTRY_VERIFY(popup->isVisible());
  QVERIFY(!other->isVisible());
  if (page == 0) {
    // At the current row.
    const QRect row = FileListView()->visualRect(FileListView()->currentIndex());
    const QPoint rowTop = FileListView()->viewport()->mapToGlobal(row.topLeft());
    QVERIFY(popup->geometry().top() >= rowTop.y());
  }
  popup->hide();
}

void TKeyboardTest::escapeCancelsOnlyWhileATaskRuns() {
  List();
  // At rest Escape belongs to the focused control (here one with no use for it, which would
  // leave it to any window shortcut), and cancels nothing.
  Control<TControlPager>(*FWindow, "MainControlBar")->SetCurrentIndex(1);
  TKeyCounter escapes(Qt::Key_Escape);
  VisViewPanel()->installEventFilter(&escapes);
  QTest::keyClick(Focus(VisViewPanel()), Qt::Key_Escape);
  QCOMPARE(escapes.Count, 1);
  QVERIFY(!FWindow->CancelState()->Cancelled);

  // During a task it does what a click on the Cancel panel does.
  std::atomic<bool> sawCancel{false};
  bool pressedWhileBusy = false;
  TOnFirstProgress pressEscape([&] {
    pressedWhileBusy =
        FWindow->TaskRunning() && !Control<QWidget>(*FWindow, "MainPanel")->isEnabled();
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : FWindow.get(), Qt::Key_Escape);
  });
  FWindow->installEventFilter(&pressEscape);
  FWindow->RunBackgroundTask(
      btmHashes, std::make_unique<TWaitingPass>(FWindow.get(), FWindow->CancelState(), &sawCancel),
      QStringLiteral("Getting MD5 Hashes..."));
  FWindow->removeEventFilter(&pressEscape);
  QVERIFY(pressedWhileBusy);
  QVERIFY(sawCancel);
  QCOMPARE(ListedNames().size(), 3);

  // And at rest again, the key is the control's once more.
  FWindow->CancelState()->Cancelled = false;
  QTest::keyClick(Focus(VisViewPanel()), Qt::Key_Escape);
  QCOMPARE(escapes.Count, 2);
  QVERIFY(!FWindow->CancelState()->Cancelled);
  VisViewPanel()->removeEventFilter(&escapes);
}

void TKeyboardTest::toolTipsNameTheKeys() {
  const auto tip = [](const QWidget* widget) { return widget->toolTip(); };
  QCOMPARE(tip(Control<TGlyphButton>(*FWindow, "selectAllBtn")),
           QStringLiteral("Select All (Ctrl+A)"));
  QCOMPARE(tip(Control<TGlyphButton>(*FWindow, "cpToClipboardBtn")),
           QStringLiteral("List to Clipboard (Ctrl+C)"));
  QCOMPARE(tip(Control<TGlyphButton>(*FWindow, "deleteCheckedBtn")),
           QStringLiteral("Delete Files (Del)"));
  QCOMPARE(tip(Control<TGlyphButton>(*FWindow, "firstSrchBtn")),
           QStringLiteral("Find First (Enter)"));
  QCOMPARE(tip(Control<TGlyphButton>(*FWindow, "nextSrchBtn")), QStringLiteral("Find Next (F3)"));
  QCOMPARE(tip(Control<QComboBox>(*FWindow, "srchCombo")), QStringLiteral("Search (Ctrl+F)"));
  const QTabBar* tabs = Control<TControlPager>(*FWindow, "MainControlBar")->TabBar();
  QCOMPARE(tabs->tabToolTip(0), QStringLiteral("Explore (Ctrl+Tab)"));
  QCOMPARE(tabs->tabToolTip(1), QStringLiteral("Timeline (Ctrl+Tab)"));
  const auto* cancel = Control<TStatusBar>(*FWindow, "StatusBar")
                           ->findChild<QLabel*>(QStringLiteral("StatusPanel2"));
  QVERIFY(cancel);
  QCOMPARE(tip(cancel), QStringLiteral("Cancel (Esc)"));
}

void TKeyboardTest::tabGoesFromDrivesToTreeToListAndRoundTheToolBar() {
  // Tab: the drive box, the folder tree, the list, then the page tabs and the Explore page's
  // controls left to right, and round to the drive box.
  QStringList expected = {"driveCombo", "FileTreeView", "FileListView", "Pages"};
  for (QWidget* child : Control<QWidget>(*FWindow, "FilesTBPage")->findChildren<QWidget*>())
    if (qobject_cast<TGlyphButton*>(child) || qobject_cast<QComboBox*>(child))
      expected += child->objectName();
  expected += "driveCombo";
  const auto name = [](const QWidget* widget) {
    if (widget == nullptr) return QStringLiteral("(none)");
    return widget->objectName().isEmpty() ? widget->accessibleName() : widget->objectName();
  };
  QStringList visited = {name(Focus(Control<QComboBox>(*FWindow, "driveCombo")))};
  while (visited.size() < expected.size()) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited += name(QApplication::focusWidget());
  }
  QCOMPARE(visited, expected);
  QCOMPARE(expected.mid(4, 3), QStringList({"rcFoldersBtn", "showHiddenBtn", "showProtectedBtn"}));
  QCOMPARE(expected.mid(expected.size() - 4, 3),
           QStringList({"srchCombo", "firstSrchBtn", "nextSrchBtn"}));

  // Shift+Tab goes back into the toolbar, and the button that gets the focus shows it.
  auto* findNext = Control<TGlyphButton>(*FWindow, "nextSrchBtn");
  const QImage unfocused = findNext->grab().toImage();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), findNext);
  QVERIFY(findNext->grab().toImage() != unfocused);
  QTest::keyClick(findNext, Qt::Key_Tab);
  QCOMPARE(name(QApplication::focusWidget()), QStringLiteral("driveCombo"));
  QVERIFY(findNext->grab().toImage() == unfocused);

  // On the Timeline page the timeline panel stands for the list, and its bars for the toolbar.
  Control<TControlPager>(*FWindow, "MainControlBar")->SetCurrentIndex(1);
  visited = {name(Focus(Control<QTreeView>(*FWindow, "FileTreeView")))};
  for (int i = 0; i < 5; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited += name(QApplication::focusWidget());
  }
  QCOMPARE(visited, QStringList({"FileTreeView", "VisViewPanel", "Pages", "timelineScaleTrackBar",
                                 "timelineSizeTrackbar", "driveCombo"}));
}

void TKeyboardTest::focusStaysWhereItWasAfterAListing() {
  // A click on a folder lists it; the tree keeps the focus through the listing, and Tab goes on
  // to the list.
  auto* tree = Control<QTreeView>(*FWindow, "FileTreeView");
  const QModelIndex folder = Control<QFileSystemModel>(*FWindow, "FileTreeModel")
                                 ->index(QFile::decodeName(FDir->Path().chopped(1)));
  QVERIFY(folder.isValid());
  tree->scrollTo(folder);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(folder).center());
  QTRY_COMPARE(FileListView()->Model()->rowCount(), 3);
  QCOMPARE(QApplication::focusWidget(), tree);
  QTest::keyClick(tree, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), FileListView());

  // Where no control has the focus, Tab starts at the drive box.
  QApplication::focusWidget()->clearFocus();
  QCOMPARE(QApplication::focusWidget(), nullptr);
  QTest::keyClick(FWindow.get(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), Control<QComboBox>(*FWindow, "driveCombo"));
  // And Shift+Tab at the control before it.
  QApplication::focusWidget()->clearFocus();
  QTest::keyClick(FWindow.get(), Qt::Key_Backtab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), Control<TGlyphButton>(*FWindow, "nextSrchBtn"));
}

void TKeyboardTest::enterOpensTheFileAsADoubleClickDoes() {
  List();
  QWidget* list = Focus(FileListView());
  SelectOnly(QStringLiteral("b.txt"));
  QTest::keyClick(list, Qt::Key_Return);
  QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(FOpened, QList<QByteArray>({FDir->Abs("b.txt"), FDir->Abs("b.txt")}));
  // As a double-click: the first selected file in list order.
  FileListView()->selectAll();
  QTest::keyClick(list, Qt::Key_Return);
  QCOMPARE(FOpened.size(), 3);
  QCOMPARE(FOpened.last(), FDir->Abs("a.txt"));
  // With a modifier, or with nothing selected, Enter opens nothing.
  QTest::keyClick(list, Qt::Key_Return, Qt::AltModifier);
  FileListView()->clearSelection();
  QTest::keyClick(list, Qt::Key_Return);
  QCOMPARE(FOpened.size(), 3);
  QCOMPARE(QApplication::focusWidget(), list);
}

void TKeyboardTest::f5ListsTheFolderRememberedFromTheLastRun_data() {
  QTest::addColumn<bool>("folderGiven");  // a folder came on the command line instead
  QTest::newRow("remembered folder selected") << false;
  QTest::newRow("folder given on the command line") << true;
}

void TKeyboardTest::f5ListsTheFolderRememberedFromTheLastRun() {
  QFETCH(bool, folderGiven);
  TTestDir config;
  QVERIFY(config.IsValid());
  TWindowSettings settings;
  settings.LastFolder = FDir->Path();
  const QString path = QFile::decodeName(config.Abs("veskora.conf"));
  QVERIFY(WriteWindowSettings(path, settings));
  FWindow->UseSettingsFile(path, folderGiven);
  QTest::keyClick(Focus(Control<QTreeView>(*FWindow, "FileTreeView")), Qt::Key_F5);
  // Only the remembered folder that the tree shows selected is listed; a folder from the
  // command line is listed by the program itself, and F5 before it is the whole root.
  QCOMPARE(FileListView()->Model()->rowCount(), folderGiven ? 0 : 3);
  if (!folderGiven) {
    QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 3 files (6 bytes)."));
    QCOMPARE(QApplication::focusWidget(), Control<QTreeView>(*FWindow, "FileTreeView"));
  }
}

void TKeyboardTest::escapeDuringAPassSaysHowFarItCame_data() {
  QTest::addColumn<bool>("digestedBefore");  // "Select Dupes" digested the two same-size files
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("status");
  QTest::newRow("Show Hashes") << false << "showHashesBtn"
                               << "Cancelled: 0 of 4 files digested.";
  QTest::newRow("Show Hashes after Select Dupes") << true << "showHashesBtn"
                                                  << "Cancelled: 2 of 4 files digested.";
  QTest::newRow("Select Dupes") << false << "selectDupesBtn"
                                << "Cancelled: 0 of 4 files digested.";
}

void TKeyboardTest::escapeDuringAPassSaysHowFarItCame() {
  QFETCH(bool, digestedBefore);
  QFETCH(QString, button);
  QFETCH(QString, status);
  QVERIFY(FDir->MakeFile("d.txt", "4"));  // a.txt's size, not its content
  List();
  if (digestedBefore) {
    QTest::mouseClick(Control<TGlyphButton>(*FWindow, "selectDupesBtn"), Qt::LeftButton);
    QCOMPARE(FWindow->StatusText(), QStringLiteral("No copies found (kept: last in list order)."));
  }
  // The pass's worker waits for the cancel before it reads anything; Escape comes meanwhile.
  FWindow->SetOnWorkerStarted([this] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!FWindow->CancelState()->Cancelled && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  bool pressedWhileBusy = false;
  QTimer::singleShot(0, this, [&] {
    pressedWhileBusy = FWindow->TaskRunning();
    QTest::keyClick(FWindow.get(), Qt::Key_Escape);
  });
  auto* pressed = Control<TGlyphButton>(*FWindow, qPrintable(button));
  QTest::mouseClick(pressed, Qt::LeftButton);
  QVERIFY(pressedWhileBusy);
  QVERIFY(!FWindow->TaskRunning());
  QCOMPARE(FWindow->StatusText(), status);
  // "Show Hashes" does not stay down over a column the pass did not fill.
  QVERIFY(!Control<TGlyphButton>(*FWindow, "showHashesBtn")->isChecked());

  // Run to its end, the pass ends with the summary, and "Show Hashes" stays down.
  FWindow->SetOnWorkerStarted({});
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "showHashesBtn"), Qt::LeftButton);
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 4 files (7 bytes)."));
  QVERIFY(Control<TGlyphButton>(*FWindow, "showHashesBtn")->isChecked());
}

QTEST_MAIN(TKeyboardTest)
#include "tst_keyboard.moc"
