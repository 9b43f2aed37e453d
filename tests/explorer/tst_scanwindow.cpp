// The folder scan through the real window, offscreen, on real temporary folders: the click,
// the toggles and the filter menu, the rows and the closing status text, the progress display,
// cancelling, a close request during a run and a failing worker.

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QProgressBar>
#include <QTreeView>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

#include "common/ExplorerFormProbe.h"
#include "common/TestDir.h"
#include "common/UrlCatcher.h"
#include "common/WindowControls.h"
#include "common/WindowFixture.h"
#include "common/WindowTasks.h"
#include "core/BackThread.h"
#include "core/FolderScan.h"
#include "core/UEEvents.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/ImageList.h"
#include "explorer/StatusBar.h"
#include "explorer/UniversalExplorerForm.h"
#include "platform/IconTheme.h"

namespace {

// Acts on the interface thread when a worker asks, through the one hand-over every worker
// notice takes (PostToInterface and AcquirePostedEvent), so that the request's ordering is visible
// to a thread sanitizer too.
class TInterfaceAction : public QObject {
 public:
  static inline const QEvent::Type kAct = static_cast<QEvent::Type>(QEvent::registerEventType());

  explicit TInterfaceAction(std::function<void()> action) : FAction(std::move(action)) {}

  bool event(QEvent* event) override {
    AcquirePostedEvent(event);  // before its type is read: the worker wrote all of it
    if (event->type() != kAct) return QObject::event(event);
    FAction();
    return true;
  }

 private:
  std::function<void()> FAction;
};

// The scan held by HoldScanUntilCancelled: before its HoldAt-th folder the worker asks the
// interface thread to act (click the Cancel panel, close the window) and waits for the flag.
struct TScanHold {
  TInterfaceAction* Clicker = nullptr;
  TCancelledState* Cancel = nullptr;
  int HoldAt = 0;
  std::atomic<int> Folders{0};
};
TScanHold gScanHold;

void HoldScanUntilCancelled(const QByteArray& /*folder*/) {
  if (++gScanHold.Folders != gScanHold.HoldAt) return;
  PostToInterface(gScanHold.Clicker, new QEvent(TInterfaceAction::kAct));
  // Bounded, so a click that does not cancel fails the test instead of hanging it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!gScanHold.Cancel->Cancelled && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

class TScanWindowTest : public QObject, TWindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void flatViewToggle_data();
  void flatViewToggle();
  void folderOfFoldersSaysWhereTheFilesAre();
  void hiddenFilesAndHiddenFolders();
  void osFoldersAreSkippedOnlyAtTheirOwnPath();
  void fileTypeFilter_data();
  void fileTypeFilter();
  void menuChangeListsAgain();
  void windowIsRestoredAfterAScan();
  void togglesListNothingUntilAFolderIsListed();
  void namesThatAreNotUtf8();
  void progressNoticesOnTheWindow();
  void cancelKeepsTheRowsListedSoFar();
  void cancelPanelStopsARunningPass();
  void failingWorkerIsCleanedUp();
  void closeDuringAScanCancelsIt();

 private:
  // Makes `folder` the tree's chosen folder, as a click on it does, without listing it.
  void Select(const QByteArray& folder);
  QStringList ListedNames() const { return ::ListedNames(*FWindow); }
  std::int64_t ListedBytes() const;

  // The controls these tests use most, found by their objectNames.
  TFileListView* FileListView() const { return Control<TFileListView>(*FWindow, "FileListView"); }
};

void TScanWindowTest::initTestCase() { SetUpIconTheme(); }

void TScanWindowTest::init() {
  QVERIFY(MakeWindow());
  QVERIFY(ShowWindow());
}

void TScanWindowTest::cleanup() {
  const QString fault = CloseWindow();
  QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TScanWindowTest::Select(const QByteArray& folder) {
  QVERIFY(SelectFolder(*FWindow, folder));
  QCOMPARE(FWindow->SelectedFolder(), folder);
}

std::int64_t TScanWindowTest::ListedBytes() const {
  std::int64_t bytes = 0;
  const TFileListModel* model = FileListView()->Model();
  for (int row = 0; row < model->rowCount(); ++row) bytes += model->Record(row)->Size;
  return bytes;
}

void TScanWindowTest::flatViewToggle_data() {
  QTest::addColumn<bool>("flat");
  QTest::addColumn<int>("rows");
  QTest::newRow("flat view up") << false << 2;
  QTest::newRow("flat view down") << true << 5;
}

void TScanWindowTest::folderOfFoldersSaysWhereTheFilesAre() {
  QVERIFY(FDir->MakeDir("2023") && FDir->MakeDir("2024") && FDir->MakeDir(".cache"));
  QVERIFY(FDir->MakeFile("2023/a.jpg", "12") && FDir->MakeFile("2024/b.jpg", "345"));
  Select(FDir->Path());
  FWindow->FileTreeViewClick();
  // Hidden folders are not counted while a flat view would not enter them.
  QCOMPARE(FWindow->StatusText(),
           QStringLiteral("Viewing 0 files (0 bytes). \u2014 2 folders; Flat View lists the files "
                          "inside them."));
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "rcFoldersBtn"), Qt::LeftButton);
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 2 files (5 bytes)."));

  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "rcFoldersBtn"), Qt::LeftButton);
  Select(FDir->Abs("2023/"));
  FWindow->FileTreeViewClick();
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 1 files (2 bytes)."));
}

