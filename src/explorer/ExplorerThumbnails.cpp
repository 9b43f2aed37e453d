// Thumbnails on the window: the four workers and their queue, "Show Thumbs" and its two menu
// items, the Thumbnail column's cells, the workers' progress and the repaints that show their
// pictures.

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/ImageFetchThread.h"
#include "core/ThumbnailMemory.h"
#include "core/UEEvents.h"
#include "core/WorkerThreadQueue.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/ThumbnailCells.h"
#include "explorer/UniversalExplorerUnit.h"
#include "graph/MetroItemTimeline.h"
#include "graph/VeskoraXGraphUtils.h"
#include "platform/ShellObjHelper.h"

namespace {

Q_LOGGING_CATEGORY(lcThumbnails, "veskora.thumbnails", QtWarningMsg)

// How long closing waits for the workers beyond the thumbnailers' time limit. A stopped
// thumbnailer is killed at once; this leaves time for it to be reaped and for a decoder to
// finish the picture it is on.
constexpr std::chrono::milliseconds kStopGrace{2000};
// How often closing looks whether the stopped workers have ended, handling events between.
constexpr qint64 kStopPollMs = 20;

constexpr const char* kNoticeRelayName = "thumbNoticeRelay";

// The workers post their notices here, not to the window, and the relay hands them on. A
// worker that closing gives up on (StopThumbnailWorkers) keeps the relay after the window has
// gone; from then on what it posts is dropped.
class TThumbNoticeRelay : public QObject {
 public:
  explicit TThumbNoticeRelay(QObject* window) : QObject(window), FWindow(window) {
    setObjectName(QLatin1String(kNoticeRelayName));
  }

  bool event(QEvent* event) override {
    // Before anything of the event is read, its type included: a worker wrote all of it.
    AcquirePostedEvent(event);
    const int type = static_cast<int>(event->type());
    if (type != WM_UE_THUMBPROGRESS && type != WM_UE_THUMBSTORED) return QObject::event(event);
    if (FWindow) QCoreApplication::sendEvent(FWindow, event);
    return true;
  }

 private:
  QPointer<QObject> FWindow;
};

// Workers that did not end in time when the window closed, with the queue and the relay they
// use. Kept for the rest of the run and never freed: a thread object must not be freed while
// its thread runs, and the program may well end first. Interface thread only.
struct TGivenUpThumbWorkers {
  std::vector<std::unique_ptr<TImageFetchThread>> Workers;
  std::unique_ptr<TWorkerThreadQueue> Queue;
  QObject* Relay = nullptr;
};

std::vector<TGivenUpThumbWorkers*>& GivenUpThumbWorkers() {
  // Never destroyed, for the reason above.
  static auto* const list = new std::vector<TGivenUpThumbWorkers*>;
  return *list;
}

}  // namespace

