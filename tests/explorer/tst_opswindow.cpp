// Digests, duplicates, the file commands and the search through the real window, offscreen, on
// real temporary files.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "common/ExplorerFormProbe.h"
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
#include "platform/IconTheme.h"

namespace {

// Records the window's status text each time the window handles its pending events: it posts
// itself an event that is delivered once per round of event handling and then posts the next.
class TStatusSampler : public QObject {
 public:
  explicit TStatusSampler(const TUniversalExplorerForm& window) : FWindow(window) { Repost(); }
  ~TStatusSampler() override { FActive = false; }

  // The texts in the order shown, consecutive repeats merged.
  QStringList Texts;

 protected:
  void customEvent(QEvent*) override {
    const QString text = FWindow.StatusText();
    if (Texts.isEmpty() || Texts.last() != text) Texts += text;
    if (FActive) Repost();
  }

 private:
  void Repost() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
  const TUniversalExplorerForm& FWindow;
  bool FActive = true;
};

// md5sum's digest of the file's content, fed on its standard input: the path may not be
// valid UTF-8, which a QString argument could not carry.
QByteArray Md5sumOf(const QByteArray& path) {
  QByteArray content;
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[65536];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, got);
  ::close(fd);
  QProcess process;
  process.start(QStringLiteral("md5sum"));
  process.write(content);
  process.closeWriteChannel();
  if (!process.waitForFinished(30000)) return {};
  return process.readAllStandardOutput().left(32).toUpper();
}

}  // namespace

class TOpsWindowTest : public QObject, TWindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void duplicates_data();
  void duplicates();
  void keepRules_data();
  void keepRules();
  void emptyFilesOnlyWhenAsked();
  void digestsEqualMd5sumAndShowHashesRecomputes();
  void cancelKeepsTheDigestsSoFar();
  void copyProgress();
  void copyToAFolder();
  void copyIntoAFolderChosenInTheDialog();
  void copyClashes_data();
  void copyClashes();
  void copyNeverTakesAFileTheCommandPutInPlace();
  void copyCancelledMidway();
  void deleteQuestion_data();
  void deleteQuestion();
  void deleteMovesTheSelectedFilesToTheTrash();
  void staleDigests_data();
  void staleDigests();
  void deleteChecksTheKeptCopyAgain();
  void deleteTrashesEveryHardLinkOfADuplicate();
  void deleteReportsAFileRemovedBeforeItsTurn();
  void clipboard();
  void search_data();
  void search();
  void searchInAnEmptyList();
  void closeCancelsShowHashes();
  void closeStopsASearch();
  void closeLetsACopyFinish();

 private:
  // Lists the test folder and sorts it by `column`, ascending.
  void List(int column = fcName);
  // Flat View over the test folder's `folder` (empty: the test folder), sorted by `column`.
  void ListFlat(const QByteArray& folder, int column);
  QStringList ListedNames() const { return ::ListedNames(*FWindow); }
  QStringList SelectedNames() const { return ::SelectedNames(*FWindow); }

  // The controls these tests use most, found by their objectNames.
  TFileListView* FileListView() const { return Control<TFileListView>(*FWindow, "FileListView"); }
  std::vector<TFileOpReport> FReports;
  QString FStatusAtReport;  // the status text while the last report was shown
  QList<int> FClashAsked;   // clashes, total
  TClashAnswer FClashAnswer = caCancel;
};

void TOpsWindowTest::initTestCase() {
  SetUpIconTheme();
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  // The trash goes to a folder of the test's own, before any window exists.
  QVERIFY(UseOwnDataHome());
}

void TOpsWindowTest::init() {
  QVERIFY(MakeWindow());
  FReports.clear();
  FClashAsked.clear();
  FAsker->OnReport = [this](const TFileOpReport& report) {
    FReports.push_back(report);
    FStatusAtReport = FWindow->StatusText();
  };
  FAsker->OnCopyClash = [this](int clashes, int total) {
    FClashAsked = {clashes, total};
    return FClashAnswer;
  };
  QVERIFY(ShowWindow());
}