void TScanWindowTest::flatViewToggle() {
  QFETCH(bool, flat);
  QFETCH(int, rows);
  QVERIFY(FDir->MakeFile("a.txt", "12") && FDir->MakeFile("b.txt", "345"));
  QVERIFY(FDir->MakeDir("sub"));
  for (const char* name : {"sub/c.txt", "sub/d.txt", "sub/e.txt"})
    QVERIFY(FDir->MakeFile(name, QByteArray(100, 'x')));
  Select(FDir->Path());

  FWindow->FileTreeViewClick();
  QCOMPARE(FileListView()->Model()->rowCount(), 2);
  if (flat)
    QTest::mouseClick(Control<TGlyphButton>(*FWindow, "rcFoldersBtn"),
                      Qt::LeftButton);  // lists again

  QCOMPARE(Control<TGlyphButton>(*FWindow, "rcFoldersBtn")->isChecked(), flat);
  QStringList names = ListedNames();
  QCOMPARE(names.size(), rows);
  // The folder's own files come first, in whatever order the file system lists them.
  QStringList own = names.mid(0, 2);
  own.sort();
  QCOMPARE(own, QStringList({"a.txt", "b.txt"}));
  const std::int64_t bytes = flat ? 305 : 5;
  QCOMPARE(FWindow->StatusText(),
           QStringLiteral("Viewing %1 files (%2 bytes).").arg(rows).arg(bytes));
}

void TScanWindowTest::hiddenFilesAndHiddenFolders() {
  QVERIFY(FDir->MakeFile("shown.txt") && FDir->MakeFile(".hidden.txt"));
  QVERIFY(FDir->MakeDir(".config") && FDir->MakeFile(".config/inside.txt"));
  Select(FDir->Path());
  FWindow->FileTreeViewClick();
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "rcFoldersBtn"), Qt::LeftButton);
  QStringList names = ListedNames();
  names.sort();
  QCOMPARE(names, QStringList({"shown.txt"}));

  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "showHiddenBtn"), Qt::LeftButton);
  names = ListedNames();
  names.sort();
  QCOMPARE(names, QStringList({".hidden.txt", "inside.txt", "shown.txt"}));
}

void TScanWindowTest::osFoldersAreSkippedOnlyAtTheirOwnPath() {
  QVERIFY(FDir->MakeDir("data") && FDir->MakeDir("data/usr"));
  QVERIFY(FDir->MakeFile("data/usr/kept.txt", "1234"));
  // Flat: skipping "/usr/" skips the whole tree.
  Control<TGlyphButton>(*FWindow, "rcFoldersBtn")->setChecked(true);

  Select(FDir->Abs("data/usr/"));
  FWindow->FileTreeViewClick();
  QCOMPARE(ListedNames(), QStringList({"kept.txt"}));
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 1 files (4 bytes)."));

  // A system folder the user clicks is listed all the same (here without Flat View, as the
  // whole of /etc would take a while; package files count too).
  if (!QFileInfo(QStringLiteral("/etc/passwd")).isFile()) QSKIP("no /etc/passwd here");
  Control<TGlyphButton>(*FWindow, "rcFoldersBtn")->setChecked(false);
  Control<TGlyphButton>(*FWindow, "showProtectedBtn")->setChecked(true);
  Select("/etc/");
  FWindow->FileTreeViewClick();
  QVERIFY(ListedNames().contains(QStringLiteral("passwd")));
}