void TUniversalExplorerForm::CreateThumbnailWorkers() {
  FThumbQueue = std::make_unique<TWorkerThreadQueue>();
  FThumbCells = std::make_unique<TThumbnailCellCache>();
  FThumbMemory = std::make_unique<TThumbnailMemory>(kThumbnailMemoryBudget);
  auto* relay = new TThumbNoticeRelay(this);
  for (int index = 0; index < kThumbnailWorkers; ++index) {
    FFetchThreads.push_back(std::make_unique<TImageFetchThread>(relay, FThumbQueue.get()));
    // A worker with nothing queued sleeps until the first request.
    FFetchThreads.back()->start();
  }

  FThumbRepaintTimer = new QTimer(this);
  FThumbRepaintTimer->setSingleShot(true);
  FThumbRepaintTimer->setInterval(kThumbRepaintMs);
  connect(FThumbRepaintTimer, &QTimer::timeout, this, [this] { ShowStoredThumbnails(); });

  // Before the list frees records, the workers let go of them and the scaled pictures (keyed
  // by pictures that go with the records) are dropped.
  TFileListModel* model = FileListView->Model();
  connect(
      model, &TFileListModel::RecordsAboutToBeFreed, this, [this](const TRecordRelease& release) {
        FThumbCells->Clear();
        if (release.All) {
          FThumbQueue->ForgetAllRecords();
          // Progress the workers posted for the records going now is dropped when it
          // arrives: the status shows the new listing, not the count of the old one.
          FThumbHandledShown = std::max<std::int64_t>(FThumbHandledShown, FThumbQueue->Finished());
          FThumbMemory->Clear();
          FRowsLosingSelection.clear();
          return;
        }
        const std::vector<TFileNodeData*>& records = release.Records;
        FThumbQueue->ForgetRecords(records);
        for (const TFileNodeData* record : records) FThumbMemory->Forget(record);
        if (!FRowsLosingSelection.empty()) {
          const std::unordered_set<TFileNodeData*> gone(records.begin(), records.end());
          std::erase_if(FRowsLosingSelection,
                        [&gone](TFileNodeData* record) { return gone.count(record) != 0; });
        }
      });

  FileListView->OnBeforeCellPaint = [this](QPainter* painter, TFileNodeData* record,
                                           const QRect& rect) {
    FileListViewBeforeCellPaint(painter, record, rect);
  };
}

void TUniversalExplorerForm::StopThumbnailWorkers(bool handleEvents) {
  for (const auto& worker : FFetchThreads) worker->Terminate();
  // A worker inside an extraction ends once the extraction returns: a thumbnailer is killed as
  // soon as it sees the flag, a decoder reads only the file asked for. Meanwhile the window
  // keeps handling events when asked to.
  const auto limit =
      std::min<std::chrono::milliseconds>(ThumbnailerTimeLimit(), std::chrono::hours(24));
  const QDeadlineTimer deadline(limit + kStopGrace);
  bool allEnded = true;
  for (const auto& worker : FFetchThreads) {
    if (!handleEvents) {
      // A plain wait is enough: a worker never waits for the interface thread.
      allEnded = worker->wait(deadline);
    } else {
      // Looked at every kStopPollMs, events handled meanwhile: a stopped worker ends within a
      // few milliseconds, and closing should not wait on a notice from a thread that may not
      // answer.
      while (!worker->wait(QDeadlineTimer(0))) {
        if (deadline.hasExpired()) {
          allEnded = false;
          break;
        }
        QEventLoop loop;
        QTimer::singleShot(std::clamp<qint64>(deadline.remainingTime(), 1, kStopPollMs), &loop,
                           &QEventLoop::quit);
        loop.exec();
      }
    }
    if (!allEnded) break;
  }
  if (allEnded) return;

  // A worker still inside an extraction now waits on a file system that does not answer. The
  // window ends without it: the workers, their queue and the relay go to the list above, and
  // the window goes on with an idle queue of its own. The records stay the list's: the queue
  // lets go of them first, so that the worker, should it ever return, touches none.
  qCInfo(lcThumbnails) << "a thumbnail worker did not stop in time and is left running";
  FThumbQueue->ForgetAllRecords();
  auto* givenUp = new TGivenUpThumbWorkers;
  givenUp->Workers = std::exchange(FFetchThreads, {});
  givenUp->Queue = std::exchange(FThumbQueue, std::make_unique<TWorkerThreadQueue>());
  givenUp->Relay = findChild<QObject*>(QLatin1String(kNoticeRelayName), Qt::FindDirectChildrenOnly);
  if (givenUp->Relay) givenUp->Relay->setParent(nullptr);
  GivenUpThumbWorkers().push_back(givenUp);
}