void TOpsWindowTest::cleanup() {
  const QString fault = CloseWindow();
  QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TOpsWindowTest::List(int column) {
  QVERIFY(ListTestFolder());
  FileListView()->Model()->SortBy(column, Qt::AscendingOrder);
}

void TOpsWindowTest::ListFlat(const QByteArray& folder, int column) {
  Control<TGlyphButton>(*FWindow, "rcFoldersBtn")->setChecked(true);
  QVERIFY(ListFolder(*FWindow, FDir->Abs(folder.isEmpty() ? folder : folder + '/')));
  FileListView()->Model()->SortBy(column, Qt::AscendingOrder);
}

void TOpsWindowTest::duplicates_data() {
  QTest::addColumn<QStringList>("files");       // "name=content", "name>target" (symlink),
                                                // "name+target" (hard link)
  QTest::addColumn<QStringList>("ascending");   // selected, list sorted by name A to Z
  QTest::addColumn<QStringList>("descending");  // selected, list sorted by name Z to A
  QTest::newRow("three identical files") << QStringList{"a=same", "b=same", "c=same"}
                                         << QStringList{"a", "b"} << QStringList{"c", "b"};
  QTest::newRow("empty files are left out")
      << QStringList{"a=", "b=", "c=x", "d=x"} << QStringList{"c"} << QStringList{"d"};
  QTest::newRow("one byte differs")
      << QStringList{"a=abc", "b=abd"} << QStringList{} << QStringList{};
  // One file on disk listed twice is never selected against the copy that is kept.
  QTest::newRow("hard links with a separate copy")
      << QStringList{"a=same", "b+a", "c=same"} << QStringList{"a", "b"} << QStringList{"c"};
  QTest::newRow("symbolic link and its target")
      << QStringList{"a=same", "b>a"} << QStringList{} << QStringList{};
  QTest::newRow("symbolic link, target and a copy")
      << QStringList{"a=same", "b>a", "c=same"} << QStringList{"a", "b"} << QStringList{"c"};
}

void TOpsWindowTest::duplicates() {
  QFETCH(QStringList, files);
  QFETCH(QStringList, ascending);
  QFETCH(QStringList, descending);
  for (const QString& file : files) {
    const QByteArray entry = file.toUtf8();
    const QByteArray name = entry.left(1);
    const QByteArray rest = entry.mid(2);
    if (entry[1] == '=') QVERIFY(FDir->MakeFile(name, rest));
    if (entry[1] == '>') QVERIFY(FDir->MakeSymlink(FDir->Abs(rest), name));
    if (entry[1] == '+') {
      if (::link(FDir->Abs(rest).constData(), FDir->Abs(name).constData()) != 0)
        QSKIP("no hard links here");
    }
  }
  List();
  const int rows = FileListView()->Model()->rowCount();
  QCOMPARE(rows, files.size());

  // What the user had selected is replaced by the pass's choice.
  FWindow->SelectAllRows();
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "selectDupesBtn"), Qt::LeftButton);
  QCOMPARE(SelectedNames(), ascending);
  // The files that share their size with another file are digested on the way, and only they;
  // empty files are left out.
  const TFileListModel& model = *FileListView()->Model();
  for (int row = 0; row < rows; ++row) {
    const TFileRecord& record = *model.Record(row);
    if (record.Size == 0) {
      QCOMPARE(record.Hash(), QByteArray());
      continue;
    }
    bool sharesSize = false;
    for (int other = 0; other < rows; ++other)
      sharesSize = sharesSize || (model.Record(other)->Size == record.Size &&
                                  model.Record(other)->Listed != record.Listed);
    QCOMPARE(record.Hash(), sharesSize ? Md5sumOf(record.Path) : QByteArray());
  }
  // Each case's copies are of one content.
  const QString copies = ascending.size() == 1 ? QStringLiteral("1 copy")
                                               : QStringLiteral("%1 copies").arg(ascending.size());
  QCOMPARE(FWindow->StatusText(),
           ascending.isEmpty()
               ? QStringLiteral("No copies found (kept: last in list order).")
               : QStringLiteral("Selected %1 in 1 group (kept: last in list order).").arg(copies));
  QVERIFY(Control<QWidget>(*FWindow, "MainPanel")->isEnabled());

  FileListView()->Model()->SortBy(fcName, Qt::DescendingOrder);
  FWindow->SelectDuplicateRows();
  QCOMPARE(SelectedNames(), descending);
}

void TOpsWindowTest::keepRules_data() {
  QTest::addColumn<QString>("rule");  // the drop-down's item
  QTest::addColumn<bool>("avoidCopyNames");
  QTest::addColumn<QStringList>("selected");  // the list sorted by name A to Z
  QTest::addColumn<QString>("kept");          // how the status text names the rule
  // Three copies: "a (1).jpg" is the oldest and named like a copy, "b.jpg" the newest and the
  // shortest, "longer name.jpg" the last in the list.
  QTest::newRow("last in list order")
      << "keepLastMnu" << false << QStringList{"a (1).jpg", "b.jpg"} << "last in list order";
  QTest::newRow("oldest") << "keepOldestMnu" << false << QStringList{"b.jpg", "longer name.jpg"}
                          << "oldest";
  QTest::newRow("newest") << "keepNewestMnu" << false << QStringList{"a (1).jpg", "longer name.jpg"}
                          << "newest";
  QTest::newRow("shortest path") << "keepShortestMnu" << false
                                 << QStringList{"a (1).jpg", "longer name.jpg"} << "shortest path";
  QTest::newRow("oldest, avoiding copy names")
      << "keepOldestMnu" << true << QStringList{"a (1).jpg", "b.jpg"}
      << "oldest, avoiding copy names";
}

void TOpsWindowTest::keepRules() {
  QFETCH(QString, rule);
  QFETCH(bool, avoidCopyNames);
  QFETCH(QStringList, selected);
  QFETCH(QString, kept);
  const std::pair<const char*, std::int64_t> files[] = {
      {"a (1).jpg", 1000}, {"b.jpg", 3000}, {"longer name.jpg", 2000}};
  for (const auto& [name, time] : files)
    QVERIFY(FDir->MakeFile(name, "same") && FDir->SetTimes(name, time));
  List();
  QAction* item = Control<QAction>(*FWindow, qPrintable(rule));
  item->trigger();
  QVERIFY(item->isChecked());
  if (avoidCopyNames) Control<QAction>(*FWindow, "avoidCopyNamesMnu")->trigger();
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "selectDupesBtn"), Qt::LeftButton);
  QCOMPARE(SelectedNames(), selected);
  QCOMPARE(FWindow->StatusText(),
           QStringLiteral("Selected 2 copies in 1 group (kept: %1).").arg(kept));
  // One rule at a time.
  int checked = 0;
  for (const char* name : {"keepLastMnu", "keepOldestMnu", "keepNewestMnu", "keepShortestMnu"})
    checked += Control<QAction>(*FWindow, name)->isChecked() ? 1 : 0;
  QCOMPARE(checked, 1);
}

// Empty files are markers more often than copies: "Select Dupes" passes them over unless its
// drop-down's "Include Empty Files" is on. The button's arrow part opens that menu; the rest of
// the button runs the pass.
void TOpsWindowTest::emptyFilesOnlyWhenAsked() {
  QVERIFY(FDir->MakeFile("e1") && FDir->MakeFile("e2") && FDir->MakeFile("e3"));
  List();
  auto* button = Control<TGlyphButton>(*FWindow, "selectDupesBtn");
  auto* menu = Control<QMenu>(*FWindow, "keepRulesMnu");
  auto* include = Control<QAction>(*FWindow, "includeEmptyFilesMnu");
  QCOMPARE(button->menu(), menu);
  QVERIFY(!include->isChecked());
  QTest::mouseClick(button, Qt::LeftButton);
  QCOMPARE(SelectedNames(), QStringList{});
  QCOMPARE(FileListView()->Model()->Record(0)->Hash(), QByteArray());

  bool shown = false;
  QTimer::singleShot(0, menu, [&] {
    shown = menu->isVisible();
    include->trigger();
    menu->close();
  });
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 3, button->height() / 2));
  QVERIFY(shown);
  QVERIFY(include->isChecked());
  QCOMPARE(SelectedNames(), QStringList{});  // the menu alone runs no pass

  QTest::mouseClick(button, Qt::LeftButton);
  QCOMPARE(SelectedNames(), QStringList({"e1", "e2"}));
}

