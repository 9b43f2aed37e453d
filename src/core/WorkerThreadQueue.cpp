#include "core/WorkerThreadQueue.h"

#include <algorithm>
#include <utility>

#include "core/FileRecord.h"
#include "core/ThumbnailMemory.h"

bool TWorkerThreadQueue::Enqueue(TFileRecord* record) {
  // Only this thread moves a record out of tsNone, so the test needs no lock.
  if (record == nullptr || record->ThumbState.load(std::memory_order_relaxed) != tsNone)
    return false;
  std::lock_guard lock(FLock);
  record->NextInQueue = nullptr;
  record->ThumbState.store(tsQueued, std::memory_order_relaxed);
  if (FHead == nullptr)
    FHead = FTail = record;
  else {
    FTail->NextInQueue = record;
    FTail = record;
  }
  ++FRequested;
  ++FWaiting;
  return true;
}

bool TWorkerThreadQueue::Requeue(TFileRecord* record) {
  if (record == nullptr) return false;
  std::lock_guard lock(FLock);
  // A finished record is still linked: only forgetting or releasing unlinks one.
  if (record->ThumbState.load(std::memory_order_relaxed) != tsFinished) return false;
  // Its new picture may be finished but not yet taken by the interface thread, which still
  // holds the old one: asking again would make the same picture twice.
  if (std::any_of(FFinishedPictures.begin(), FFinishedPictures.end(),
                  [record](const TFinishedPicture& finished) { return finished.Record == record; }))
    return false;
  record->ThumbState.store(tsQueued, std::memory_order_relaxed);
  ++FRequested;
  ++FWaiting;
  return true;
}

void TWorkerThreadQueue::SetSide(int side) {
  std::lock_guard lock(FLock);
  FSide = side;
}

std::vector<TWorkerThreadQueue::TFinishedPicture> TWorkerThreadQueue::TakeFinishedPictures() {
  std::lock_guard lock(FLock);
  return std::exchange(FFinishedPictures, {});
}

void TWorkerThreadQueue::ClearThumbnailQueue() {
  std::lock_guard lock(FLock);
  FHead = FTail = nullptr;
  FWaiting = 0;
  FFinishedPictures.clear();
  // Cursors stand in the old chain, whose records are about to be freed.
  for (TWorkerSlot& slot : FWorkers) slot.Restart = true;
}

void TWorkerThreadQueue::ForgetRecord(TFileRecord* record) { ForgetRecords({record}); }

void TWorkerThreadQueue::ForgetRecords(const std::vector<TFileRecord*>& records) {
  Unlink(records, false);
}

void TWorkerThreadQueue::ReleaseRecords(const std::vector<TFileRecord*>& records) {
  Unlink(records, true);
}

void TWorkerThreadQueue::Unlink(const std::vector<TFileRecord*>& records, bool release) {
  std::unordered_set<const TFileRecord*> gone;
  // A record never requested is in no chain and held by no worker.
  for (TFileRecord* record : records)
    if (record != nullptr && record->ThumbState.load(std::memory_order_relaxed) != tsNone)
      gone.insert(record);
  if (gone.empty()) return;
  std::lock_guard lock(FLock);
  UnlinkLocked(gone, release);
}

void TWorkerThreadQueue::UnlinkLocked(const std::unordered_set<const TFileRecord*>& gone,
                                      bool release) {
  // The chain is singly linked: one walk finds every record's predecessor.
  TFileRecord* previous = nullptr;
  for (TFileRecord* node = FHead; node != nullptr;) {
    TFileRecord* next = node->NextInQueue;
    if (gone.count(node) != 0) {
      if (previous == nullptr)
        FHead = next;
      else
        previous->NextInQueue = next;
      if (FTail == node) FTail = previous;
      node->NextInQueue = nullptr;
      if (node->ThumbState.load(std::memory_order_relaxed) == tsQueued) --FWaiting;
      if (release) node->ThumbState.store(tsNone, std::memory_order_relaxed);
    } else {
      previous = node;
    }
    node = next;
  }
  std::erase_if(FFinishedPictures, [&gone](const TFinishedPicture& finished) {
    return gone.count(finished.Record) != 0;
  });
  for (TWorkerSlot& slot : FWorkers) {
    if (gone.count(slot.Cursor) != 0) slot.Restart = true;
    if (gone.count(slot.Current) != 0) slot.CurrentGone = true;
  }
}

void TWorkerThreadQueue::ForgetAllRecords() {
  std::lock_guard lock(FLock);
  FHead = FTail = nullptr;
  FWaiting = 0;
  FFinishedPictures.clear();
  for (TWorkerSlot& slot : FWorkers) {
    slot.Restart = true;
    if (slot.Current != nullptr) slot.CurrentGone = true;
  }
}

