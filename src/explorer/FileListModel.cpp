#include "explorer/FileListModel.h"

#include "core/FileListSort.h"
#include "core/FileTime.h"
#include "core/VisibleText.h"
#include "explorer/ImageList.h"
#include "platform/ShellOpen.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

#include <QFile>
#include <QIcon>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cmath>

TFileListModel::TFileListModel(QObject* parent) : QAbstractTableModel(parent) {}

TFileListModel::~TFileListModel() = default;

void TFileListModel::SetImageList(const TImageList* images) {
  FImages = images;
  if (!FRows.empty())
    emit dataChanged(index(0, fcName), index(rowCount() - 1, fcName), {Qt::DecorationRole});
}

void TFileListModel::AppendRows(std::vector<std::unique_ptr<TFileRecord>> batch) {
  std::erase(batch, nullptr);
  if (batch.empty()) return;
  const int first = rowCount();
  beginInsertRows(QModelIndex(), first, first + int(batch.size()) - 1);
  for (auto& record : batch) {
    record->ListRow = std::int32_t(FRows.size());
    FRows.push_back(std::move(record));
  }
  endInsertRows();
}

TFileRecord* TFileListModel::Record(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return FRows[std::size_t(row)].get();
}

int TFileListModel::RowOf(const TFileRecord* record) const {
  if (!record) return -1;
  if (!FRowsNumbered) {
    for (std::size_t i = 0; i < FRows.size(); ++i) FRows[i]->ListRow = std::int32_t(i);
    FRowsNumbered = true;
  }
  const int row = record->ListRow;
  // A record of another list, or one out of this list for good, fails the identity check.
  return Record(row) == record ? row : -1;
}

void TFileListModel::Clear() {
  if (FRows.empty() && FSortColumn < 0) return;
  if (!FRows.empty()) emit RecordsAboutToBeFreed(TRecordRelease{true, {}});
  // A new listing arrives in scan order: no column may claim an order its rows do not have.
  beginResetModel();
  FRows.clear();
  FRowsNumbered = true;
  FSortColumn = -1;
  FSortOrder = Qt::AscendingOrder;
  endResetModel();
}

QString TFileListModel::RowNumbersFault() const {
  for (int row = 0; row < rowCount(); ++row)
    if (RowOf(Record(row)) != row)
      return QStringLiteral("row %1 says it is row %2").arg(row).arg(RowOf(Record(row)));
  return {};
}

void TFileListModel::RemoveRow(int row) {
  if (TFileRecord* record = Record(row)) RemoveRecords({record});
}

void TFileListModel::RemoveRecords(const std::vector<TFileRecord*>& records) {
  std::vector<int> rows;
  rows.reserve(records.size());
  for (TFileRecord* record : records) {
    const int row = RowOf(record);
    if (row >= 0) rows.push_back(row);
  }
  if (rows.empty()) return;
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  TRecordRelease leaving;
  leaving.Records.reserve(rows.size());
  for (const int row : rows) leaving.Records.push_back(FRows[std::size_t(row)].get());
  emit RecordsAboutToBeFreed(leaving);

  // From the last run to the first, so the rows of the runs still to go keep their numbers.
  // The records are renumbered once afterwards, not after every run.
  for (std::size_t end = rows.size(); end > 0;) {
    std::size_t first = end - 1;
    while (first > 0 && rows[first - 1] == rows[first] - 1) --first;
    beginRemoveRows(QModelIndex(), rows[first], rows[end - 1]);
    FRows.erase(FRows.begin() + rows[first], FRows.begin() + rows[end - 1] + 1);
    FRowsNumbered = false;
    endRemoveRows();
    end = first;
  }
  RenumberFrom(std::size_t(rows.front()));
}

// The rows before `row` must be numbered already.
void TFileListModel::RenumberFrom(std::size_t row) {
  for (std::size_t i = row; i < FRows.size(); ++i) FRows[i]->ListRow = std::int32_t(i);
  FRowsNumbered = true;
}

void TFileListModel::SortBy(int column, Qt::SortOrder order) {
  const int oldColumn = FSortColumn;
  FSortColumn = column < 0 ? -1 : column;
  FSortOrder = order;
  if (oldColumn >= 0 && oldColumn != FSortColumn && !FRows.empty())
    emit dataChanged(index(0, oldColumn), index(rowCount() - 1, oldColumn), {Qt::BackgroundRole});
  if (FSortColumn < 0 || FRows.empty()) return;

  const std::vector<int> newOrder = FileListSortOrder(FRows, FSortColumn, order);
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> newRowOfOld(FRows.size());
  for (std::size_t newRow = 0; newRow < newOrder.size(); ++newRow)
    newRowOfOld[std::size_t(newOrder[newRow])] = int(newRow);
  std::vector<std::unique_ptr<TFileRecord>> sorted(FRows.size());
  for (std::size_t newRow = 0; newRow < newOrder.size(); ++newRow)
    sorted[newRow] = std::move(FRows[std::size_t(newOrder[newRow])]);
  FRows = std::move(sorted);
  // Renumbering the records would touch every record in random order; RowOf does it once when
  // first asked.
  FRowsNumbered = false;
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& index : from)
    to.append(this->index(newRowOfOld[std::size_t(index.row())], index.column()));
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  if (oldColumn != FSortColumn)
    emit dataChanged(index(0, FSortColumn), index(rowCount() - 1, FSortColumn),
                     {Qt::BackgroundRole});
  emit headerDataChanged(Qt::Horizontal, 0, fcColumnCount - 1);
}