void TOpsWindowTest::digestsEqualMd5sumAndShowHashesRecomputes() {
  QVERIFY(FDir->MakeFile("empty"));
  QVERIFY(FDir->MakeFile("small", "abc"));
  QByteArray big(300 * 1024 + 7, '\0');
  for (int i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  QVERIFY(FDir->MakeFile("big", big));
  QVERIFY(FDir->MakeFile("na\xefve", "not UTF-8"));
  List();
  const TFileListModel& model = *FileListView()->Model();
  QCOMPARE(model.rowCount(), 4);

  TGlyphButton* showHashes = Control<TGlyphButton>(*FWindow, "showHashesBtn");
  QTest::mouseClick(showHashes, Qt::LeftButton);
  QVERIFY(showHashes->isChecked());
  for (int row = 0; row < model.rowCount(); ++row) {
    const TFileRecord& record = *model.Record(row);
    QCOMPARE(record.Hash(), Md5sumOf(record.Path));
    QCOMPARE(model.data(model.index(row, fcHash)).toString(), QString::fromLatin1(record.Hash()));
    // The record keeps when the digest was read, which decides whether it may be reused.
    QVERIFY(record.DigestInfo->ReadAtNs >= record.DigestInfo->State.ChangedNs);
  }
  QCOMPARE(FWindow->StatusText(),
           QStringLiteral("Viewing 4 files (%1 bytes).").arg(big.size() + 12));

  // Releasing keeps the digests; pressing again recomputes every one of them.
  QVERIFY(FDir->MakeFile("small", "abd"));
  const TFileRecord& small = *model.Record(model.rowCount() - 1);
  QCOMPARE(small.Name(), QByteArrayView("small"));
  const QByteArray before = small.Hash();
  QTest::mouseClick(showHashes, Qt::LeftButton);
  QVERIFY(!showHashes->isChecked());
  QCOMPARE(small.Hash(), before);
  QTest::mouseClick(showHashes, Qt::LeftButton);
  QCOMPARE(small.Hash(), Md5sumOf(small.Path));
  QVERIFY(small.Hash() != before);

  // A file that has gone since the listing loses its digest.
  FDir->Remove("small");
  QTest::mouseClick(showHashes, Qt::LeftButton);
  QTest::mouseClick(showHashes, Qt::LeftButton);
  QCOMPARE(small.Hash(), QByteArray());
}

void TOpsWindowTest::cancelKeepsTheDigestsSoFar() {
  // The pass starts the rows in list order and reports after the first one it finishes, the
  // small first row; the second and the last are large sparse files that take far longer to read
  // than the window takes to handle the notice and click Cancel. Workers on other cores may
  // digest some of the small files meanwhile. So the first row gets its digest, the reads cut
  // short by the cancel leave both large files without one, and every digest shown is right.
  constexpr int kFiles = 200;
  QVERIFY(FDir->MakeFile("a-first", "first"));
  if (!FDir->MakeSparseFile("b-large", std::int64_t(64) << 30) ||
      !FDir->MakeSparseFile("d-large", std::int64_t(64) << 30))
    QSKIP("this file system refuses a 64 GiB sparse file");
  for (int i = 0; i < kFiles; ++i)
    QVERIFY(FDir->MakeFile("c" + QByteArray::number(1000 + i), QByteArray::number(i)));
  List();
  TStatusBar* statusBar = Control<TStatusBar>(*FWindow, "StatusBar");
  TOnFirstProgress clickCancel(
      [&] { QTest::mouseClick(statusBar, Qt::LeftButton, {}, statusBar->PanelRect(2).center()); });
  FWindow->installEventFilter(&clickCancel);
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "showHashesBtn"), Qt::LeftButton);
  FWindow->removeEventFilter(&clickCancel);

  const TFileListModel& model = *FileListView()->Model();
  QCOMPARE(model.rowCount(), kFiles + 3);
  QCOMPARE(model.Record(0)->Hash(), Md5sumOf(model.Record(0)->Path));
  int digested = 1;
  for (int row = 1; row < model.rowCount(); ++row) {
    const TFileRecord& record = *model.Record(row);
    if (record.Name().endsWith("-large"))
      QVERIFY2(!record.HasDigest(), record.Name().toByteArray().constData());
    else if (record.HasDigest() && ++digested)
      QCOMPARE(record.Hash(), Md5sumOf(record.Path));
  }
  // The status says how far the pass came, and "Show Hashes" is up again over the gaps.
  QCOMPARE(FWindow->StatusText(),
           QStringLiteral("Cancelled: %1 of %2 files digested.").arg(digested).arg(kFiles + 3));
  QVERIFY(!Control<TGlyphButton>(*FWindow, "showHashesBtn")->isChecked());
  QCOMPARE(Probe(*FWindow).ProgressBar()->value(), 0);
  QVERIFY(Control<QWidget>(*FWindow, "MainPanel")->isEnabled());
}

void TOpsWindowTest::copyProgress() {
  constexpr int kFiles = 100;
  for (int i = 0; i < kFiles; ++i) QVERIFY(FDir->MakeFile("f" + QByteArray::number(1000 + i), "x"));
  QVERIFY(FDir->MakeDir("dest"));
  List();
  FWindow->SelectAllRows();
  FAsker->OnCopyFolder = [&] { return QFile::decodeName(FDir->Abs("dest")); };

  TStatusSampler sampler(*FWindow);
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "copyCheckedBtn"), Qt::LeftButton);
  // The counts shown only grow and never pass the files copied.
  int last = 0;
  const QString prefix = QStringLiteral("Copying Selected Files, please wait... (Processed ");
  for (const QString& text : sampler.Texts) {
    if (!text.startsWith(prefix)) continue;
    QVERIFY(text.endsWith(QStringLiteral(" files).")));
    const int count = text.mid(prefix.size()).chopped(8).toInt();
    QVERIFY(count >= last && count <= kFiles);
    last = count;
  }
  QVERIFY(sampler.Texts.contains(QStringLiteral("Copying Selected Files...")));
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing %1 files (%1 bytes).").arg(kFiles));
  QCOMPARE(QDir(QFile::decodeName(FDir->Abs("dest"))).entryList(QDir::Files).size(), kFiles);
  QVERIFY(FReports.empty());  // all copied: no box
  QVERIFY(FClashAsked.isEmpty());
}