void TScanWindowTest::fileTypeFilter_data() {
  QTest::addColumn<QList<int>>("marked");
  QTest::addColumn<QStringList>("listed");
  QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4, 5}
                       << QStringList{"IMG.JPG",        "Makefile", "NOTES.TXT", "a.jpg",
                                      "archive.tar.gz", "b.png",    "c.doc",     "run.log"};
  QTest::newRow("application/system: no extension, .log")
      << QList<int>{0} << QStringList{"Makefile", "run.log"};
  QTest::newRow("office only, capitals too") << QList<int>{1} << QStringList{"NOTES.TXT", "c.doc"};
  QTest::newRow("images only, capitals too")
      << QList<int>{2} << QStringList{"IMG.JPG", "a.jpg", "b.png"};
  QTest::newRow("archives: last extension counts")
      << QList<int>{5} << QStringList{"archive.tar.gz"};
  QTest::newRow("none") << QList<int>{} << QStringList{};
}

void TScanWindowTest::fileTypeFilter() {
  QFETCH(QList<int>, marked);
  QFETCH(QStringList, listed);
  for (const char* name :
       {"IMG.JPG", "Makefile", "NOTES.TXT", "a.jpg", "archive.tar.gz", "b.png", "c.doc", "run.log"})
    QVERIFY(FDir->MakeFile(name, "xy"));
  for (int category = 0; category < TUniversalExplorerForm::kFileTypeCount; ++category) {
    if (!marked.contains(category)) Probe(*FWindow).FileTypeItem(category)->trigger();
  }
  Select(FDir->Path());
  FWindow->FileTreeViewClick();
  QStringList names = ListedNames();
  names.sort();
  QCOMPARE(names, listed);
  QCOMPARE(
      FWindow->StatusText(),
      QStringLiteral("Viewing %1 files (%2 bytes).").arg(listed.size()).arg(2 * listed.size()));
}

void TScanWindowTest::menuChangeListsAgain() {
  QVERIFY(FDir->MakeFile("a.jpg") && FDir->MakeFile("c.doc", "xyz"));
  // Before a folder is chosen a change of the menu starts no scan of the tree's "/".
  Probe(*FWindow).FileTypeItem(2)->trigger();
  QCOMPARE(ListedNames().size(), 0);
  Probe(*FWindow).FileTypeItem(2)->trigger();

  Select(FDir->Path());
  FWindow->FileTreeViewClick();
  QCOMPARE(ListedNames().size(), 2);

  Probe(*FWindow).FileTypeItem(2)->trigger();  // "Image Files" off: listed again at once
  QCOMPARE(ListedNames(), QStringList({"c.doc"}));
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 1 files (3 bytes)."));
  Probe(*FWindow).FileTypeItem(2)->trigger();
  QCOMPARE(ListedNames().size(), 2);
}

void TScanWindowTest::windowIsRestoredAfterAScan() {
  for (const char* name : {"a.jpg", "b.jpg", "c.txt", "d.unknownext"})
    QVERIFY(FDir->MakeFile(name));
  Control<TGlyphButton>(*FWindow, "showHashesBtn")->setChecked(true);
  Control<TGlyphButton>(*FWindow, "showThumbsBtn")->setChecked(true);
  // A scan from the Timeline page.
  Control<TControlPager>(*FWindow, "MainControlBar")->SetCurrentIndex(1);
  Select(FDir->Path());
  QTest::keyClick(Control<QTreeView>(*FWindow, "FileTreeView"),
                  Qt::Key_Return);  // Enter lists the folder too

  QCOMPARE(ListedNames().size(), 4);
  QVERIFY(!Control<TGlyphButton>(*FWindow, "showHashesBtn")->isChecked());
  QVERIFY(!Control<TGlyphButton>(*FWindow, "showThumbsBtn")->isChecked());
  QVERIFY(Control<QWidget>(*FWindow, "MainPanel")->isEnabled());
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  QCOMPARE(Probe(*FWindow).ProgressBar()->value(), 0);
  QVERIFY(!FWindow->CancelState()->Cancelled);
  QVERIFY(!FileListView()->RepaintSuspended());
  QVERIFY(!FWindow->TaskRunning());
  QVERIFY(!FileListView()->isVisible());  // the page stays as it was
  Control<TControlPager>(*FWindow, "MainControlBar")->SetCurrentIndex(0);
  QVERIFY(FileListView()->isVisible());

  // One icon per extension, made on the interface thread, and none again for a second scan.
  const int icons = Probe(*FWindow).FileImageList()->Count();
  QCOMPARE(icons, 3);
  const TFileListModel* model = FileListView()->Model();
  for (int row = 0; row < model->rowCount(); ++row) {
    const int image = model->Record(row)->ImageIndex;
    QVERIFY(image >= 0 && image < icons);
    QVERIFY(!Probe(*FWindow).FileImageList()->Icon(image).isNull());
  }
  for (int row = 0; row < model->rowCount(); ++row) {
    for (int other = 0; other < model->rowCount(); ++other) {
      QCOMPARE(
          model->Record(row)->ImageIndex == model->Record(other)->ImageIndex,
          model->Record(row)->Ext().toByteArray() == model->Record(other)->Ext().toByteArray());
    }
  }
  FWindow->FileTreeViewClick();
  QCOMPARE(Probe(*FWindow).FileImageList()->Count(), icons);
}

