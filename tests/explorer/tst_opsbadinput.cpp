// Digests, duplicates, copy and trash through the real window, offscreen, on files that are
// awkward to handle: FIFOs and device nodes, a destination the user may not write to, a file
// that no trash can take, and a file larger than 4 GiB.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QProcess>
#include <QScopeGuard>
#include <QTreeView>
#include <QtTest>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <memory>

#include "common/TestDir.h"
#include "common/WindowControls.h"
#include "common/WindowFixture.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"
#include "platform/IconTheme.h"

namespace {

// md5sum's digest of an empty file.
constexpr char kEmptyDigest[] = "D41D8CD98F00B204E9800998ECF8427E";

// For its lifetime, the calling thread meets permission bits as an ordinary user does. Root
// bypasses them; Linux keeps the file-system user per thread, and moving it from 0 to another
// user also drops the capabilities that override permissions, until it is moved back. The
// window copies and trashes on its worker thread, which takes the same identity from its first
// step (WorkerAsOrdinaryUser); this class serves the test's own look at the file system. A run
// as an ordinary user needs no switch.
class TOrdinaryUserAccess {
 public:
  static constexpr uid_t kNobody = 65534;

  TOrdinaryUserAccess() : FRoot(::geteuid() == 0) {
    if (!FRoot) return;
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
    // An id the call refuses leaves the identity alone and reports the current one.
    FActive = ::setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(kNobody);
  }
  ~TOrdinaryUserAccess() {
    if (!FRoot) return;
    ::setfsuid(0);
    ::setfsgid(0);
  }
  TOrdinaryUserAccess(const TOrdinaryUserAccess&) = delete;
  TOrdinaryUserAccess& operator=(const TOrdinaryUserAccess&) = delete;

  bool IsActive() const { return FActive; }

 private:
  const bool FRoot;
  bool FActive = true;
};

// The mount point of the file system holding `folder` (absolute, no trailing "/"): the last
// ancestor on the same device.
QByteArray MountRootOf(QByteArray folder) {
  struct stat here;
  if (::stat(folder.constData(), &here) != 0) return {};
  while (folder != "/") {
    const qsizetype slash = folder.lastIndexOf('/');
    const QByteArray parent = slash <= 0 ? QByteArray("/") : folder.left(slash);
    struct stat up;
    if (::stat(parent.constData(), &up) != 0 || up.st_dev != here.st_dev) break;
    folder = parent;
  }
  return folder;
}

// Every entry of a folder, hidden ones included.
}  // namespace

class TOpsBadInputTest : public QObject, TWindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void specialFilesHaveNoDigestAndNoDuplicates_data();
  void specialFilesHaveNoDigestAndNoDuplicates();
  void copyIntoAFolderWithoutWritePermission();
  void deleteWhereNoTrashCanTakeTheFile();
  void fifoWithAWaitingWriterIsNeverOpened();
  void deleteLeavesAFolderPutInTheFilesPlace();
  void digestOfAFileLargerThan4GiB();

 private:
  // Lists the test folder, system files included, sorted by name A to Z.
  void List();
  QStringList ListedNames() const { return ::ListedNames(*FWindow); }
  QStringList SelectedNames() const { return ::SelectedNames(*FWindow); }

  // The worker acts as an ordinary user from its first step: file-system identities are per
  // thread. False when this process cannot take one.
  bool WorkerAsOrdinaryUser();

  std::vector<TFileOpReport> FReports;
};

void TOpsBadInputTest::initTestCase() {
  SetUpIconTheme();
  // Whatever goes wrong, nothing lands in the trash of the user running the tests.
  QVERIFY(UseOwnDataHome());
}

void TOpsBadInputTest::init() {
  QVERIFY(MakeWindow());
  FReports.clear();
  FAsker->OnReport = [this](const TFileOpReport& report) { FReports.push_back(report); };
  QVERIFY(ShowWindow());
}

bool TOpsBadInputTest::WorkerAsOrdinaryUser() {
  if (::geteuid() != 0) return true;
  {
    TOrdinaryUserAccess probe;
    if (!probe.IsActive()) return false;
  }
  FWindow->SetOnWorkerStarted([] {
    ::setfsgid(TOrdinaryUserAccess::kNobody);
    ::setfsuid(TOrdinaryUserAccess::kNobody);
  });
  return true;
}