void TOpsWindowTest::copyToAFolder() {
  QVERIFY(FDir->MakeFile("a.txt", "alpha") && FDir->MakeFile("b.txt", "beta"));
  QVERIFY(FDir->MakeFile("c\xff.txt", "gamma"));
  QVERIFY(FDir->MakeDir("dest") && FDir->MakeFile("dest/a.txt", "old content, longer"));
  List();
  SelectNames(*FWindow, {"a.txt"});
  FileListView()->selectionModel()->select(FileListView()->Model()->index(2, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QCOMPARE(FileListView()->SelectedCount(), 2);

  // A cancelled dialog does nothing.
  FAsker->OnCopyFolder = [] { return QString(); };
  FWindow->SetStatusText(QStringLiteral("untouched"));
  FWindow->CopySelectedFiles();
  QCOMPARE(FWindow->StatusText(), QStringLiteral("untouched"));

  FAsker->OnCopyFolder = [&] { return QFile::decodeName(FDir->Abs("dest")); };
  FClashAnswer = caReplace;
  FWindow->CopySelectedFiles();
  QCOMPARE(FClashAsked, QList<int>({1, 2}));
  QCOMPARE(ContentOf(FDir->Abs("dest/a.txt")), QByteArray("alpha"));
  // What was replaced is in the trash, where it can be restored.
  QCOMPARE(ContentOf(FDataHome->Abs("Trash/files/a.txt")), QByteArray("old content, longer"));
  QVERIFY(!QFileInfo::exists(QFile::decodeName(FDir->Abs("dest/b.txt"))));
  struct stat st;
  QCOMPARE(::stat(FDir->Abs("dest/c\xff.txt").constData(), &st), 0);
  // Copying changes neither the rows nor the selection.
  QCOMPARE(FileListView()->Model()->rowCount(), 3);
  QCOMPARE(FileListView()->SelectedCount(), 2);
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 3 files (14 bytes)."));
  QVERIFY(FReports.empty());
}

void TOpsWindowTest::copyIntoAFolderChosenInTheDialog() {
  // The folder's name is not UTF-8: a dialog gives it as text that names no folder (a desktop's
  // own dialog lists it; Qt's takes it typed).
  const QByteArray dest = "d\xe9st";
  if (!FDir->MakeDir(dest)) QSKIP("this file system refuses names that are not UTF-8");
  QVERIFY(FDir->MakeFile("a.txt", "alpha"));
  List();
  FWindow->SelectAllRows();
  FAsker->OnCopyFolder = nullptr;  // the program's own dialog

  // Chooses the folder by its shown name in the name box and presses Choose. A warning the dialog
  // raises instead is noted and closed, and then the dialog too, so a refusal fails the test rather
  // than waiting for a hand.
  QFileDialog* dialog = nullptr;  // valid only while it shows
  QString title;
  bool warned = false;
  QTimer driver;
  driver.setInterval(10);
  connect(&driver, &QTimer::timeout, this, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      warned = true;
      box->reject();
    } else if (auto* shown = qobject_cast<QFileDialog*>(modal)) {
      if (dialog != nullptr) {
        shown->reject();
        return;
      }
      dialog = shown;
      title = shown->windowTitle();
      shown->setDirectory(QFile::decodeName(FDir->Path()));
      shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
          ->setText(QFile::decodeName(dest));
      QMetaObject::invokeMethod(shown, "accept");  // the Choose button
    }
  });
  driver.start();
  FWindow->CopySelectedFiles();
  driver.stop();

  QVERIFY(dialog != nullptr);
  QCOMPARE(title, QStringLiteral("Copy Files To..."));
  QVERIFY(!warned);
  QCOMPARE(ContentOf(FDir->Abs(dest + "/a.txt")), QByteArray("alpha"));
  // Nothing was made under the name's UTF-8 reading.
  struct stat st;
  QCOMPARE(::stat(QFile::encodeName(QFile::decodeName(FDir->Abs(dest))).constData(), &st), -1);
  QVERIFY(FReports.empty());
}

void TOpsWindowTest::copyClashes_data() {
  // Two selected files named IMG.JPG (in 2019/ and 2020/, listed in that order) and one
  // named new.txt; the destination holds IMG.JPG already, or is empty.
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("taken");        // the destination holds IMG.JPG
  QTest::addColumn<QStringList>("dest");  // "name=content" afterwards
  QTest::addColumn<int>("skipped");       // -1: cancelled at the question
  QTest::newRow("Replace") << int(caReplace) << true
                           << QStringList{"IMG (2).JPG=2020", "IMG.JPG=2019", "new.txt=n"} << 0;
  QTest::newRow("Keep Both") << int(caKeepBoth) << true
                             << QStringList{"IMG (2).JPG=2019", "IMG (3).JPG=2020", "IMG.JPG=old",
                                            "new.txt=n"}
                             << 0;
  QTest::newRow("Skip") << int(caSkip) << true << QStringList{"IMG.JPG=old", "new.txt=n"} << 2;
  // Namesakes within the selection are skipped too: the first keeps the name.
  QTest::newRow("Skip, namesakes only")
      << int(caSkip) << false << QStringList{"IMG.JPG=2019", "new.txt=n"} << 1;
  QTest::newRow("Cancel") << int(caCancel) << true << QStringList{"IMG.JPG=old"} << -1;
}

