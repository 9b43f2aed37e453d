/*
 * Reads the dates of listed pictures and videos on the worker thread and writes them into the
 * records on the interface thread. ReadListed fills FJobs and FSlots and starts the timer. Work
 * takes one job at a time and files its result under FLock. Each tick, Deliver applies the results
 * and updates the progress text. RecordsAboutToBeFreed keeps FSlots from pointing at freed
 * records.
 */
#include "explorer/TakenDatesReader.h"

#include "core/FileColumns.h"
#include "core/FileRecord.h"
#include "explorer/FileListModel.h"

#include <QTimer>

#include <malloc.h>

#include <string_view>
#include <unordered_set>

namespace {

constexpr int kImageCategory = 2;  // "Image Files" in the file-type index
constexpr int kVideoCategory = 3;  // "Video Files"
// Results reach the list a few times a second: often enough to watch, seldom enough that the
// repaints cost nothing next to the reads.
constexpr int kDeliverMs = 150;

}  // namespace

TTakenDatesReader::TTakenDatesReader(TFileListModel* model, const TFileTypeIndex* types,
                                     std::function<void(const QString&)> setStatusText,
                                     std::function<QString()> statusText, QObject* parent)
    : QObject(parent),
      FModel(model),
      FTypes(types),
      FSetStatusText(std::move(setStatusText)),
      FStatusText(std::move(statusText)),
      FDeliverTimer(new QTimer(this)),
      FWorker([this] { Work(); }) {
  FDeliverTimer->setInterval(kDeliverMs);
  connect(FDeliverTimer, &QTimer::timeout, this, &TTakenDatesReader::Deliver);
  connect(model, &TFileListModel::RecordsAboutToBeFreed, this,
          &TTakenDatesReader::RecordsAboutToBeFreed);
}

TTakenDatesReader::~TTakenDatesReader() {
  {
    // The worker sees the stop and the empty queue together, so at most the file in hand is
    // finished.
    const std::lock_guard lock(FLock);
    FStop = true;
    FJobs.clear();
  }
  FWake.notify_all();
  FWorker.join();
}

void TTakenDatesReader::ReadListed() {
  std::vector<TJob> jobs;
  std::uint64_t generation = 0;
  {
    const std::lock_guard lock(FLock);
    generation = FGeneration;
  }
  // Records queued before and not yet answered keep their place.
  const std::unordered_set<const TFileRecord*> queued(FSlots.begin(), FSlots.end());
  for (int row = 0, rows = FModel->rowCount(); row < rows; ++row) {
    TFileRecord* record = FModel->Record(row);
    if (record->TakenSource != tkUnread) continue;
    const QByteArrayView ext = record->Ext();
    const int category = FileTypeOf(*FTypes, std::string_view(ext.data(), std::size_t(ext.size())));
    if (category != kImageCategory && category != kVideoCategory) continue;
    if (!queued.empty() && queued.count(record)) continue;
    // A job copies the path and knows its record only by slot, the index FSlots.size() had before
    // the push.
    jobs.push_back({record->Path, record->NameStart, generation, FSlots.size()});
    FSlots.push_back(record);
  }
  if (jobs.empty()) return;
  FTotal += std::int64_t(jobs.size());
  {
    const std::lock_guard lock(FLock);
    FJobs.insert(FJobs.end(), std::make_move_iterator(jobs.begin()),
                 std::make_move_iterator(jobs.end()));
  }
  FWake.notify_one();
  // Nothing has been handled yet in this run, so the current text is what the reader puts back at
  // the end.
  if (FHandled == 0) {
    FStatusBefore = FStatusText();
    FProgressShown.clear();
  }
  FDeliverTimer->start();
}

void TTakenDatesReader::RecordsAboutToBeFreed(const TRecordRelease& release) {
  if (FSlots.empty()) return;
  if (release.All) {
    {
      const std::lock_guard lock(FLock);
      ++FGeneration;
      FJobs.clear();
      FResults.clear();
    }
    FSlots.clear();
    // A run cleared this way emits no Finished.
    FHandled = FTotal = 0;
    FDeliverTimer->stop();
    return;
  }
  const std::unordered_set<const TFileRecord*> gone(release.Records.begin(), release.Records.end());
  // A freed record's slot turns null but stays in place, so the slot indices of later jobs still
  // match their records.
  for (TFileRecord*& record : FSlots)
    if (record && gone.count(record)) record = nullptr;
}

void TTakenDatesReader::Deliver() {
  std::vector<TResult> results;
  std::uint64_t generation = 0;
  {
    const std::lock_guard lock(FLock);
    // The swap takes all results at once, so the worker waits on the lock only for that long.
    results.swap(FResults);
    generation = FGeneration;
  }
  for (const TResult& result : results) {
    if (result.Generation != generation) continue;
    // A result counts even when its record was freed, so FHandled still reaches FTotal.
    ++FHandled;
    TFileRecord* record = FSlots[result.Slot];
    if (!record) continue;
    record->SetTaken(result.Found.Source, result.Found.WallClockMs);
    if (record->TakenSource != tkNone) FModel->RecordChanged(FModel->RowOf(record), fcTaken);
  }
  if (FHandled < FTotal) {
    if (!results.empty()) {
      // With 3 of 10 outcomes in, this reads "Reading dates taken: 3 of 10". A tick that brings no
      // results leaves the text as it is.
      FProgressShown = QStringLiteral("Reading dates taken: %1 of %2").arg(FHandled).arg(FTotal);
      FSetStatusText(FProgressShown);
    }
    return;
  }
  FDeliverTimer->stop();
  // Slots are cleared only once every job has its outcome, so the next ReadListed numbers them
  // from zero.
  FSlots.clear();
  FHandled = FTotal = 0;
  // The text is put back only if it is still this reader's last progress text; a message written
  // since then stays.
  if (!FProgressShown.isEmpty() && FStatusText() == FProgressShown) FSetStatusText(FStatusBefore);
  FProgressShown.clear();
  emit Finished();
}

void TTakenDatesReader::Work() {
  std::unique_lock lock(FLock);
  for (;;) {
    // The stop flag is checked before any job, so the destructor ends the loop even when jobs are
    // left.
    FWake.wait(lock, [this] { return FStop || !FJobs.empty(); });
    if (FStop) return;
    TJob job = std::move(FJobs.front());
    FJobs.pop_front();
    // The read runs without the lock, and so does malloc_trim below, so the interface thread's
    // short locks are not held up.
    lock.unlock();
    const QByteArrayView name = QByteArrayView(job.Path).sliced(job.NameStart);
    TTakenFound found = FindTaken(job.Path, name);
    lock.lock();
    // A result of a generation the list has left behind is dropped here already.
    if (job.Generation == FGeneration) FResults.push_back({job.Generation, job.Slot, found});
    // A burst of reads leaves freed buffers and parser leftovers in the heap: hand them back
    // once the queue runs empty, so that the dates themselves are what the reading leaves.
    if (FJobs.empty()) {
      lock.unlock();
      ::malloc_trim(0);
      lock.lock();
    }
  }
}
