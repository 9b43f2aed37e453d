#include "core/ImageFetchThread.h"

#include <atomic>
#include <exception>
#include <memory>

#include "core/UEEvents.h"
#include "core/WorkerThreadQueue.h"
#include "platform/ExtractImage.h"

namespace {

std::atomic<TImageFetchThread::TBeforeFetchHook> gBeforeFetchHook{nullptr};

}  // namespace

void TImageFetchThread::SetBeforeFetchHook(TBeforeFetchHook hook) { gBeforeFetchHook.store(hook); }

TImageFetchThread::TImageFetchThread(QObject* window, TWorkerThreadQueue* queue)
    : FWindowHandle(window), FQueue(queue), FSlot(queue->AddWorker()) {}

TImageFetchThread::~TImageFetchThread() {
  Terminate();
  wait();
  AcquireThreadEnd(this);
}

void TImageFetchThread::Terminate() {
  FTerminated.store(true);
  FQueue->WakeForStop();
}

void TImageFetchThread::run() {
  while (!Terminated()) {
    if (FQueue->BeginPass(FSlot)) {
      TWorkerThreadQueue::TTaken taken;
      while (!Terminated() && FQueue->TakeNext(FSlot, taken))
        FetchOne(taken.Path, taken.Side, taken.Extract);
    }
    if (!Terminated()) FQueue->WaitForWork(FSlot, FTerminated);
  }
  ReleaseThreadEnd(this);
}

void TImageFetchThread::FetchOne(const QByteArray& path, int side, bool extract) {
  QImage picture;
  // Without a source the record stays tsFetching: it is never asked for again.
  bool finished = false;
  if (extract) {
    if (const TBeforeFetchHook hook = gBeforeFetchHook.load()) hook(path);
    try {
      std::unique_ptr<TExtractImage> extractor;
      if (GetExtractImage(path, extractor, &FTerminated) && !Terminated()) {
        if (ExtractThumbnail(*extractor, side, side, TThumbnailCacheUse::Consult, picture))
          finished = true;
      }
    } catch (const std::exception& error) {
      // The file or its folder could not be had: done, without a picture.
      qCWarning(lcWork, "no thumbnail for %s: %s", path.constData(), error.what());
      picture = QImage();
      finished = true;
    } catch (...) {
      qCWarning(lcWork, "no thumbnail for %s: an exception of unknown type", path.constData());
      picture = QImage();
      finished = true;
    }
  }
  const bool stored = !picture.isNull();
  const TWorkerThreadQueue::TFinishCount count =
      FQueue->FinishTaken(FSlot, std::move(picture), finished);
  // 0: the record went away meanwhile, and with it what there was to report.
  if (count.Handled == 0) return;
  // Every second record, to spare the window, and always the last one: the status ends on the
  // full count, not one short of it.
  if (count.Handled % 2 == 0 || count.Idle)
    PostToInterface(FWindowHandle, new TUEThumbProgressEvent(count.Handled, count.Requested));
  if (stored && FQueue->PictureStored())
    PostToInterface(FWindowHandle, new QEvent(static_cast<QEvent::Type>(WM_UE_THUMBSTORED)));
}
