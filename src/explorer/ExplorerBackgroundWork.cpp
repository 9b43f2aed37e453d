// Running a background task from the window: disabling it, waiting for the worker with the
// event loop running, taking the worker's progress notices and row batches, and the clean-up
// that restores the window however the task ends.

#include <QApplication>
#include <QEventLoop>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTimer>

#include "core/FolderScan.h"
#include "core/ScanIcons.h"
#include "core/UEEvents.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/FileTypeIcons.h"
#include "explorer/ImageList.h"
#include "explorer/ProgramLauncherProgress.h"
#include "explorer/StatusBar.h"
#include "explorer/UniversalExplorerForm.h"

bool TUniversalExplorerForm::event(QEvent* event) {
  // Before anything of the event is read, its type included: a worker wrote all of it.
  AcquirePostedEvent(event);
  const int type = static_cast<int>(event->type());
  switch (type) {
    case WM_UE_PROGRESS: {
      const auto* progress = static_cast<TUEProgressEvent*>(event);
      WMUEProgress(progress->Done(), progress->Total());
      return true;
    }
    case WM_UE_THUMBPROGRESS: {
      const auto* progress = static_cast<TUEThumbProgressEvent*>(event);
      WMUEThumbProgress(progress->Handled(), progress->Requested());
      return true;
    }
    case WM_UE_THUMBSTORED:
      FThumbnails->PicturesStored();
      return true;
    case WM_UE_SCANBATCH:
      if (const auto batch = TUEBatchEvent<TScanBatch>::TakeFrom(event)) ApplyScanBatch(*batch);
      return true;
    case WM_UE_DIGESTBATCH:
      if (const auto batch = TUEBatchEvent<TDigestBatch>::TakeFrom(event)) ApplyDigestBatch(*batch);
      return true;
    case WM_UE_FILEOPBATCH:
      if (const auto batch = TUEBatchEvent<TFileOpBatch>::TakeFrom(event)) ApplyFileOpBatch(*batch);
      return true;
    case WM_UE_ENDED:
      if (FTaskLoop) FTaskLoop->quit();
      return true;
    default:
      return QMainWindow::event(event);
  }
}

TUniversalExplorerForm::TBusyScope::TBusyScope(TUniversalExplorerForm& window,
                                               const QString& caption, TOnClose onClose,
                                               std::function<QString()> closingText)
    : FWindow(window), FClosingText(std::move(closingText)), FFocus(window.focusWidget()) {
  FWindow.FTaskRunning = true;
  FWindow.FTaskOnClose = onClose;
  FWindow.FCancelState->Cancelled = false;
  FWindow.MainPanel->setEnabled(false);
  FWindow.UpdateCommands();
  FWindow.StatusBar->SetCancelActive(true);
  FWindow.FProgressBar->setEnabled(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FWindow.FProgressClock.FTaskCaption = caption;
  FWindow.SetStatusText(caption);
  QCoreApplication::processEvents();
}

TUniversalExplorerForm::TBusyScope::~TBusyScope() {
  FWindow.FProgressBar->setValue(0);
  FWindow.FProgressBar->setEnabled(false);
  FWindow.StatusBar->SetCancelActive(false);
  SetLauncherProgressState(TLauncherProgressState::None);
  FWindow.SetStatusText(FClosingText ? FClosingText()
                                     : ViewingStatusText(FWindow.FileListView->Model()->rowCount(),
                                                         FWindow.FTotalBytes));
  FWindow.FileListView->viewport()->update();
  // The commands are back before the panel is, so that the focus can return to a button.
  FWindow.FTaskRunning = false;
  FWindow.UpdateCommands();
  FWindow.MainPanel->setEnabled(true);
  if (FFocus && FFocus->isVisible() && FFocus->isEnabled() && !FFocus->hasFocus())
    FFocus->setFocus(Qt::OtherFocusReason);
  QApplication::restoreOverrideCursor();
  QCoreApplication::processEvents();
  if (FWindow.FCloseRequested) {
    FWindow.FCloseRequested = false;
    FWindow.close();
  }
}

void TUniversalExplorerForm::RunBackgroundTask(TBackThreadMode mode,
                                               std::unique_ptr<TUEBackThread> thread,
                                               const QString& caption,
                                               const std::function<void()>& onEnded,
                                               std::function<QString()> closingText) {
  if (FTaskRunning || !thread) return;
  const bool onlyReads = mode == btmScan || mode == btmHashes || mode == btmDuplicates;
  const TBusyScope busy(*this, caption, onlyReads ? TOnClose::Cancel : TOnClose::Finish,
                        std::move(closingText));
  // Runs before the busy scope ends. The worker has ended unless the interface thread itself
  // failed during the wait; then it is asked to stop, and deleting it waits for that.
  const auto freeWorker = qScopeGuard([&] {
    if (thread && !thread->isFinished()) FCancelState->Cancelled = true;
    thread.reset();
    FileListView->SetRepaintSuspended(false);
  });
  if (mode == btmScan) FileListView->SetRepaintSuspended(true);
  if (OnWorkerStarted) thread->SetPrologue(OnWorkerStarted);

  // The loop handles progress, row batches, repaints and the Cancel panel until the worker's
  // WM_UE_ENDED, its last notice, arrives; it is posted, so it is handled inside exec() even
  // when the worker ends first. Then the thread is waited for, which takes at most the moment
  // Qt needs to finish it.
  QEventLoop loop;
  FTaskLoop = &loop;
  thread->start();
  loop.exec();
  FTaskLoop = nullptr;
  thread->wait();
  AcquireThreadEnd(thread.get());

  // What the worker handed over last belongs to this run and is taken before the closing
  // count; the last progress notices too, so that none lands on the closing text afterwards.
  for (const int type : {WM_UE_SCANBATCH, WM_UE_DIGESTBATCH, WM_UE_FILEOPBATCH, WM_UE_PROGRESS})
    QCoreApplication::sendPostedEvents(this, type);
  if (mode == btmScan) {
    FTotalBytes = thread->TotalBytes();
    FileListView->SetRepaintSuspended(false);
  }
  if (onEnded) onEnded();
}

void TUniversalExplorerForm::WMUEProgress(std::int64_t done, std::int64_t total) {
  const TProgressDisplay display = FProgressClock.Update(done, total, TProgressClock::NowMs());
  if (!display.Changed) return;
  FProgressBar->setRange(0, display.Maximum);
  FProgressBar->setValue(display.Position);
  SetLauncherProgressValue(static_cast<std::uint64_t>(FProgressBar->value()),
                           static_cast<std::uint64_t>(FProgressBar->maximum()));
  SetStatusText(display.StatusText);
}

void TUniversalExplorerForm::ApplyScanBatch(TScanBatch& batch) {
  FScanIcons->Apply(batch);
  FileListView->Model()->AppendRows(std::move(batch.Rows));
}