void TOpsBadInputTest::cleanup() {
  const QString fault = CloseWindow();
  QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TOpsBadInputTest::List() {
  Control<TGlyphButton>(*FWindow, "showHiddenBtn")->setChecked(true);
  QVERIFY(ListTestFolder());
  Control<TFileListView>(*FWindow, "FileListView")->Model()->SortBy(fcName, Qt::AscendingOrder);
}

void TOpsBadInputTest::specialFilesHaveNoDigestAndNoDuplicates_data() {
  // Two files of the kind, "s1" and "s2", listed next to two empty regular files. A FIFO
  // nobody writes to would block a reader for ever, the zero device never ends, and neither
  // has content to compare: if either were read as a file, or taken for an empty one, the
  // pass would hang or select it.
  QTest::addColumn<QByteArray>("kind");
  QTest::newRow("FIFO") << QByteArray("fifo");
  QTest::newRow("device node") << QByteArray("device");
  QTest::newRow("link to a device node") << QByteArray("link");
}

void TOpsBadInputTest::specialFilesHaveNoDigestAndNoDuplicates() {
  QFETCH(QByteArray, kind);
  QVERIFY(FDir->MakeFile("e1") && FDir->MakeFile("e2"));
  for (const char* name : {"s1", "s2"}) {
    if (kind == "fifo") QVERIFY(FDir->MakeFifo(name));
    if (kind == "link") QVERIFY(FDir->MakeSymlink("/dev/zero", name));
    if (kind == "device" &&
        ::mknod(FDir->Abs(name).constData(), S_IFCHR | 0644, ::makedev(1, 5)) != 0)
      QSKIP("not permitted to make a device node here");
  }
  List();
  const TFileListModel& model = *Control<TFileListView>(*FWindow, "FileListView")->Model();
  QCOMPARE(ListedNames(), QStringList({"e1", "e2", "s1", "s2"}));

  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "showHashesBtn"), Qt::LeftButton);
  for (int row = 0; row < model.rowCount(); ++row) {
    const TFileRecord& record = *model.Record(row);
    const QByteArray expected =
        record.Name().startsWith('s') ? QByteArray() : QByteArray(kEmptyDigest);
    QCOMPARE(record.Hash(), expected);
    QCOMPARE(model.data(model.index(row, fcHash)).toString(), QString::fromLatin1(expected));
  }
  QVERIFY(FWindow->StatusText().startsWith(QStringLiteral("Viewing 4 files (")));

  // Empty files count as copies here, so that a special file taken for one would show.
  Control<QAction>(*FWindow, "includeEmptyFilesMnu")->setChecked(true);
  FWindow->SelectAllRows();
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "selectDupesBtn"), Qt::LeftButton);
  QCOMPARE(SelectedNames(), QStringList({"e1"}));
  QVERIFY(Control<QWidget>(*FWindow, "MainPanel")->isEnabled());
}

void TOpsBadInputTest::copyIntoAFolderWithoutWritePermission() {
  const QStringList names{"a.txt", "b.txt", "c.txt", "d.txt"};
  for (const QString& name : names) QVERIFY(FDir->MakeFile(name.toUtf8(), "new " + name.toUtf8()));
  // A target of the same name must survive the failed copy as it was.
  QVERIFY(FDir->MakeDir("dest") && FDir->MakeFile("dest/a.txt", "old"));
  QVERIFY(FDir->SetMode("dest", 0555));
  // The sources stay readable to an ordinary user: only the destination refuses.
  QVERIFY(::chmod(FDir->Path().constData(), 0755) == 0);
  List();
  FWindow->SelectAllRows();
  FAsker->OnCopyFolder = [&] { return QFile::decodeName(FDir->Abs("dest")); };
  FAsker->OnCopyClash = [](int, int) { return caReplace; };
  if (!WorkerAsOrdinaryUser()) QSKIP("cannot give up the right to write anywhere");

  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "copyCheckedBtn"), Qt::LeftButton);

  QCOMPARE(EntriesOf(FDir->Abs("dest")), QStringList({"a.txt"}));
  QCOMPARE(ContentOf(FDir->Abs("dest/a.txt")), QByteArray("old"));
  // Not a success: every file is named with the system's reason.
  QCOMPARE(FReports.size(), std::size_t{1});
  QCOMPARE(FReports[0].Text.left(21), QStringLiteral("Copied 0 of 4 files. "));
  QCOMPARE(FReports[0].Failures.size(), std::size_t{4});
  for (const TFileOpFailure& failure : FReports[0].Failures)
    QCOMPARE(failure.Reason, qt_error_string(EACCES));
  QCOMPARE(ListedNames(), names);
  QCOMPARE(SelectedNames(), names);
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 4 files (36 bytes)."));
  QVERIFY(Control<QWidget>(*FWindow, "MainPanel")->isEnabled());
}