void TUniversalExplorerForm::RequestThumbnail(TFileNodeData* record) {
  if (!showThumbsBtn->isChecked() || record == nullptr) return;
  const int side = ThumbnailSideWanted();
  if (side != FThumbSideAsked) {
    FThumbSideAsked = side;
    FThumbQueue->SetSide(side);
  }
  // A held picture made smaller than the pictures are now drawn is made again at the new side;
  // it is shown as it is meanwhile.
  const bool requested = record->Thumbnail == nullptr ? FThumbQueue->Enqueue(record)
                                                      : FThumbMemory->SideHeld(record) < side &&
                                                            FThumbQueue->Requeue(record);
  if (!requested || FThumbWakePending) return;
  // Requests come from painting, a cell at a time: the sleeping workers are woken once, right
  // after the paint, and find every record it queued.
  FThumbWakePending = true;
  QTimer::singleShot(0, this, [this] {
    FThumbWakePending = false;
    // Switched off meanwhile: the requests wait, as the pause wants.
    if (showThumbsBtn->isChecked()) FThumbQueue->WakeWorkers();
  });
}

const QImage* TUniversalExplorerForm::PaintedThumbnail(TFileNodeData* record) {
  FThumbMemory->Painted(record);
  RequestThumbnail(record);
  return record->Thumbnail;
}

int TUniversalExplorerForm::ThumbnailSideWanted() const {
  const int timelineBox = FTimeline ? FTimeline->PictureBoxSide() : 0;
  return ThumbnailSideFor(std::max(FileListView->columnWidth(fcThumbnail), timelineBox));
}

void TUniversalExplorerForm::SetThumbnailMemoryBudget(std::int64_t bytes) {
  FThumbMemory->SetBudget(bytes);
  LetGoOfThumbnailsOverBudget();
}

std::int64_t TUniversalExplorerForm::ThumbnailMemoryHeld() const { return FThumbMemory->Held(); }

std::int32_t TUniversalExplorerForm::ThumbnailsRequested() const {
  return FThumbQueue->Requested();
}

std::int32_t TUniversalExplorerForm::ThumbnailsFinished() const { return FThumbQueue->Finished(); }

void TUniversalExplorerForm::LetGoOfThumbnailsOverBudget() {
  if (FThumbMemory->Held() <= FThumbMemory->Budget()) return;
  // What the views show now: the list's rows in view while its Thumbnail column is, and the
  // tiles the timeline's last paint drew.
  std::unordered_set<const TFileNodeData*> shown;
  if (FileListView->isVisible() && !FileListView->isColumnHidden(fcThumbnail)) {
    const TFileListModel& model = *FileListView->Model();
    const QWidget* viewport = FileListView->viewport();
    const int first = FileListView->indexAt(QPoint(0, 0)).row();
    int last = FileListView->indexAt(QPoint(0, viewport->height() - 1)).row();
    if (last < 0) last = model.rowCount() - 1;
    for (int row = std::max(first, 0); first >= 0 && row <= last; ++row)
      shown.insert(model.Record(row));
  }
  if (FTimeline && VisViewPanel->isVisible())
    for (const TNWNode* item : FTimeline->Items())
      if (item->OnScreen && item->Visible) shown.insert(item->Data);

  const std::vector<TFileNodeData*> gone =
      FThumbMemory->LetGo([&shown](const TFileNodeData* record) { return shown.count(record); });
  if (gone.empty()) return;
  // Out of the chain first, so that no worker hands in a picture for them any more.
  FThumbQueue->ReleaseRecords(gone);
  for (TFileNodeData* record : gone) delete std::exchange(record->Thumbnail, nullptr);
}

void TUniversalExplorerForm::PauseThumbnailWorkers() { FThumbQueue->PauseWorkers(); }

void TUniversalExplorerForm::WMUEThumbProgress(std::int64_t handled, std::int64_t requested) {
  // Workers post their counts independently, so a lower count can arrive after a higher one;
  // showing it would step the text back and could leave it there.
  if (handled <= FThumbHandledShown) return;
  FThumbHandledShown = handled;
  SetStatusText(QStringLiteral("Generating Thumbnail: ") + QString::number(handled) +
                QStringLiteral(" of ") + QString::number(requested));
}

