// The thumbnail queue and its workers without a window: the request chain, records that go
// away under the workers, pictures let go and asked for again, pausing and waking, the
// accounting of the pictures held, and the fitting rule of the pictures.

#include <QImage>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "common/TestDir.h"
#include "core/FileRecord.h"
#include "core/ImageFetchThread.h"
#include "core/ThumbnailMemory.h"
#include "core/UEEvents.h"
#include "core/WorkerThreadQueue.h"

namespace {

using TRecords = std::vector<std::unique_ptr<TFileRecord>>;

TRecords MakeRecords(const TTestDir& dir, const QList<QByteArray>& names) {
  TRecords records;
  for (const QByteArray& name : names) records.push_back(MakeFileRecord(dir.Abs(name)));
  return records;
}

// Saves a picture whose left half is red and right half blue, so proportions can be checked.
bool SavePicture(const QByteArray& path, QSize size, const char* format) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::red);
  for (int y = 0; y < size.height(); ++y)
    for (int x = size.width() / 2; x < size.width(); ++x) image.setPixel(x, y, qRgb(0, 0, 255));
  return image.save(QString::fromUtf8(path), format);
}

// The window's part in the workers' protocol: collects their progress notices.
class TProgressReceiver : public QObject {
 public:
  std::vector<std::int64_t> Handled;
  std::vector<std::int64_t> Requested;
  int Stored = 0;

 protected:
  void customEvent(QEvent* event) override {
    AcquirePostedEvent(event);
    if (static_cast<int>(event->type()) == WM_UE_THUMBPROGRESS) {
      const auto* progress = static_cast<TUEThumbProgressEvent*>(event);
      Handled.push_back(progress->Handled());
      Requested.push_back(progress->Requested());
    } else if (static_cast<int>(event->type()) == WM_UE_THUMBSTORED) {
      ++Stored;
    }
  }
};

struct TWorkers {
  TWorkerThreadQueue Queue;
  TProgressReceiver Window;
  std::vector<std::unique_ptr<TImageFetchThread>> Threads;

  explicit TWorkers(int count) {
    for (int index = 0; index < count; ++index) {
      Threads.push_back(std::make_unique<TImageFetchThread>(&Window, &Queue));
      Threads.back()->start();
    }
  }
  ~TWorkers() { Threads.clear(); }  // each thread stops and is waited for
};

}  // namespace

class TThumbQueueTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void thumbnailSides();
  void memoryLetsGoOfPicturesPaintedLongestAgo();
  void chainOrderAndCountersNeverReset();
  void forgottenRecordsLeaveTheChainAndTheirPicture();
  void requeuedAndReleasedRecords();
  void theLastRecordOfARunIsMarked();
  void pauseHoldsWorkersUntilTheNextWake();
  void workersHandleEveryRequestOnce();
  void recordsFreedWhileWorkersRun();

 private:
  std::unique_ptr<TTestDir> FCache;
};

void TThumbQueueTest::initTestCase() {
  // Pictures made here go to a cache of the test's own.
  FCache = std::make_unique<TTestDir>();
  QVERIFY(FCache->IsValid());
  qputenv("XDG_CACHE_HOME", FCache->Path().chopped(1));
}

void TThumbQueueTest::thumbnailSides() {
  const std::pair<int, int> cases[] = {{0, 128},    {60, 128},    {120, 128},  {128, 128},
                                       {129, 256},  {256, 256},   {300, 512},  {512, 512},
                                       {513, 1024}, {1024, 1024}, {5000, 1024}};
  for (const auto& [drawn, side] : cases) QCOMPARE(ThumbnailSideFor(drawn), side);
}

