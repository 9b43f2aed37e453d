// Thumbnails on the window: the four workers and their queue, "Show Thumbs" and its two menu
// items, the Thumbnail column's cells, the workers' progress and the repaints that show their
// pictures.

#include <QAction>
#include <QEventLoop>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QTimer>

#include <utility>

#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/ImageFetchThread.h"
#include "explorer/ThumbnailCells.h"
#include "explorer/UniversalExplorerUnit.h"
#include "explorer/WorkerThreadQueue.h"
#include "graph/VeskoraXGraphUtils.h"

void TUniversalExplorerForm::CreateThumbnailWorkers() {
  FThumbQueue = std::make_unique<TWorkerThreadQueue>();
  FThumbCells = std::make_unique<TThumbnailCellCache>();
  for (int index = 0; index < kThumbnailWorkers; ++index) {
    FFetchThreads.push_back(std::make_unique<TImageFetchThread>(this, FThumbQueue.get()));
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
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    FThumbQueue->ForgetAllRecords();
    FThumbCells->Clear();
    FRowsLosingSelection.clear();
  });
  connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this, model](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row) {
              TFileNodeData* record = model->Record(row);
              FThumbQueue->ForgetRecord(record);
              std::erase(FRowsLosingSelection, record);
            }
            FThumbCells->Clear();
          });

  FileListView->OnBeforeCellPaint = [this](QPainter* painter, TFileNodeData* record,
                                           const QRect& rect) {
    FileListViewBeforeCellPaint(painter, record, rect);
  };
}

void TUniversalExplorerForm::StopThumbnailWorkers() {
  for (const auto& worker : FFetchThreads) worker->Terminate();
  // A worker inside an extraction ends once the extraction returns; meanwhile the window keeps
  // handling events. The timer only guards against a `finished` sent before the connection.
  for (const auto& worker : FFetchThreads) {
    while (!worker->wait(QDeadlineTimer(0))) {
      QEventLoop loop;
      connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
      QTimer::singleShot(100, &loop, &QEventLoop::quit);
      loop.exec();
    }
  }
}

void TUniversalExplorerForm::RequestThumbnail(TFileNodeData* record) {
  if (!showThumbsBtn->isChecked() || record == nullptr) return;
  if (!FThumbQueue->Enqueue(record) || FThumbWakePending) return;
  // Requests come from painting, a cell at a time: the sleeping workers are woken once, right
  // after the paint, and find every record it queued.
  FThumbWakePending = true;
  QTimer::singleShot(0, this, [this] {
    FThumbWakePending = false;
    // Switched off meanwhile: the requests wait, as the pause wants.
    if (showThumbsBtn->isChecked()) FThumbQueue->WakeWorkers();
  });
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
  FileListView->viewport()->update();
  if (FTimeline) FTimeline->Invalidate();
}

void TUniversalExplorerForm::showThumbsBtnClick() {
  QHeaderView* head = FileListView->header();
  const bool show = showThumbsBtn->isChecked();
  FileListView->setColumnHidden(fcThumbnail, !show);
  head->moveSection(head->visualIndex(fcThumbnail), 0);
  if (show) return;  // rows grow and requests start as the list repaints
  // Rows already listed keep the height they were painted at; a new listing gets 19 pixels.
  FileListView->SetDefaultRowHeight(TFileListView::kDefaultRowHeight);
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

  const QImage* picture = record->Thumbnail.load(std::memory_order_acquire);
  if (picture == nullptr) {
    RequestThumbnail(record);
    return;
  }
  if (picture->width() < 1 || picture->height() < 1) return;
  const QRect fit = FitThumbnailRect(rect, picture->width(), picture->height());
  if (fit.width() < 1 || fit.height() < 1) return;
  painter->drawImage(fit.topLeft(), FThumbCells->Scaled(picture, fit.size()));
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
  RequestThumbnail(record);
}
