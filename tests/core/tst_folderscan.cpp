#include "containers/StringIndex.h"
#include "core/FolderScan.h"
#include "core/ScanIcons.h"
#include "platform/BlockDevices.h"
#include "platform/ProtectedFiles.h"

#include "common/TestDir.h"

#include <QtTest>

#include <QProcess>
#include <QRandomGenerator>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace {

using TNames = QList<QByteArray>;

// Keeps what the scan hands over, like the window does: the rows get their image indexes from a
// TScanIcons whose image list is the list of extensions it made icons for. Checks on the way
// that every row's type was handed over once, no later than the row itself.
class TCollectSink : public TScanSink {
 public:
  explicit TCollectSink(std::int32_t imageCount)
      : FImageCount(imageCount), FScanIcons([this](const QByteArray& ext) {
          Icons.append(ext);
          AllIcons.append(ext);
          return FImageCount + FIconsMade++;
        }) {}

  // The next scan into the same window: the icons made so far stay, the rows and the list of
  // icons made go.
  void NewScan() {
    Rows.clear();
    Icons.clear();
    FAnnounced.clear();
    FScanIcons.BeginScan();
  }

  void OnBatch(TScanBatch&& batch) override {
    ++Batches;
    for (const TScanType& type : batch.Types)
      if (!FAnnounced.insert(type.Number).second) IconsLineUp = false;
    for (const auto& row : batch.Rows)
      if (FAnnounced.count(row->ImageIndex) == 0) IconsLineUp = false;
    FScanIcons.Apply(batch);
    for (auto& row : batch.Rows) Rows.push_back(std::move(row));
    if (OnEachBatch) OnEachBatch();
  }
  void OnProgress(int done, int total) override {
    if (total != 100) ProgressTotalsRight = false;
    Percents.push_back(done);
    if (OnEachProgress) OnEachProgress(done);
  }

  // Row paths relative to `base`, in hand-over order.
  TNames Paths(const QByteArray& base) const {
    TNames paths;
    for (const auto& row : Rows) paths.append(row->Path.mid(base.size()));
    return paths;
  }
  const TFileRecord* Row(const QByteArray& path) const {
    for (const auto& row : Rows) {
      if (row->Path == path) return row.get();
    }
    return nullptr;
  }
  std::int64_t SizeOfRows() const {
    std::int64_t sum = 0;
    for (const auto& row : Rows) sum += row->Size;
    return sum;
  }

  std::vector<std::unique_ptr<TFileRecord>> Rows;
  QList<QByteArray> Icons;     // the extension of each icon made since NewScan, in order
  QList<QByteArray> AllIcons;  // ... and since the sink was made
  QList<int> Percents;
  int Batches = 0;
  bool IconsLineUp = true;
  bool ProgressTotalsRight = true;
  std::function<void()> OnEachBatch;
  std::function<void(int)> OnEachProgress;

 private:
  std::int32_t FImageCount;
  std::int32_t FIconsMade = 0;
  TScanIcons FScanIcons;
  std::set<std::int32_t> FAnnounced;  // type numbers of this scan
};

TScanOptions FlatAll() {
  TScanOptions options;
  options.FlatView = true;
  options.ShowHidden = options.ShowSystem = options.ShowProtected = true;
  return options;
}

TNames Sorted(TNames names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Folders the before-folder hook saw, in order.
QList<QByteArray> gHookedFolders;
void RecordFolder(const QByteArray& folder) { gHookedFolders.append(folder); }

// Everything a scan hands over that the list would see, one text line per row, icon and
// notice, so that two scans compare in one QCOMPARE that shows the first difference.
struct TScanRecord {
  QList<QByteArray> Rows;
  QList<QByteArray> Icons;
  QList<int> Percents;
  QList<QByteArray> Folders;  // as the before-folder hook saw them
  std::int64_t Total = 0;
};

QByteArray RowLine(const TFileRecord& row) {
  return row.Path + '|' + QByteArray::number(row.Size) + '|' +
         QByteArray::number(qulonglong(row.Listed.Device)) + ':' +
         QByteArray::number(qulonglong(row.Listed.Inode)) + '|' +
         QByteArray::number(qlonglong(row.Modified)) + '|' +
         QByteArray::number(qlonglong(row.Accessed)) + '|' +
         QByteArray::number(qlonglong(row.Created)) + "|icon " +
         QByteArray::number(row.ImageIndex) + '|' + (row.IsHidden ? 'H' : '-') +
         (row.IsSystem ? 'S' : '-') + (row.IsReadOnly ? 'R' : '-') + (row.IsProtected ? 'P' : '-');
}

// Where trees are made for the tests that need readers working at the same time: a spinning
// disk gets one reader, and some virtual disks say they spin, so a tmpfs is taken where there is
// one.
QByteArray ParallelParent() {
  struct stat st {};
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0 &&
      !IsRotationalDevice(st.st_dev))
    return "/dev/shm";
  if (::stat("/tmp", &st) == 0 && IsRotationalDevice(st.st_dev))
    qInfo("no folder off a spinning disk: the readers take turns");
  return "/tmp";
}

// Folder reads of a device that says it spins, as the scan reports them: each is said to have
// taken the time the test chooses, and the threads that read are kept.
struct TReadLog {
  std::mutex Lock;
  std::condition_variable Changed;
  int QuickReads = 0;  // reads reported as quick before the rest are reported slow; -1: all
  int Reads = 0;
  std::set<std::thread::id> Threads;
  std::thread::id ScanThread;
  int InHook = 0;
  bool SawTwoAtOnce = false;
  // The first reader thread (not the scan's own) to report waits here for a second one to
  // arrive, so that readers working side by side show whatever the scheduler does; the bound
  // only ends a scan that never lets a second one in.
  bool WaitForCompany = true;
};
TReadLog gReadLog;