int TFileListModel::SortColumn() const { return FSortColumn; }

Qt::SortOrder TFileListModel::SortDirection() const { return FSortOrder; }

void TFileListModel::RecordChanged(int row, int column) {
  if (row < 0 || row >= rowCount() || column >= fcColumnCount) return;
  if (column < 0)
    emit dataChanged(index(row, 0), index(row, fcColumnCount - 1));
  else
    emit dataChanged(index(row, column), index(row, column));
}

void TFileListModel::CopyGroupsChanged() {
  if (FRows.empty()) return;
  // Groups are numbered in list order, so a list sorted by them stays sorted only by sorting
  // it again; the selection and the current row follow their files as in any sort.
  if (FSortColumn == fcGroup) SortBy(fcGroup, FSortOrder);
  emit dataChanged(index(0, fcGroup), index(rowCount() - 1, fcGroup), {Qt::DisplayRole});
}

void TFileListModel::ClearCopyGroups() {
  bool changed = false;
  for (const auto& record : FRows) {
    changed = changed || record->CopyGroup >= 0 || record->KeptInGroup;
    record->CopyGroup = -1;
    record->KeptInGroup = false;
  }
  // Every row now ties on the Group column: a sort by it would keep the order they have.
  if (changed)
    emit dataChanged(index(0, fcGroup), index(rowCount() - 1, fcGroup), {Qt::DisplayRole});
}

QColor TFileListModel::SortColumnColor(const QPalette& palette) {
  // A few percent of the way from the base colour to the text colour: the column stands out as
  // lightly under a dark palette as under a light one, and the palette's own text reads on it.
  // Black on white gives the classic light grey, 247.
  constexpr int kTintPercent = 3;
  const QColor base = palette.color(QPalette::Active, QPalette::Base);
  const QColor text = palette.color(QPalette::Active, QPalette::Text);
  const auto towardsText = [](int from, int to) {
    return from + int(std::lround(double(to - from) * kTintPercent / 100.0));
  };
  return QColor(towardsText(base.red(), text.red()), towardsText(base.green(), text.green()),
                towardsText(base.blue(), text.blue()));
}

QString TFileListModel::CellText(const TFileRecord& record, int column) {
  switch (column) {
    case fcName:
      return DisplayTextOf(record.Name());
    case fcType:
      return DisplayTextOf(record.Ext());
    case fcSize:
      return QString::number(record.Size);
    case fcCreated:
      return DateTimeText(record.Created);
    case fcModified:
      return DateTimeText(record.Modified);
    case fcAccessed:
      return DateTimeText(record.Accessed);
    case fcTaken:
      return DateTimeText(record.Taken().value_or(kUnknownTime));
    case fcHash:
      return QString::fromLatin1(record.Hash());
    case fcGroup: {
      QByteArray scratch;
      return QString::fromLatin1(CopyGroupText(record.CopyGroup, record.KeptInGroup, scratch));
    }
    case fcPath:
      return DisplayTextOf(record.Path);
    default:
      return {};
  }
}

int TFileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(FRows.size());
}

int TFileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : fcColumnCount;
}

QVariant TFileListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const TFileRecord& record = *FRows[std::size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return VisibleText(CellText(record, index.column()));
    case Qt::DecorationRole:
      if (index.column() == fcName && FImages) {
        const QIcon icon = FImages->Icon(record.ImageIndex);
        if (!icon.isNull()) return icon;
      }
      return {};
    case Qt::ToolTipRole:
      if (index.column() == fcTaken) return TakenSourceText(record.TakenSource);
      return {};
    case Qt::BackgroundRole:
      if (index.column() == FSortColumn) return SortColumnColor();
      return {};
    default:
      return {};
  }
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kCaptions[fcColumnCount] = {
      "Name",  "Type", "Size",  "Created", "Modified", "Accessed",
      "Taken", "Hash", "Group", "Path",    "Thumbnail"};
  if (section < 0 || section >= fcColumnCount) return {};
  return QString::fromLatin1(kCaptions[section]);
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren |
         Qt::ItemIsDragEnabled;
}

QStringList TFileListModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* TFileListModel::mimeData(const QModelIndexList& indexes) const {
  // A row comes once per selected cell: each file is named once, in list order.
  std::vector<int> rows;
  rows.reserve(std::size_t(indexes.size()));
  for (const QModelIndex& index : indexes)
    if (index.isValid() && index.model() == this) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

  QByteArray uriList;
  for (const int row : rows) {
    const TFileRecord* record = Record(row);
    if (record == nullptr) continue;
    const QUrl url = FileUrlOf(record->Path);
    if (!url.isValid()) continue;
    // RFC 2483: one URI per line, each line ended by CR LF.
    uriList += url.toEncoded();
    uriList += "\r\n";
  }
  if (uriList.isEmpty()) return nullptr;
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/uri-list"), uriList);
  return data;
}

Qt::DropActions TFileListModel::supportedDragActions() const {
  return Qt::CopyAction | Qt::LinkAction;
}