void TOpsWindowTest::copyClashes() {
  QFETCH(int, answer);
  QFETCH(bool, taken);
  QFETCH(QStringList, dest);
  QFETCH(int, skipped);
  QVERIFY(FDir->MakeDir("src") && FDir->MakeDir("src/2019") && FDir->MakeDir("src/2020"));
  QVERIFY(FDir->MakeFile("src/2019/IMG.JPG", "2019") && FDir->MakeFile("src/2020/IMG.JPG", "2020"));
  QVERIFY(FDir->MakeFile("src/new.txt", "n"));
  QVERIFY(FDir->MakeDir("dest"));
  if (taken) QVERIFY(FDir->MakeFile("dest/IMG.JPG", "old"));
  // Flat View over src/: both pictures are listed.
  ListFlat("src", fcPath);
  QCOMPARE(FileListView()->Model()->rowCount(), 3);
  FWindow->SelectAllRows();
  FAsker->OnCopyFolder = [&] { return QFile::decodeName(FDir->Abs("dest")); };
  FClashAnswer = static_cast<TClashAnswer>(answer);

  FWindow->CopySelectedFiles();
  // One question for every clash: the name in the destination and the two of one name.
  QCOMPARE(FClashAsked, QList<int>({taken ? 2 : 1, 3}));
  QStringList found;
  for (const QString& name : EntriesOf(FDir->Abs("dest")))
    found += name + "=" + QString::fromUtf8(ContentOf(FDir->Abs("dest/" + name.toUtf8())));
  QCOMPARE(found, dest);
  // Files skipped as asked are no failure: no box, only a count in the status text.
  QVERIFY(FReports.empty());
  if (skipped < 0) return;
  QCOMPARE(FWindow->StatusText(),
           QStringLiteral("Viewing 3 files (9 bytes).") +
               (skipped > 0 ? QStringLiteral(" %1 files skipped.").arg(skipped) : QString()));
  if (answer == caReplace)
    QCOMPARE(ContentOf(FDataHome->Abs("Trash/files/IMG.JPG")), QByteArray("old"));
}

// Flat View over P with P/A/x.txt (older) and P/B/x.txt, all copied into P/B with Replace: the
// first copy replaces P/B/x.txt, so the second source is the command's own copy now. It is not
// copied as if it were the listed file, and the report names it.
void TOpsWindowTest::copyNeverTakesAFileTheCommandPutInPlace() {
  QVERIFY(FDir->MakeDir("A") && FDir->MakeDir("B"));
  QVERIFY(FDir->MakeFile("A/x.txt", "from A") && FDir->MakeFile("B/x.txt", "from B"));
  QVERIFY(FDir->SetTimes("A/x.txt", 1500000000));
  ListFlat({}, fcModified);
  QCOMPARE(FileListView()->Model()->rowCount(), 2);
  QCOMPARE(FileListView()->Model()->Record(0)->Path, FDir->Abs("A/x.txt"));
  FWindow->SelectAllRows();
  FAsker->OnCopyFolder = [&] { return QFile::decodeName(FDir->Abs("B")); };
  FClashAnswer = caReplace;
  FWindow->CopySelectedFiles();

  QCOMPARE(EntriesOf(FDir->Abs("B")), QStringList{"x.txt"});
  QCOMPARE(ContentOf(FDir->Abs("B/x.txt")), QByteArray("from A"));
  QCOMPARE(ContentOf(FDir->Abs("A/x.txt")), QByteArray("from A"));
  QCOMPARE(ContentOf(FDataHome->Abs("Trash/files/x.txt")), QByteArray("from B"));
  QCOMPARE(FReports.size(), std::size_t{1});
  QCOMPARE(FReports[0].Failures.size(), std::size_t{1});
  QCOMPARE(FReports[0].Failures[0].Path, FDir->Abs("B/x.txt"));
  QCOMPARE(FReports[0].Failures[0].Reason, QStringLiteral("no longer the file that was listed"));
  // While the report is up, the status bar no longer says that the copy is under way.
  QCOMPARE(FStatusAtReport, QStringLiteral("Viewing 2 files (12 bytes)."));
}

void TOpsWindowTest::copyCancelledMidway() {
  constexpr int kFiles = 20;
  const QByteArray content(8 * 1024 * 1024, 'c');
  for (int i = 0; i < kFiles; ++i)
    QVERIFY(FDir->MakeFile("f" + QByteArray::number(100 + i), content));
  QVERIFY(FDir->MakeDir("dest"));
  List();
  FWindow->SelectAllRows();
  FAsker->OnCopyFolder = [&] { return QFile::decodeName(FDir->Abs("dest")); };
  // Cancel as soon as the first copy stands in the destination, through the flag that the
  // Cancel panel sets.
  std::atomic<bool> done = false;
  std::thread watcher([&] {
    const QByteArray first = FDir->Abs("dest/f100");
    struct stat st;
    while (!done && ::stat(first.constData(), &st) != 0) std::this_thread::yield();
    FWindow->CancelState()->Cancelled = true;
  });
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "copyCheckedBtn"), Qt::LeftButton);
  done = true;
  watcher.join();

  const QStringList copied = EntriesOf(FDir->Abs("dest"));
  if (FReports.empty()) {
    QCOMPARE(copied.size(), kFiles);
    QSKIP("the copy ended before the cancel");
  }
  // A cancel is no failure: the box says how far the command came, and no partial file stays.
  QCOMPARE(FReports.size(), std::size_t{1});
  QVERIFY(FReports[0].Cancelled);
  QVERIFY(FReports[0].Failures.empty());
  QCOMPARE(
      FReports[0].Text,
      QStringLiteral("Copying was cancelled after %1 of %2 files.").arg(copied.size()).arg(kFiles));
  QVERIFY(copied.size() >= 1 && copied.size() < kFiles);
  for (const QString& name : copied)
    QCOMPARE(ContentOf(FDir->Abs("dest/" + name.toUtf8())), content);
  QVERIFY(FWindow->StatusText().startsWith(QStringLiteral("Viewing 20 files (")));
}

