#include "explorer/ThumbnailController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <utility>

#include "core/ImageFetchThread.h"
#include "core/ThumbnailMemory.h"
#include "core/UEEvents.h"
#include "core/WorkerThreadQueue.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/ThumbnailCells.h"
#include "graph/MetroItemTimeline.h"
#include "graph/VeskoraXGraphUtils.h"
#include "platform/ExtractImage.h"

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
// worker that closing gives up on (StopWorkers) keeps the relay after the window has gone; from
// then on what it posts is dropped.
class TThumbNoticeRelay : public QObject {
 public:
  TThumbNoticeRelay(QObject* owner, QObject* window) : QObject(owner), FWindow(window) {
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

TThumbnailController::TThumbnailController(QObject* window, TFileListView* list,
                                           TMetroVORNItemTimeline* timeline, QWidget* timelinePanel,
                                           std::function<bool()> showThumbsDown,
                                           std::function<void(const QString&)> setStatusText)
    : FWindow(window),
      FList(list),
      FTimeline(timeline),
      FTimelinePanel(timelinePanel),
      FShowThumbsDown(std::move(showThumbsDown)),
      FSetStatusText(std::move(setStatusText)),
      FQueue(std::make_unique<TWorkerThreadQueue>()),
      FMemory(std::make_unique<TThumbnailMemory>(kMemoryBudget)),
      FCells(std::make_unique<TThumbnailCellCache>()) {
  FRelay = new TThumbNoticeRelay(this, window);
  for (int index = 0; index < kWorkers; ++index) {
    FWorkers.push_back(std::make_unique<TImageFetchThread>(FRelay, FQueue.get()));
    // A worker with nothing queued sleeps until the first request.
    FWorkers.back()->start();
  }

  FRepaintTimer = new QTimer(this);
  FRepaintTimer->setSingleShot(true);
  FRepaintTimer->setInterval(kRepaintMs);
  connect(FRepaintTimer, &QTimer::timeout, this, [this] { ShowStoredPictures(); });

  // Before the list frees records, the workers let go of them and the scaled pictures (keyed
  // by pictures that go with the records) are dropped.
  TFileListModel* model = FList->Model();
  connect(model, &TFileListModel::RecordsAboutToBeFreed, this,
          [this](const TRecordRelease& release) {
            RecordsAboutToBeFreed(release.Records, release.All);
          });

  // The list's rows in view change with a scroll, a resize, the rows themselves and the
  // Thumbnail column's width (which the rows' height follows).
  const auto rowsMoved = [this] {
    NoteRowHeightChange();
    RequestInViewSoon();
  };
  connect(FList->verticalScrollBar(), &QScrollBar::valueChanged, this, rowsMoved);
  connect(model, &QAbstractItemModel::modelReset, this, rowsMoved);
  connect(model, &QAbstractItemModel::layoutChanged, this, rowsMoved);
  connect(model, &QAbstractItemModel::rowsInserted, this, rowsMoved);
  connect(model, &QAbstractItemModel::rowsRemoved, this, rowsMoved);
  connect(FList->header(), &QHeaderView::sectionResized, this, [rowsMoved](int column) {
    if (column == fcThumbnail) rowsMoved();
  });
  FList->viewport()->installEventFilter(this);
  FTimelinePanel->installEventFilter(this);

  FList->OnBeforeCellPaint = [this](QPainter* painter, TFileRecord* record, const QRect& rect) {
    PaintCell(painter, record, rect);
  };
  FTimeline->OnRecordsInViewChanged = [this](TVORNItemNetwork*) { RequestTimelineInView(); };
}

TThumbnailController::~TThumbnailController() {
  // The views outlive this object and may still paint or lay out.
  FList->OnBeforeCellPaint = nullptr;
  FTimeline->OnRecordsInViewChanged = nullptr;
  // The workers end before their queue; one held by its file system is given up after the
  // time limit. No event loop runs here.
  StopWorkers(false);
  FWorkers.clear();
  FQueue.reset();
}

bool TThumbnailController::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == FList->viewport() && (type == QEvent::Show || type == QEvent::Resize)) {
    NoteRowHeightChange();
    RequestInViewSoon();
  } else if (watched == FTimelinePanel && type == QEvent::Show) {
    // The tiles in view may be those of the last time the panel showed: they are asked for
    // again when it lays them out.
    FTimeline->AnnounceRecordsInViewAgain();
  }
  return QObject::eventFilter(watched, event);
}

