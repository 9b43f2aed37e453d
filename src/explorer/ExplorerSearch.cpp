// "Find First" and "Find Next": a walk over the rows in list order on the interface thread, and
// the rule that keeps the resume row off rows that leave the list.

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QScopeGuard>

#include <algorithm>

#include "core/FileSearch.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"

void TUniversalExplorerForm::WatchSearchNode() {
  TFileListModel* model = FileListView->Model();
  connect(
      model, &TFileListModel::RecordsAboutToBeFreed, this, [this](const TRecordRelease& release) {
        if (release.All || std::find(release.Records.begin(), release.Records.end(), FSearchNode) !=
                               release.Records.end())
          FSearchNode = nullptr;
      });
}

void TUniversalExplorerForm::FindMatch(bool fromLastMatch) {
  if (FTaskRunning) return;
  // The walk lets the window handle events every 100 rows. While the window is busy nothing can
  // scan, sort, delete or start another search, so the row numbers the walk uses stay valid
  // until it returns.
  const QByteArray needle = FoldSearchText(srchCombo->currentText());
  const TFileListModel& model = *FileListView->Model();
  const int total = model.rowCount();
  const TBusyScope busy(
      *this, QStringLiteral("Searching ") + QString::number(total) + QStringLiteral(" files."),
      TOnClose::Cancel, [] { return QStringLiteral("Done..."); });

  const int resumeRow = model.RowOf(FSearchNode);
  const std::int32_t start = SearchStartRow(
      fromLastMatch, resumeRow >= 0 ? std::optional<std::int32_t>(resumeRow) : std::nullopt);
  FSearchNode = nullptr;
  // The bar counts percent here, whatever a pass left as its maximum.
  FProgressBar->setRange(0, 100);
  const std::optional<std::int32_t> match = FindMatchingRow(
      needle, start, total,
      [&model](std::int32_t row) {
        const TFileRecord& record = *model.Record(row);
        return std::pair<QByteArrayView, QByteArrayView>(record.Name(), record.Path);
      },
      [this](int percent) {
        FProgressBar->setValue(percent);
        QCoreApplication::processEvents();
      },
      [this] { return FCloseRequested; });
  if (!match) return;

  const QModelIndex found = model.index(*match, 0);
  FileListView->selectionModel()->setCurrentIndex(
      found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  FileListView->scrollTo(found);
  if (const std::optional<std::int32_t> next = ResumeRowAfter(match, total))
    FSearchNode = model.Record(*next);
}
