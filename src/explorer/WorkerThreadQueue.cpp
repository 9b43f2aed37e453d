/*
 * Hands thumbnail requests to worker threads through one singly linked chain of records, threaded
 * through each record's NextInQueue and guarded by FLock. Records enter the chain through Enqueue
 * (tsNone to tsQueued), and the Forget methods unlink records that are about to be freed. Each
 * worker registers once with AddWorker, then starts a pass with BeginPass, claims records with
 * TakeNext (tsQueued to tsFetching), hands back each result through FinishTaken, and sleeps in
 * WaitForWork. Workers keep their own cursors into the chain instead of popping it, so removals
 * only flag their slots: Restart sends a cursor back to the head, and CurrentGone makes
 * FinishTaken drop its result instead of touching the record.
 */
#include "explorer/WorkerThreadQueue.h"

#include <unordered_set>

#include "explorer/FileNodeData.h"

bool TWorkerThreadQueue::Enqueue(TFileNodeData* record) {
  // Only this thread moves a record out of tsNone, so the test needs no lock.
  if (record == nullptr || record->ThumbState.load(std::memory_order_relaxed) != tsNone)
    return false;
  std::lock_guard lock(FLock);
  // The new tail must end the chain, so its link is reset whatever it held before.
  record->NextInQueue = nullptr;
  record->ThumbState.store(tsQueued, std::memory_order_relaxed);
  if (FHead == nullptr)
    FHead = FTail = record;
  else {
    FTail->NextInQueue = record;
    FTail = record;
  }
  // Counts every accepted request; FinishTaken counts the finishes apart from it.
  ++FRequested;
  return true;
}

void TWorkerThreadQueue::ClearThumbnailQueue() {
  std::lock_guard lock(FLock);
  // Only the queue's head and tail let go; the records keep their states and links.
  FHead = FTail = nullptr;
  // Cursors stand in the old chain, whose records are about to be freed.
  for (TWorkerSlot& slot : FWorkers) slot.Restart = true;
}

void TWorkerThreadQueue::ForgetRecord(TFileNodeData* record) {
  // A record never requested is in no chain and held by no worker.
  if (record == nullptr || record->ThumbState.load(std::memory_order_relaxed) == tsNone) return;
  std::lock_guard lock(FLock);
  ForgetLocked(record);
}

void TWorkerThreadQueue::ForgetRecords(const std::vector<TFileNodeData*>& records) {
  // The whole batch is unlinked in one pass over the chain, O(chain + records), instead of one
  // ForgetLocked search per record, O(chain × records).
  std::unordered_set<const TFileNodeData*> gone;
  for (TFileNodeData* record : records)
    if (record != nullptr && record->ThumbState.load(std::memory_order_relaxed) != tsNone)
      gone.insert(record);
  if (gone.empty()) return;
  std::lock_guard lock(FLock);
  TFileNodeData* previous = nullptr;
  for (TFileNodeData* node = FHead; node != nullptr;) {
    TFileNodeData* next = node->NextInQueue;
    // previous stays on the last kept node, so a run of gone nodes is skipped one by one, and the
    // tail falls back to it when the last node goes.
    if (gone.count(node) != 0) {
      if (previous == nullptr)
        FHead = next;
      else
        previous->NextInQueue = next;
      if (FTail == node) FTail = previous;
      node->NextInQueue = nullptr;
    } else {
      previous = node;
    }
    node = next;
  }
  // Slots are flagged, not repaired: each worker fixes its own cursor the next time it takes, and
  // drops its result when it finishes.
  for (TWorkerSlot& slot : FWorkers) {
    if (gone.count(slot.Cursor) != 0) slot.Restart = true;
    if (gone.count(slot.Current) != 0) slot.CurrentGone = true;
  }
}