std::chrono::nanoseconds LogRead(const QByteArray&, std::chrono::nanoseconds) {
  std::unique_lock lock(gReadLog.Lock);
  const bool quick = gReadLog.QuickReads < 0 || gReadLog.Reads < gReadLog.QuickReads;
  ++gReadLog.Reads;
  gReadLog.Threads.insert(std::this_thread::get_id());
  if (++gReadLog.InHook > 1) {
    gReadLog.SawTwoAtOnce = true;
    gReadLog.Changed.notify_all();
  }
  if (gReadLog.WaitForCompany && std::this_thread::get_id() != gReadLog.ScanThread) {
    gReadLog.WaitForCompany = false;
    gReadLog.Changed.wait_for(lock, std::chrono::seconds(20), [] { return gReadLog.SawTwoAtOnce; });
  }
  --gReadLog.InHook;
  using namespace std::chrono_literals;
  return quick ? 20us : 1s;
}

QByteArray ReadAll(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "<cannot open>";
  QByteArray content(64, '\0');
  const ssize_t got = ::read(fd, content.data(), static_cast<size_t>(content.size()));
  ::close(fd);
  return content.left(got < 0 ? 0 : got);
}

}  // namespace

class TFolderScanTest : public QObject {
  Q_OBJECT

 private:
  static constexpr std::int32_t kImageCount = 3;  // icons the image list already has

  TFileTypeIndex FTypes;

  std::atomic<bool> FCancelled{false};
  const TProtectedFiles FNoPackages{"/nonexistent/package/database"};
  std::unique_ptr<TTestDir> FMixedTree;

  // Runs one scan; `setUp` may adjust the scan before it starts. Returns the byte total.
  std::int64_t Run(const QByteArray& folder, const TScanOptions& options, TCollectSink& sink,
                   const std::function<void(TFolderScan&)>& setUp = {}) {
    TFolderScan scan(folder, options, FTypes, FCancelled, sink);
    scan.SetProtectedFiles(FNoPackages);
    scan.SetDriveUsed(0);
    if (setUp) setUp(scan);
    scan.ScanFolderTree();
    return scan.TotalBytes();
  }