void TThumbQueueTest::memoryLetsGoOfPicturesPaintedLongestAgo() {
  TTestDir dir;
  TRecords records = MakeRecords(dir, {"a", "b", "c", "d", "e"});
  TFileRecord* const a = records[0].get();
  TFileRecord* const b = records[1].get();
  TFileRecord* const c = records[2].get();
  TFileRecord* const d = records[3].get();
  TThumbnailMemory memory(250);
  memory.Hold(a, 100, 128);
  memory.Hold(b, 100, 256);
  QCOMPARE(memory.Held(), 200);
  const auto nothingShown = [](const TFileRecord*) { return false; };
  QVERIFY(memory.LetGo(nothingShown).empty());  // within the budget

  memory.Painted(a);  // b is now the one painted longest ago
  memory.Painted(records[4].get());
  QCOMPARE(memory.SideHeld(a), 128);
  QCOMPARE(memory.SideHeld(records[4].get()), 0);
  memory.Hold(c, 100, 128);
  QCOMPARE(memory.LetGo(nothingShown), (std::vector<TFileRecord*>{b}));
  QCOMPARE(memory.Held(), 200);
  QCOMPARE(memory.SideHeld(b), 0);  // forgotten

  // A picture made again replaces the old one's bytes; shown pictures are never let go, even
  // when that leaves the budget exceeded.
  memory.Hold(a, 200, 512);
  QCOMPARE(memory.Held(), 300);
  QCOMPARE(memory.SideHeld(a), 512);
  memory.Hold(d, 100, 128);
  const auto shown = [a, d](const TFileRecord* record) { return record == a || record == d; };
  QCOMPARE(memory.LetGo(shown), (std::vector<TFileRecord*>{c}));
  QCOMPARE(memory.Held(), 300);
  QCOMPARE(memory.Count(), std::size_t(2));
  memory.Forget(a);
  QCOMPARE(memory.Held(), 100);
  memory.SetBudget(0);
  QCOMPARE(memory.LetGo(nothingShown), (std::vector<TFileRecord*>{d}));
  QCOMPARE(memory.Held(), 0);
}

void TThumbQueueTest::chainOrderAndCountersNeverReset() {
  TTestDir dir;
  TRecords records = MakeRecords(dir, {"a", "b", "c", "d"});
  TWorkerThreadQueue queue;
  const int worker = queue.AddWorker();

  for (int index = 0; index < 3; ++index) QVERIFY(queue.Enqueue(records[index].get()));
  QVERIFY(!queue.Enqueue(records[1].get()));  // asked for once only
  QCOMPARE(queue.Requested(), 3);
  QCOMPARE(records[2]->ThumbState.load(), std::uint8_t(tsQueued));

  QVERIFY(queue.BeginPass(worker));
  TWorkerThreadQueue::TTaken taken;
  QVERIFY(queue.TakeNext(worker, taken));
  QCOMPARE(taken.Path, records[0]->Path);
  QVERIFY(taken.Extract);
  QCOMPARE(records[0]->ThumbState.load(), std::uint8_t(tsFetching));
  QCOMPARE(taken.Side, kLargestThumbnailSide);  // no side given yet
  QCOMPARE(queue.FinishTaken(worker, QImage(4, 2, QImage::Format_RGB888), true).Handled, 1);
  QCOMPARE(records[0]->ThumbState.load(), std::uint8_t(tsFinished));
  // The picture waits for the window; the record is not written.
  QVERIFY(records[0]->Thumbnail == nullptr);
  const auto finished = queue.TakeFinishedPictures();
  QCOMPARE(finished.size(), std::size_t(1));
  QCOMPARE(finished[0].Record, records[0].get());
  QCOMPARE(finished[0].Picture.size(), QSize(4, 2));
  QCOMPARE(finished[0].Side, kLargestThumbnailSide);
  QVERIFY(queue.TakeFinishedPictures().empty());

  // The cursor goes on from the record just handled; a record without a source stays
  // tsFetching and is never taken again.
  QVERIFY(queue.TakeNext(worker, taken));
  QCOMPARE(taken.Path, records[1]->Path);
  QCOMPARE(queue.FinishTaken(worker, QImage(), false).Handled, 2);
  QCOMPARE(records[1]->ThumbState.load(), std::uint8_t(tsFetching));

  queue.ClearThumbnailQueue();
  QVERIFY(!queue.TakeNext(worker, taken));
  QCOMPARE(records[2]->ThumbState.load(), std::uint8_t(tsQueued));  // states stay
  QVERIFY(!queue.Enqueue(records[2].get()));
  QVERIFY(queue.Enqueue(records[3].get()));
  QCOMPARE(queue.Requested(), 4);
  QCOMPARE(queue.Finished(), 2);
  QVERIFY(queue.BeginPass(worker));
  QVERIFY(queue.TakeNext(worker, taken));
  QCOMPARE(taken.Path, records[3]->Path);
}

