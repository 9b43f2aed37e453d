#pragma once

#include <QEvent>
#include <QLoggingCategory>

#include <cstdint>
#include <memory>
#include <utility>

class QObject;

// The events that workers post to the main window. Workers never touch a model or a widget;
// they reach the window only through these, posted with PostToInterface, and the window acts on
// them on the interface thread, all in one handler (its event()). The numbers are fixed (not
// registered at run time) so that every part of the program agrees on them; all lie above
// QEvent::User.
constexpr int WM_UE_PROGRESS = 1125;       // TUEProgressEvent, from the background work thread
constexpr int WM_UE_THUMBPROGRESS = 1126;  // TUEThumbProgressEvent, from the thumbnail workers
constexpr int WM_UE_SCANBATCH = 1127;      // TUEBatchEvent<TScanBatch>, rows a scan finished
constexpr int WM_UE_DIGESTBATCH = 1128;    // TUEBatchEvent<TDigestBatch>, digests, selections
// A plain QEvent from a thumbnail worker: pictures were stored, the views may repaint. At most
// one is waiting at a time.
constexpr int WM_UE_THUMBSTORED = 1129;
constexpr int WM_UE_FILEOPBATCH =
    1130;  // TUEBatchEvent<TFileOpBatch>, a copy's or delete's outcomes
// A plain QEvent from the background work thread, the last thing its run does: everything it
// handed over was posted before it, and the window stops waiting when it arrives. The end is
// told by the thread itself rather than by QThread::finished, whose emission happens in the Qt
// library after run() and could not be ordered for a thread sanitizer.
constexpr int WM_UE_ENDED = 1131;

// Whether an event is one that a worker posted: the numbers above are consecutive.
constexpr bool IsWorkerEvent(int type) { return type >= WM_UE_PROGRESS && type <= WM_UE_ENDED; }

// Progress of the background work: the scan posts (percentage of the drive's used space
// listed so far, 100), the passes (rows handled so far, rows at the start).
class TUEProgressEvent : public QEvent {
 public:
  TUEProgressEvent(std::int64_t done, std::int64_t total)
      : QEvent(static_cast<QEvent::Type>(WM_UE_PROGRESS)), FDone(done), FTotal(total) {}

  std::int64_t Done() const { return FDone; }
  std::int64_t Total() const { return FTotal; }

 private:
  std::int64_t FDone;
  std::int64_t FTotal;
};

// Progress of the thumbnail workers: pictures handled of those requested.
class TUEThumbProgressEvent : public QEvent {
 public:
  TUEThumbProgressEvent(std::int64_t handled, std::int64_t requested)
      : QEvent(static_cast<QEvent::Type>(WM_UE_THUMBPROGRESS)),
        FHandled(handled),
        FRequested(requested) {}

  std::int64_t Handled() const { return FHandled; }
  std::int64_t Requested() const { return FRequested; }

 private:
  std::int64_t FHandled;
  std::int64_t FRequested;
};

// A batch of finished work handed from a worker to the interface thread: the worker builds
// the batch (rows with filled records, digests, outcomes of a file command) and gives up
// ownership; the receiver takes it out with TakeFrom and applies it. Each batch type has its own
// event number, named by specialising TBatchEventNumber next to the batch's producer, so an event
// can only ever hold the batch type its number stands for. A batch that nobody takes (the event
// was dropped, or the receiver was destroyed first) is freed with the event, so nothing leaks.
template <class TBatch>
struct TBatchEventNumber;  // static constexpr int Value

template <class TBatch>
class TUEBatchEvent : public QEvent {
 public:
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(TBatchEventNumber<TBatch>::Value);

  explicit TUEBatchEvent(std::unique_ptr<TBatch> batch) : QEvent(kType), FBatch(std::move(batch)) {}

  // The batch of an event of this batch's number, taken out; nullptr for any other event and
  // for one taken already.
  static std::unique_ptr<TBatch> TakeFrom(QEvent* event) {
    if (event->type() != kType) return nullptr;
    return std::move(static_cast<TUEBatchEvent*>(event)->FBatch);
  }

 private:
  std::unique_ptr<TBatch> FBatch;
};

// The one way work reaches the interface thread: posts `event` to `receiver`, which takes it
// over; with no receiver the event is freed at once. Everything the worker wrote before the post
// (the batch, the records in it) is visible to the receiver when it handles the event. Qt orders
// the two inside its own library, where a thread sanitizer cannot see it, so the post and
// AcquirePostedEvent say so themselves.
void PostToInterface(QObject* receiver, QEvent* event);

// The acquire that pairs with PostToInterface's release, for the thread sanitizer (a no-op in
// other builds): called by the receiver first thing for every event a worker posted.
void AcquirePostedEvent(const QEvent* event);

// Failures of workers, with the exception's text: off unless QT_LOGGING_RULES turns on
// "veskora.work", as nobody but a developer can act on them.
Q_DECLARE_LOGGING_CATEGORY(lcWork)

// The same release and acquire for a thread's end: whatever a thread wrote before
// ReleaseThreadEnd(token) is visible after AcquireThreadEnd(token), called once the thread is
// known to have ended (after its WM_UE_ENDED arrived and QThread::wait returned). Each worker's
// run ends with ReleaseThreadEnd(this). Neither transfers ownership of anything.
void ReleaseThreadEnd(const void* token);
void AcquireThreadEnd(const void* token);
