// What the window remembers between runs: the file's values, what a bad file gives, and a
// window that starts as the last one was left.

#include <QAction>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QSettings>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "common/ExplorerFormProbe.h"
#include "common/TestDir.h"
#include "common/WindowControls.h"
#include "common/WindowFixture.h"
#include "controls/SplitterWnd.h"
#include "explorer/CommandLine.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"
#include "explorer/WindowSettings.h"
#include "platform/IconTheme.h"

namespace {

TWindowSettings Unusual() {
  TWindowSettings settings;
  settings.Geometry = QByteArray("\x01\xd9\xd0\xcb\x00\x03\x00\x00", 8);
  settings.WindowState = "state";
  settings.FolderPaneWidth = 321;
  settings.ListHeader = QByteArray("\x00\xff header", 9);
  settings.SortColumn = fcSize;
  settings.SortDescending = true;
  settings.Page = 1;
  settings.FlatView = true;
  settings.HiddenOrSystem = true;
  settings.ProtectedFiles = true;
  settings.OSFolders = true;
  settings.FileTypes = {true, false, true, false, false, true};
  settings.ShowThumbs = true;
  settings.IncludeEmptyFiles = true;
  settings.KeepRule = 2;
  settings.AvoidCopyNames = true;
  settings.RememberDigests = false;  // the default is on
  settings.ReferenceFolders = {"/archive", "/media/na\xefve"};
  settings.LastFolder = "/tmp/caf\xe9 #1/";
  return settings;
}

void CompareSettings(const TWindowSettings& got, const TWindowSettings& expected) {
  QCOMPARE(got.Geometry, expected.Geometry);
  QCOMPARE(got.WindowState, expected.WindowState);
  QCOMPARE(got.FolderPaneWidth, expected.FolderPaneWidth);
  QCOMPARE(got.ListHeader, expected.ListHeader);
  QCOMPARE(got.SortColumn, expected.SortColumn);
  QCOMPARE(got.SortDescending, expected.SortDescending);
  QCOMPARE(got.Page, expected.Page);
  QCOMPARE(got.FlatView, expected.FlatView);
  QCOMPARE(got.HiddenOrSystem, expected.HiddenOrSystem);
  QCOMPARE(got.ProtectedFiles, expected.ProtectedFiles);
  QCOMPARE(got.OSFolders, expected.OSFolders);
  QVERIFY(got.FileTypes == expected.FileTypes);
  QCOMPARE(got.ShowThumbs, expected.ShowThumbs);
  QCOMPARE(got.IncludeEmptyFiles, expected.IncludeEmptyFiles);
  QCOMPARE(got.KeepRule, expected.KeepRule);
  QCOMPARE(got.AvoidCopyNames, expected.AvoidCopyNames);
  QCOMPARE(got.RememberDigests, expected.RememberDigests);
  QCOMPARE(got.ReferenceFolders, expected.ReferenceFolders);
  QCOMPARE(got.LastFolder, expected.LastFolder);
}

// Catches anyone opening a FIFO for reading, as a settings write that reads the old file first
// would: such a reader waits for a writer forever. The catcher plays the writer, which lets the
// reader go on (to an empty file), so the test fails instead of hanging.
class TFifoReaderCatcher {
 public:
  explicit TFifoReaderCatcher(const QByteArray& fifo)
      : FThread([this, fifo] {
          while (!FStop) {
            // Without a reader a non-blocking open for writing fails at once (ENXIO).
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
              FCaught = true;
              ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~TFifoReaderCatcher() {
    FStop = true;
    FThread.join();
  }
  TFifoReaderCatcher(const TFifoReaderCatcher&) = delete;
  TFifoReaderCatcher& operator=(const TFifoReaderCatcher&) = delete;
  bool Caught() const { return FCaught; }

 private:
  std::atomic<bool> FStop{false};
  std::atomic<bool> FCaught{false};
  std::thread FThread;
};

QByteArray LinkText(const QByteArray& path) {
  QByteArray text(4096, '\0');
  const ssize_t length = ::readlink(path.constData(), text.data(), std::size_t(text.size()));
  return length < 0 ? QByteArray("<not a link>") : text.left(length);
}

}  // namespace

class TSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { SetUpIconTheme(); }

  // Every value comes back as written, a folder name that is not UTF-8 included; no file yet
  // gives the defaults.
  void valuesComeBackAsWritten() {
    const TTestDir dir;
    const QString path = QFile::decodeName(dir.Abs("config/veskora/veskora.conf"));
    TWindowSettings read = Unusual();
    QCOMPARE(ReadWindowSettings(path, read), TSettingsRead::Missing);
    CompareSettings(read, TWindowSettings{});
    QVERIFY(WriteWindowSettings(path, Unusual()));
    QCOMPARE(ReadWindowSettings(path, read), TSettingsRead::Read);
    CompareSettings(read, Unusual());
  }

  // A file that cannot be read gives the defaults and is kept aside; a value that makes no
  // sense gives its own default while the others are read.
  void badFilesGiveTheDefaults_data() {
    QTest::addColumn<QByteArray>("content");  // "<folder>": a folder stands at the path
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<bool>("flatView");  // what is read of the one good value, when there is one
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[\x01=\n\x00", 8) << true << false;
    QTest::newRow("a folder") << QByteArray("<folder>") << true << false;
    QTest::newRow("values of the wrong kind")
        << QByteArray(
               "[Scan]\nFlatView=true\nHiddenOrSystem=maybe\nFileTypes=12\n"
               "[Window]\nPage=-3\nFolderPaneWidth=wide\nGeometry=plain text\n"
               "LastFolder=@ByteArray(relative/)\n[List]\nSortColumn=99999\n")
        << false << true;
  }
  void badFilesGiveTheDefaults() {
    QFETCH(QByteArray, content);
    QFETCH(bool, damaged);
    QFETCH(bool, flatView);
    const TTestDir dir;
    const QString path = QFile::decodeName(dir.Abs("veskora.conf"));
    if (content == "<folder>")
      QVERIFY(dir.MakeDir("veskora.conf"));
    else
      QVERIFY(dir.MakeFile("veskora.conf", content));
    TWindowSettings read = Unusual();
    QCOMPARE(ReadWindowSettings(path, read),
             damaged ? TSettingsRead::Damaged : TSettingsRead::Read);
    TWindowSettings expected;
    expected.FlatView = flatView;
    CompareSettings(read, expected);
    if (damaged && content != "<folder>") {
      // The damaged file is kept aside, and the next save makes a good file again.
      QCOMPARE(ContentOf(dir.Abs("veskora.conf.damaged")), content);
      QVERIFY(WriteWindowSettings(path, Unusual()));
      QCOMPARE(ReadWindowSettings(path, read), TSettingsRead::Read);
      CompareSettings(read, Unusual());
    }
  }

  // The settings go only to a regular file, or to a new one, and replace it in one step; a
  // link to one stays a link. Whatever else the settings path leads to is left exactly as it
  // was, closing does not wait on it, and one line says why nothing was saved.
  void settingsGoOnlyToARegularFile_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<bool>("saved");
    QTest::newRow("a FIFO") << QByteArray("fifo") << false;
    QTest::newRow("a link to a FIFO") << QByteArray("link to fifo") << false;
    QTest::newRow("a link to a character device") << QByteArray("link to device") << false;
    QTest::newRow("a link to a folder") << QByteArray("link to folder") << false;
    QTest::newRow("a link to a regular file") << QByteArray("link to file") << true;
    QTest::newRow("a dangling link") << QByteArray("dangling link") << true;
  }
  void settingsGoOnlyToARegularFile() {
    QFETCH(QByteArray, kind);
    QFETCH(bool, saved);
    const TTestDir dir;
    QVERIFY(dir.MakeDir("dotfiles"));
    const QByteArray path = dir.Abs("veskora.conf");
    QByteArray target = dir.Abs("dotfiles/target");  // what the settings path leads to
    bool made = false;
    if (kind == "fifo") {
      target = path;
      made = dir.MakeFifo("veskora.conf");
    } else if (kind == "link to fifo") {
      made = dir.MakeFifo("dotfiles/target");
    } else if (kind == "link to device") {
      // The numbers of /dev/null: a read of it would end at once instead of hanging.
      if (::mknod(target.constData(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        QSKIP("making a device node needs a privilege this test does not have");
      made = true;
    } else if (kind == "link to folder") {
      made = dir.MakeDir("dotfiles/target");
    } else if (kind == "link to file") {
      made = dir.MakeFile("dotfiles/target", "[Scan]\nFlatView=false\n", 0600);
    } else {
      made = true;  // the link leads to a file not made yet
    }
    QVERIFY(made);
    // A relative link, as a dotfiles manager makes them.
    if (target != path) QVERIFY(dir.MakeSymlink("dotfiles/target", "veskora.conf"));
    struct stat before {};
    const bool existed = ::lstat(target.constData(), &before) == 0;

    auto window = StartWindow(QFile::decodeName(path), false);
    QVERIFY(window);
    Control<TGlyphButton>(*window, "rcFoldersBtn")->setChecked(true);
    const QRegularExpression notSaved(QStringLiteral(
        "^veskora: the settings were not saved: .*veskora\\.conf (is|leads to) .*, not a "
        "regular file$"));
    if (!saved) {
      QTest::ignoreMessage(QtWarningMsg, notSaved);
      QTest::failOnWarning(notSaved);  // said once
    }
    {
      std::optional<TFifoReaderCatcher> catcher;
      if (existed && S_ISFIFO(before.st_mode)) catcher.emplace(target);
      QVERIFY(window->close());
      QVERIFY2(!catcher || !catcher->Caught(), "the FIFO was opened for reading");
    }
    window.reset();

    if (target != path) QCOMPARE(LinkText(path), QByteArray("dotfiles/target"));
    struct stat after {};
    QCOMPARE(::lstat(target.constData(), &after), 0);
    if (saved) {
      QVERIFY(S_ISREG(after.st_mode));
      if (existed) QCOMPARE(after.st_mode & 07777, mode_t(0600));
      TWindowSettings read;
      QCOMPARE(ReadWindowSettings(QFile::decodeName(path), read), TSettingsRead::Read);
      QVERIFY(read.FlatView);
    } else {
      QCOMPARE(after.st_mode, before.st_mode);
      QCOMPARE(after.st_ino, before.st_ino);
      QCOMPARE(after.st_rdev, before.st_rdev);
      QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    }
    // Nothing of the save is left beside the file.
    QCOMPARE(EntriesOf(dir.Path()), QStringList({"dotfiles", "veskora.conf"}));
    QCOMPARE(EntriesOf(dir.Abs("dotfiles")),
             kind == "fifo" ? QStringList() : QStringList({"target"}));
  }

  // A window closed with its controls changed writes them; the next one starts as it was left:
  // the last folder selected in the tree but not listed, and its first listing sorted and
  // with thumbnails as they were.
  void windowStartsAsLeft() {
    const TTestDir dir;
    QVERIFY(dir.MakeDir("listed") && dir.MakeFile("listed/one", "1") &&
            dir.MakeFile("listed/three", "333") && dir.MakeFile("listed/two", "22"));
    const QString path = QFile::decodeName(dir.Abs("config/veskora.conf"));
    const QByteArray folder = dir.Abs("listed");

    int nameWidth = 0;
    {
      const auto window = StartWindow(path, false);
      QVERIFY(window);
      ListFolderAtStart(*window, folder);
      TFileListView* list = Control<TFileListView>(*window, "FileListView");
      QCOMPARE(list->Model()->rowCount(), 3);
      list->HeaderClick(fcSize, Qt::LeftButton);
      list->HeaderClick(fcSize, Qt::LeftButton);  // descending
      QHeaderView* head = list->header();
      head->resizeSection(fcName, head->sectionSize(fcName) + 37);
      nameWidth = head->sectionSize(fcName);
      head->moveSection(head->visualIndex(fcPath), 1);
      Control<QAction>(*list, "showAccessedColumnMnu")->trigger();  // the header's menu
      Control<TControlPager>(*window, "MainControlBar")->SetCurrentIndex(1);
      Control<TGlyphButton>(*window, "showHiddenBtn")->setChecked(true);
      Control<TGlyphButton>(*window, "showOSFoldersBtn")->setChecked(true);
      Probe(*window).FileTypeItem(2)->setChecked(false);
      QAction* includeEmpty = Control<QAction>(*window, "includeEmptyFilesMnu");
      QVERIFY(!includeEmpty->isChecked());
      includeEmpty->trigger();
      QAction* rememberDigests = Control<QAction>(*window, "rememberDigestsMnu");
      QVERIFY(rememberDigests->isChecked());
      rememberDigests->trigger();
      Control<TGlyphButton>(*window, "showThumbsBtn")->setChecked(true);
      window->ShowThumbsToggled();
      // A size the offscreen screen (800 x 600) holds, frame included: a window larger than its
      // screen is brought back inside it.
      window->resize(760, 540);
      QTRY_COMPARE(window->size(), QSize(760, 540));
      TPane* treePane = Control<TPane>(*window, "TVPane");
      Control<TSplitterWnd>(*window, "MainSplitPanel")->SetPaneSize(treePane, 300);
      QVERIFY(window->close());
    }
    QVERIFY(QFile::exists(path));

    const auto window = StartWindow(path, false);
    QVERIFY(window);
    QTRY_COMPARE(window->size(), QSize(760, 540));
    QTRY_COMPARE(int(Control<TPane>(*window, "TVPane")->PaneSize()), 300);
    QCOMPARE(Control<TControlPager>(*window, "MainControlBar")->CurrentIndex(), 1);
    QVERIFY(!Control<TGlyphButton>(*window, "rcFoldersBtn")->isChecked());
    QVERIFY(Control<TGlyphButton>(*window, "showHiddenBtn")->isChecked());
    QVERIFY(!Control<TGlyphButton>(*window, "showProtectedBtn")->isChecked());
    QVERIFY(Control<TGlyphButton>(*window, "showOSFoldersBtn")->isChecked());
    for (int i = 0; i < TUniversalExplorerForm::kFileTypeCount; ++i)
      QCOMPARE(Probe(*window).FileTypeItem(i)->isChecked(), i != 2);
    QVERIFY(Control<QAction>(*window, "includeEmptyFilesMnu")->isChecked());
    QVERIFY(!Control<QAction>(*window, "rememberDigestsMnu")->isChecked());
    QVERIFY(Control<TGlyphButton>(*window, "showThumbsBtn")->isChecked());
    QHeaderView* head = Control<TFileListView>(*window, "FileListView")->header();
    QCOMPARE(head->sectionSize(fcName), nameWidth);
    QCOMPARE(head->visualIndex(fcPath), 1);
    QVERIFY(Control<TFileListView>(*window, "FileListView")->isColumnHidden(fcAccessed));
    QVERIFY(!Control<TFileListView>(*window, "FileListView")->isColumnHidden(fcThumbnail));
    QCOMPARE(head->sortIndicatorSection(), int(fcSize));

    // Selected, not listed: the toggles still list nothing until the folder is clicked.
    QCOMPARE(window->SelectedFolder(), folder + '/');
    QCOMPARE(Control<TFileListView>(*window, "FileListView")->Model()->rowCount(), 0);
    Control<TGlyphButton>(*window, "rcFoldersBtn")->click();
    QCOMPARE(Control<TFileListView>(*window, "FileListView")->Model()->rowCount(), 0);
    window->FileTreeViewClick();
    TFileListModel* model = Control<TFileListView>(*window, "FileListView")->Model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->SortColumn(), int(fcSize));
    QCOMPARE(model->SortDirection(), Qt::DescendingOrder);
    QCOMPARE(model->Record(0)->Size, 3);
    QCOMPARE(model->Record(2)->Size, 1);
    QVERIFY(Control<TGlyphButton>(*window, "showThumbsBtn")->isChecked());
    QVERIFY(!Control<TFileListView>(*window, "FileListView")->isColumnHidden(fcThumbnail));

    // A folder given on the command line is not replaced by the remembered one.
    auto third = std::make_unique<TUniversalExplorerForm>();
    third->UseSettingsFile(path, true);
    QVERIFY(third->SelectedFolder() != folder + '/');
  }

  // A file written before the list had its Group column (nine columns: Path was column 7,
  // Thumbnail 8) still sorts by Path and keeps the user's widths, order and hidden columns,
  // and the Group column shows beside Hash; saved again, it does not move a second time.
  void settingsOfTheListBeforeItsGroupColumn() {
    const TTestDir dir;
    QVERIFY(dir.MakeDir("listed") && dir.MakeFile("listed/b", "1") &&
            dir.MakeFile("listed/a", "2"));
    const QString path = QFile::decodeName(dir.Abs("veskora.conf"));
    {
      // That version's header: nine sections, Thumbnail hidden and first (where "Show Thumbs"
      // puts it), Path moved next to Name and widened, Accessed narrowed, Hash hidden at a
      // width of its own.
      enum { kOldHash = 6, kOldPath = 7, kOldThumbnail = 8 };
      QStandardItemModel columns(0, 9);
      QHeaderView old(Qt::Horizontal);
      old.setModel(&columns);
      old.setSectionsMovable(true);
      old.moveSection(old.visualIndex(kOldThumbnail), 0);
      old.resizeSection(kOldPath, 333);
      old.moveSection(old.visualIndex(kOldPath), 2);
      old.resizeSection(fcAccessed, 123);
      old.resizeSection(kOldHash, 222);
      old.hideSection(kOldHash);
      old.hideSection(kOldThumbnail);
      QSettings file(path, QSettings::IniFormat);
      file.setValue("List/Header", old.saveState());
      file.setValue("List/SortColumn", int(kOldPath));
      file.setValue("List/SortDescending", true);
      file.setValue("Window/LastFolder", dir.Abs("listed") + '/');
    }
    TWindowSettings read;
    QCOMPARE(ReadWindowSettings(path, read), TSettingsRead::Read);
    QCOMPARE(read.SortColumn, int(fcPath));

    for (int start = 0; start < 2; ++start) {
      const auto window = StartWindow(path, false);
      QVERIFY(window);
      TFileListView* list = Control<TFileListView>(*window, "FileListView");
      QHeaderView* head = list->header();
      QCOMPARE(head->sectionSize(fcPath), 333);
      QCOMPARE(head->visualIndex(fcName), 1);
      QCOMPARE(head->visualIndex(fcPath), 2);
      QCOMPARE(head->sectionSize(fcAccessed), 123);
      QVERIFY(list->isColumnHidden(fcHash));
      QVERIFY(list->isColumnHidden(fcThumbnail));
      QVERIFY(!list->isColumnHidden(fcGroup));
      QCOMPARE(head->sectionSize(fcGroup), TFileListView::ClassicColumnWidth(fcGroup));
      QCOMPARE(head->visualIndex(fcGroup), head->visualIndex(fcHash) + 1);
      QVERIFY(!list->isColumnHidden(fcTaken));
      QCOMPARE(head->sectionSize(fcTaken), TFileListView::ClassicColumnWidth(fcTaken));
      QCOMPARE(head->visualIndex(fcTaken), head->visualIndex(fcAccessed) + 1);
      window->FileTreeViewClick();
      QCOMPARE(list->Model()->rowCount(), 2);
      QCOMPARE(list->Model()->SortColumn(), int(fcPath));
      QCOMPARE(list->Model()->SortDirection(), Qt::DescendingOrder);
      QCOMPARE(list->Model()->Record(0)->Name().toByteArray(), QByteArray("b"));
      if (start == 1) {
        head->showSection(fcHash);  // a hidden column comes back at its own width
        QCOMPARE(head->sectionSize(fcHash), 222);
      }
      QVERIFY(window->close());
    }
  }

  // A file written before the Taken column (ten columns, List/Columns = 10): the saved sort
  // column and widths keep naming their columns, and Taken shows beside Accessed.
  void settingsOfTheListBeforeItsTakenColumn() {
    const TTestDir dir;
    const QString path = QFile::decodeName(dir.Abs("veskora.conf"));
    enum { kOldGroup = 7, kOldPath = 8 };
    {
      QStandardItemModel columns(0, 10);
      QHeaderView old(Qt::Horizontal);
      old.setModel(&columns);
      old.resizeSection(kOldPath, 333);
      old.resizeSection(kOldGroup, 77);
      QSettings file(path, QSettings::IniFormat);
      file.setValue("List/Header", old.saveState());
      file.setValue("List/Columns", 10);
      file.setValue("List/SortColumn", int(kOldGroup));
    }
    TWindowSettings read;
    QCOMPARE(ReadWindowSettings(path, read), TSettingsRead::Read);
    QCOMPARE(read.SortColumn, int(fcGroup));
    QStandardItemModel columns(0, fcColumnCount);
    QHeaderView head(Qt::Horizontal);
    head.setModel(&columns);
    QVERIFY(head.restoreState(read.ListHeader));
    QCOMPARE(head.sectionSize(fcPath), 333);
    QCOMPARE(head.sectionSize(fcGroup), 77);
    QCOMPARE(head.sectionSize(fcTaken), TFileListView::ClassicColumnWidth(fcTaken));
    QCOMPARE(head.visualIndex(fcTaken), head.visualIndex(fcAccessed) + 1);
  }
};

QTEST_MAIN(TSettingsTest)
#include "tst_settings.moc"