void TUniversalExplorerForm::ShowStoredThumbnails() {
  // Taken first: a picture stored from now on brings a new notice.
  FThumbQueue->TakePictureNotice();
  for (TWorkerThreadQueue::TFinishedPicture& finished : FThumbQueue->TakeFinishedPictures()) {
    TFileNodeData* record = finished.Record;
    const std::int64_t bytes = finished.Picture.sizeInBytes();
    delete std::exchange(record->Thumbnail, new QImage(std::move(finished.Picture)));
    FThumbMemory->Hold(record, bytes, finished.Side);
  }
  LetGoOfThumbnailsOverBudget();
  FileListView->viewport()->update();
  if (FTimeline) FTimeline->Invalidate();
}

void TUniversalExplorerForm::showThumbsBtnClick() {
  QHeaderView* head = FileListView->header();
  const bool show = showThumbsBtn->isChecked();
  FileListView->setColumnHidden(fcThumbnail, !show);
  head->moveSection(head->visualIndex(fcThumbnail), 0);
  if (show) return;  // rows grow and requests start as the list repaints
  // Without pictures every row, listed or to come, is as high as its text again.
  FileListView->SetDefaultRowHeight(TFileListView::kDefaultRowHeight);
  FileListView->SetRowHeight(TFileListView::kDefaultRowHeight);
  PauseThumbnailWorkers();
}

void TUniversalExplorerForm::fileShowThumbnailsMnuClick() {
  const bool checked = fileShowThumbnailsMnu->isChecked();
  showThumbsBtn->setChecked(checked);
  visShowThumbnailsMnu->setChecked(checked);
  showThumbsBtnClick();
}

void TUniversalExplorerForm::visShowThumbnailsMnuClick() {
  const bool checked = visShowThumbnailsMnu->isChecked();
  showThumbsBtn->setChecked(checked);
  fileShowThumbnailsMnu->setChecked(checked);
  showThumbsBtnClick();
}

void TUniversalExplorerForm::FileListViewBeforeCellPaint(QPainter* painter, TFileNodeData* record,
                                                         const QRect& rect) {
  if (!showThumbsBtn->isChecked()) return;
  const int side = FileListView->columnWidth(fcThumbnail);
  if (FileListView->RowHeight() != side) {
    // Rows are as high as the column is wide. The view cannot be laid out again inside its
    // own paint: the rows painted at the old height are noted (they lose their selection) and
    // the height changes right after the paint.
    FRowsLosingSelection.push_back(record);
    if (!FRowHeightChangePending) {
      FRowHeightChangePending = true;
      QTimer::singleShot(0, this, [this] { ApplyThumbnailRowHeight(); });
    }
  }

  const QImage* picture = PaintedThumbnail(record);
  if (picture == nullptr || picture->width() < 1 || picture->height() < 1) return;
  const QRect fit = FitThumbnailRect(rect, picture->width(), picture->height());
  if (fit.width() < 1 || fit.height() < 1) return;
  painter->drawImage(fit.topLeft(), FThumbCells->Scaled(*picture, fit.size()));
}

void TUniversalExplorerForm::ApplyThumbnailRowHeight() {
  FRowHeightChangePending = false;
  const std::vector<TFileNodeData*> rows = std::exchange(FRowsLosingSelection, {});
  if (!showThumbsBtn->isChecked()) return;
  TFileListModel& model = *FileListView->Model();
  QItemSelection lost;
  for (TFileNodeData* record : rows) {
    const int row = model.RowOf(record);
    if (row >= 0) lost.select(model.index(row, 0), model.index(row, fcColumnCount - 1));
  }
  if (!lost.isEmpty()) FileListView->selectionModel()->select(lost, QItemSelectionModel::Deselect);
  const int side = FileListView->columnWidth(fcThumbnail);
  FileListView->SetDefaultRowHeight(side);
  FileListView->SetRowHeight(side);
}

void TUniversalExplorerForm::TimelineThumbnailNeeded(TFileNodeData* record) {
  PaintedThumbnail(record);
}