void TOpsBadInputTest::deleteWhereNoTrashCanTakeTheFile() {
  QVERIFY(FDir->MakeFile("a", "keep me") && FDir->MakeFile("b", "bystander"));
  // The home trash cannot be made: its data home would lie below a plain file.
  QVERIFY(FDataHome->MakeFile("plain"));
  qputenv("XDG_DATA_HOME", FDataHome->Abs("plain/share"));
  const auto restoreDataHome =
      qScopeGuard([&] { qputenv("XDG_DATA_HOME", FDataHome->Path().chopped(1)); });
  // Anyone may move the file out of its folder: only the missing trash keeps it there.
  QVERIFY(::chmod(FDir->Path().constData(), 0777) == 0);
  List();
  SelectNames(*FWindow, {"a"});
  FAsker->OnConfirmDelete = [](const TDeleteQuestion&) { return true; };
  if (!WorkerAsOrdinaryUser()) QSKIP("cannot give up the right to write anywhere");
  // The trash at the top of the file system must be out of reach too.
  {
    TOrdinaryUserAccess ordinaryUser;
    const QByteArray top = MountRootOf(FDir->Path().chopped(1));
    QVERIFY(!top.isEmpty());
    struct stat st;
    if (::faccessat(AT_FDCWD, top.constData(), W_OK, AT_EACCESS) == 0 ||
        ::lstat((top + "/.Trash").constData(), &st) == 0)
      QSKIP("the test folder's file system offers a trash to this user");
  }
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "deleteCheckedBtn"), Qt::LeftButton);

  QCOMPARE(ContentOf(FDir->Abs("a")), QByteArray("keep me"));
  QCOMPARE(ListedNames(), QStringList({"a", "b"}));
  QCOMPARE(SelectedNames(), QStringList({"a"}));
  QCOMPARE(FReports.size(), std::size_t{1});
  QVERIFY(FReports[0].Text.startsWith(QStringLiteral("Moved 0 of 1 files to the trash.")));
  QCOMPARE(FReports[0].Failures.size(), std::size_t{1});
  QCOMPARE(FReports[0].Failures[0].Path, FDir->Abs("a"));
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 2 files (16 bytes)."));
  QVERIFY(Control<QWidget>(*FWindow, "MainPanel")->isEnabled());
}

// A writer blocked on a FIFO is released by the first reader to open it, and then loses its
// data when that reader closes at once: no pass and no command may open one.
void TOpsBadInputTest::fifoWithAWaitingWriterIsNeverOpened() {
  QVERIFY(FDir->MakeFifo("pipe") && FDir->MakeFile("plain", "x"));
  QVERIFY(FDir->MakeDir("dest"));
  QProcess writer;
  writer.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo data > \"$0\""),
                                      QFile::decodeName(FDir->Abs("pipe"))});
  QVERIFY(writer.waitForStarted());
  const auto stopWriter = qScopeGuard([&] {
    writer.kill();
    writer.waitForFinished();
  });
  List();
  QCOMPARE(ListedNames(), QStringList({"pipe", "plain"}));
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "showHashesBtn"), Qt::LeftButton);
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "selectDupesBtn"), Qt::LeftButton);
  FWindow->SelectAllRows();
  FAsker->OnCopyFolder = [&] { return QFile::decodeName(FDir->Abs("dest")); };
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "copyCheckedBtn"), Qt::LeftButton);
  // Still blocked: nobody opened the FIFO. The copy reports it as no regular file.
  QVERIFY(!writer.waitForFinished(200));
  QCOMPARE(writer.state(), QProcess::Running);
  QCOMPARE(EntriesOf(FDir->Abs("dest")), QStringList({"plain"}));
  QCOMPARE(FReports.size(), std::size_t{1});
  QCOMPARE(FReports[0].Failures.size(), std::size_t{1});
  QCOMPARE(FReports[0].Failures[0].Reason, QStringLiteral("not a regular file"));
}

// The list showed a file; a folder of the same name put there since is not trashed whole.
void TOpsBadInputTest::deleteLeavesAFolderPutInTheFilesPlace() {
  QVERIFY(FDir->MakeFile("x", "listed") && FDir->MakeFile("y", "other"));
  List();
  FDir->Remove("x");
  QVERIFY(FDir->MakeDir("x") && FDir->MakeFile("x/inside", "keep"));
  FWindow->SelectAllRows();
  FAsker->OnConfirmDelete = [](const TDeleteQuestion&) { return true; };
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "deleteCheckedBtn"), Qt::LeftButton);
  QCOMPARE(ContentOf(FDir->Abs("x/inside")), QByteArray("keep"));
  QCOMPARE(ListedNames(), QStringList({"x"}));
  QCOMPARE(SelectedNames(), QStringList({"x"}));
  QCOMPARE(FReports.size(), std::size_t{1});
  QCOMPARE(FReports[0].Failures.size(), std::size_t{1});
  QCOMPARE(FReports[0].Failures[0].Reason,
           QStringLiteral("now a folder, not the file that was listed"));
}

// Takes several seconds: all 5 GiB are read.
void TOpsBadInputTest::digestOfAFileLargerThan4GiB() {
  constexpr qint64 kSize = 5ll << 30;
  if (!FDir->MakeSparseFile("big.bin", kSize)) QSKIP("the file system refuses a sparse file");
  // A few bytes past the 4 GiB mark, so that reads that wrapped at 32 bits would tell.
  const int fd = ::open(FDir->Abs("big.bin").constData(), O_WRONLY | O_CLOEXEC);
  QVERIFY(fd >= 0);
  QCOMPARE(::pwrite(fd, "veskora\n", 8, kSize - 8), ssize_t(8));
  ::close(fd);
  List();
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 1 files (5368709120 bytes)."));

  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "showHashesBtn"), Qt::LeftButton);
  // md5sum's digest of the same 5 GiB: zero bytes ending in "veskora\n".
  QCOMPARE(Control<TFileListView>(*FWindow, "FileListView")->Model()->Record(0)->Hash(),
           QByteArray("55A7C9516D421B84A2B204B3A7141A1F"));
}

QTEST_MAIN(TOpsBadInputTest)
#include "tst_opsbadinput.moc"