void TThumbQueueTest::forgottenRecordsLeaveTheChainAndTheirPicture() {
  TTestDir dir;
  TRecords records = MakeRecords(dir, {"a", "b", "c", "d", "e"});
  TWorkerThreadQueue queue;
  const int worker = queue.AddWorker();
  for (int index = 0; index < 4; ++index) QVERIFY(queue.Enqueue(records[index].get()));

  QVERIFY(queue.BeginPass(worker));
  TWorkerThreadQueue::TTaken taken;
  QVERIFY(queue.TakeNext(worker, taken));  // a, taken and then freed by the list
  queue.ForgetRecord(records[0].get());
  records[0].reset();
  // Handled, but not the window's to report.
  QCOMPARE(queue.FinishTaken(worker, QImage(4, 2, QImage::Format_RGB888), true).Handled, 0);
  QCOMPARE(queue.Finished(), 1);
  QVERIFY(queue.TakeFinishedPictures().empty());

  // Middle and tail leave the chain; a new request goes behind what remains.
  queue.ForgetRecord(records[2].get());
  queue.ForgetRecord(records[3].get());
  records[2].reset();
  records[3].reset();
  QVERIFY(queue.Enqueue(records[4].get()));
  QList<QByteArray> order;
  while (queue.TakeNext(worker, taken)) {
    order += taken.Path;
    queue.FinishTaken(worker, QImage(), true);
  }
  QCOMPARE(order, (QList<QByteArray>{dir.Abs("b"), dir.Abs("e")}));

  // A record freed by a new listing while a worker holds it gets nothing stored.
  TRecords next = MakeRecords(dir, {"x"});
  QVERIFY(queue.Enqueue(next[0].get()));
  QVERIFY(queue.BeginPass(worker));
  QVERIFY(queue.TakeNext(worker, taken));
  queue.ClearThumbnailQueue();
  queue.ForgetAllRecords();
  next[0].reset();
  queue.FinishTaken(worker, QImage(4, 2, QImage::Format_RGB888), true);
  QVERIFY(!queue.TakeNext(worker, taken));
  QVERIFY(queue.TakeFinishedPictures().empty());
}

void TThumbQueueTest::requeuedAndReleasedRecords() {
  TTestDir dir;
  TRecords records = MakeRecords(dir, {"a", "b", "c"});
  TFileRecord* const a = records[0].get();
  TFileRecord* const b = records[1].get();
  TFileRecord* const c = records[2].get();
  TWorkerThreadQueue queue;
  const int worker = queue.AddWorker();
  TWorkerThreadQueue::TTaken taken;
  const auto takeAll = [&] {
    QList<QByteArray> order;
    queue.BeginPass(worker);
    while (queue.TakeNext(worker, taken)) {
      order += taken.Path.mid(taken.Path.lastIndexOf('/') + 1);
      queue.FinishTaken(worker, QImage(2, 2, QImage::Format_RGB888), true);
    }
    return order;
  };
  queue.SetSide(128);
  for (TFileRecord* record : {a, b, c}) QVERIFY(queue.Enqueue(record));
  QCOMPARE(takeAll(), (QList<QByteArray>{"a", "b", "c"}));
  QCOMPARE(taken.Side, 128);

  // Asked for again at a larger side: waiting where it stands, and only once its picture is
  // finished and taken (before that the window still holds the old one and would ask twice).
  queue.SetSide(512);
  QVERIFY(!queue.Requeue(b));
  QCOMPARE(queue.TakeFinishedPictures().size(), std::size_t(3));
  QVERIFY(queue.Requeue(b));
  QVERIFY(!queue.Requeue(b));
  QCOMPARE(queue.Requested(), 4);
  QCOMPARE(takeAll(), (QList<QByteArray>{"b"}));
  QCOMPARE(queue.TakeFinishedPictures().front().Side, 512);

  // Let go: out of the chain and back to tsNone, so a request appends it again; a finished
  // picture not yet taken goes with it, and so does the one a worker is making.
  QVERIFY(queue.Requeue(c));
  queue.BeginPass(worker);
  QVERIFY(queue.TakeNext(worker, taken));  // c
  queue.ReleaseRecords({a, c});
  QCOMPARE(a->ThumbState.load(), std::uint8_t(tsNone));
  QCOMPARE(c->ThumbState.load(), std::uint8_t(tsNone));
  queue.FinishTaken(worker, QImage(2, 2, QImage::Format_RGB888), true);
  QCOMPARE(c->ThumbState.load(), std::uint8_t(tsNone));
  QVERIFY(queue.TakeFinishedPictures().empty());
  QVERIFY(!queue.Requeue(a));
  QVERIFY(queue.Enqueue(c));
  QVERIFY(queue.Enqueue(a));
  QCOMPARE(takeAll(), (QList<QByteArray>{"c", "a"}));
  QCOMPARE(queue.TakeFinishedPictures().size(), std::size_t(2));
}