  // One scan with `readers` readers, everything it hands over kept as text.
  TScanRecord Record(const QByteArray& folder, const TScanOptions& options, int readers,
                     std::size_t batchRows = 4096,
                     const std::function<void(TFolderScan&)>& setUp = {}) {
    TCollectSink sink(kImageCount);
    gHookedFolders.clear();
    TFolderScan::SetBeforeFolderHook(&RecordFolder);
    TScanRecord record;
    record.Total = Run(folder, options, sink, [&](TFolderScan& scan) {
      scan.SetReaders(readers);
      scan.SetBatchRows(batchRows);
      scan.SetDriveUsed(40'000);
      if (setUp) setUp(scan);
    });
    TFolderScan::SetBeforeFolderHook(nullptr);
    for (const auto& row : sink.Rows) record.Rows.append(RowLine(*row));
    record.Icons = sink.Icons;
    record.Percents = sink.Percents;
    record.Folders = gHookedFolders;
    if (!sink.IconsLineUp || !sink.ProgressTotalsRight)
      record.Rows.append("<icons or totals out of line>");
    return record;
  }

  static void CompareRecords(const TScanRecord& parallel, const TScanRecord& alone) {
    QCOMPARE(parallel.Rows, alone.Rows);
    QCOMPARE(parallel.Icons, alone.Icons);
    QCOMPARE(parallel.Percents, alone.Percents);
    QCOMPARE(parallel.Folders, alone.Folders);
    QCOMPARE(parallel.Total, alone.Total);
  }

  // A tree with every kind of entry, and more folders than the readers may run ahead of the
  // hand-over; file sizes vary so the progress moves. Deterministic for one seed.
  static bool MakeMixedTree(const TTestDir& dir) {
    QRandomGenerator random(20261213);
    bool ok = dir.MakeFile("top.jpg", "12345") && dir.MakeFile(".hidden-top", "1");
    ok = ok && dir.MakeDir("empty") && dir.MakeDir("wide") && dir.MakeDir("many");
    static const char* const kExts[] = {".jpg", ".txt", "",    ".JPG", ".tar.gz",
                                        ".mp3", ".x1",  ".x2", ".png", ".doc"};
    for (int i = 0; ok && i < 400; ++i) {
      const QByteArray name = "wide/f" + QByteArray::number(i) + kExts[i % 10];
      ok = dir.MakeFile(name, QByteArray(int(random.bounded(40)), 'w'));
    }
    // 700 folders of 0 to 3 files, some of them hidden, some with subfolders of their own.
    for (int i = 0; ok && i < 700; ++i) {
      const QByteArray folder =
          "many/" + QByteArray(i % 13 == 0 ? "." : "") + "d" + QByteArray::number(i);
      ok = dir.MakeDir(folder);
      const int files = int(random.bounded(4));
      for (int f = 0; ok && f < files; ++f)
        ok = dir.MakeFile(folder + "/g" + QByteArray::number(f) + kExts[(i + f) % 10],
                          QByteArray(int(random.bounded(30)), 'm'));
      if (ok && i % 50 == 0)
        ok = dir.MakeDir(folder + "/inner") && dir.MakeFile(folder + "/inner/deep.txt", "dd");
    }
    ok = ok && dir.MakeDir("chain") && dir.MakeDeepChain("chain", "level", 40) == 40;
    ok = ok && dir.MakeFile("chain/level/level/chained.c", "c");
    ok =
        ok && dir.MakeSymlink("top.jpg", "link-to-file") && dir.MakeSymlink("wide", "link-to-wide");
    ok = ok && dir.MakeSymlink("missing", "dangling") && dir.MakeSymlink("..", "many/up");
    ok = ok && dir.MakeFifo("pipe") && dir.MakeFifo("many/d5/pipe");
    ok = ok && dir.MakeSocket("sock");
    ok = ok && dir.MakeFile("\xff\xfe-latin1-\xe9.txt", "nonutf8") && dir.MakeDir("dir-\xff");
    ok = ok && dir.MakeFile("dir-\xff/inside\x80", "n");
    ok = ok && dir.MakeDir("usr") && dir.MakeFile("usr/skipped-or-not", "u");
    ok = ok && dir.MakeDir("closed") && dir.MakeFile("closed/secret", "s");
    ok = ok && dir.MakeDir("closed/sub") && dir.MakeFile("closed/sub/deeper", "s");
    return ok && dir.SetMode("closed", 0000);
  }

 private slots:
  void initTestCase() { FillFileTypeIndex(FTypes); }
  void cleanupTestCase() { FMixedTree.reset(); }
  void init() { FCancelled = false; }

  // "Flat View" down means the subfolders are listed too, after the folder's own files.
  void flatView_data() {
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("rows");
    QTest::newRow("folder only") << false << 2;
    QTest::newRow("with subfolders") << true << 5;
  }
  void flatView() {
    QFETCH(bool, flat);
    TTestDir dir;
    for (const char* name : {"a", "b", "sub/c", "sub/d", "sub/e"}) {
      if (QByteArray(name) == "sub/c") QVERIFY(dir.MakeDir("sub"));
      QVERIFY(dir.MakeFile(name, "12"));
    }
    TScanOptions options;
    options.FlatView = flat;
    TCollectSink sink(kImageCount);
    const std::int64_t total = Run(dir.Path(), options, sink);
    const TNames paths = sink.Paths(dir.Path());
    QTEST(int(paths.size()), "rows");
    QCOMPARE(total, 2 * paths.size());
    QCOMPARE(Sorted(paths.mid(0, 2)), TNames({"a", "b"}));
  }

  // One button shows both hidden and system files, and lets the scan into hidden folders.
  void hiddenAndSystem_data() {
    QTest::addColumn<bool>("show");
    QTest::addColumn<TNames>("listed");
    QTest::newRow("hidden") << false << TNames{"ok"};
    QTest::newRow("shown") << true << TNames{".h", ".hd/x", "ok", "pipe", "sock"};
  }
  void hiddenAndSystem() {
    QFETCH(bool, show);
    TTestDir dir;
    QVERIFY(dir.MakeFile("ok") && dir.MakeFile(".h") && dir.MakeDir(".hd") &&
            dir.MakeFile(".hd/x") && dir.MakeFifo("pipe") && dir.MakeSocket("sock"));
    TScanOptions options;
    options.FlatView = true;
    options.ShowHidden = options.ShowSystem = show;
    TCollectSink sink(kImageCount);
    Run(dir.Path(), options, sink);  // a FIFO is never opened, so nothing blocks
    QTEST(Sorted(sink.Paths(dir.Path())), "listed");
    if (show) {
      QVERIFY(sink.Row(dir.Abs(".h"))->IsHidden);
      QVERIFY(!sink.Row(dir.Abs(".hd/x"))->IsHidden);
      QVERIFY(sink.Row(dir.Abs("pipe"))->IsSystem);
      QVERIFY(sink.Row(dir.Abs("sock"))->IsSystem);
      QVERIFY(!sink.Row(dir.Abs("ok"))->IsSystem);
    }
  }

  // Trash cans are listed only when clicked: the home trash (found by its identity, under any
  // name), a mounted file system's ".Trash-<uid>" and ".Trash/<uid>", hidden files shown or not.
  void trashCansAreNotEntered_data() {
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<bool>("showHidden");
    QTest::addColumn<TNames>("listed");
    const TNames outside{"data/Trash-like/k", "data/keep", "ok"};
    QTest::newRow("hidden shown") << QByteArray() << true
                                  << Sorted(outside +
                                            TNames{".Trash/note", ".Trash/x1000/w", ".dot/h"});
    QTest::newRow("hidden left out") << QByteArray() << false << outside;
    QTest::newRow("the home trash clicked")
        << QByteArray("data/Trash") << false << TNames{"files/t", "info/t.trashinfo"};
    QTest::newRow("a mount's trash clicked")
        << QByteArray(".Trash-1000") << false << TNames{"files/u"};
    QTest::newRow("a user's trash clicked")
        << QByteArray(".Trash/1000") << false << TNames{"files/v"};
  }
  void trashCansAreNotEntered() {
    QFETCH(QByteArray, root);
    QFETCH(bool, showHidden);
    TTestDir dir;
    for (const char* folder : {"data", "data/Trash", "data/Trash/files", "data/Trash/info",
                               "data/Trash-like", ".Trash-1000", ".Trash-1000/files", ".Trash",
                               ".Trash/1000", ".Trash/1000/files", ".Trash/x1000", ".dot"})
      QVERIFY(dir.MakeDir(folder));
    for (const char* file : {"ok", "data/keep", "data/Trash/files/t", "data/Trash/info/t.trashinfo",
                             "data/Trash-like/k", ".Trash-1000/files/u", ".Trash/1000/files/v",
                             ".Trash/note", ".Trash/x1000/w", ".dot/h"})
      QVERIFY(dir.MakeFile(file));
    // The home trash is reached through a link, as a home folder behind one would be.
    QVERIFY(::symlink(dir.Abs("data").constData(), dir.Abs("data-link").constData()) == 0);
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.Abs("data-link"));
    TScanOptions options = FlatAll();
    options.ShowHidden = options.ShowSystem = showHidden;
    TCollectSink sink(kImageCount);
    Run(dir.Abs(root), options, sink);
    if (hadDataHome)
      qputenv("XDG_DATA_HOME", dataHome);
    else
      qunsetenv("XDG_DATA_HOME");
    QTEST(Sorted(sink.Paths(root.isEmpty() ? dir.Path() : dir.Abs(root + '/'))), "listed");
  }

