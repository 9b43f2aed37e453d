#include "explorer/FileListView.h"

#include "core/FileTime.h"
#include "explorer/FileListModel.h"
#include "platform/ShellOpen.h"

#include <QDateTime>
#include <QDrag>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace {

struct TColumnWidth {
  int Width;
  int Minimum;  // 0: the header's own minimum
};

constexpr TColumnWidth kColumnWidths[fcColumnCount] = {{230, 200}, {60, 40}, {80, 0},  {100, 0},
                                                       {100, 0},   {100, 0}, {100, 0}, {140, 0},
                                                       {60, 0},    {160, 0}, {60, 0}};

// Texts as wide as a column's cells commonly get, in the list's font and the user's locale.
// Columns whose text has no usual length (Name, Path) have none.
QStringList WidestCellTexts(int column, const QFontMetrics& metrics) {
  switch (column) {
    case fcType:  // names that are all extension count whole
      return {QStringLiteral(".DS_Store"), QStringLiteral(".gitignore"),
              QStringLiteral(".torrent")};
    case fcSize:  // up to a file of a terabyte
      return {QStringLiteral("1099511627776")};
    case fcCreated:
    case fcModified:
    case fcAccessed:
    case fcTaken: {  // a late date with wide digits, with its four-digit year
      QStringList dates;
      for (const QDateTime& sample : {QDateTime(QDate(2088, 12, 28), QTime(22, 58, 58)),
                                      QDateTime(QDate(2000, 10, 20), QTime(10, 40, 40))})
        dates += DateTimeText(sample.toMSecsSinceEpoch());
      return dates;
    }
    case fcHash: {  // 32 hexadecimal digits, each as wide as the widest of them
      const QString digits = QStringLiteral("0123456789ABCDEF");
      const auto widest = std::max_element(digits.begin(), digits.end(), [&](QChar a, QChar b) {
        return metrics.horizontalAdvance(a) < metrics.horizontalAdvance(b);
      });
      return {QString(32, *widest)};
    }
    case fcGroup: {  // a few thousand groups, and the kept copy's mark: "8888 kept"
      QByteArray scratch;
      return {QString::fromLatin1(CopyGroupText(8887, true, scratch))};
    }
    default:
      return {};
  }
}

// A column starts at its classic width, or wider where its caption (with the sort arrow) or its
// usual cell texts need more: a size, an extension, a date or a digest is never cut short at
// the start, nor is a caption.
int ColumnStartWidth(int column, const QFontMetrics& metrics, int captionWidth) {
  constexpr int kCellMargins = 14;
  int width = std::max(kColumnWidths[column].Width, captionWidth);
  for (const QString& text : WidestCellTexts(column, metrics))
    width = std::max(width, metrics.horizontalAdvance(text) + kCellMargins);
  return width;
}

// A header of fixed height: the view sizes its header from the header's size hint.
class TFileListHeader : public QHeaderView {
 public:
  explicit TFileListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

  QSize sizeHint() const override {
    return {QHeaderView::sizeHint().width(), TFileListView::kHeaderHeight};
  }
};

// Paints the cells: fixed row height, the Thumbnail column's hook, and a tooltip only for a
// cell whose text does not fit.
class TFileListDelegate : public QStyledItemDelegate {
 public:
  explicit TFileListDelegate(TFileListView* view) : QStyledItemDelegate(view), FView(view) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), FView->RowHeight()};
  }

  // The view frames the whole current row once; a frame per cell would box every cell of it.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->state &= ~QStyle::State_HasFocus;
    // A selected cell of the sort column is a selected cell like the others: styles that paint
    // a cell's own background under or over the selection would lose the selection's colours.
    if (option->state & QStyle::State_Selected) option->backgroundBrush = QBrush();
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() == fcThumbnail && FView->OnBeforeCellPaint) {
      // The Thumbnail cell has no text or icon: the default painting above drew only its
      // background, which the picture goes over.
      if (TFileRecord* record = FView->Model()->Record(index.row()))
        FView->OnBeforeCellPaint(painter, record, option.rect);
    }
  }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip || !index.isValid())
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QStyle* style = view->style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, view);
    if (!cell.text.isEmpty() && cell.fontMetrics.horizontalAdvance(cell.text) > textRect.width())
      QToolTip::showText(event->globalPos(), cell.text, view, option.rect);
    else
      QToolTip::hideText();
    return true;
  }

 private:
  TFileListView* FView;
};

}  // namespace

