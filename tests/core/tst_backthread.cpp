#include "common/TestDir.h"
#include "containers/StringIndex.h"
#include "core/BackThread.h"
#include "core/CancelledState.h"
#include "core/Duplicates.h"
#include "core/FolderScan.h"
#include "core/ParallelRows.h"
#include "core/UEEvents.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/fsuid.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>

namespace {

TBackThreadOptions ScanOptions(QObject* receiver, QByteArray folder, bool flatView,
                               const TFileTypeIndex* types, TCancelledState* cancel) {
  TBackThreadOptions options = TBackThreadOptions::Pass(btmScan, receiver, cancel);
  options.Folder = std::move(folder);
  options.Scan.FlatView = flatView;
  options.FileTypeIndex = types;
  return options;
}

// Stands in for the window: keeps what the worker posts, on the interface thread.
class TReceiver : public QObject {
 public:
  std::vector<std::unique_ptr<TFileRecord>> Rows;
  std::vector<TScanType> Types;
  QList<QPair<qint64, qint64>> Progress;
  std::vector<std::pair<TFileRecord*, std::optional<TDigestInfo>>> Digests;
  std::vector<TFileRecord*> Selected;
  std::map<TFileRecord*, QByteArray> KeptPathOf;

 protected:
  void customEvent(QEvent* event) override {
    AcquirePostedEvent(event);
    if (event->type() == WM_UE_DIGESTBATCH) {
      std::unique_ptr<TDigestBatch> batch = TUEBatchEvent<TDigestBatch>::TakeFrom(event);
      Digests.insert(Digests.end(), batch->Digests.begin(), batch->Digests.end());
      for (const TDuplicateOutcome& choice : batch->Selected) {
        Selected.push_back(choice.Row);
        KeptPathOf[choice.Row] = choice.Twin.Path;
      }
    } else if (event->type() == WM_UE_PROGRESS) {
      const auto* progress = static_cast<TUEProgressEvent*>(event);
      Progress.append({progress->Done(), progress->Total()});
    } else if (event->type() == WM_UE_SCANBATCH) {
      std::unique_ptr<TScanBatch> batch = TUEBatchEvent<TScanBatch>::TakeFrom(event);
      for (auto& row : batch->Rows) Rows.push_back(std::move(row));
      for (TScanType& type : batch->Types) Types.push_back(std::move(type));
    }
  }
};

// A body that posts one notice and then fails, as a pass hitting an error would.
template <class TError>
class TFailingThread : public TUEBackThread {
 public:
  TFailingThread(QObject* window, TCancelledState* cancel, TError error)
      : TUEBackThread(TBackThreadOptions::Pass(btmHashes, window, cancel)), FError(error) {}

 protected:
  void Execute() override {
    Post(new TUEProgressEvent(0, 10));
    throw FError;
  }

 private:
  TError FError;
};

void WriteFile(const QString& path, qint64 size) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(QByteArray(size, 'x')), size);
}

// Waits for the thread with the event loop running, then delivers what is still queued, as
// the window does before it writes its closing text.
void Finish(QThread& thread, QObject& receiver) {
  QTRY_VERIFY_WITH_TIMEOUT(thread.isFinished(), 30000);
  AcquireThreadEnd(&thread);
  QCoreApplication::sendPostedEvents(&receiver, 0);
}

}  // namespace

class TestBackThread : public QObject {
  Q_OBJECT

 private:
  TFileTypeIndex FTypes;
  TCancelledState FCancel;
  QTemporaryDir FDir;
  QByteArray FFolder;

 private slots:
  void initTestCase() {
    FillFileTypeIndex(FTypes);
    QVERIFY(FDir.isValid());
    // Three files of 512 bytes: two in the folder, one in a subfolder.
    QVERIFY(QDir(FDir.path()).mkdir(QStringLiteral("sub")));
    WriteFile(FDir.filePath(QStringLiteral("a.txt")), 512);
    WriteFile(FDir.filePath(QStringLiteral("b.png")), 512);
    WriteFile(FDir.filePath(QStringLiteral("sub/c.txt")), 512);
    FFolder = QFile::encodeName(FDir.path());
  }
  void init() { FCancel.Cancelled = false; }