void TScanWindowTest::togglesListNothingUntilAFolderIsListed() {
  // The window as it starts: the tree's current item is "/", which nobody has chosen.
  QCOMPARE(FWindow->SelectedFolder(), QByteArray("/"));
  std::atomic<int> scans{0};
  std::atomic<bool> stopAtOnce{true};
  TCancelledState* cancel = FWindow->CancelState();
  // A scan of "/" started by mistake stops at once instead of walking the whole system.
  FWindow->SetOnWorkerStarted([&scans, &stopAtOnce, cancel] {
    ++scans;
    if (stopAtOnce) cancel->Cancelled = true;
  });
  TGlyphButton* const toggles[] = {Control<TGlyphButton>(*FWindow, "rcFoldersBtn"),
                                   Control<TGlyphButton>(*FWindow, "showHiddenBtn"),
                                   Control<TGlyphButton>(*FWindow, "showProtectedBtn"),
                                   Control<TGlyphButton>(*FWindow, "showOSFoldersBtn")};
  for (TGlyphButton* toggle : toggles) {
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY2(toggle->isChecked(), qPrintable(toggle->objectName()));
  }
  QCOMPARE(scans.load(), 0);
  QCOMPARE(FWindow->StatusText(), QString());
  QCOMPARE(FileListView()->Model()->rowCount(), 0);

  // Once a folder has been listed, every toggle lists it again with the new options.
  stopAtOnce = false;
  QVERIFY(FDir->MakeFile("a.txt") && FDir->MakeFile(".hidden"));
  QVERIFY(FDir->MakeDir("sub") && FDir->MakeFile("sub/b.txt"));
  Select(FDir->Path());
  FWindow->FileTreeViewClick();
  QCOMPARE(scans.load(), 1);
  QCOMPARE(ListedNames().size(), 3);  // flat, hidden shown
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "rcFoldersBtn"), Qt::LeftButton);
  QCOMPARE(scans.load(), 2);
  QCOMPARE(ListedNames().size(), 2);
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "showHiddenBtn"), Qt::LeftButton);
  QCOMPARE(scans.load(), 3);
  QCOMPARE(ListedNames(), QStringList({"a.txt"}));
  for (TGlyphButton* toggle : {Control<TGlyphButton>(*FWindow, "showProtectedBtn"),
                               Control<TGlyphButton>(*FWindow, "showOSFoldersBtn")})
    QTest::mouseClick(toggle, Qt::LeftButton);
  QCOMPARE(scans.load(), 5);
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 1 files (0 bytes)."));
}