void TWorkerThreadQueue::ForgetLocked(TFileNodeData* record) {
  // The chain is singly linked: find the predecessor. Deletes are rare and the chain holds
  // only records that were painted with thumbnails on.
  TFileNodeData* previous = nullptr;
  for (TFileNodeData* node = FHead; node != nullptr; previous = node, node = node->NextInQueue) {
    if (node != record) continue;
    if (previous == nullptr)
      FHead = node->NextInQueue;
    else
      previous->NextInQueue = node->NextInQueue;
    if (FTail == node) FTail = previous;
    break;
  }
  // Reset even when the record was not found in the chain, so it points nowhere.
  record->NextInQueue = nullptr;
  for (TWorkerSlot& slot : FWorkers) {
    if (slot.Cursor == record) slot.Restart = true;
    if (slot.Current == record) slot.CurrentGone = true;
  }
}

void TWorkerThreadQueue::ForgetAllRecords() {
  std::lock_guard lock(FLock);
  FHead = FTail = nullptr;
  for (TWorkerSlot& slot : FWorkers) {
    slot.Restart = true;
    if (slot.Current != nullptr) slot.CurrentGone = true;
  }
}

void TWorkerThreadQueue::PauseWorkers() {
  std::lock_guard lock(FLock);
  // Nothing is notified: a worker finds out at its next BeginPass or TakeNext.
  FPaused = true;
}

void TWorkerThreadQueue::WakeWorkers() {
  {
    std::lock_guard lock(FLock);
    FPaused = false;
    // A counter rather than a flag, so each worker can tell whether a wake came after its own
    // BeginPass.
    ++FWakes;
  }
  FWake.notify_all();
}

void TWorkerThreadQueue::WakeForStop() {
  {
    std::lock_guard lock(FLock);
    // Wakes the workers without unpausing them, so they leave WaitForWork and can see their
    // terminated flag.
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
  // Slots are reached only by index and under FLock, so growing the vector leaves every worker's
  // index valid.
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
  TFileNodeData* node = slot.Cursor;
  // Fetching and finished records stay in the chain and are skipped; the cursor stays on the
  // claimed record, which the next call skips because it is now tsFetching.
  while (node != nullptr && node->ThumbState.load(std::memory_order_relaxed) != tsQueued)
    node = node->NextInQueue;
  slot.Cursor = node;
  if (node == nullptr) return false;
  node->ThumbState.store(tsFetching, std::memory_order_relaxed);
  slot.Current = node;
  slot.CurrentGone = false;
  taken.Path = node->Path;
  // A new picture is asked for only when the record has none yet.
  taken.Extract = FHead != nullptr && node->Thumbnail.load(std::memory_order_relaxed) == nullptr;
  return true;
}

std::int32_t TWorkerThreadQueue::FinishTaken(int worker, QImage picture, bool finished) {
  // Made before the lock: a picture is published whole or not at all.
  QImage* stored = picture.isNull() ? nullptr : new QImage(std::move(picture));
  {
    std::lock_guard lock(FLock);
    TWorkerSlot& slot = FWorkers[std::size_t(worker)];
    // A record forgotten while the worker held it may already be freed, so CurrentGone keeps this
    // code from touching it.
    TFileNodeData* record = slot.CurrentGone ? nullptr : slot.Current;
    slot.Current = nullptr;
    slot.CurrentGone = false;
    if (record != nullptr) {
      // The first picture wins; the release store lets a reader that loads Thumbnail with acquire
      // see the whole QImage.
      if (stored != nullptr && record->Thumbnail.load(std::memory_order_relaxed) == nullptr) {
        record->Thumbnail.store(stored, std::memory_order_release);
        stored = nullptr;
      }
      if (finished) record->ThumbState.store(tsFinished, std::memory_order_relaxed);
    }
  }
  delete stored;  // the record went away (or had a picture) meanwhile
  // Every call is counted, published or not, and the total including this call is returned: the
  // third finish returns 3.
  return FFinished.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TWorkerThreadQueue::WaitForWork(int worker, const std::atomic<bool>& terminated) {
  std::unique_lock lock(FLock);
  TWorkerSlot& slot = FWorkers[std::size_t(worker)];
  const std::uint64_t seen = slot.SeenWakes;
  // Comparing with the count taken at BeginPass means a WakeWorkers that came between that pass
  // and this wait returns at once instead of being lost.
  FWake.wait(lock, [&] { return terminated.load() || FWakes != seen; });
}