  // Only whole keys match: a "usr" folder elsewhere is scanned, a listed key is skipped with
  // everything below it.
  void skipsSystemFolders() {
    TTestDir dir;
    QVERIFY(dir.MakeDir("usr") && dir.MakeFile("usr/f") && dir.MakeDir("Keep") &&
            dir.MakeDir("Keep/deeper") && dir.MakeFile("Keep/deeper/g") && dir.MakeFile("t"));
    TStringIntIndex system;
    FillOSFolderIndex(system);
    TScanOptions options = FlatAll();
    options.OSFolderIndex = &system;
    TCollectSink sink(kImageCount);
    Run(dir.Path(), options, sink);
    QCOMPARE(Sorted(sink.Paths(dir.Path())), TNames({"Keep/deeper/g", "t", "usr/f"}));

    TStringIntIndex custom;
    custom.AddNext(dir.Abs("Keep/").toLower().toStdString());
    options.OSFolderIndex = &custom;
    TCollectSink skipped(kImageCount);
    Run(dir.Path(), options, skipped);
    QCOMPARE(Sorted(skipped.Paths(dir.Path())), TNames({"t", "usr/f"}));

    // The chosen folder itself is listed even when it is a system folder; system folders
    // below it are still skipped.
    QVERIFY(dir.MakeFile("Keep/k"));
    custom.AddNext(dir.Abs("Keep/deeper/").toLower().toStdString());
    TCollectSink chosen(kImageCount);
    Run(dir.Abs("Keep"), options, chosen);
    QCOMPARE(Sorted(chosen.Paths(dir.Abs("Keep/"))), TNames({"k"}));
  }

  void typeFilter_data() {
    QTest::addColumn<TTypeFilter>("filter");
    QTest::addColumn<TNames>("listed");
    const TNames all{"IMG.JPG", "Makefile", "a.jpg", "archive.tar.gz", "b.png", "c.doc"};
    QTest::newRow("all") << kAllFileTypes << all;
    QTest::newRow("images, whatever the case of the extension")
        << TTypeFilter{false, false, true, false, false, false}
        << TNames{"IMG.JPG", "a.jpg", "b.png"};
    QTest::newRow("application: no extension")
        << TTypeFilter{true, false, false, false, false, false} << TNames{"Makefile"};
    QTest::newRow("archives") << TTypeFilter{false, false, false, false, false, true}
                              << TNames{"archive.tar.gz"};
    QTest::newRow("none") << TTypeFilter{} << TNames{};
  }
  void typeFilter() {
    QFETCH(TTypeFilter, filter);
    QFETCH(TNames, listed);
    TTestDir dir;
    for (const char* name : {"IMG.JPG", "Makefile", "a.jpg", "archive.tar.gz", "b.png", "c.doc"})
      QVERIFY(dir.MakeFile(name, "1234"));
    TScanOptions options;
    options.TypeFilter = filter;
    TCollectSink sink(kImageCount);
    const std::int64_t total = Run(dir.Path(), options, sink);
    QCOMPARE(Sorted(sink.Paths(dir.Path())), listed);
    QCOMPARE(total, 4 * listed.size());
  }