void TScanWindowTest::namesThatAreNotUtf8() {
  // A folder and a file whose names are not UTF-8, listed from the folder above (the tree
  // shows no such name): the row keeps the bytes, and a double-click opens that file.
  const QByteArray file = "caf\xe9/r\xe9sum\xe9 #1.txt";
  if (!FDir->MakeDir("caf\xe9") || !FDir->MakeFile(file, "abc"))
    QSKIP("this file system refuses names that are not UTF-8");
  Control<TGlyphButton>(*FWindow, "rcFoldersBtn")->setChecked(true);
  Select(FDir->Path());
  FWindow->FileTreeViewClick();
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 1 files (3 bytes)."));
  QCOMPARE(FileListView()->Model()->Record(0)->Path, FDir->Abs(file));

  TUrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
  TFileListView* list = FileListView();
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                     list->visualRect(list->Model()->index(0, fcName)).center());
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  QCOMPARE(catcher.Urls.size(), 1);
  const QByteArray encoded = catcher.Urls.first().toEncoded();
  QVERIFY2(encoded.startsWith("file:///"), encoded.constData());
  QCOMPARE(QByteArray::fromPercentEncoding(encoded.mid(7)), FDir->Abs(file));
}

void TScanWindowTest::progressNoticesOnTheWindow() {
  QProgressBar* bar = Probe(*FWindow).ProgressBar();
  Probe(*FWindow).ProgressClock().FTaskCaption = QStringLiteral("Getting Files...");
  const auto post = [this](std::int64_t done, std::int64_t total) {
    QCoreApplication::postEvent(FWindow.get(), new TUEProgressEvent(done, total));
    QCoreApplication::sendPostedEvents(FWindow.get(), WM_UE_PROGRESS);
  };

  post(0, 100);
  post(50, 100);
  QCOMPARE(bar->maximum(), 100);
  QCOMPARE(bar->value(), 50);
  QVERIFY2(
      FWindow->StatusText().startsWith(QStringLiteral("Getting Files... (Time Remaining: 00:")),
      qPrintable(FWindow->StatusText()));

  // The same value again changes nothing on screen.
  FWindow->SetStatusText(QStringLiteral("unchanged"));
  post(50, 100);
  QCOMPARE(FWindow->StatusText(), QStringLiteral("unchanged"));
  QCOMPARE(bar->value(), 50);

  // 0 restarts the clock and shows; a percentage past the total fills the bar.
  const std::int64_t before = Probe(*FWindow).ProgressClock().FTaskStart;
  post(0, 100);
  QVERIFY(Probe(*FWindow).ProgressClock().FTaskStart >= before);
  QCOMPARE(bar->value(), 0);
  QVERIFY(FWindow->StatusText().startsWith(QStringLiteral("Getting Files... (Time Remaining: ")));
  post(120, 100);
  QCOMPARE(bar->value(), 100);

  // A pass over 250 rows: its maximum is the row count.
  Probe(*FWindow).ProgressClock().FTaskCaption = QStringLiteral("Getting MD5 Hashes...");
  for (int done : {0, 100, 200}) post(done, 250);
  QCOMPARE(std::pair(bar->value(), bar->maximum()), std::pair(200, 250));
  QVERIFY(
      FWindow->StatusText().startsWith(QStringLiteral("Getting MD5 Hashes... (Time Remaining: ")));
}

void TScanWindowTest::cancelKeepsTheRowsListedSoFar() {
  // The scan is held before its kHoldAt-th folder until the Cancel panel has been clicked, so
  // the cancel lands mid-scan however fast the machine lists: the root (no files of its own)
  // and kHoldAt - 2 one-file folders are listed, the held folder and the rest are not.
  constexpr int kFolders = 300;
  constexpr int kHoldAt = 100;
  for (int folder = 0; folder < kFolders; ++folder) {
    const QByteArray name = "d" + QByteArray::number(folder);
    QVERIFY(FDir->MakeDir(name) && FDir->MakeFile(name + "/f.txt", QByteArray(folder % 7, 'x')));
  }
  Control<TGlyphButton>(*FWindow, "rcFoldersBtn")->setChecked(true);
  Select(FDir->Path());
  TStatusBar* statusBar = Control<TStatusBar>(*FWindow, "StatusBar");
  TInterfaceAction clicker([statusBar] {
    QTest::mouseClick(statusBar, Qt::LeftButton, {}, statusBar->PanelRect(2).center());
  });
  gScanHold.Clicker = &clicker;
  gScanHold.Cancel = FWindow->CancelState();
  gScanHold.HoldAt = kHoldAt;
  gScanHold.Folders = 0;
  TFolderScan::SetBeforeFolderHook(&HoldScanUntilCancelled);
  FWindow->FileTreeViewClick();
  TFolderScan::SetBeforeFolderHook(nullptr);
  gScanHold.Clicker = nullptr;

  const int rows = FileListView()->Model()->rowCount();
  QCOMPARE(rows, kHoldAt - 2);
  QCOMPARE(FWindow->StatusText(),
           QStringLiteral("Viewing %1 files (%2 bytes).").arg(rows).arg(ListedBytes()));
  QCOMPARE(Probe(*FWindow).TotalBytes(), ListedBytes());
  for (const QString& name : ListedNames()) QCOMPARE(name, QStringLiteral("f.txt"));
  QVERIFY(Control<QWidget>(*FWindow, "MainPanel")->isEnabled());
  QVERIFY(!FWindow->TaskRunning());
}

