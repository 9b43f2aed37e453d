// The popup menu's commands on where the selected files are, through the real window, offscreen,
// on real temporary files.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QItemSelectionModel>
#include <QMenu>
#include <QtTest>

#include "common/FakeFileManager.h"
#include "common/TestDir.h"
#include "common/UrlCatcher.h"
#include "common/WindowControls.h"
#include "common/WindowFixture.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"

class TPlacesTest : public QObject, TWindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void copyPath();
  void openContainingFolder();

 private:
  // Lists the test folder (with Flat View when `flat`), sorted by path.
  void List(bool flat);
  TFileListView* FileListView() const { return Control<TFileListView>(*FWindow, "FileListView"); }

  TFakeFileManager FFileManager;
  TUrlCatcher FOpened;
};

void TPlacesTest::initTestCase() {
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &FOpened, "Open");
  if (QDBusConnection::sessionBus().isConnected()) QVERIFY(FFileManager.Start());
}

void TPlacesTest::cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

void TPlacesTest::init() {
  QVERIFY(MakeWindow());
  QVERIFY(ShowWindow());
  FOpened.Urls.clear();
  FFileManager.Shown.clear();
}

void TPlacesTest::cleanup() {
  CloseWindow();
  FFileManager.Release();
}

void TPlacesTest::List(bool flat) {
  Control<TGlyphButton>(*FWindow, "rcFoldersBtn")->setChecked(flat);
  QVERIFY(ListTestFolder());
  FileListView()->SortBy(fcPath, Qt::AscendingOrder);
}

// The selected paths, one per line in list order; a line break in a name cannot split a path.
void TPlacesTest::copyPath() {
  QVERIFY(FDir->MakeFile("a b.txt") && FDir->MakeFile("c.txt"));
  if (!FDir->MakeFile("line\nbreak.txt")) QSKIP("no line break in names here");
  List(false);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("kept"));
  QAction* copyPath = Control<QAction>(*FWindow, "fileCopyPathMnu");
  copyPath->trigger();
  QCOMPARE(clipboard->text(), QStringLiteral("kept"));  // nothing selected

  SelectNames(*FWindow, {"a b.txt", "line\nbreak.txt"});
  copyPath->trigger();
  const QString folder = QFile::decodeName(FDir->Path());
  QCOMPARE(clipboard->text(), folder + "a b.txt\n" + folder + "line\\nbreak.txt");
}

// The file manager shows the selected files (those of the first ten folders); when none
// answers, the first file's folder opens.
void TPlacesTest::openContainingFolder() {
  if (!QDBusConnection::sessionBus().isConnected()) QSKIP("no session bus");
  for (int folder = 10; folder < 22; ++folder) {
    const QByteArray name = "d" + QByteArray::number(folder);
    QVERIFY(FDir->MakeDir(name) && FDir->MakeFile(name + "/f.txt"));
  }
  QVERIFY(FDir->MakeFile("d10/g.txt"));
  List(true);
  QCOMPARE(FileListView()->Model()->rowCount(), 13);
  QVERIFY(FFileManager.Claim());
  FileListView()->selectAll();
  QAction* openFolder = Control<QAction>(*FWindow, "fileOpenFolderMnu");
  openFolder->trigger();
  QTRY_COMPARE(FFileManager.Shown.size(), 1);
  QStringList expected;
  const QString root = QString::fromLatin1(QUrl::fromLocalFile(FDir->Path()).toEncoded());
  expected << root + "d10/f.txt" << root + "d10/g.txt";
  for (int folder = 11; folder < 20; ++folder)
    expected << root + "d" + QString::number(folder) + "/f.txt";
  QCOMPARE(FFileManager.Shown.front(), expected);
  QVERIFY(FOpened.Urls.isEmpty());

  FFileManager.Release();
  SelectNames(*FWindow, {"g.txt"});
  openFolder->trigger();
  QTRY_COMPARE(FOpened.Urls, QList<QUrl>{QUrl::fromLocalFile(FDir->Path() + "d10/")});
  QCOMPARE(FFileManager.Shown.size(), 1);
}

QTEST_MAIN(TPlacesTest)
#include "tst_places.moc"