  void fillsRecords() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("photo.jpg", "abc", 0444));
    QVERIFY(dir.SetTimes("photo.jpg", 1'000'000'000, 250'000'000));
    TCollectSink sink(kImageCount);
    Run(dir.Path(), TScanOptions(), sink);
    QCOMPARE(sink.Rows.size(), size_t(1));
    const TFileRecord& row = *sink.Rows[0];
    QCOMPARE(row.Path, dir.Abs("photo.jpg"));
    QCOMPARE(row.Name(), "photo.jpg");
    QCOMPARE(row.Ext(), ".jpg");
    QVERIFY(row.Hash().isEmpty());
    QCOMPARE(row.Size, 3);
    QCOMPARE(row.Modified, 1'000'000'000'250);
    QCOMPARE(row.Accessed, 1'000'000'000'250);
    QVERIFY(row.Created == kUnknownTime || row.Created > 1'600'000'000'000);
    QVERIFY(row.IsReadOnly && !row.IsHidden && !row.IsSystem && !row.IsProtected);
    QCOMPARE(row.ThumbState.load(), std::uint8_t(tsNone));
    QVERIFY(!row.NextInQueue && !row.Thumbnail);
    // The first new type gets the image list's next index, with its theme icon names.
    QCOMPARE(row.ImageIndex, kImageCount);
    QCOMPARE(sink.Icons, QList<QByteArray>{".jpg"});
    QCOMPARE(IconNamesOfExt(".jpg").IconName, QStringLiteral("image-jpeg"));
    QCOMPARE(IconNamesOfExt(".jpg").GenericIconName, QStringLiteral("image-x-generic"));
  }

  // One icon per extension over the program's run, with the letter case as on disk.
  void asksForEachIconOnce() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("a.txt") && dir.MakeFile("b.txt") && dir.MakeFile("C.TXT") &&
            dir.MakeFile("noext"));
    TCollectSink sink(kImageCount);
    Run(dir.Path(), TScanOptions(), sink, [](TFolderScan& scan) { scan.SetBatchRows(1); });
    QCOMPARE(sink.Icons.size(), qsizetype(3));
    QVERIFY(sink.IconsLineUp);
    QCOMPARE(sink.Row(dir.Abs("a.txt"))->ImageIndex, sink.Row(dir.Abs("b.txt"))->ImageIndex);
    QVERIFY(sink.Row(dir.Abs("a.txt"))->ImageIndex != sink.Row(dir.Abs("C.TXT"))->ImageIndex);
    const std::int32_t upperTxt = sink.Row(dir.Abs("C.TXT"))->ImageIndex;

    // The next scan finds the extensions in the index: no new icons, the same indexes.
    sink.NewScan();
    Run(dir.Path(), TScanOptions(), sink);
    QVERIFY(sink.Icons.empty());
    QCOMPARE(sink.Row(dir.Abs("C.TXT"))->ImageIndex, upperTxt);
  }

  // A scan that fails half-way leaves rows and types it never handed over; the next scan still
  // gives every row the icon made for its own extension, as only the receiving side numbers
  // icons.
  void failedScanLeavesNoIconBehind() {
    TTestDir dir;
    QVERIFY(dir.MakeDir("sub") && dir.MakeFile("a.one") && dir.MakeFile("sub/b.two"));
    TCollectSink sink(kImageCount);
    static QByteArray failAt;
    failAt = dir.Abs("sub/");
    TFolderScan::SetBeforeFolderHook([](const QByteArray& folder) {
      if (folder == failAt) throw std::runtime_error("disk gone");
    });
    bool failed = false;
    try {
      Run(dir.Path(), FlatAll(), sink, [](TFolderScan& scan) { scan.SetReaders(1); });
    } catch (const std::runtime_error&) {
      failed = true;
    }
    TFolderScan::SetBeforeFolderHook(nullptr);
    QVERIFY(failed);

    sink.NewScan();
    Run(dir.Path(), FlatAll(), sink);
    QCOMPARE(sink.Rows.size(), std::size_t(2));
    QList<QByteArray> madeFor;  // every icon made over both scans, by image index
    madeFor.resize(kImageCount);
    madeFor += sink.AllIcons;
    for (const auto& row : sink.Rows) {
      QVERIFY(row->ImageIndex >= kImageCount && row->ImageIndex < madeFor.size());
      QCOMPARE(madeFor[row->ImageIndex], row->Ext().toByteArray());
    }
  }

  // Hand-over size changes nothing but the number of batches.
  void batchingKeepsTheListing() {
    TTestDir dir;
    for (const char* folder : {"p", "q", "p/r"}) QVERIFY(dir.MakeDir(folder));
    for (const char* file : {"1.a", "2.b", "p/3.c", "p/4.a", "q/5.d", "p/r/6.e", "p/r/7.a"})
      QVERIFY(dir.MakeFile(file, file));
    TCollectSink whole(kImageCount), single(kImageCount);
    Run(dir.Path(), FlatAll(), whole);
    Run(dir.Path(), FlatAll(), single, [](TFolderScan& scan) { scan.SetBatchRows(1); });
    QCOMPARE(single.Paths(dir.Path()), whole.Paths(dir.Path()));
    QCOMPARE(single.Batches, 7);
    QVERIFY(single.IconsLineUp && whole.IconsLineUp);
    // Breadth first: the two top files, then p's and q's, then p/r's.
    QCOMPARE(Sorted(whole.Paths(dir.Path()).mid(5)), TNames({"p/r/6.e", "p/r/7.a"}));
  }

  // Readers working in parallel hand over exactly what one reader does: the same rows with the
  // same fields and icons in the same order, the same progress notices, the same folders seen
  // by the hook and the same total, whatever the options and the batch size.
  void parallelScanMatchesTheLoneReader_data() {
    QTest::addColumn<bool>("showHidden");
    QTest::addColumn<TTypeFilter>("filter");
    QTest::addColumn<bool>("skipFolders");
    QTest::addColumn<int>("batchRows");
    const TTypeFilter images{false, false, true, false, false, false};
    QTest::newRow("everything") << true << kAllFileTypes << false << 4096;
    QTest::newRow("everything, small batches") << true << kAllFileTypes << false << 7;
    QTest::newRow("hidden and system left out") << false << kAllFileTypes << false << 4096;
    QTest::newRow("images only") << true << images << false << 100;
    QTest::newRow("system folders skipped") << true << kAllFileTypes << true << 4096;
  }
  void parallelScanMatchesTheLoneReader() {
    QFETCH(bool, showHidden);
    QFETCH(TTypeFilter, filter);
    QFETCH(bool, skipFolders);
    QFETCH(int, batchRows);
    // Made once for every row: removing it costs more than scanning it.
    if (!FMixedTree) {
      FMixedTree = std::make_unique<TTestDir>(ParallelParent());
      QVERIFY(MakeMixedTree(*FMixedTree));
    }
    const TTestDir& dir = *FMixedTree;
    TScanOptions options = FlatAll();
    options.ShowHidden = options.ShowSystem = showHidden;
    options.TypeFilter = filter;
    // Two folders of the tree count as the system's: one near the top, one among many.
    TStringIntIndex systemFolders;
    systemFolders.AddNext(OSFolderKey(dir.Abs("usr/").toStdString()));
    systemFolders.AddNext(OSFolderKey(dir.Abs("many/d77/").toStdString()));
    if (skipFolders) options.OSFolderIndex = &systemFolders;
    TScanRecord alone, parallel2, parallel5;
    if (!RunWithoutPermissionOverride([&] {
          // Following a link sets the link's access time once (relatime): a first scan does it,
          // so that the compared ones see the same times.
          Record(dir.Path(), options, 1);
          alone = Record(dir.Path(), options, 1, std::size_t(batchRows));
          parallel2 = Record(dir.Path(), options, 2, std::size_t(batchRows));
          parallel5 = Record(dir.Path(), options, 5, std::size_t(batchRows));
        }))
      QSKIP("cannot give up the right to read any folder");
    QVERIFY(alone.Rows.size() > 100);
    QVERIFY(alone.Folders.size() > 700);
    QVERIFY(!alone.Rows.join().contains("closed/"));
    if (filter == kAllFileTypes) QCOMPARE(alone.Rows.join().contains("usr/skipped"), !skipFolders);
    CompareRecords(parallel2, alone);
    CompareRecords(parallel5, alone);
  }

  // The gauge's verdict after a run of folder reads, each given as (reads, µs each, entries).
  void seekGauge_data() {
    QTest::addColumn<QList<QList<qint64>>>("reads");
    QTest::addColumn<bool>("withoutSeeking");
    QTest::newRow("nothing read yet") << QList<QList<qint64>>{} << false;
    QTest::newRow("too few quick reads to trust") << QList<QList<qint64>>{{5, 50, 20}} << false;
    QTest::newRow("quick reads") << QList<QList<qint64>>{{6, 50, 20}} << true;
    QTest::newRow("large folders from the cache")
        << QList<QList<qint64>>{{6, 40'000, 10'000}} << true;
    QTest::newRow("large folders off a disk")
        << QList<QList<qint64>>{{20, 200'000, 10'000}} << false;
    QTest::newRow("small folders off a disk") << QList<QList<qint64>>{{20, 6'000, 5}} << false;
    QTest::newRow("quick, then at a disk's pace")
        << QList<QList<qint64>>{{20, 50, 20}, {4, 6'000, 5}} << false;
    QTest::newRow("quick, then one stalled read (a processor taken away)")
        << QList<QList<qint64>>{{20, 50, 20}, {1, 5'000'000, 5}} << true;
    QTest::newRow("quick, then two stalled reads")
        << QList<QList<qint64>>{{20, 50, 20}, {2, 5'000'000, 5}} << false;
    QTest::newRow("stalled, then quick again")
        << QList<QList<qint64>>{{1, 5'000'000, 5}, {20, 50, 20}} << true;
    QTest::newRow("between the marks, after quick reads")
        << QList<QList<qint64>>{{20, 50, 20}, {50, 1'500, 5}} << true;
    QTest::newRow("between the marks, from the start")
        << QList<QList<qint64>>{{50, 1'500, 5}} << false;
  }
  void seekGauge() {
    QFETCH(QList<QList<qint64>>, reads);
    TSeekGauge gauge;
    for (const QList<qint64>& run : reads) {
      for (qint64 i = 0; i < run[0]; ++i)
        gauge.Add(std::chrono::microseconds(run[1]), std::size_t(run[2]));
    }
    QTEST(gauge.ReadsWithoutSeeking(), "withoutSeeking");
  }

  // A device that says it spins gets more than one reader while its reads are quick, and one
  // while they are slow; either way the scan hands over what a lone reader does. The reads'
  // times come from the test, so the machine's speed does not matter.
  void spinningDiskReadsSideBySideWhileQuick_data() {
    QTest::addColumn<int>("quickReads");
    QTest::addColumn<bool>("sideBySide");
    QTest::newRow("quick reads") << -1 << true;
    QTest::newRow("slow reads") << 0 << false;
    QTest::newRow("quick, then slow") << 30 << true;
  }
  void spinningDiskReadsSideBySideWhileQuick() {
    QFETCH(int, quickReads);
    QFETCH(bool, sideBySide);
    TTestDir dir;
    for (int i = 0; i < 40; ++i) {
      const QByteArray folder = "d" + QByteArray::number(i);
      QVERIFY(dir.MakeDir(folder) && dir.MakeDir(folder + "/sub"));
      for (const char* file : {"/a.txt", "/b.jpg", "/c", "/sub/e.png"})
        QVERIFY(dir.MakeFile(folder + file, QByteArray(i % 7 + 1, 'x')));
    }
    // A made-up sysfs in which the tree's device spins.
    struct stat st {};
    QCOMPARE(::stat(dir.Path().constData(), &st), 0);
    TTestDir sys;
    const QByteArray block = "dev/block/" + QByteArray::number(major(st.st_dev)) + ':' +
                             QByteArray::number(minor(st.st_dev));
    QVERIFY(sys.MakeDir("dev") && sys.MakeDir("dev/block") && sys.MakeDir(block) &&
            sys.MakeDir(block + "/queue") && sys.MakeFile(block + "/queue/rotational", "1\n"));
    const std::string sysfsRoot = sys.Path().chopped(1).toStdString();

    const TScanRecord alone = Record(dir.Path(), FlatAll(), 1, 5);
    {
      const std::lock_guard lock(gReadLog.Lock);
      gReadLog.QuickReads = quickReads;
      gReadLog.Reads = 0;
      gReadLog.Threads.clear();
      gReadLog.ScanThread = std::this_thread::get_id();
      gReadLog.InHook = 0;
      gReadLog.SawTwoAtOnce = false;
      gReadLog.WaitForCompany = true;
    }
    const TScanRecord spinning = Record(dir.Path(), FlatAll(), 4, 5, [&](TFolderScan& scan) {
      scan.SetSysfsRoot(sysfsRoot);
      scan.SetReadTimeHook(&LogRead);
    });
    CompareRecords(spinning, alone);
    const std::lock_guard lock(gReadLog.Lock);
    QCOMPARE(gReadLog.Reads, 80);  // every folder below the root
    QCOMPARE(gReadLog.SawTwoAtOnce, sideBySide);
    if (!sideBySide) QCOMPARE(gReadLog.Threads.size(), std::size_t(1));
  }

  // Another mounted file system below the folder is left out by every reader alike. /dev holds
  // mount points on most systems (shm, pts, mqueue); its entries are compared by path and kind
  // only, since device nodes change their times while the test runs.
  void parallelScanStaysOnOneFileSystem() {
    TScanRecord alone = Record("/dev/", FlatAll(), 1);
    TScanRecord parallel = Record("/dev/", FlatAll(), 4);
    const auto pathsOf = [](const QList<QByteArray>& rows) {
      QList<QByteArray> paths;
      for (const QByteArray& row : rows) paths.append(row.left(row.indexOf('|')));
      return paths;
    };
    QCOMPARE(pathsOf(parallel.Rows), pathsOf(alone.Rows));
    QCOMPARE(parallel.Folders, alone.Folders);
    bool sawMount = false;
    for (const char* mount : {"/dev/shm/", "/dev/pts/", "/dev/mqueue/"}) {
      struct statx stx {};
      if (::statx(AT_FDCWD, mount, 0, STATX_BASIC_STATS, &stx) != 0 ||
          !(stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) ||
          !(stx.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        continue;
      sawMount = true;
      QVERIFY(!parallel.Folders.contains(mount));
    }
    if (!sawMount) QSKIP("no mounted file system below /dev here");
  }

  // A cancel while readers run ahead: the rows handed over are exactly the first ones of the
  // lone reader's listing, and the total counts just those.
  void cancelInParallelKeepsAPrefix() {
    TTestDir dir(ParallelParent());
    for (int i = 0; i < 60; ++i) {
      const QByteArray folder = "d" + QByteArray::number(i);
      QVERIFY(dir.MakeDir(folder) && dir.MakeFile(folder + "/f", QByteArray(i % 5 + 1, 'c')));
    }
    const TScanRecord alone = Record(dir.Path(), FlatAll(), 1);
    TCollectSink sink(kImageCount);
    sink.OnEachBatch = [&] {
      if (sink.Rows.size() == 25) FCancelled = true;
    };
    const std::int64_t total = Run(dir.Path(), FlatAll(), sink, [](TFolderScan& scan) {
      scan.SetReaders(4);
      scan.SetBatchRows(1);
    });
    QCOMPARE(sink.Rows.size(), size_t(25));
    for (std::size_t i = 0; i < sink.Rows.size(); ++i)
      QCOMPARE(RowLine(*sink.Rows[i]), alone.Rows[qsizetype(i)]);
    QCOMPARE(total, sink.SizeOfRows());
  }

  void cancelBeforeTheScan() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("a", "123"));
    FCancelled = true;
    TCollectSink sink(kImageCount);
    QCOMPARE(Run(dir.Path(), FlatAll(), sink), 0);
    QVERIFY(sink.Rows.empty());
  }

  void cancelKeepsWhatWasListed() {
    TTestDir dir;
    for (const char* folder : {"x", "y"}) QVERIFY(dir.MakeDir(folder));
    for (const char* file : {"a", "b", "x/c", "x/d", "y/e"}) QVERIFY(dir.MakeFile(file, "12345"));
    TCollectSink sink(kImageCount);
    sink.OnEachBatch = [this] { FCancelled = true; };
    const std::int64_t total =
        Run(dir.Path(), FlatAll(), sink, [](TFolderScan& scan) { scan.SetBatchRows(1); });
    QCOMPARE(sink.Rows.size(), size_t(1));
    QCOMPARE(total, sink.SizeOfRows());
  }

  void percent_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("used");
    QTest::addColumn<int>("percent");
    QTest::newRow("unknown used") << qint64(10) << qint64(0) << 0;
    QTest::newRow("negative used") << qint64(10) << qint64(-5) << 0;
    QTest::newRow("half to even, down") << qint64(5) << qint64(1000) << 0;
    QTest::newRow("half to even, up") << qint64(15) << qint64(1000) << 2;
    QTest::newRow("2.5 to 2") << qint64(25) << qint64(1000) << 2;
    QTest::newRow("past the used space") << qint64(3000) << qint64(1000) << 300;
  }
  void percent() {
    QFETCH(qint64, total);
    QFETCH(qint64, used);
    QTEST(ScanPercent(total, used), "percent");
  }

  // Posted once per folder, only when even and new.
  void postsEvenProgress_data() {
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<qint64>("used");
    QTest::addColumn<QList<int>>("posted");
    QTest::newRow("every folder even") << 4 << qint64(100) << QList<int>{0, 4, 8, 12, 16};
    QTest::newRow("odd ones left out") << 3 << qint64(100) << QList<int>{0, 6, 12};
    QTest::newRow("drive usage unknown") << 3 << qint64(0) << QList<int>{0};
  }
  void postsEvenProgress() {
    QFETCH(int, fileSize);
    QFETCH(qint64, used);
    TTestDir dir;
    for (QByteArray folder : {"s1", "s2", "s3", "s4", "s5"}) {
      QVERIFY(dir.MakeDir(folder));
      QVERIFY(dir.MakeFile(folder + "/f", QByteArray(fileSize, 'x')));
    }
    TCollectSink sink(kImageCount);
    Run(dir.Path(), FlatAll(), sink, [used](TFolderScan& scan) { scan.SetDriveUsed(used); });
    QTEST(sink.Percents, "posted");
    QVERIFY(sink.ProgressTotalsRight);
    QCOMPARE(sink.Rows.size(), size_t(5));
  }

  void unreadableFolderContributesNothing() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("t") && dir.MakeDir("open") && dir.MakeFile("open/f"));
    QVERIFY(dir.MakeDir("closed") && dir.MakeFile("closed/secret") && dir.MakeDir("closed/sub"));
    QVERIFY(dir.MakeFile("closed/sub/deeper"));
    QVERIFY(dir.SetMode("closed", 0000));
    TCollectSink sink(kImageCount);
    if (!RunWithoutPermissionOverride([&] { Run(dir.Path(), FlatAll(), sink); }))
      QSKIP("cannot give up the right to read any folder");
    QCOMPARE(Sorted(sink.Paths(dir.Path())), TNames({"open/f", "t"}));
  }

  void folderRemovedWhileQueued() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("a", "xx") && dir.MakeDir("x") && dir.MakeFile("x/fx") &&
            dir.MakeDir("y") && dir.MakeFile("y/fy"));
    TCollectSink sink(kImageCount);
    // 2% is posted once the top folder is done, before either subfolder is taken; only a lone
    // reader is sure not to have read y by then.
    sink.OnEachProgress = [&](int percent) {
      if (percent == 2) dir.Remove("y");
    };
    Run(dir.Path(), FlatAll(), sink, [](TFolderScan& scan) {
      scan.SetDriveUsed(100);
      scan.SetReaders(1);
    });
    QCOMPARE(sink.Percents, QList<int>({0, 2}));
    QCOMPARE(Sorted(sink.Paths(dir.Path())), TNames({"a", "x/fx"}));
  }

  // Loops and links back up end the scan; links to folders are neither listed nor entered.
  void linksEndAndSpecialFilesDoNotBlock() {
    TTestDir dir;
    QVERIFY(dir.MakeDir("sub") && dir.MakeFile("sub/inner", "12345"));
    QVERIFY(dir.MakeSymlink("loop-b", "loop-a") && dir.MakeSymlink("loop-a", "loop-b"));
    QVERIFY(dir.MakeSymlink(".", "self") && dir.MakeSymlink("sub", "sub-link"));
    QVERIFY(dir.MakeSymlink("..", "sub/up") && dir.MakeSymlink("missing", "dangling"));
    QVERIFY(dir.MakeSymlink("sub/inner", "file-link"));
    QVERIFY(dir.MakeFifo("pipe") && dir.MakeSocket("sock"));
    TCollectSink sink(kImageCount);
    Run(dir.Path(), FlatAll(), sink);
    QCOMPARE(Sorted(sink.Paths(dir.Path())),
             TNames({"dangling", "file-link", "loop-a", "loop-b", "pipe", "sock", "sub/inner"}));
    QVERIFY(!sink.Row(dir.Abs("dangling"))->IsSystem);
    QVERIFY(!sink.Row(dir.Abs("loop-a"))->IsSystem);
    QVERIFY(sink.Row(dir.Abs("pipe"))->IsSystem);
    QCOMPARE(sink.Row(dir.Abs("file-link"))->Size, 5);
  }

  // Every listed name reaches its file again through the record's Path.
  void awkwardNamesReachTheirFiles() {
    TTestDir dir;
    const TNames names{"new\nline",     "quo\"te's",    "com,ma",
                       "-leading-dash", "\xff\xfe.txt", " spaced "};
    for (const QByteArray& name : names) QVERIFY(dir.MakeFile(name, name));
    TCollectSink sink(kImageCount);
    Run(dir.Path(), FlatAll(), sink);
    QCOMPARE(Sorted(sink.Paths(dir.Path())), Sorted(names));
    for (const auto& row : sink.Rows) QCOMPARE(ReadAll(row->Path), row->Name().toByteArray());
    QCOMPARE(sink.Row(dir.Abs("\xff\xfe.txt"))->Ext(), ".txt");
  }

  void sparseFileHasItsExactSize() {
    TTestDir dir;
    const std::int64_t size = std::int64_t(5) << 30;
    if (!dir.MakeSparseFile("big.bin", size)) QSKIP("no sparse files here");
    TCollectSink sink(kImageCount);
    QCOMPARE(Run(dir.Path(), FlatAll(), sink), size);
    QCOMPARE(sink.Rows.at(0)->Size, size);
  }

  void timesFarFromNow_data() {
    QTest::addColumn<qint64>("sec");
    QTest::addColumn<qint64>("nsec");
    QTest::addColumn<qint64>("ms");
    QTest::newRow("1938") << qint64(-1'000'000'000) << qint64(500'000'000)
                          << qint64(-999'999'999'500);
    QTest::newRow("just before 1970") << qint64(-1) << qint64(999'000'000) << qint64(-1);
    QTest::newRow("2100") << qint64(4'102'444'800) << qint64(0) << qint64(4'102'444'800'000);
  }
  void timesFarFromNow() {
    QFETCH(qint64, sec);
    QFETCH(qint64, nsec);
    TTestDir dir;
    QVERIFY(dir.MakeFile("t"));
    if (!dir.SetTimes("t", sec, nsec)) QSKIP("the file system refuses this time");
    TCollectSink sink(kImageCount);
    Run(dir.Path(), FlatAll(), sink);
    QFETCH(qint64, ms);
    QCOMPARE(qint64(sink.Rows.at(0)->Modified), ms);
    QCOMPARE(qint64(sink.Rows.at(0)->Accessed), ms);
  }

  // Folders nested past PATH_MAX: every file is listed, as `find` lists them, by one reader
  // and by several.
  void pathsPastPathMaxAreListed_data() {
    QTest::addColumn<int>("readers");
    QTest::newRow("one reader") << 1;
    QTest::newRow("several readers") << 4;
  }
  void pathsPastPathMaxAreListed() {
    QFETCH(int, readers);
    TTestDir dir;
    const QByteArray name(250, 'd');
    const int levels = 18;
    QCOMPARE(dir.MakeDeepChain("", name, levels), levels);
    TCollectSink sink(kImageCount);
    Run(dir.Path(), FlatAll(), sink, [readers](TFolderScan& scan) { scan.SetReaders(readers); });
    QProcess find;
    find.start(QStringLiteral("find"),
               {QFile::decodeName(dir.Path()), QStringLiteral("-type"), QStringLiteral("f")});
    QVERIFY(find.waitForFinished(60000));
    QCOMPARE(int(sink.Rows.size()), int(find.readAllStandardOutput().count('\n')));
    QCOMPARE(int(sink.Rows.size()), levels);
    qsizetype longest = 0;
    for (const auto& row : sink.Rows) {
      QCOMPARE(row->Name().toByteArray(), QByteArray("f"));
      longest = std::max(longest, row->Path.size());
    }
    QVERIFY(longest >= PATH_MAX);
  }

  void protectedFiles_data() {
    QTest::addColumn<bool>("show");
    QTest::newRow("hidden") << false;
    QTest::newRow("shown") << true;
  }
  void protectedFiles() {
    QFETCH(bool, show);
    TTestDir dir, db;
    QVERIFY(dir.MakeFile("guarded") && dir.MakeFile("free"));
    QVERIFY(db.MakeFile("pkg.list", dir.Path() + "\n" + dir.Abs("guarded") + "\n"));
    const TProtectedFiles packages(db.Path().toStdString());
    TScanOptions options;
    options.ShowProtected = show;
    TCollectSink sink(kImageCount);
    Run(dir.Path(), options, sink, [&](TFolderScan& scan) { scan.SetProtectedFiles(packages); });
    QCOMPARE(sink.Row(dir.Abs("guarded")) != nullptr, show);
    if (show) QVERIFY(sink.Row(dir.Abs("guarded"))->IsProtected);
    QVERIFY(!sink.Row(dir.Abs("free"))->IsProtected);
  }
};

QTEST_GUILESS_MAIN(TFolderScanTest)
#include "tst_folderscan.moc"