void TScanWindowTest::cancelPanelStopsARunningPass() {
  QVERIFY(FDir->MakeFile("a.txt", "abc"));
  Select(FDir->Path());
  FWindow->FileTreeViewClick();

  std::atomic<bool> sawCancel{false};
  bool disabledDuringRun = false;
  TStatusBar* statusBar = Control<TStatusBar>(*FWindow, "StatusBar");
  TOnFirstProgress clickCancel([&] {
    disabledDuringRun =
        !Control<QWidget>(*FWindow, "MainPanel")->isEnabled() && QApplication::overrideCursor();
    QTest::mouseClick(statusBar, Qt::LeftButton, {}, statusBar->PanelRect(2).center());
  });
  FWindow->installEventFilter(&clickCancel);
  FWindow->RunBackgroundTask(
      btmHashes, std::make_unique<TWaitingPass>(FWindow.get(), FWindow->CancelState(), &sawCancel),
      QStringLiteral("Getting MD5 Hashes..."));
  FWindow->removeEventFilter(&clickCancel);

  QVERIFY(disabledDuringRun);
  QVERIFY(sawCancel);
  // The listed rows and the byte count of the last scan stay.
  QCOMPARE(ListedNames(), QStringList({"a.txt"}));
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 1 files (3 bytes)."));
}

void TScanWindowTest::failingWorkerIsCleanedUp() {
  QVERIFY(FDir->MakeFile("a.txt", "abcd"));
  Select(FDir->Path());
  FWindow->FileTreeViewClick();

  FWindow->RunBackgroundTask(
      btmHashes, std::make_unique<TWaitingPass>(FWindow.get(), FWindow->CancelState(), nullptr),
      QStringLiteral("Getting MD5 Hashes..."));
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 1 files (4 bytes)."));
  QCOMPARE(Probe(*FWindow).ProgressBar()->value(), 0);
  QVERIFY(Control<QWidget>(*FWindow, "MainPanel")->isEnabled());
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  QVERIFY(!FWindow->TaskRunning());
  QCOMPARE(ListedNames(), QStringList({"a.txt"}));
}

void TScanWindowTest::closeDuringAScanCancelsIt() {
  // The scan is held before its kHoldAt-th folder until the cancel flag is set; the close comes
  // then. A close that did not cancel would list all kFolders folders (after the bounded hold).
  constexpr int kFolders = 50;
  constexpr int kHoldAt = 10;
  for (int folder = 0; folder < kFolders; ++folder) {
    const QByteArray name = "d" + QByteArray::number(folder);
    QVERIFY(FDir->MakeDir(name) && FDir->MakeFile(name + "/f.txt", "x"));
  }
  Control<TGlyphButton>(*FWindow, "rcFoldersBtn")->setChecked(true);
  Select(FDir->Path());
  bool refused = false;
  TInterfaceAction closeNow([&] { refused = !FWindow->close(); });
  gScanHold.Clicker = &closeNow;
  gScanHold.Cancel = FWindow->CancelState();
  gScanHold.HoldAt = kHoldAt;
  gScanHold.Folders = 0;
  TFolderScan::SetBeforeFolderHook(&HoldScanUntilCancelled);
  FWindow->FileTreeViewClick();
  TFolderScan::SetBeforeFolderHook(nullptr);
  gScanHold.Clicker = nullptr;

  QVERIFY(refused);                                            // the close waited for the scan,
  QCOMPARE(FileListView()->Model()->rowCount(), kHoldAt - 2);  // which it cancelled,
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing %1 files (%1 bytes).").arg(kHoldAt - 2));
  QVERIFY(!FWindow->isVisible());  // and then the window closed
}

QTEST_MAIN(TScanWindowTest)
#include "tst_scanwindow.moc"
