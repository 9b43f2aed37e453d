#include "explorer/TimelineRowsAdapter.h"

#include <QGuiApplication>
#include <QItemSelectionModel>

#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/ImageList.h"
#include "graph/ItemNetwork.h"

namespace {

// The list's small icons, as the list shows them.
constexpr int kIconSide = 16;

}  // namespace

TTimelineRowsAdapter::TTimelineRowsAdapter(TFileListView* list, const TImageList* images)
    : FModel(list->Model()), FSelection(list->selectionModel()), FImages(images) {
  connect(FSelection, &QItemSelectionModel::selectionChanged, this,
          [this] { SelectionMayHaveChanged(); });
  connect(FModel, &TFileListModel::RecordsAboutToBeFreed, this,
          [this](const TRecordRelease& release) { RecordsAboutToBeFreed(release); });
  // Rows that move or come and go leave the per-row copy of the selection out of date, and
  // the selection model does not report a change for them.
  for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(FModel, signal, this, [this] { FSelectedRowsStale = true; });
  connect(FModel, &QAbstractItemModel::modelReset, this, [this] { FSelectedRowsStale = true; });
  connect(FModel, &QAbstractItemModel::layoutChanged, this, [this] { FSelectedRowsStale = true; });
}

TTimelineRowsAdapter::~TTimelineRowsAdapter() = default;

void TTimelineRowsAdapter::SelectionMayHaveChanged() {
  FSelectedRowsStale = true;
  if (FView) FView->SelectionChanged();
}

void TTimelineRowsAdapter::RecordsAboutToBeFreed(const TRecordRelease& release) {
  if (!FView) return;
  if (release.All)
    FView->Clear();
  else
    FView->RemoveItemsOf({release.Records.begin(), release.Records.end()});
}

int TTimelineRowsAdapter::RowCount() const { return FModel->rowCount(); }

TFileRecord* TTimelineRowsAdapter::RowRecord(int row) const { return FModel->Record(row); }

void TTimelineRowsAdapter::RefreshSelectedRows() const {
  FSelectedRows.assign(static_cast<std::size_t>(FModel->rowCount()), 0);
  for (const QItemSelectionRange& range : FSelection->selection()) {
    if (!range.isValid()) continue;
    const int top = std::max(range.top(), 0);
    const int bottom = std::min(range.bottom(), static_cast<int>(FSelectedRows.size()) - 1);
    for (int row = top; row <= bottom; ++row) FSelectedRows[static_cast<std::size_t>(row)] = 1;
  }
  FSelectedRowsStale = false;
}

bool TTimelineRowsAdapter::IsSelected(const TFileRecord* record) const {
  const int row = FModel->RowOf(record);
  if (row < 0) return false;
  if (FSelectedRowsStale) RefreshSelectedRows();
  return static_cast<std::size_t>(row) < FSelectedRows.size() &&
         FSelectedRows[static_cast<std::size_t>(row)] != 0;
}

void TTimelineRowsAdapter::ClearSelection() { FSelection->clearSelection(); }

void TTimelineRowsAdapter::SetSelected(TFileRecord* record, bool selected) {
  const int row = FModel->RowOf(record);
  if (row < 0) return;
  const QItemSelection rowRange(FModel->index(row, 0),
                                FModel->index(row, FModel->columnCount() - 1));
  FSelection->select(rowRange,
                     selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void TTimelineRowsAdapter::SetSelection(const std::vector<TSelectionChange>& changes) {
  // The wanted state of every row: named rows as asked, the others as they are.
  if (FSelectedRowsStale) RefreshSelectedRows();
  std::vector<char> wanted = FSelectedRows;
  for (const TSelectionChange& change : changes) {
    const int row = FModel->RowOf(change.Record);
    if (row >= 0) wanted[static_cast<std::size_t>(row)] = change.Selected ? 1 : 0;
  }
  if (wanted == FSelectedRows) return;

  // One range per run of selected rows, each spanning every column.
  QItemSelection selection;
  const int lastColumn = FModel->columnCount() - 1;
  const int rows = static_cast<int>(wanted.size());
  for (int row = 0; row < rows;) {
    if (!wanted[static_cast<std::size_t>(row)]) {
      ++row;
      continue;
    }
    const int top = row;
    while (row < rows && wanted[static_cast<std::size_t>(row)]) ++row;
    selection.append(
        QItemSelectionRange(FModel->index(top, 0), FModel->index(row - 1, lastColumn)));
  }
  // Emptied first, so the model compares the new ranges with an empty selection instead of
  // range by range with the old one.
  FSelection->clearSelection();
  if (!selection.isEmpty()) FSelection->select(selection, QItemSelectionModel::Select);
}

QPixmap TTimelineRowsAdapter::Icon(int imageIndex) const {
  if (!FImages || imageIndex < 0 || imageIndex >= FImages->Count()) return {};
  const auto index = static_cast<std::size_t>(imageIndex);
  if (index >= FIcons.size()) FIcons.resize(index + 1);
  // At the screens' highest pixel ratio, so the icon stays sharp on a scaled screen.
  if (FIcons[index].isNull())
    FIcons[index] =
        FImages->Icon(imageIndex).pixmap(QSize(kIconSide, kIconSide), qGuiApp->devicePixelRatio());
  return FIcons[index];
}