// The end of the work asked for so far is marked on the count of the record that ends it,
// whichever worker that is, so that the last count is reported even when it is odd.
void TThumbQueueTest::theLastRecordOfARunIsMarked() {
  TTestDir dir;
  TRecords records = MakeRecords(dir, {"a", "b", "c", "d", "e", "f", "g"});
  TWorkerThreadQueue queue;
  const int first = queue.AddWorker();
  const int second = queue.AddWorker();
  TWorkerThreadQueue::TTaken taken;
  const auto finish = [&queue](int worker) {
    const TWorkerThreadQueue::TFinishCount count = queue.FinishTaken(worker, QImage(), true);
    return std::tuple(count.Handled, count.Requested, count.Idle);
  };
  for (int index = 0; index < 3; ++index) QVERIFY(queue.Enqueue(records[index].get()));
  QVERIFY(queue.BeginPass(first) && queue.BeginPass(second));
  QVERIFY(queue.TakeNext(first, taken) && queue.TakeNext(second, taken));
  QCOMPARE(finish(first), std::tuple(1, 3, false));  // c waits
  QVERIFY(queue.TakeNext(first, taken));
  QCOMPARE(finish(second), std::tuple(2, 3, false));  // the first worker is on c
  QCOMPARE(finish(first), std::tuple(3, 3, true));

  // Records that leave the chain while waiting are not waited for; one asked for again is.
  QVERIFY(queue.Enqueue(records[3].get()) && queue.Enqueue(records[4].get()));
  queue.ForgetRecord(records[4].get());
  QVERIFY(queue.BeginPass(first) && queue.TakeNext(first, taken));
  QCOMPARE(finish(first), std::tuple(4, 5, true));
  QVERIFY(queue.Requeue(records[3].get()));
  QVERIFY(queue.Enqueue(records[5].get()));
  queue.ReleaseRecords({records[5].get()});
  QVERIFY(queue.BeginPass(first) && queue.TakeNext(first, taken));
  QCOMPARE(taken.Path, records[3]->Path);
  QCOMPARE(finish(first), std::tuple(5, 7, true));

  // A worker on a record that went away holds up nothing: its count is not reported.
  QVERIFY(queue.Enqueue(records[6].get()) && queue.Enqueue(records[5].get()));
  QVERIFY(queue.BeginPass(first) && queue.BeginPass(second));
  QVERIFY(queue.TakeNext(first, taken) && queue.TakeNext(second, taken));
  queue.ForgetRecord(records[5].get());
  QCOMPARE(finish(first), std::tuple(6, 9, true));
  QCOMPARE(std::get<0>(finish(second)), 0);
}

void TThumbQueueTest::pauseHoldsWorkersUntilTheNextWake() {
  TTestDir dir;
  TRecords records = MakeRecords(dir, {"a"});
  TWorkerThreadQueue queue;
  const int worker = queue.AddWorker();
  QVERIFY(queue.Enqueue(records[0].get()));
  queue.PauseWorkers();
  TWorkerThreadQueue::TTaken taken;
  QVERIFY(!queue.BeginPass(worker));
  QVERIFY(!queue.TakeNext(worker, taken));
  QCOMPARE(records[0]->ThumbState.load(), std::uint8_t(tsQueued));  // still waiting

  // A wake between a pass and the sleep is not lost: the wait returns at once.
  const std::atomic<bool> terminated{false};
  queue.WakeWorkers();
  queue.WaitForWork(worker, terminated);
  QVERIFY(queue.BeginPass(worker));
  QVERIFY(queue.TakeNext(worker, taken));
  QCOMPARE(taken.Path, records[0]->Path);
}