void TOpsWindowTest::deleteQuestion_data() {
  QTest::addColumn<qint64>("files");
  QTest::addColumn<qint64>("bytes");
  QTest::addColumn<QString>("informative");
  QTest::newRow("one file") << qint64(1) << qint64(12)
                            << "1 file, 12 bytes, will be moved to the trash. It can be restored "
                               "from there.";
  QTest::newRow("decimal units") << qint64(295) << qint64(3'100'000)
                                 << "295 files, 3.1 MB, will be moved to the trash. They can be "
                                    "restored from there.";
  QTest::newRow("nothing selected") << qint64(0) << qint64(0) << QString();
}

void TOpsWindowTest::deleteQuestion() {
  QFETCH(qint64, files);
  QFETCH(qint64, bytes);
  QFETCH(QString, informative);
  const TDeleteQuestion question = MakeDeleteQuestion(files, bytes);
  QCOMPARE(question.Title, QStringLiteral("Delete Selected Files?"));
  QCOMPARE(question.Informative, informative);
}

void TOpsWindowTest::deleteMovesTheSelectedFilesToTheTrash() {
  QVERIFY(FDir->MakeFile("a", "1") && FDir->MakeFile("bb", "22") && FDir->MakeFile("ccc", "333"));
  List(fcSize);
  QCOMPARE(ListedNames(), QStringList({"a", "bb", "ccc"}));
  // "Find Next" would resume at "ccc", which is deleted now.
  Control<QComboBox>(*FWindow, "srchCombo")->setEditText(QStringLiteral("bb"));
  FWindow->FindFirst();
  QCOMPARE(Probe(*FWindow).SearchNode(), FileListView()->Model()->Record(2));
  SelectNames(*FWindow, {"a", "ccc"});

  // "No" keeps everything.
  int asked = 0;
  TDeleteQuestion question;
  FAsker->OnConfirmDelete = [&](const TDeleteQuestion& asking) {
    question = asking;
    return ++asked, false;
  };
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "deleteCheckedBtn"), Qt::LeftButton);
  QCOMPARE(asked, 1);
  QCOMPARE(question.Text, QStringLiteral("Do you want to delete all selected files? "));
  QCOMPARE(question.Informative,
           QStringLiteral("2 files, 4 bytes, will be moved to the trash. They can be restored "
                          "from there."));
  QCOMPARE(ListedNames().size(), 3);

  FAsker->OnConfirmDelete = [&](const TDeleteQuestion&) { return ++asked, true; };
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "deleteCheckedBtn"), Qt::LeftButton);
  QCOMPARE(asked, 2);
  QCOMPARE(ListedNames(), QStringList({"bb"}));
  QCOMPARE(Probe(*FWindow).SearchNode(), nullptr);
  // The new row count with the byte total of the rows still listed.
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 1 files (2 bytes)."));
  QVERIFY(!QFileInfo::exists(QFile::decodeName(FDir->Abs("a"))));
  const QString trash = QFile::decodeName(FDataHome->Abs("Trash/"));
  for (const char* name : {"a", "ccc"}) {
    QVERIFY2(QFileInfo::exists(trash + "files/" + name), name);
    QFile info(trash + "info/" + name + ".trashinfo");
    QVERIFY(info.open(QIODevice::ReadOnly));
    QVERIFY(info.readAll().contains("Path=" + FDir->Abs(name)));
  }
  QVERIFY(Control<QWidget>(*FWindow, "MainPanel")->isEnabled());
  QCOMPARE(Probe(*FWindow).ProgressBar()->value(), 0);
}

void TOpsWindowTest::staleDigests_data() {
  // a.txt and b.txt hold the same bytes when "Show Hashes" runs; then `change` happens to b.txt,
  // the copy that "Select Dupes" keeps.
  QTest::addColumn<QByteArray>("change");
  QTest::addColumn<QStringList>("selected");
  QTest::newRow("kept copy edited") << QByteArray("edit") << QStringList{};
  QTest::newRow("kept copy removed") << QByteArray("remove") << QStringList{};
  QTest::newRow("same bytes, new time") << QByteArray("rewrite") << QStringList{"a.txt"};
  QTest::newRow("row's own file removed") << QByteArray("remove a") << QStringList{};
  QTest::newRow("unchanged") << QByteArray() << QStringList{"a.txt"};
}

void TOpsWindowTest::staleDigests() {
  QFETCH(QByteArray, change);
  QFETCH(QStringList, selected);
  QVERIFY(FDir->MakeFile("a.txt", "same") && FDir->MakeFile("b.txt", "same"));
  List();
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "showHashesBtn"), Qt::LeftButton);
  const TFileListModel& model = *FileListView()->Model();
  const TFileState before = model.Record(1)->DigestInfo->State;
  if (change == "edit") QVERIFY(FDir->MakeFile("b.txt", "different"));
  if (change == "remove") FDir->Remove("b.txt");
  if (change == "remove a") FDir->Remove("a.txt");
  if (change == "rewrite") {
    const timespec times[2] = {{UTIME_OMIT, 0}, {1600000000, 5}};
    QVERIFY(::utimensat(AT_FDCWD, FDir->Abs("b.txt").constData(), times, 0) == 0);
  }
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "selectDupesBtn"), Qt::LeftButton);
  QCOMPARE(SelectedNames(), selected);
  // A file that changed was read again: its digest stands for the file as it is now.
  const TFileRecord& b = *model.Record(1);
  if (change == "rewrite") {
    QVERIFY(b.DigestInfo->State != before);
    QCOMPARE(b.DigestInfo->State.ModifiedNs, std::int64_t(1600000000) * 1000000000 + 5);
  }
  if (change == "remove") QVERIFY(!b.HasDigest());
}

