#pragma once

#include <QByteArray>
#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <vector>

struct TFileRecord;

// The thumbnail requests: a chain of the list's own records, linked through NextInQueue and
// shared by the thumbnail workers, which take the oldest waiting record first and make its
// picture at the side the window asks for at that moment (SetSide).
//
// The queue owns no record. A taken record stays linked (workers skip records that are no
// longer tsQueued), so a record is in the chain at most once, from its first request until it
// is forgotten or released; a request again (Requeue) marks it waiting where it stands.
// FRequested and FFinished count from the queue's creation and are never reset.
//
// Workers never write a record's picture: a finished picture waits here until the window
// takes it (TakeFinishedPictures), so that only the interface thread, which paints pictures,
// replaces and frees them.
//
// Records go away under the workers (a new listing frees every record, a delete frees one), so
// the window tells the queue before it frees any (ForgetAllRecords, ForgetRecord): the chain
// is unlinked around them, their finished pictures are dropped, and a worker whose cursor or
// running extraction was on one of them restarts from the head and drops its picture. Together
// with one lock held for every step a worker takes on a record, no worker reads, follows or
// stores into a freed record. ReleaseRecords does the same for records that stay listed but
// whose pictures the window let go: they can be requested again.
//
// One lock, FLock, held only for short list steps, never during an extraction and never while
// waking the workers. Sleeping workers wait on it with a wake count, so a wake that comes while
// a worker is about to sleep is never lost.
class TWorkerThreadQueue {
 public:
  TWorkerThreadQueue() = default;
  TWorkerThreadQueue(const TWorkerThreadQueue&) = delete;
  TWorkerThreadQueue& operator=(const TWorkerThreadQueue&) = delete;

  // Interface thread.

  // Appends a record in state tsNone: it becomes tsQueued. False, and nothing changes, for a
  // record that was requested before. The caller wakes the workers afterwards.
  bool Enqueue(TFileRecord* record);
  // Asks again for a finished record (its picture is to be made at a larger side): it becomes
  // tsQueued where it stands in the chain. False, and nothing changes, for any other state and
  // while its last picture waits to be taken.
  bool Requeue(TFileRecord* record);
  // The side pictures are made at from the next record a worker takes.
  void SetSide(int side);
  // A picture a worker made, for the window to take.
  struct TFinishedPicture {
    TFileRecord* Record = nullptr;
    QImage Picture;
    int Side = 0;  // the side it was asked for; the picture may be smaller
  };
  std::vector<TFinishedPicture> TakeFinishedPictures();
  // Empties the chain; counters and record states stay.
  void ClearThumbnailQueue();
  // Before the list frees records: they are unlinked, and no worker touches them again.
  void ForgetRecord(TFileRecord* record);
  // The same for many records at once: one walk of the chain under one lock.
  void ForgetRecords(const std::vector<TFileRecord*>& records);
  void ForgetAllRecords();
  // The window let go of these records' pictures: they leave the chain as forgotten records do
  // and return to tsNone, to be requested again when painted again.
  void ReleaseRecords(const std::vector<TFileRecord*>& records);
  // Pause: workers go to sleep at their next step and stay asleep until WakeWorkers.
  void PauseWorkers();
  // Ends a pause and wakes every sleeping worker.
  void WakeWorkers();

  std::int32_t Requested() const;
  // Whether every record the queue may still touch (the chain, the workers' cursors and taken
  // records, the finished pictures waiting) passes `listed`, which is given addresses only and
  // must not read them. The chain is followed only through records that pass. For consistency
  // checks.
  bool HoldsOnly(const std::function<bool(const TFileRecord*)>& listed) const;
  std::int32_t Finished() const { return FFinished.load(std::memory_order_relaxed); }

  // Worker threads.

  // A work slot per worker: where its cursor stands and the record it works on.
  int AddWorker();
  // Puts the worker's cursor on the head; false when it is paused.
  bool BeginPass(int worker);
  // The record a worker takes: a copy of what it needs, so the extraction runs without the
  // lock and without touching the record.
  struct TTaken {
    QByteArray Path;
    int Side = 0;          // the picture's largest width and height
    bool Extract = false;  // false: the queue was emptied
  };
  // Advances the worker's cursor past records not tsQueued and takes the next one (tsFetching).
  // False when the chain has no more queued records, or the workers are paused.
  bool TakeNext(int worker, TTaken& taken);
  // What a worker reports of a record it has ended.
  struct TFinishCount {
    // The new FFinished, or 0 when the record went away meanwhile: the progress of a listing
    // no longer shown is not reported.
    std::int32_t Handled = 0;
    std::int32_t Requested = 0;  // FRequested at that moment
    // Nothing is left to do for now: no queued record waits in the chain and no other worker
    // is on a listed record. The count is the last one until something new is requested.
    bool Idle = false;
  };
  // Ends the taken record: keeps the picture for the window when there is one and the record
  // is still listed; `finished` moves it to tsFinished.
  TFinishCount FinishTaken(int worker, QImage picture, bool finished);
  // Sleeps until a wake that came after the worker's last BeginPass, or until `terminated`.
  void WaitForWork(int worker, const std::atomic<bool>& terminated);
  // Wakes every worker so that it sees its terminated flag.
  void WakeForStop();

  // Repaint notices: a worker that stored a picture tells the window only when no notice is
  // waiting already (true: post one); the window takes the notice before it repaints.
  bool PictureStored() { return !FNoticePending.exchange(true); }
  void TakePictureNotice() { FNoticePending.store(false); }

 private:
  struct TWorkerSlot {
    TFileRecord* Cursor = nullptr;
    TFileRecord* Current = nullptr;  // the record taken and not yet finished
    int CurrentSide = 0;             // the side Current's picture is made at
    bool Restart = false;            // the cursor's record is gone: start again at the head
    bool CurrentGone = false;        // the taken record was freed: its picture is dropped
    std::uint64_t SeenWakes = 0;
  };

  // Unlinks the records, drops their finished pictures and keeps workers off them; `release`
  // also returns them to tsNone.
  void Unlink(const std::vector<TFileRecord*>& records, bool release);
  void UnlinkLocked(const std::unordered_set<const TFileRecord*>& gone, bool release);

  mutable std::mutex FLock;
  std::condition_variable FWake;
  TFileRecord* FHead = nullptr;
  TFileRecord* FTail = nullptr;
  int FSide = 0;
  std::vector<TFinishedPicture> FFinishedPictures;
  std::int32_t FRequested = 0;
  // The records of the chain in state tsQueued, taken by no worker yet.
  std::int32_t FWaiting = 0;
  std::atomic<std::int32_t> FFinished{0};
  bool FPaused = false;
  std::uint64_t FWakes = 0;
  std::vector<TWorkerSlot> FWorkers;
  std::atomic<bool> FNoticePending{false};
};