TFileListView::TFileListView(QWidget* parent)
    : QTableView(parent), FModel(new TFileListModel(this)) {
  setObjectName(QStringLiteral("FileListView"));
  OnOpenFile = [](const QByteArray& path) { ShellOpen(path); };

  setHorizontalHeader(new TFileListHeader(this));
  setItemDelegate(new TFileListDelegate(this));
  setModel(FModel);

  // Rows are counted by the vertical header, which stays hidden: every row takes its default
  // height, so changing the height of all rows is one call.
  QHeaderView* rows = verticalHeader();
  rows->hide();
  rows->setMinimumSectionSize(1);
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(FRowHeight);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setTabKeyNavigation(false);  // Tab moves on to the next control, as from any list
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSortingEnabled(false);  // header clicks go through HeaderClick
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Drags leave the list as files; the list takes no drops, not even its own rows.
  setDragDropMode(QAbstractItemView::DragOnly);
  setDefaultDropAction(Qt::CopyAction);

  QHeaderView* head = header();
  head->setSectionsMovable(true);
  head->setSectionsClickable(true);
  head->setStretchLastSection(false);
  head->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  head->setMinimumSectionSize(20);
  head->setSortIndicatorShown(true);
  head->setSortIndicator(-1, Qt::AscendingOrder);
  for (int column = 0; column < fcColumnCount; ++column) {
    head->setSectionResizeMode(column, QHeaderView::Interactive);
    // The caption's need is known only while the section shows.
    head->resizeSection(column,
                        ColumnStartWidth(column, fontMetrics(), head->sectionSizeHint(column)));
  }
  setColumnHidden(fcThumbnail, true);
  // A reset is a new listing: its rows are in scan order, so the header shows no sort arrow.
  connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
    SetRowHeight(FDefaultRowHeight);
    header()->setSortIndicator(-1, Qt::AscendingOrder);
  });

  // QHeaderView only emits sectionClicked for the left button.
  connect(head, &QHeaderView::sectionClicked, this,
          [this](int column) { HeaderClick(column, Qt::LeftButton); });
  connect(head, &QHeaderView::sectionResized, this,
          [this](int column, int, int newSize) { KeepMinimumWidth(column, newSize); });
  CreateHeaderPopup();
}

void TFileListView::CreateHeaderPopup() {
  FHeaderPopup = new QMenu(this);
  FHeaderPopup->setObjectName(QStringLiteral("FileListHeaderPopup"));
  for (int column = 0; column < fcThumbnail; ++column) {
    const QString caption = FModel->headerData(column, Qt::Horizontal).toString();
    QAction* item = FHeaderPopup->addAction(caption);
    item->setObjectName(QStringLiteral("show%1ColumnMnu").arg(caption));
    item->setCheckable(true);
    item->setData(column);
    // The column's state decides, not the item's mark, which is brought up to date only when
    // the menu opens.
    connect(item, &QAction::triggered, this, [this, column] {
      const bool show = isColumnHidden(column);
      if (show || ShownColumnCount() > 1) setColumnHidden(column, !show);
      UpdateHeaderPopup();
    });
  }
  UpdateHeaderPopup();
  QHeaderView* head = header();
  head->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(head, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    UpdateHeaderPopup();
    FHeaderPopup->popup(header()->mapToGlobal(at));
  });
}

int TFileListView::ShownColumnCount() const {
  int shown = 0;
  for (int column = 0; column < fcColumnCount; ++column)
    if (!isColumnHidden(column)) ++shown;
  return shown;
}

void TFileListView::UpdateHeaderPopup() {
  const int shown = ShownColumnCount();
  for (QAction* item : FHeaderPopup->actions()) {
    const bool hidden = isColumnHidden(item->data().toInt());
    item->setChecked(!hidden);
    // The list keeps one column at least: without any it would show no rows to click.
    item->setEnabled(hidden || shown > 1);
  }
}

TFileListView::~TFileListView() = default;

int TFileListView::ClassicColumnWidth(int column) {
  return column >= 0 && column < fcColumnCount ? kColumnWidths[column].Width : 0;
}

TFileListModel* TFileListView::Model() const { return FModel; }

void TFileListView::HeaderClick(int column, Qt::MouseButton button) {
  if (button != Qt::LeftButton || column < 0 || column >= fcColumnCount) return;
  Qt::SortOrder order = Qt::AscendingOrder;
  if (FModel->SortColumn() == column)
    order =
        FModel->SortDirection() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  SortBy(column, order);
}

void TFileListView::SortBy(int column, Qt::SortOrder order) {
  if (column < 0 || column >= fcColumnCount) return;
  FModel->SortBy(column, order);
  header()->setSortIndicator(column, order);
}

std::vector<std::pair<int, int>> TFileListView::SelectedRowRanges() const {
  std::vector<std::pair<int, int>> ranges;
  if (!selectionModel()) return ranges;
  const QItemSelection selection = selectionModel()->selection();
  ranges.reserve(std::size_t(selection.size()));
  for (const QItemSelectionRange& range : selection)
    if (range.isValid() && !range.parent().isValid())
      ranges.emplace_back(range.top(), range.bottom());
  // Ranges of a selection may overlap (a row selected twice): merge them.
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<int, int>> merged;
  for (const auto& range : ranges) {
    if (!merged.empty() && range.first <= merged.back().second + 1)
      merged.back().second = std::max(merged.back().second, range.second);
    else
      merged.push_back(range);
  }
  return merged;
}

int TFileListView::SelectedCount() const {
  int count = 0;
  for (const auto& [first, last] : SelectedRowRanges()) count += last - first + 1;
  return count;
}