bool TWorkerThreadQueue::HoldsOnly(const std::function<bool(const TFileRecord*)>& listed) const {
  std::lock_guard lock(FLock);
  for (const TFileRecord* record = FHead; record != nullptr; record = record->NextInQueue)
    if (!listed(record)) return false;
  for (const TFinishedPicture& picture : FFinishedPictures)
    if (!listed(picture.Record)) return false;
  for (const TWorkerSlot& slot : FWorkers) {
    if (!slot.Restart && slot.Cursor != nullptr && !listed(slot.Cursor)) return false;
    if (!slot.CurrentGone && slot.Current != nullptr && !listed(slot.Current)) return false;
  }
  return true;
}

void TWorkerThreadQueue::PauseWorkers() {
  std::lock_guard lock(FLock);
  FPaused = true;
}

void TWorkerThreadQueue::WakeWorkers() {
  {
    std::lock_guard lock(FLock);
    FPaused = false;
    ++FWakes;
  }
  FWake.notify_all();
}

void TWorkerThreadQueue::WakeForStop() {
  {
    std::lock_guard lock(FLock);
    ++FWakes;
  }
  FWake.notify_all();
}

std::int32_t TWorkerThreadQueue::Requested() const {
  std::lock_guard lock(FLock);
  return FRequested;
}

int TWorkerThreadQueue::AddWorker() {
  std::lock_guard lock(FLock);
  FWorkers.emplace_back();
  return static_cast<int>(FWorkers.size()) - 1;
}

bool TWorkerThreadQueue::BeginPass(int worker) {
  std::lock_guard lock(FLock);
  TWorkerSlot& slot = FWorkers[std::size_t(worker)];
  // Wakes from here on are new to this worker: one that comes before it sleeps keeps it awake.
  slot.SeenWakes = FWakes;
  slot.Cursor = FHead;
  slot.Restart = false;
  return !FPaused;
}

bool TWorkerThreadQueue::TakeNext(int worker, TTaken& taken) {
  std::lock_guard lock(FLock);
  TWorkerSlot& slot = FWorkers[std::size_t(worker)];
  if (FPaused) return false;
  if (slot.Restart) {
    slot.Cursor = FHead;
    slot.Restart = false;
  }
  TFileRecord* node = slot.Cursor;
  while (node != nullptr && node->ThumbState.load(std::memory_order_relaxed) != tsQueued)
    node = node->NextInQueue;
  slot.Cursor = node;
  if (node == nullptr) return false;
  node->ThumbState.store(tsFetching, std::memory_order_relaxed);
  --FWaiting;
  slot.Current = node;
  slot.CurrentGone = false;
  slot.CurrentSide = FSide > 0 ? FSide : kLargestThumbnailSide;
  taken.Path = node->Path;
  taken.Side = slot.CurrentSide;
  taken.Extract = FHead != nullptr;
  return true;
}

TWorkerThreadQueue::TFinishCount TWorkerThreadQueue::FinishTaken(int worker, QImage picture,
                                                                 bool finished) {
  TFileRecord* record = nullptr;
  TFinishCount count;
  {
    std::lock_guard lock(FLock);
    TWorkerSlot& slot = FWorkers[std::size_t(worker)];
    record = slot.CurrentGone ? nullptr : slot.Current;
    slot.Current = nullptr;
    slot.CurrentGone = false;
    if (record != nullptr) {
      if (!picture.isNull())
        FFinishedPictures.push_back({record, std::move(picture), slot.CurrentSide});
      if (finished) record->ThumbState.store(tsFinished, std::memory_order_relaxed);
    }
    // Counted under the lock, so that the worker that ends the last record also holds the
    // highest count: the end is reported with the final figure.
    const std::int32_t handled = FFinished.fetch_add(1, std::memory_order_relaxed) + 1;
    if (record != nullptr) {
      count.Handled = handled;
      count.Requested = FRequested;
      count.Idle = FWaiting == 0 &&
                   std::none_of(FWorkers.begin(), FWorkers.end(), [](const TWorkerSlot& other) {
                     return other.Current != nullptr && !other.CurrentGone;
                   });
    }
  }
  // A picture of a record that went away meanwhile is freed here, outside the lock.
  picture = QImage();
  return count;
}

void TWorkerThreadQueue::WaitForWork(int worker, const std::atomic<bool>& terminated) {
  std::unique_lock lock(FLock);
  TWorkerSlot& slot = FWorkers[std::size_t(worker)];
  const std::uint64_t seen = slot.SeenWakes;
  FWake.wait(lock, [&] { return terminated.load() || FWakes != seen; });
}