void TThumbQueueTest::workersHandleEveryRequestOnce() {
  TTestDir dir;
  QList<QByteArray> names;
  for (int index = 0; index < 12; ++index) {
    const QByteArray name = "p" + QByteArray::number(index) + ".png";
    const QSize size = index % 2 ? QSize(300, 150) : QSize(150, 300);
    QVERIFY(SavePicture(dir.Abs(name), size, "PNG"));
    names += name;
  }
  QVERIFY(dir.MakeFile("notes.unknown-type", "no picture in here"));
  names += "notes.unknown-type";
  QVERIFY(SavePicture(dir.Abs("gone.png"), QSize(20, 10), "PNG"));
  names += "gone.png";
  TRecords records = MakeRecords(dir, names);
  QVERIFY(::unlink(dir.Abs("gone.png").constData()) == 0);  // removed before its turn

  TWorkers workers(4);
  for (const auto& record : records) QVERIFY(workers.Queue.Enqueue(record.get()));
  workers.Queue.WakeWorkers();
  QTRY_COMPARE(workers.Queue.Finished(), 14);
  QTRY_VERIFY(!workers.Window.Handled.empty() && workers.Window.Stored > 0);

  std::map<const TFileRecord*, QImage> pictures;
  for (auto& finished : workers.Queue.TakeFinishedPictures())
    QVERIFY(pictures.emplace(finished.Record, std::move(finished.Picture)).second);
  QCOMPARE(pictures.size(), std::size_t(12));
  for (int index = 0; index < 12; ++index) {
    const TFileRecord& record = *records[std::size_t(index)];
    QCOMPARE(record.ThumbState.load(), std::uint8_t(tsFinished));
    const QImage& picture = pictures[&record];
    QCOMPARE(picture.format(), QImage::Format_RGB888);
    const bool wide = index % 2;
    QCOMPARE(picture.width() > picture.height(), wide);
  }
  // No source: never asked for again. Gone: done, without a picture.
  QCOMPARE(records[12]->ThumbState.load(), std::uint8_t(tsFetching));
  QCOMPARE(records[13]->ThumbState.load(), std::uint8_t(tsFinished));
  QCOMPARE(pictures.count(records[13].get()), std::size_t(0));

  // Every second record handled is reported, each count once, against all 14 requested; the
  // last one is even, and is reported once too.
  QTRY_COMPARE(workers.Window.Handled.size(), std::size_t(7));
  std::sort(workers.Window.Handled.begin(), workers.Window.Handled.end());
  QCOMPARE(workers.Window.Handled, (std::vector<std::int64_t>{2, 4, 6, 8, 10, 12, 14}));
  for (const std::int64_t requested : workers.Window.Requested) QCOMPARE(requested, 14);
}

void TThumbQueueTest::recordsFreedWhileWorkersRun() {
  // Whatever the interleaving, no worker may touch a record after it is freed, nor hand in a
  // picture for one whose picture was let go: run under the sanitizers, a slip shows as a use
  // after free or a race.
  TTestDir dir;
  QList<QByteArray> names;
  for (int index = 0; index < 40; ++index) {
    const QByteArray name = "p" + QByteArray::number(index) + ".jpg";
    QVERIFY(SavePicture(dir.Abs(name), QSize(640, 480), "JPEG"));
    names += name;
  }
  TWorkers workers(4);
  for (int round = 0; round < 3; ++round) {
    TRecords records = MakeRecords(dir, names);
    for (const auto& record : records) workers.Queue.Enqueue(record.get());
    workers.Queue.WakeWorkers();
    // A delete of every third row, then a new listing, while the workers are busy.
    const std::int32_t start = workers.Queue.Finished();
    QTRY_VERIFY(workers.Queue.Finished() > start + 2);
    for (std::size_t index = 0; index < records.size(); index += 3) {
      workers.Queue.ForgetRecord(records[index].get());
      records[index].reset();
    }
    // Pictures let go of (made or in the making) and asked for again at another side.
    std::vector<TFileRecord*> released;
    for (std::size_t index = 1; index < records.size(); index += 3)
      released.push_back(records[index].get());
    for (int again = 0; again < 3; ++again) {
      workers.Queue.ReleaseRecords(released);
      workers.Queue.SetSide(again % 2 ? 256 : 128);
      for (TFileRecord* record : released) QVERIFY(workers.Queue.Enqueue(record));
      workers.Queue.WakeWorkers();
    }
    for (const auto& finished : workers.Queue.TakeFinishedPictures())
      QVERIFY(std::any_of(records.begin(), records.end(), [&finished](const auto& record) {
        return record.get() == finished.Record;
      }));
    workers.Queue.ClearThumbnailQueue();
    workers.Queue.ForgetAllRecords();
  }
  // The last listing is handled in full.
  TRecords records = MakeRecords(dir, names);
  const std::int32_t before = workers.Queue.Requested();
  for (const auto& record : records) QVERIFY(workers.Queue.Enqueue(record.get()));
  workers.Queue.WakeWorkers();
  QTRY_VERIFY_WITH_TIMEOUT(
      std::all_of(records.begin(), records.end(),
                  [](const auto& record) { return record->ThumbState.load() == tsFinished; }),
      60000);
  QCOMPARE(workers.Queue.Requested(), before + 40);
  workers.Threads.clear();  // before the records go, as the window does
}

QTEST_MAIN(TThumbQueueTest)
#include "tst_thumbqueue.moc"