  void NothingToDoEndsAtOnce_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("unknown mode") << 7;
    QTest::newRow("hash pass, no rows") << int{btmHashes};
    QTest::newRow("duplicate pass, no rows") << int{btmDuplicates};
  }
  void NothingToDoEndsAtOnce() {
    QFETCH(int, mode);
    TReceiver receiver;
    TBackThreadOptions options = ScanOptions(&receiver, FFolder, true, &FTypes, &FCancel);
    options.Mode = static_cast<TBackThreadMode>(mode);
    options.Scan.ShowSystem = options.Scan.ShowHidden = options.Scan.ShowProtected = true;
    TUEBackThread thread(std::move(options));
    thread.start();
    Finish(thread, receiver);
    QVERIFY(receiver.Progress.isEmpty());
    QVERIFY(receiver.Rows.empty());
    QCOMPARE(thread.TotalBytes(), std::int64_t{0});
  }

  void FailureEndsTheThreadQuietly() {
    TReceiver receiver;
    {
      TFailingThread<std::runtime_error> thread(&receiver, &FCancel,
                                                std::runtime_error("disk gone"));
      thread.start();
      Finish(thread, receiver);
    }
    {
      TFailingThread<int> thread(&receiver, &FCancel, 5);
      thread.start();
      Finish(thread, receiver);
    }
    // What was posted before the failure still arrives.
    QCOMPARE(receiver.Progress, (QList<QPair<qint64, qint64>>{{0, 10}, {0, 10}}));
  }

  // A failure is logged with the exception's text under "veskora.work", which is off unless the
  // logging rules turn it on.
  void FailureIsLoggedWhenAsked() {
    static std::mutex lock;
    static QStringList logged;
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& text) {
          const std::lock_guard guard(lock);
          logged += QString::fromUtf8(context.category) + QLatin1Char(' ') + text;
        });
    const auto failOnce = [this] {
      TReceiver receiver;
      TFailingThread<std::runtime_error> thread(&receiver, &FCancel,
                                                std::runtime_error("disk gone"));
      thread.start();
      Finish(thread, receiver);
    };
    failOnce();
    QLoggingCategory::setFilterRules(QStringLiteral("veskora.work.warning=true"));
    failOnce();
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(before);
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged.front().startsWith(QLatin1String("veskora.work ")) &&
                 logged.front().contains(QLatin1String("disk gone")),
             qPrintable(logged.front()));
  }

  void ScanPostsRowsAndProgress_data() {
    QTest::addColumn<bool>("flatView");
    QTest::addColumn<int>("rows");
    QTest::newRow("flat view") << true << 3;
    QTest::newRow("one folder") << false << 2;
  }
  void ScanPostsRowsAndProgress() {
    QFETCH(bool, flatView);
    QFETCH(int, rows);
    TReceiver receiver;
    TTypeFilter filter = kAllFileTypes;
    TBackThreadOptions options = ScanOptions(&receiver, FFolder, flatView, &FTypes, &FCancel);
    options.Scan.TypeFilter = filter;
    TUEBackThread thread(std::move(options));
    // The thread keeps its own copy: a change of the menu after the start does not reach it.
    filter.fill(false);
    thread.start();
    Finish(thread, receiver);

    QCOMPARE(int(receiver.Rows.size()), rows);
    QCOMPARE(thread.TotalBytes(), std::int64_t{512} * rows);
    for (const auto& row : receiver.Rows) {
      QVERIFY(row->Path.startsWith(FFolder));
      QCOMPARE(row->Size, std::int64_t{512});
    }
    // Every row's type number came with its extension.
    for (const auto& row : receiver.Rows)
      QVERIFY(std::any_of(receiver.Types.begin(), receiver.Types.end(), [&](const TScanType& type) {
        return type.Number == row->ImageIndex && type.Ext == row->Ext().toByteArray();
      }));
    // The first folder starts at 0 %; every notice is out of 100.
    QVERIFY(!receiver.Progress.isEmpty());
    QCOMPARE(receiver.Progress.first(), (QPair<qint64, qint64>{0, 100}));
    for (const auto& [done, total] : receiver.Progress) QCOMPARE(total, qint64{100});
  }

  void CancelBeforeStartListsNothing() {
    TReceiver receiver;
    FCancel.Cancelled = true;
    TUEBackThread thread(ScanOptions(&receiver, FFolder, true, &FTypes, &FCancel));
    thread.start();
    Finish(thread, receiver);
    QVERIFY(receiver.Rows.empty());
    QCOMPARE(thread.TotalBytes(), std::int64_t{0});
  }

  void WithoutReceiverEventsAreDropped() {
    // Nobody takes the rows: they are freed, not leaked (checked under the sanitizers).
    TUEBackThread thread(ScanOptions(nullptr, FFolder, true, &FTypes, &FCancel));
    thread.start();
    QVERIFY(thread.wait(QDeadlineTimer(30000)));
    AcquireThreadEnd(&thread);
    QCOMPARE(thread.TotalBytes(), std::int64_t{1536});
  }

  // 250 rows: progress at 0, 100 and 200 out of 250 in both passes; the hash pass digests every
  // row (in the order the reads finish), the duplicate pass no row here.
  void PassesOverRows() {
    std::vector<std::unique_ptr<TFileRecord>> records;
    std::vector<TFileRecord*> rows;
    for (int i = 0; i < 250; ++i) {
      records.push_back(MakeFileRecord(QFile::encodeName(FDir.filePath(i < 3 ? "a.txt" : "gone"))));
      rows.push_back(records.back().get());
    }
    const QList<QPair<qint64, qint64>> progress{{0, 250}, {100, 250}, {200, 250}};
    {
      TReceiver receiver;
      TUEBackThread thread(TBackThreadOptions::Pass(btmHashes, &receiver, &FCancel, rows));
      thread.start();
      Finish(thread, receiver);
      QCOMPARE(receiver.Progress, progress);
      QCOMPARE(receiver.Digests.size(), std::size_t{250});
      std::map<TFileRecord*, bool> digested;
      for (const auto& [record, digest] : receiver.Digests)
        QVERIFY(digested.emplace(record, digest.has_value()).second);
      for (std::size_t i = 0; i < 250; ++i)
        QCOMPARE(digested.at(rows[i]), i < 3);  // "gone" cannot be read
    }
    {
      // Rows 3 and 4 name a missing file but carry a digest from before: a digest stands only
      // for the file it was read from, so they are not compared at all (and lose it). Rows 0 to
      // 2 are one file on disk listed three times: none can be selected against itself, so
      // none is read.
      std::vector<std::optional<TDigestInfo>> known(250);
      known[3] = known[4] = TDigestInfo{TDigest{1, 2, 3}, {}};
      TReceiver receiver;
      TBackThreadOptions options =
          TBackThreadOptions::Pass(btmDuplicates, &receiver, &FCancel, rows);
      options.KnownDigests = known;
      TUEBackThread thread(std::move(options));
      thread.start();
      Finish(thread, receiver);
      QCOMPARE(receiver.Progress, progress);
      QCOMPARE(receiver.Digests.size(), std::size_t{2});  // cleared
      QVERIFY(receiver.Digests[0].first == rows[3] && receiver.Digests[1].first == rows[4]);
      QVERIFY(!receiver.Digests[0].second && !receiver.Digests[1].second);
      QVERIFY(receiver.Selected.empty());
    }
  }

  // The hash pass on several workers hands over exactly what one worker does, each row once:
  // sizes around the read size, a few MiB, files that give no digest (a FIFO, a file removed
  // before the pass, one the worker may not read). The pass runs as an ordinary user, as the
  // window's tests run it; its helpers take that identity from it.
  void HashPassOnSeveralWorkersMatchesOne() {
    TTestDir dir;
    QVERIFY(dir.IsValid());
    QVERIFY(::chmod(dir.Path().constData(), 0755) == 0);
    std::mt19937 random(7);
    const auto bytes = [&random](qsizetype size) {
      QByteArray data(size, '\0');
      for (char& byte : data) byte = static_cast<char>(random());
      return data;
    };
    const auto block = static_cast<qsizetype>(kDigestReadSize);
    const std::vector<std::pair<QByteArray, qsizetype>> sized{
        {"empty", 0},           {"one", 1},
        {"block-1", block - 1}, {"block", block},
        {"block+1", block + 1}, {"two blocks", 2 * block},
        {"mib", (3 << 20) + 5}};
    QList<QByteArray> names;
    for (const auto& [name, size] : sized) {
      QVERIFY(dir.MakeFile(name, bytes(size)));
      names << name;
    }
    for (int i = 0; i < 60; ++i) {
      const QByteArray name = "small" + QByteArray::number(i);
      QVERIFY(dir.MakeFile(name, bytes(static_cast<qsizetype>(random() % 5000))));
      names << name;
    }
    QVERIFY(dir.MakeFifo("pipe"));
    QVERIFY(dir.MakeFile("gone", "x"));
    dir.Remove("gone");
    QVERIFY(dir.MakeFile("secret", "not for others", 0600));
    names << "pipe"
          << "gone"
          << "secret";

    std::vector<std::unique_ptr<TFileRecord>> records;
    std::vector<TFileRecord*> rows;
    for (int round = 0; round < 3; ++round) {
      for (const QByteArray& name : names) {
        records.push_back(MakeFileRecord(dir.Abs(name)));
        rows.push_back(records.back().get());
      }
    }
    const auto total = static_cast<qint64>(rows.size());
    const auto run = [&](unsigned workers) {
      TReceiver receiver;
      TBackThreadOptions options = TBackThreadOptions::Pass(btmHashes, &receiver, &FCancel, rows);
      options.Workers = workers;
      TUEBackThread thread(std::move(options));
      thread.SetPrologue([] {
        ::setfsgid(65534);
        ::setfsuid(65534);
      });
      thread.start();
      Finish(thread, receiver);
      [&] {
        QCOMPARE(receiver.Progress,
                 (QList<QPair<qint64, qint64>>{{0, total}, {100, total}, {200, total}}));
      }();
      std::map<TFileRecord*, std::optional<TDigest>> digests;
      for (const auto& [record, info] : receiver.Digests)
        digests.emplace(record, info ? std::optional<TDigest>(info->Digest) : std::nullopt);
      return std::make_pair(receiver.Digests.size(), digests);
    };
    const auto [oneCount, one] = run(1);
    if (QTest::currentTestFailed()) return;
    const auto [severalCount, several] = run(4);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(oneCount, rows.size());
    QCOMPARE(severalCount, rows.size());
    QVERIFY(one == several);
    for (TFileRecord* record : rows) {
      const bool readable = !record->Name().startsWith("pipe") &&
                            !record->Name().startsWith("gone") &&
                            !record->Name().startsWith("secret");
      QCOMPARE(several.at(record).has_value(), readable);
      if (readable) QVERIFY(several.at(record) == GetFileMD5(record->Path));
    }
  }

  // The helper the passes read on: every row once, however the workers interleave; nothing
  // once stopped; a failing job ends the run and its error reaches the caller (whose body then
  // ends quietly) only after every worker has ended.
  void RowsInParallel() {
    std::atomic<bool> stop{false};
    std::vector<int> taken(1000, 0);
    int idles = 0;
    RunRowsInParallel<std::size_t>(
        taken.size(), 4, stop, [](std::size_t row) { return row * 3; },
        [&](std::size_t row, std::size_t&& result) { taken[row] += result == row * 3 ? 1 : 100; },
        [&] { ++idles; }, std::chrono::milliseconds(5));
    QVERIFY(std::all_of(taken.begin(), taken.end(), [](int count) { return count == 1; }));
    QVERIFY(idles > 0);

    stop = true;
    int jobs = 0;
    RunRowsInParallel<int>(
        100, 4, stop, [&](std::size_t) { return ++jobs; }, [](std::size_t, int&&) {}, [] {},
        std::chrono::milliseconds(5));
    QCOMPARE(jobs, 0);

    stop = false;
    std::atomic<int> running{0};
    std::atomic<int> ended{0};
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             RunRowsInParallel<int>(
                                 1000, 4, stop,
                                 [&](std::size_t row) {
                                   ++running;
                                   if (row == 10) throw std::runtime_error("read failed");
                                   ++ended;
                                   return 0;
                                 },
                                 [](std::size_t, int&&) {}, [] {}, std::chrono::milliseconds(5)));
    QCOMPARE(running.load(), ended.load() + 1);  // every other job started has ended
  }

  // Generated trees where many files share a size, some with equal content and some not, with
  // hard links, a symbolic link, empty files and a file of a size of its own, in a shuffled list
  // order. The duplicate pass reads only rows that share their size with another file, yet
  // selects exactly what deciding on every row's digest selects, with the same kept twins; on
  // one worker and on several, with and without digests known from before. Empty files take
  // part only when the pass includes them.
  void DuplicatePassMatchesDecidingOnEveryDigest_data() {
    QTest::addColumn<int>("seed");
    QTest::addColumn<unsigned>("workers");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("includeEmpty");
    QTest::newRow("one worker") << 1 << 1u << false << false;
    QTest::newRow("several workers") << 2 << 4u << false << false;
    QTest::newRow("several workers, another tree, empty files included")
        << 3 << 4u << false << true;
    QTest::newRow("digests known from before, empty files included") << 4 << 4u << true << true;
  }
  void DuplicatePassMatchesDecidingOnEveryDigest() {
    QFETCH(int, seed);
    QFETCH(unsigned, workers);
    QFETCH(bool, known);
    QFETCH(bool, includeEmpty);
    TTestDir dir;
    QVERIFY(dir.IsValid());
    std::mt19937 random(static_cast<unsigned>(seed));
    const qsizetype block = static_cast<qsizetype>(kDigestReadSize);
    const qsizetype sizes[] = {0, 1, 7, 4096, block, block + 1};
    std::vector<QByteArray> names;
    std::map<qsizetype, std::vector<QByteArray>> contents;  // by size
    for (int i = 0; i < 40; ++i) {
      const qsizetype size = sizes[random() % std::size(sizes)];
      std::vector<QByteArray>& same = contents[size];
      QByteArray data(size, '\0');
      if (!same.empty() && random() % 2 == 0) {
        data = same[random() % same.size()];  // a copy
      } else {
        for (char& byte : data) byte = static_cast<char>(random());
        // Equal size, other content: most differ only in their last byte.
        if (!same.empty() && size > 0 && random() % 2 == 0) {
          data = same[random() % same.size()];
          data[size - 1] = static_cast<char>(data[size - 1] + 1);
        }
      }
      same.push_back(data);
      names.push_back("f" + QByteArray::number(i));
      QVERIFY(dir.MakeFile(names.back(), data));
    }
    for (int i = 0; i < 5; ++i) {
      const QByteArray name = "h" + QByteArray::number(i);
      if (::link(dir.Abs(names[random() % 40]).constData(), dir.Abs(name).constData()) != 0)
        QSKIP("no hard links here");
      names.push_back(name);
    }
    QVERIFY(dir.MakeSymlink(dir.Abs(names[random() % 40]), "link"));
    QVERIFY(dir.MakeFile("lone", QByteArray(99991, 'z')));
    QVERIFY(dir.MakeFile("linked lone", QByteArray(99993, 'y')));
    QVERIFY(::link(dir.Abs("linked lone").constData(), dir.Abs("linked lone 2").constData()) == 0);
    QVERIFY(dir.MakeFifo("pipe"));
    names.insert(names.end(), {"link", "lone", "linked lone", "linked lone 2", "pipe"});
    std::shuffle(names.begin(), names.end(), random);

    std::vector<std::unique_ptr<TFileRecord>> records;
    std::vector<TFileRecord*> rows;
    std::vector<TDuplicateRow> everyDigest;
    std::vector<std::optional<TDigestInfo>> before;
    for (const QByteArray& name : names) {
      records.push_back(MakeFileRecord(dir.Abs(name)));
      rows.push_back(records.back().get());
      const std::optional<TDigestInfo> info = ReadDigestInfo(rows.back()->Path, nullptr);
      const bool compared = info && (includeEmpty || info->State.Size != 0);
      everyDigest.push_back(
          {compared ? std::optional<TDigest>(info->Digest) : std::nullopt,
           compared ? std::optional<TFileIdentity>(info->State.Identity) : std::nullopt});
      before.push_back(info);
      // Read long enough after the last change to be trusted while the file keeps its state.
      if (before.back()) before.back()->ReadAtNs += 2 * TDigestInfo::kQuietNs;
    }
    std::map<TFileRecord*, QByteArray> expected;
    for (const TDuplicateChoice& choice : ChooseDuplicates(everyDigest, rows.size()))
      expected[rows[choice.Row]] = rows[choice.Kept]->Path;
    // Rows sharing their size with another file, found the slow way.
    std::map<TFileRecord*, bool> sharesSize;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::optional<TFileState> mine = FileStateOf(rows[i]->Path);
      bool shares = false;
      const bool counts = mine && mine->IsRegular && (includeEmpty || mine->Size != 0);
      for (std::size_t j = 0; j < rows.size() && counts; ++j) {
        const std::optional<TFileState> other = FileStateOf(rows[j]->Path);
        shares = shares || (other && other->IsRegular && other->Size == mine->Size &&
                            other->Identity != mine->Identity);
      }
      sharesSize[rows[i]] = shares;
    }

    TReceiver receiver;
    TBackThreadOptions options = TBackThreadOptions::Pass(btmDuplicates, &receiver, &FCancel, rows);
    options.Workers = workers;
    options.Copies.Keep.IncludeEmpty = includeEmpty;
    if (known) options.KnownDigests = before;
    TUEBackThread thread(std::move(options));
    thread.start();
    Finish(thread, receiver);

    QVERIFY(!expected.empty());
    QCOMPARE(receiver.KeptPathOf, expected);
    QCOMPARE(receiver.Selected.size(), expected.size());
    std::map<TFileRecord*, std::optional<TDigestInfo>> handed(receiver.Digests.begin(),
                                                              receiver.Digests.end());
    QCOMPARE(handed.size(), receiver.Digests.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto found = handed.find(rows[i]);
      if (known || !sharesSize[rows[i]]) {
        // Known digests still stand, and rows without a twin of their size are not read.
        QVERIFY2(found == handed.end(), names[i].constData());
      } else if (everyDigest[i].Digest) {
        QVERIFY2(found != handed.end() && found->second, names[i].constData());
        QVERIFY(found->second->Digest == *everyDigest[i].Digest);
      }
    }
  }

  // A batch is handed out only by its own event number, once; one nobody takes is freed with
  // its event (the sanitizer run reports a leak otherwise).
  void UntakenBatchIsFreedWithItsEvent() {
    TUEBatchEvent event(std::make_unique<TScanBatch>());
    QCOMPARE(event.type(), static_cast<QEvent::Type>(WM_UE_SCANBATCH));
    QVERIFY(!TUEBatchEvent<TDigestBatch>::TakeFrom(&event));  // another batch's number
    QVERIFY(TUEBatchEvent<TScanBatch>::TakeFrom(&event));
    QVERIFY(!TUEBatchEvent<TScanBatch>::TakeFrom(&event));  // taken once only
    auto digests = std::make_unique<TDigestBatch>();
    digests->Digests.resize(1000);
    TUEBatchEvent untaken(std::move(digests));
    QCOMPARE(untaken.type(), static_cast<QEvent::Type>(WM_UE_DIGESTBATCH));
  }
};

QTEST_GUILESS_MAIN(TestBackThread)
#include "tst_backthread.moc"