TFileRecord* TFileListView::FirstSelected() const {
  const auto ranges = SelectedRowRanges();
  return ranges.empty() ? nullptr : FModel->Record(ranges.front().first);
}

std::vector<TFileRecord*> TFileListView::SelectedRecords() const {
  std::vector<TFileRecord*> records;
  const auto ranges = SelectedRowRanges();
  std::size_t count = 0;
  for (const auto& [first, last] : ranges) count += std::size_t(last - first + 1);
  records.reserve(count);
  for (const auto& [first, last] : ranges)
    for (int row = first; row <= last; ++row) records.push_back(FModel->Record(row));
  return records;
}

void TFileListView::SetRepaintSuspended(bool suspended) {
  if (suspended == FRepaintSuspended) return;
  FRepaintSuspended = suspended;
  setUpdatesEnabled(!suspended);
  if (!suspended) {
    if (FLayoutPending) doItemsLayout();
    viewport()->update();
  }
}

void TFileListView::doItemsLayout() {
  if (FRepaintSuspended) {
    FLayoutPending = true;
    return;
  }
  FLayoutPending = false;
  QTableView::doItemsLayout();
}

bool TFileListView::RepaintSuspended() const { return FRepaintSuspended; }

void TFileListView::SetRowHeight(int height) {
  height = std::max(1, height);
  if (height == FRowHeight) return;
  FRowHeight = height;
  verticalHeader()->setDefaultSectionSize(height);
}

int TFileListView::RowHeight() const { return FRowHeight; }

void TFileListView::SetDefaultRowHeight(int height) {
  FDefaultRowHeight = std::max(1, height);
  if (FModel->rowCount() == 0) SetRowHeight(FDefaultRowHeight);
}

void TFileListView::OpenFirstSelected() {
  if (!OnOpenFile) return;
  if (const TFileRecord* record = FirstSelected()) {
    const QByteArray path = record->Path;  // the callee may change the list
    OnOpenFile(path);
  }
}

void TFileListView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) OpenFirstSelected();
}

void TFileListView::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    OpenFirstSelected();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

QModelIndex TFileListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  switch (cursorAction) {
    case MoveHome:
    case MoveEnd: {
      // A list's Home and End go to its first and last row, not along the row.
      const int rowCount = FModel->rowCount();
      if (rowCount == 0) return {};
      const int column = currentIndex().isValid() ? currentIndex().column() : fcName;
      return FModel->index(cursorAction == MoveHome ? 0 : rowCount - 1, column);
    }
    case MoveLeft:
    case MoveRight: {
      // Whole rows are the unit: Left and Right show the columns out of view instead.
      QScrollBar* bar = horizontalScrollBar();
      bar->setValue(bar->value() + (cursorAction == MoveLeft ? -1 : 1) * bar->singleStep());
      return currentIndex();
    }
    default:
      return QTableView::moveCursor(cursorAction, modifiers);
  }
}

void TFileListView::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  const QModelIndex current = currentIndex();
  if (!hasFocus() || !current.isValid()) return;
  const int top = rowViewportPosition(current.row());
  if (top < 0 && top + rowHeight(current.row()) <= 0) return;
  const int lastColumn = header()->logicalIndexAt(header()->length() - 1);
  const int right = lastColumn < 0 ? viewport()->width()
                                   : columnViewportPosition(lastColumn) + columnWidth(lastColumn);
  QStyleOptionFocusRect frame;
  frame.initFrom(this);
  frame.rect = QRect(QPoint(-horizontalOffset(), top),
                     QPoint(right - 1, top + rowHeight(current.row()) - 1));
  frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
  frame.backgroundColor = palette().color(
      selectionModel()->isRowSelected(current.row(), {}) ? QPalette::Highlight : QPalette::Base);
  QPainter painter(viewport());
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
}

QModelIndexList TFileListView::selectedIndexes() const {
  QModelIndexList indexes;
  for (const auto& [first, last] : SelectedRowRanges())
    for (int row = first; row <= last; ++row) indexes += FModel->index(row, fcName);
  return indexes;
}

void TFileListView::startDrag(Qt::DropActions supportedActions) {
  // Never a move, whatever is asked: the base class would remove the rows after one.
  const Qt::DropActions offered = supportedActions & (Qt::CopyAction | Qt::LinkAction);
  if (!offered) return;
  const QModelIndexList rows = selectedIndexes();
  if (rows.isEmpty()) return;
  QMimeData* data = FModel->mimeData(rows);
  if (data == nullptr) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  const QIcon icon = FModel->data(rows.front(), Qt::DecorationRole).value<QIcon>();
  if (!icon.isNull()) drag->setPixmap(icon.pixmap(32, 32));
  drag->exec(offered, Qt::CopyAction);
}

void TFileListView::KeepMinimumWidth(int column, int newSize) {
  if (column < 0 || column >= fcColumnCount) return;
  const int minimum = kColumnWidths[column].Minimum;
  // A hidden section reports size 0; it keeps whatever it gets.
  if (newSize > 0 && newSize < minimum) header()->resizeSection(column, minimum);
}