void TOpsWindowTest::deleteChecksTheKeptCopyAgain() {
  QVERIFY(FDir->MakeFile("a.txt", "same") && FDir->MakeFile("b.txt", "same"));
  QVERIFY(FDir->MakeFile("c.txt", "other") && FDir->MakeFile("d.txt", "other"));
  List();
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "selectDupesBtn"), Qt::LeftButton);
  QCOMPARE(SelectedNames(), QStringList({"a.txt", "c.txt"}));
  // The kept copy of a.txt changes after the choice; d.txt stays as it was. b.txt, chosen by
  // hand, is trashed as asked.
  QVERIFY(FDir->MakeFile("b.txt", "edited elsewhere"));
  SelectNames(*FWindow, {"a.txt", "b.txt", "c.txt"});
  FAsker->OnConfirmDelete = [](const TDeleteQuestion&) { return true; };
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "deleteCheckedBtn"), Qt::LeftButton);

  QCOMPARE(ListedNames(), QStringList({"a.txt", "d.txt"}));
  QCOMPARE(SelectedNames(), QStringList({"a.txt"}));
  QCOMPARE(ContentOf(FDir->Abs("a.txt")), QByteArray("same"));
  QCOMPARE(FReports.size(), std::size_t{1});
  QCOMPARE(FReports[0].Text.left(38), QStringLiteral("Moved 2 of 3 files to the trash. The d"));
  QCOMPARE(FReports[0].Failures.size(), std::size_t{1});
  QCOMPARE(FReports[0].Failures[0].Path, FDir->Abs("a.txt"));
  QCOMPARE(FReports[0].Failures[0].Reason, QStringLiteral("kept copy changed"));
  QVERIFY(FReports[0].Details.contains(QStringLiteral("a.txt: kept copy changed")));
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 2 files (9 bytes)."));
}

// h1 and h2 are one file, h3 a copy of it: both links go to the trash, although trashing h1
// moves the change time that h2's choice was made on. Only a change by someone else counts.
void TOpsWindowTest::deleteTrashesEveryHardLinkOfADuplicate() {
  QVERIFY(FDir->MakeFile("h1", "same") && FDir->MakeFile("h3", "same"));
  if (::link(FDir->Abs("h1").constData(), FDir->Abs("h2").constData()) != 0)
    QSKIP("no hard links here");
  List();
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "selectDupesBtn"), Qt::LeftButton);
  QCOMPARE(SelectedNames(), QStringList({"h1", "h2"}));
  // File times come from a clock that may tick only every few milliseconds: once it has moved
  // past the links' change time, trashing h1 surely moves it.
  struct stat st;
  QVERIFY(::stat(FDir->Abs("h2").constData(), &st) == 0);
  QTRY_VERIFY([&] {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now.tv_sec > st.st_ctim.tv_sec ||
           (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec);
  }());
  FAsker->OnConfirmDelete = [](const TDeleteQuestion&) { return true; };
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "deleteCheckedBtn"), Qt::LeftButton);

  QVERIFY2(FReports.empty(), FReports.empty() ? "" : qPrintable(FReports[0].Details));
  QCOMPARE(ListedNames(), QStringList({"h3"}));
  const QByteArray trash = FDataHome->Abs("Trash/files/");
  QCOMPARE(ContentOf(trash + "h1"), QByteArray("same"));
  QCOMPARE(ContentOf(trash + "h2"), QByteArray("same"));
  QCOMPARE(ContentOf(FDir->Abs("h3")), QByteArray("same"));
}

void TOpsWindowTest::deleteReportsAFileRemovedBeforeItsTurn() {
  QVERIFY(FDir->MakeFile("a", "1") && FDir->MakeFile("b", "22"));
  List();
  FDir->Remove("a");
  FWindow->SelectAllRows();
  FAsker->OnConfirmDelete = [](const TDeleteQuestion&) { return true; };
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "deleteCheckedBtn"), Qt::LeftButton);
  QCOMPARE(ListedNames(), QStringList({"a"}));
  QCOMPARE(SelectedNames(), QStringList({"a"}));
  QCOMPARE(FReports.size(), std::size_t{1});
  QVERIFY(FReports[0].Text.startsWith(QStringLiteral("Moved 1 of 2 files to the trash.")));
  QCOMPARE(FReports[0].Failures.size(), std::size_t{1});
  QCOMPARE(FReports[0].Failures[0].Reason, qt_error_string(ENOENT));
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Viewing 1 files (1 bytes)."));
}

void TOpsWindowTest::clipboard() {
  QVERIFY(FDir->MakeFile("a.txt", "12") && FDir->MakeFile("b,c.txt", "345"));
  QVERIFY(FDir->MakeFile("z.txt", "6"));
  List();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("kept"));
  FileListView()->selectionModel()->clearSelection();
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "cpToClipboardBtn"), Qt::LeftButton);
  QCOMPARE(clipboard->text(), QStringLiteral("kept"));

  // Only the visible columns, in the order the header shows them.
  QHeaderView* header = FileListView()->header();
  for (int column = 0; column < fcColumnCount; ++column)
    header->setSectionHidden(column, column != fcName && column != fcSize);
  header->moveSection(header->visualIndex(fcSize), 0);
  SelectNames(*FWindow, {"a.txt", "b,c.txt"});
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "cpToClipboardBtn"), Qt::LeftButton);
  const QMimeData* data = clipboard->mimeData();
  QVERIFY(data != nullptr);
  QCOMPARE(data->data(QStringLiteral("text/csv")),
           QByteArray("Size,Name\r\n2,a.txt\r\n3,\"b,c.txt\"\r\n"));
  QVERIFY(data->hasHtml());
  QVERIFY(data->hasFormat(QStringLiteral("text/rtf")));
}

void TOpsWindowTest::search_data() {
  // The needles hold a "_", which the random name of the test folder never does: the full path
  // is searched too.
  QTest::addColumn<QStringList>("files");  // in list order
  QTest::addColumn<QString>("text");
  QTest::addColumn<QList<int>>("tags");       // the buttons pressed, in turn
  QTest::addColumn<QStringList>("selected");  // the one selected row after each press
  QTest::newRow("Find Next starts over after the last row")
      << QStringList{"a_.txt", "b_.txt", "ab_.txt"} << "b_" << QList<int>{0, 1, 1}
      << QStringList{"b_.txt", "ab_.txt", "b_.txt"};
  QTest::newRow("no further match keeps the selection")
      << QStringList{"a_.txt", "b_.txt", "c_.txt"} << "b_" << QList<int>{0, 1, 1}
      << QStringList{"b_.txt", "b_.txt", "b_.txt"};
  QTest::newRow("A to Z ignore case") << QStringList{"a_.txt", "read_me.md"} << "READ_ME"
                                      << QList<int>{0} << QStringList{"read_me.md"};
  QTest::newRow("other letters do not")
      << QStringList{"\xc3\xa9_.txt"} << "\xc3\x89_" << QList<int>{0} << QStringList{""};
  QTest::newRow("empty text selects nothing")
      << QStringList{"a_.txt", "b_.txt"} << "" << QList<int>{0, 1} << QStringList{"", ""};
}

