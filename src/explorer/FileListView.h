#pragma once

#include "core/FileRecord.h"

#include <QTableView>

#include <functional>
#include <vector>

class QMenu;
class TFileListModel;

// The file list: a flat, multi-column report of the listed files over a TFileListModel that it
// creates and owns. Rows are whole-row selected (several at once); a left click on a column
// header sorts by that column (again: reverses), a double-click or Enter opens the first selected
// file.
//
// Built for a million rows: every row has the same height (RowHeight, changed as a whole by the
// thumbnail mode), cells are painted straight from the records, and the selection is read from
// its ranges, never row by row. It is a table rather than a tree because a tree view keeps a
// 40-byte layout item for every row, which a flat list never needs: a million rows would cost
// 40 to 67 MB for nothing. The table keeps it looking and moving like a list: no grid, one focus
// frame around the whole current row, Home and End go to the first and last row, Left and
// Right scroll, and Tab leaves the list.
//
// The header's popup menu (FileListHeaderPopup) shows or hides each column but the Thumbnail
// column, which follows "Show Thumbs"; the last column shown cannot be hidden. Which columns
// show is part of the header's state (saveState), which the window remembers.
class TFileListView : public QTableView {
  Q_OBJECT

 public:
  explicit TFileListView(QWidget* parent = nullptr);
  ~TFileListView() override;

  TFileListModel* Model() const;
  // The column header.
  QHeaderView* header() const { return horizontalHeader(); }

  // A header click. Only the left button acts: a new column sorts ascending, the sort column
  // flips its direction, and the sort column's cells get the sort background.
  void HeaderClick(int column, Qt::MouseButton button);
  // Sorts the rows by `column` in `order` and shows it in the header, as header clicks do.
  void SortBy(int column, Qt::SortOrder order);

  int SelectedCount() const;
  TFileRecord* FirstSelected() const;  // in list order; nullptr when nothing is selected
  std::vector<TFileRecord*> SelectedRecords() const;  // in list order

  // Stops painting the list during bulk changes (a scan, a digest pass); resuming repaints it.
  void SetRepaintSuspended(bool suspended);
  bool RepaintSuspended() const;

  // The height of every row in pixels; 19 until the thumbnail mode changes it.
  void SetRowHeight(int height);
  int RowHeight() const;
  // The row height of a new listing: the rows take it when the list is emptied (or is empty).
  // Rows already listed keep their height when it changes.
  void SetDefaultRowHeight(int height);
  int DefaultRowHeight() const { return FDefaultRowHeight; }

  // Called with the path of the first selected row on a double-click or Enter. Opens the file
  // with the desktop's default application unless replaced.
  std::function<void(const QByteArray& path)> OnOpenFile;
  void OpenFirstSelected();
  // Called for every painted cell of the Thumbnail column, after the cell's background and
  // selection are drawn (so a picture stays visible on a selected row) and before the rest.
  std::function<void(QPainter*, TFileRecord*, const QRect&)> OnBeforeCellPaint;

  // Lays out every row, so it is held back while repainting is suspended: a scan appending
  // batches would otherwise pay for the whole list once per batch.
  void doItemsLayout() override;

  // A column's width at a first start, before a caption or cell texts wider than it widen it.
  static int ClassicColumnWidth(int column);

  static constexpr int kDefaultRowHeight = 19;
  static constexpr int kHeaderHeight = 22;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void paintEvent(QPaintEvent* event) override;
  // One index per selected row (its Name cell), not one per cell: a drag of a whole large
  // selection would otherwise build and check an index for every cell of it.
  QModelIndexList selectedIndexes() const override;
  void startDrag(Qt::DropActions supportedActions) override;

 private:
  // The selected rows as sorted, disjoint [first, last] row ranges.
  std::vector<std::pair<int, int>> SelectedRowRanges() const;
  void KeepMinimumWidth(int column, int newSize);
  void CreateHeaderPopup();
  void UpdateHeaderPopup();
  int ShownColumnCount() const;

  TFileListModel* FModel;
  QMenu* FHeaderPopup = nullptr;
  int FRowHeight = kDefaultRowHeight;
  int FDefaultRowHeight = kDefaultRowHeight;
  bool FRepaintSuspended = false;
  bool FLayoutPending = false;
};
