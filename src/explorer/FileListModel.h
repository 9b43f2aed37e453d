#pragma once

#include "core/FileColumns.h"
#include "core/FileRecord.h"

#include <QAbstractTableModel>
#include <QGuiApplication>
#include <QPalette>

#include <memory>
#include <vector>

class TImageList;

// Which records the list is about to free: all of them (the list is cleared), or those named.
struct TRecordRelease {
  bool All = false;
  std::vector<TFileRecord*> Records;  // when not All, in list order
};

// The file list's rows: a flat table over a vector of records that the model owns. A record's
// address never changes while it is listed (sorting permutes the pointers), and a record is
// freed only when its row is removed or the list is cleared.
//
// The record-lifetime contract: anyone may hold a listed record (the thumbnail queue and its
// workers, the timeline, the search position, pending selections, a pass's rows) and must let
// go of it when RecordsAboutToBeFreed names it, the one announcement made before any record is
// freed, once per removal or clear. A holder never touches a record after that, not even to ask
// the list whether it is still listed.
//
// Rows come in batches at the end (one insertion per batch, never a reset) and stay in their
// order until SortBy; rows appended after a sort are not sorted in. Sorting moves persistent
// indexes with their records, so the selection and the current row follow the files.
//
// data() is cheap for every role and keeps no text caches: cell texts are made from the record
// when a cell is painted. Interface thread only.
class TFileListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TFileListModel(QObject* parent = nullptr);
  ~TFileListModel() override;

  // Icons for column 0, by the records' ImageIndex; the list does not own them.
  void SetImageList(const TImageList* images);
  void AppendRows(std::vector<std::unique_ptr<TFileRecord>> batch);
  TFileRecord* Record(int row) const;  // nullptr when out of range
  // The row of a live record; -1 when it is not listed here. Reads the record: never ask about
  // one that was freed.
  int RowOf(const TFileRecord* record) const;
  // Empties the list and forgets its sort column (a new listing is unsorted until sorted).
  void Clear();
  void RemoveRow(int row);
  // Removes the rows of these records (any order; live records not listed here are ignored): one
  // RecordsAboutToBeFreed for all of them, then one removal per run of neighbouring rows.
  void RemoveRecords(const std::vector<TFileRecord*>& records);
  // Sorts by a column (any index; columns without an order keep the rows as they are) and
  // makes it the sort column, whose cells get the sort background.
  void SortBy(int column, Qt::SortOrder order);
  int SortColumn() const;  // -1 when the list was never sorted
  Qt::SortOrder SortDirection() const;
  // Tells the views that a record changed outside the model (a digest, a thumbnail).
  void RecordChanged(int row, int column = -1);
  // Tells the views that the records' copy groups (CopyGroup, KeptInGroup) were set, on any
  // number of rows at once: the Group column is repainted, and a list sorted by it is sorted
  // again (rows move; persistent indexes, the selection among them, follow their records).
  void CopyGroupsChanged();
  // Puts every listed record in no group, and repaints the Group column when that changed it.
  void ClearCopyGroups();
  // Whether every record's row number matches its place; empty when so, else the first fault.
  QString RowNumbersFault() const;

  // The background of the sort column's cells, made from the palette's base and text colours
  // (the application's palette unless given). The cells keep the palette's text colour, and a
  // selected row keeps the selection's colours there.
  static QColor SortColumnColor(const QPalette& palette = QGuiApplication::palette());
  // The text of a cell as copied, with the name's real characters; data() shows it visibly.
  static QString CellText(const TFileRecord& record, int column);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Dragging rows out: every row is draggable, as the files it lists. The data is one
  // text/uri-list of file URLs, each path's raw bytes percent-encoded (a name that is not UTF-8
  // keeps its bytes), once per row and in list order. Only copies and links are offered: a
  // listed file must never be moved away by whoever takes the drop.
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override;

 signals:
  // Before any record leaves the list, once for a whole removal or clear: whoever holds a record
  // lets go of all of those released in one step (the per-range rowsAboutToBeRemoved and the
  // reset that follow need no handling of their own for that).
  void RecordsAboutToBeFreed(const TRecordRelease& release);

 private:
  void RenumberFrom(std::size_t row);

  std::vector<std::unique_ptr<TFileRecord>> FRows;
  const TImageList* FImages = nullptr;
  // False after a sort until RowOf renumbers the records' ListRow.
  mutable bool FRowsNumbered = true;
  int FSortColumn = -1;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};