void TOpsWindowTest::search() {
  QFETCH(QStringList, files);
  QFETCH(QString, text);
  QFETCH(QList<int>, tags);
  QFETCH(QStringList, selected);
  // Sizes 1, 2, 3, ... give the list order.
  for (int i = 0; i < files.size(); ++i)
    QVERIFY(FDir->MakeFile(files[i].toUtf8(), QByteArray(i + 1, 'x')));
  List(fcSize);
  QCOMPARE(ListedNames(), files);
  Control<QComboBox>(*FWindow, "srchCombo")->setEditText(text);
  for (int press = 0; press < tags.size(); ++press) {
    QTest::mouseClick(tags[press] == 0 ? Control<TGlyphButton>(*FWindow, "firstSrchBtn")
                                       : Control<TGlyphButton>(*FWindow, "nextSrchBtn"),
                      Qt::LeftButton);
    QCOMPARE(SelectedNames().join(','), selected[press]);
    if (!selected[press].isEmpty())
      QCOMPARE(FileListView()->currentIndex().row(), files.indexOf(selected[press]));
    QCOMPARE(FWindow->StatusText(), QStringLiteral("Done..."));
    QVERIFY(Control<QWidget>(*FWindow, "MainPanel")->isEnabled());
  }
  QCOMPARE(Control<QComboBox>(*FWindow, "srchCombo")->count(), 0);
}

void TOpsWindowTest::searchInAnEmptyList() {
  Control<QComboBox>(*FWindow, "srchCombo")->setEditText(QStringLiteral("x"));
  FWindow->FindNext();
  QCOMPARE(FWindow->StatusText(), QStringLiteral("Done..."));
  QCOMPARE(Probe(*FWindow).SearchNode(), nullptr);
  QVERIFY(SelectedNames().isEmpty());
}

void TOpsWindowTest::closeCancelsShowHashes() {
  // "Show Hashes": the pass reports after its first row, the small file; the second, a large
  // sparse file, takes far longer to read than the window takes to close. The close cancels the
  // pass, the read is cut short, and the window closes when the pass has ended.
  QVERIFY(FDir->MakeFile("a-first", "first"));
  if (!FDir->MakeSparseFile("b-large", std::int64_t(64) << 30))
    QSKIP("this file system refuses a 64 GiB sparse file");
  List();
  bool refused = false;
  TOnFirstProgress closeNow([&] { refused = !FWindow->close(); });
  FWindow->installEventFilter(&closeNow);
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "showHashesBtn"), Qt::LeftButton);
  FWindow->removeEventFilter(&closeNow);
  QVERIFY(refused);
  QVERIFY(!FWindow->isVisible());
  const TFileListModel& model = *FileListView()->Model();
  QCOMPARE(model.Record(0)->Hash(), Md5sumOf(model.Record(0)->Path));
  QVERIFY(!model.Record(1)->HasDigest());
}

void TOpsWindowTest::closeStopsASearch() {
  // A search that a close interrupts ends there, without its match (the last row) selected.
  constexpr int kFiles = 250;
  for (int i = 0; i < kFiles; ++i) QVERIFY(FDir->MakeFile("f" + QByteArray::number(1000 + i)));
  List();
  QCOMPARE(ListedNames().last(), QStringLiteral("f1249"));
  Control<QComboBox>(*FWindow, "srchCombo")->setEditText(QStringLiteral("f1249"));
  bool refused = false;
  // Handled by the search's first round of events.
  QTimer::singleShot(0, FWindow.get(), [&] { refused = !FWindow->close(); });
  FWindow->FindFirst();
  QVERIFY(refused);
  QVERIFY(!FWindow->isVisible());
  QCOMPARE(SelectedNames(), QStringList());
}

void TOpsWindowTest::closeLetsACopyFinish() {
  // A copy has files at stake: a close asked for midway lets it run to its end, and the window
  // closes after that.
  constexpr int kFiles = 20;
  const QByteArray content(8 * 1024 * 1024, 'c');
  for (int i = 0; i < kFiles; ++i)
    QVERIFY(FDir->MakeFile("f" + QByteArray::number(100 + i), content));
  QVERIFY(FDir->MakeDir("dest"));
  List();
  FWindow->SelectAllRows();
  FAsker->OnCopyFolder = [&] { return QFile::decodeName(FDir->Abs("dest")); };
  bool refused = false;
  qsizetype copiedAtClose = 0;
  TOnFirstProgress closeNow(
      [&] {
        copiedAtClose = EntriesOf(FDir->Abs("dest")).size();
        refused = !FWindow->close();
      },
      WM_UE_FILEOPBATCH);
  FWindow->installEventFilter(&closeNow);
  QTest::mouseClick(Control<TGlyphButton>(*FWindow, "copyCheckedBtn"), Qt::LeftButton);
  FWindow->removeEventFilter(&closeNow);

  QVERIFY(refused);
  QVERIFY(!FWindow->isVisible());
  const QStringList copied = EntriesOf(FDir->Abs("dest"));
  QCOMPARE(copied.size(), kFiles);
  for (const QString& name : copied)
    QCOMPARE(ContentOf(FDir->Abs("dest/" + name.toUtf8())), content);
  QVERIFY(FReports.empty());  // all copied, none cancelled
  if (copiedAtClose >= kFiles) QSKIP("the copy had ended before the close");
}

QTEST_MAIN(TOpsWindowTest)
#include "tst_opswindow.moc"