void TThumbnailController::RecordsAboutToBeFreed(const std::vector<TFileRecord*>& records,
                                                 bool all) {
  FCells->Clear();
  if (all) {
    FQueue->ForgetAllRecords();
    // Progress the workers posted for the records going now is dropped when it arrives: the
    // status shows the new listing, not the count of the old one.
    FHandledShown = std::max<std::int64_t>(FHandledShown, FQueue->Finished());
    FMemory->Clear();
    FRowsLosingSelection.clear();
    return;
  }
  FQueue->ForgetRecords(records);
  for (const TFileRecord* record : records) FMemory->Forget(record);
  if (!FRowsLosingSelection.empty()) {
    const std::unordered_set<TFileRecord*> gone(records.begin(), records.end());
    std::erase_if(FRowsLosingSelection,
                  [&gone](TFileRecord* record) { return gone.count(record) != 0; });
  }
}

void TThumbnailController::StopWorkers(bool handleEvents) {
  for (const auto& worker : FWorkers) worker->Terminate();
  // A worker inside an extraction ends once the extraction returns: a thumbnailer is killed as
  // soon as it sees the flag, a decoder reads only the file asked for. Meanwhile the window
  // keeps handling events when asked to.
  const auto limit =
      std::min<std::chrono::milliseconds>(ThumbnailerTimeLimit(), std::chrono::hours(24));
  const QDeadlineTimer deadline(limit + kStopGrace);
  bool allEnded = true;
  for (const auto& worker : FWorkers) {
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
  FQueue->ForgetAllRecords();
  auto* givenUp = new TGivenUpThumbWorkers;
  givenUp->Workers = std::exchange(FWorkers, {});
  givenUp->Queue = std::exchange(FQueue, std::make_unique<TWorkerThreadQueue>());
  givenUp->Relay = std::exchange(FRelay, nullptr);
  if (givenUp->Relay) givenUp->Relay->setParent(nullptr);
  GivenUpThumbWorkers().push_back(givenUp);
}

void TThumbnailController::Request(TFileRecord* record) {
  if (!FShowThumbsDown() || record == nullptr) return;
  const int side = SideWanted();
  if (side != FSideAsked) {
    FSideAsked = side;
    FQueue->SetSide(side);
  }
  // A held picture made smaller than the pictures are now drawn is made again at the new side;
  // it is shown as it is meanwhile.
  const bool requested = record->Thumbnail == nullptr
                             ? FQueue->Enqueue(record)
                             : FMemory->SideHeld(record) < side && FQueue->Requeue(record);
  if (!requested || FWakePending) return;
  // Requests come a view's rows at a time: the sleeping workers are woken once, when the
  // events in hand are handled, and find every record queued meanwhile.
  FWakePending = true;
  QTimer::singleShot(0, this, [this] {
    FWakePending = false;
    // Switched off meanwhile: the requests wait, as the pause wants.
    if (FShowThumbsDown()) FQueue->WakeWorkers();
  });
}

bool TThumbnailController::ListShowsThumbnails() const {
  return FShowThumbsDown() && FList->isVisible() && !FList->isColumnHidden(fcThumbnail);
}

std::pair<int, int> TThumbnailController::ListRowsInView() const {
  const int first = FList->indexAt(QPoint(0, 0)).row();
  if (first < 0) return {-1, -1};
  int last = FList->indexAt(QPoint(0, FList->viewport()->height() - 1)).row();
  if (last < 0) last = FList->Model()->rowCount() - 1;
  return {first, last};
}

void TThumbnailController::RequestInView() {
  RequestListRowsInView();
  if (FTimelinePanel->isVisible()) RequestTimelineInView();
}

void TThumbnailController::RequestInViewSoon() {
  if (FInViewPending || !FShowThumbsDown()) return;
  FInViewPending = true;
  QTimer::singleShot(0, this, [this] {
    FInViewPending = false;
    RequestInView();
  });
}

void TThumbnailController::RequestListRowsInView() {
  if (!ListShowsThumbnails()) return;
  NoteRowHeightChange();
  const TFileListModel& model = *FList->Model();
  const auto [first, last] = ListRowsInView();
  for (int row = std::max(first, 0); first >= 0 && row <= last; ++row) {
    TFileRecord* record = model.Record(row);
    FMemory->Painted(record);
    Request(record);
  }
}

void TThumbnailController::RequestTimelineInView() {
  if (!FShowThumbsDown()) return;
  for (TFileRecord* record : FTimeline->RecordsInView()) {
    FMemory->Painted(record);
    Request(record);
  }
}

void TThumbnailController::NoteRowHeightChange() {
  if (!ListShowsThumbnails() || FList->RowHeight() == FList->columnWidth(fcThumbnail)) return;
  // Rows are as high as the column is wide. The rows in view at the old height lose their
  // selection when the height changes, which waits for the events in hand: the view may be
  // inside its own layout or paint.
  const TFileListModel& model = *FList->Model();
  const auto [first, last] = ListRowsInView();
  for (int row = std::max(first, 0); first >= 0 && row <= last; ++row)
    FRowsLosingSelection.push_back(model.Record(row));
  if (FRowHeightChangePending) return;
  FRowHeightChangePending = true;
  QTimer::singleShot(0, this, [this] { ApplyRowHeight(); });
}

void TThumbnailController::ApplyRowHeight() {
  FRowHeightChangePending = false;
  const std::vector<TFileRecord*> rows = std::exchange(FRowsLosingSelection, {});
  if (!FShowThumbsDown()) return;
  TFileListModel& model = *FList->Model();
  QItemSelection lost;
  for (TFileRecord* record : rows) {
    const int row = model.RowOf(record);
    if (row >= 0) lost.select(model.index(row, 0), model.index(row, fcColumnCount - 1));
  }
  if (!lost.isEmpty()) FList->selectionModel()->select(lost, QItemSelectionModel::Deselect);
  const int side = FList->columnWidth(fcThumbnail);
  FList->SetDefaultRowHeight(side);
  FList->SetRowHeight(side);
  // Other rows are in view at the new height.
  RequestInViewSoon();
}

void TThumbnailController::PaintCell(QPainter* painter, TFileRecord* record, const QRect& rect) {
  if (!FShowThumbsDown()) return;
  const QImage* picture = record->Thumbnail;
  if (picture == nullptr || picture->width() < 1 || picture->height() < 1) return;
  const QRect fit = FitThumbnailRect(rect, picture->width(), picture->height());
  if (fit.width() < 1 || fit.height() < 1) return;
  painter->drawImage(fit.topLeft(), FCells->Scaled(*picture, fit.size()));
}

int TThumbnailController::SideWanted() const {
  return ThumbnailSideFor(std::max(FList->columnWidth(fcThumbnail), FTimeline->PictureBoxSide()));
}

void TThumbnailController::SetMemoryBudget(std::int64_t bytes) {
  FMemory->SetBudget(bytes);
  LetGoOverBudget();
}

std::int64_t TThumbnailController::MemoryHeld() const { return FMemory->Held(); }

std::int32_t TThumbnailController::Requested() const { return FQueue->Requested(); }

std::int32_t TThumbnailController::Finished() const { return FQueue->Finished(); }

void TThumbnailController::PauseWorkers() { FQueue->PauseWorkers(); }

void TThumbnailController::ClearQueue() { FQueue->ClearThumbnailQueue(); }

void TThumbnailController::LetGoOverBudget() {
  if (FMemory->Held() <= FMemory->Budget()) return;
  // What the views show now: the list's rows in view while its Thumbnail column is, and the
  // tiles the timeline's last paint laid out.
  std::unordered_set<const TFileRecord*> shown;
  if (FList->isVisible() && !FList->isColumnHidden(fcThumbnail)) {
    const TFileListModel& model = *FList->Model();
    const auto [first, last] = ListRowsInView();
    for (int row = std::max(first, 0); first >= 0 && row <= last; ++row)
      shown.insert(model.Record(row));
  }
  if (FTimelinePanel->isVisible())
    for (const TNWNode* item : FTimeline->Items())
      if (item->OnScreen && item->Visible) shown.insert(item->Data);

  const std::vector<TFileRecord*> gone =
      FMemory->LetGo([&shown](const TFileRecord* record) { return shown.count(record); });
  if (gone.empty()) return;
  // Out of the chain first, so that no worker hands in a picture for them any more.
  FQueue->ReleaseRecords(gone);
  for (TFileRecord* record : gone) delete std::exchange(record->Thumbnail, nullptr);
}

void TThumbnailController::Progress(std::int64_t handled, std::int64_t requested) {
  // Workers post their counts independently, so a lower count can arrive after a higher one;
  // showing it would step the text back and could leave it there.
  if (handled <= FHandledShown) return;
  FHandledShown = handled;
  FSetStatusText(QStringLiteral("Generating Thumbnail: ") + QString::number(handled) +
                 QStringLiteral(" of ") + QString::number(requested));
}

void TThumbnailController::PicturesStored() {
  if (!FRepaintTimer->isActive()) FRepaintTimer->start();
}

void TThumbnailController::ShowStoredPictures() {
  // Taken first: a picture stored from now on brings a new notice.
  FQueue->TakePictureNotice();
  for (TWorkerThreadQueue::TFinishedPicture& finished : FQueue->TakeFinishedPictures()) {
    TFileRecord* record = finished.Record;
    const std::int64_t bytes = finished.Picture.sizeInBytes();
    delete std::exchange(record->Thumbnail, new QImage(std::move(finished.Picture)));
    FMemory->Hold(record, bytes, finished.Side);
  }
  LetGoOverBudget();
  FList->viewport()->update();
  FTimeline->Invalidate();
}

void TThumbnailController::ShowThumbsChanged() {
  QHeaderView* head = FList->header();
  const bool show = FShowThumbsDown();
  FList->setColumnHidden(fcThumbnail, !show);
  head->moveSection(head->visualIndex(fcThumbnail), 0);
  if (show) {
    // The rows grow, and what the views show now is asked for.
    FTimeline->AnnounceRecordsInViewAgain();
    RequestInView();
    return;
  }
  // Without pictures every row, listed or to come, is as high as its text again.
  FList->SetDefaultRowHeight(TFileListView::kDefaultRowHeight);
  FList->SetRowHeight(TFileListView::kDefaultRowHeight);
  PauseWorkers();
}

QString TThumbnailController::HoldersFault(
    const std::function<bool(const TFileRecord*)>& isListed) const {
  if (FQueue && !FQueue->HoldsOnly(isListed))
    return QStringLiteral("the thumbnail queue holds a record that is not listed");
  for (const TFileRecord* record : FMemory->HeldRecords())
    if (!isListed(record)) return QStringLiteral("the thumbnail memory holds a freed record");
  for (const TFileRecord* record : FRowsLosingSelection)
    if (!isListed(record)) return QStringLiteral("a row losing its selection is not listed");
  return {};
}
