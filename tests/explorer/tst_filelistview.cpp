/*
 * Qt Test cases for TFileListView and the TFileListModel it owns. Most tests build their own view,
 * fill it with small batches of records through the anonymous-namespace helpers, show it, and then
 * check layout, the header popup, keyboard movement, sort-column tinting under different palettes,
 * header-click sorting, how selection tracks records across sorts and appends, double-click
 * opening, the thumbnail paint hook and repaint suspension. Views are not shared between tests.
 * Tests that change the application-wide font or palette do so before building the view, destroy
 * the view in an inner scope, and then restore the saved value so later tests see the defaults.
 */
#include "core/FileTime.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// Each pair becomes a record at "/data/" plus its name with its size set, kept in input order; the
// owning vector is meant to be moved into AppendRows.
std::vector<std::unique_ptr<TFileRecord>> MakeBatch(const QList<QPair<QByteArray, qint64>>& rows) {
  std::vector<std::unique_ptr<TFileRecord>> batch;
  for (const auto& [name, size] : rows) {
    auto record = MakeFileRecord("/data/" + name);
    record->Size = size;
    batch.push_back(std::move(record));
  }
  return batch;
}

// Decodes names as UTF-8 in the given order, so tests can compare a record list, including its
// order, against a plain string list.
QStringList Names(const std::vector<TFileRecord*>& records) {
  QStringList names;
  for (const TFileRecord* record : records) names << QString::fromUtf8(record->Name());
  return names;
}

// Uses Select rather than ClearAndSelect, so earlier selections are kept; the Rows flag widens the
// column-0 index to the whole row, and rows may be given in any order.
void SelectRows(TFileListView& view, std::initializer_list<int> rows) {
  for (int row : rows)
    view.selectionModel()->select(view.Model()->index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The contrast ratio of two colours as the accessibility guidelines define it: 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b) {
  // Each channel is linearised and then weighted, with green counting most; white gives luminance
  // 1 and black gives 0.
  const auto luminance = [](const QColor& color) {
    const auto linear = [](double channel) {
      // Dark channels at or below 0.03928 scale linearly; brighter ones follow the power curve.
      return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  // The 0.05 added to each side keeps the division finite for black: white on black gives 1.05 /
  // 0.05 = 21, and two equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// Fill is private rather than a slot, so QTest does not run it as a test.
class TFileListViewTest : public QObject {
  Q_OBJECT

 private:
  // Four files: cherry 30, Banana 10, apple 20, date 40.
  void Fill(TFileListView& view) {
    // Neither name nor size order matches the append order, so any sort is visible. "Banana" is
    // capitalised to expose case handling, and "date" has no extension.
    view.Model()->AppendRows(
        MakeBatch({{"cherry.txt", 30}, {"Banana.txt", 10}, {"apple.txt", 20}, {"date", 40}}));
  }

 private slots:
  void layout() {
    TFileListView view;
    Fill(view);
    view.resize(900, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.objectName(), QString("FileListView"));
    // Header height and row height are fixed pixel values, checked on row 1's Name cell.
    QCOMPARE(view.header()->height(), 22);
    QCOMPARE(view.visualRect(view.Model()->index(1, fcName)).height(), 19);
    // The classic widths, wider where the contents need it (columnsFitTheirContents).
    const int widths[] = {230, 60, 80, 100, 100, 100, 100, 140, 60, 160};
    // The widths array is indexed by column. Name and Path must match exactly, while the other
    // columns may grow to fit their contents.
    for (int column = 0; column < fcThumbnail; ++column) {
      if (column == fcName || column == fcPath)
        QCOMPARE(view.columnWidth(column), widths[column]);
      else
        QVERIFY(view.columnWidth(column) >= widths[column]);
      QVERIFY(!view.isColumnHidden(column));
    }
    QVERIFY(view.isColumnHidden(fcThumbnail));
    QVERIFY(!view.showGrid());
    QVERIFY(!view.tabKeyNavigation());
    QCOMPARE(view.selectionMode(), QAbstractItemView::ExtendedSelection);

    // Shrinking below a floor is clamped: Name asked for 50 gets 200, and Type asked for 10 gets
    // 40.
    view.header()->resizeSection(fcName, 50);
    QCOMPARE(view.columnWidth(fcName), 200);
    view.header()->resizeSection(fcType, 10);
    QCOMPARE(view.columnWidth(fcType), 40);

    view.SetRowHeight(40);
    // The new row height is not visible at once, so QTRY_COMPARE polls until it is.
    QTRY_COMPARE(view.visualRect(view.Model()->index(1, fcName)).height(), 40);
  }

  // Columns start wide enough for what they hold, in the list's font whatever its size: a
  // 1 GiB size, a name that is all extension, a digest, a late date, a kept copy's group, and
  // every caption with its sort arrow, the Thumbnail column's too.
  void columnsFitTheirContents_data() {
    QTest::addColumn<int>("pointSize");
    QTest::newRow("default font") << 0;
    QTest::newRow("large font") << 20;
  }
  void columnsFitTheirContents() {
    QFETCH(int, pointSize);
    const QFont saved = QApplication::font();
    // The font must be set application-wide before the view is built so the view starts in it; the
    // default-font row leaves it untouched.
    if (pointSize > 0) {
      QFont large = saved;
      large.setPointSize(pointSize);
      QApplication::setFont(large);
    }
    {
      TFileListView view;
      auto record = MakeFileRecord("/data/.DS_Store");
      // 1 << 30 bytes is 1 GiB.
      record->Size = std::int64_t(1) << 30;
      record->Modified = QDateTime(QDate(2088, 12, 28), QTime(22, 58, 58)).toMSecsSinceEpoch();
      // SetHashText reports success; the text is 32 hex digits.
      QVERIFY(record->SetHashText("DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD"));
      record->CopyGroup = 8887;
      record->KeptInGroup = true;
      std::vector<std::unique_ptr<TFileRecord>> batch;
      batch.push_back(std::move(record));
      view.Model()->AppendRows(std::move(batch));
      // Thumbnail is shown so that the caption check below covers its section too.
      view.setColumnHidden(fcThumbnail, false);
      view.resize(900, 300);
      view.show();
      QVERIFY(QTest::qWaitForWindowExposed(&view));

      // The text of a cell is laid out inside the style's focus-frame margins.
      const int margins = 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
      for (const int column :
           {int(fcType), int(fcSize), int(fcModified), int(fcHash), int(fcGroup)}) {
        const QString text = view.Model()->index(0, column).data().toString();
        QVERIFY(!text.isEmpty());
        // The failure message names the text that did not fit.
        QVERIFY2(view.fontMetrics().horizontalAdvance(text) + margins <= view.columnWidth(column),
                 qPrintable(text));
      }
      // A section's size hint covers its caption and sort arrow, so every column must be at least
      // that wide.
      for (int column = 0; column < fcColumnCount; ++column)
        QVERIFY2(view.header()->sectionSizeHint(column) <= view.columnWidth(column),
                 qPrintable(view.Model()->headerData(column, Qt::Horizontal).toString()));
    }
    // Restored only after the inner scope has destroyed the view.
    QApplication::setFont(saved);
  }

  // The header's popup menu shows and hides columns, the Thumbnail column aside ("Show Thumbs"
  // has it), and never hides the last column shown.
  void headerPopupShowsAndHidesColumns() {
    TFileListView view;
    Fill(view);
    view.resize(900, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The popup is found by object name; it exists once the view is built.
    auto* popup = view.findChild<QMenu*>(QStringLiteral("FileListHeaderPopup"));
    QVERIFY(popup);
    // Emitting the header's signal directly opens the popup without synthesising a right click.
    emit view.header()->customContextMenuRequested(QPoint(10, 5));
    QTRY_VERIFY(popup->isVisible());
    QStringList items;
    // Each entry is its caption, an asterisk if checked, and its object name. This checks
    // captions, check states and names at once; the ten entries stop at Path, with no Thumbnail
    // entry.
    for (const QAction* item : popup->actions())
      items += item->text() + (item->isChecked() ? "*" : "") + " " + item->objectName();
    QCOMPARE(items,
             QStringList({"Name* showNameColumnMnu", "Type* showTypeColumnMnu",
                          "Size* showSizeColumnMnu", "Created* showCreatedColumnMnu",
                          "Modified* showModifiedColumnMnu", "Accessed* showAccessedColumnMnu",
                          "Taken* showTakenColumnMnu", "Hash* showHashColumnMnu",
                          "Group* showGroupColumnMnu", "Path* showPathColumnMnu"}));
    // Actions are indexed by column number because the menu order follows the columns up to Path.
    popup->actions()[fcSize]->trigger();
    QVERIFY(view.isColumnHidden(fcSize));
    QVERIFY(!popup->actions()[fcSize]->isChecked());
    popup->actions()[fcSize]->trigger();
    QVERIFY(!view.isColumnHidden(fcSize));
    // A column shown again comes back with a usable width, not zero.
    QVERIFY(view.columnWidth(fcSize) > 0);
    popup->hide();

    // Hidden otherwise (as by the remembered header), the menu says so when it opens.
    view.setColumnHidden(fcHash, true);
    emit view.header()->customContextMenuRequested(QPoint(10, 5));
    QTRY_VERIFY(popup->isVisible());
    QVERIFY(!popup->actions()[fcHash]->isChecked());
    popup->hide();
    // Hides every column from Type to Path except Hash, which is already hidden, leaving Name as
    // the only column shown.
    for (int column = 1; column < fcThumbnail; ++column)
      if (column != fcHash) popup->actions()[column]->trigger();
    for (int column = 1; column < fcThumbnail; ++column) QVERIFY(view.isColumnHidden(column));
    // With Name the last column shown, its action is disabled and triggering it does not hide it;
    // showing Path enables it again.
    QVERIFY(!popup->actions()[fcName]->isEnabled());
    popup->actions()[fcName]->trigger();
    QVERIFY(!view.isColumnHidden(fcName));
    popup->actions()[fcPath]->trigger();
    QVERIFY(popup->actions()[fcName]->isEnabled());
  }

  // It moves as a list does: Home and End reach the first and last row, Left and Right keep the
  // current row and scroll, and a whole row is selected whatever column is current.
  void keysMoveByRows() {
    TFileListView view;
    Fill(view);
    view.resize(300, 300);  // narrower than its columns: there is something to scroll to
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    view.setCurrentIndex(view.Model()->index(1, fcName));
    QTest::keyClick(&view, Qt::Key_End);
    QCOMPARE(view.currentIndex().row(), 3);
    // End moves the current row and also selects exactly that record.
    QCOMPARE(view.SelectedRecords(), std::vector{view.Model()->Record(3)});
    QTest::keyClick(&view, Qt::Key_Home);
    QCOMPARE(view.currentIndex().row(), 0);
    QTest::keyClick(&view, Qt::Key_Right);
    // Right keeps both the row and the Name column current; only the horizontal scroll bar moves.
    QCOMPARE(view.currentIndex(), view.Model()->index(0, fcName));
    QVERIFY(view.horizontalScrollBar()->value() > 0);
    QTest::keyClick(&view, Qt::Key_Left);
    QCOMPARE(view.horizontalScrollBar()->value(), 0);
    QCOMPARE(view.SelectedCount(), 1);
  }

  // Under a dark palette the sort column is a shade of the palette's base, not a light stripe:
  // its text is the palette's light text and reads on it as well as in the other columns, and
  // a selected row keeps the selection's colours there.
  void sortColumnReadsUnderADarkPalette() {
    // The palette is set application-wide before the view exists and restored after the view's
    // scope ends.
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
    dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    dark.setColor(QPalette::Highlight, QColor(0x30, 0x60, 0xA0));
    dark.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
    QApplication::setPalette(dark);
    {
      TFileListView view;
      Fill(view);
      view.resize(900, 300);
      view.show();
      QVERIFY(QTest::qWaitForWindowExposed(&view));
      // Sorting by Name tints that column; row 1 is selected so both the tinted and the selected
      // looks can be sampled.
      view.HeaderClick(fcName, Qt::LeftButton);
      SelectRows(view, {1});
      const QImage image = view.viewport()->grab().toImage();
      // The darkest and the lightest pixel of a cell: its background and its text.
      const auto extremes = [&](int row, int column) {
        const QRect cell = view.visualRect(view.Model()->index(row, column));
        // Starting from the opposite extremes lets the first pixel replace both values.
        QColor darkest(Qt::white), lightest(Qt::black);
        for (int y = cell.top(); y <= cell.bottom(); ++y)
          for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qGray(pixel.rgb()) < qGray(darkest.rgb())) darkest = pixel;
            if (qGray(pixel.rgb()) > qGray(lightest.rgb())) lightest = pixel;
          }
        return std::pair(darkest, lightest);
      };
      // Row 3 is not selected, so its Name cell shows the plain sort tint.
      const auto [sortBackground, sortText] = extremes(3, fcName);
      // The painted background must be exactly the model's tint, dark (gray under 60) and still
      // distinct from Base.
      QCOMPARE(sortBackground, TFileListModel::SortColumnColor(dark));
      QVERIFY2(qGray(sortBackground.rgb()) < 60, qPrintable(sortBackground.name()));
      QVERIFY2(sortBackground != dark.color(QPalette::Base), "the sort column is not tinted");
      const double contrast = ContrastRatio(sortText, sortBackground);
      // The text must reach a contrast of at least 7 to 1 on the tint.
      QVERIFY2(contrast >= 7.0, qPrintable(QString::number(contrast)));
      const auto [otherBackground, otherText] = extremes(3, fcSize);
      // An unsorted column keeps the palette's Base and light text.
      QCOMPARE(otherBackground, dark.color(QPalette::Base));
      QVERIFY(qGray(otherText.rgb()) > 180);

      const auto [selectedBackground, selectedText] = extremes(1, fcName);
      // In a selected row the sort column shows the active Highlight colour, not the tint.
      QCOMPARE(selectedBackground, view.palette().color(QPalette::Active, QPalette::Highlight));
      QVERIFY(qGray(selectedText.rgb()) > 200);
    }
    QApplication::setPalette(saved);
  }

  // Black on white, the tint is the classic light grey; any palette's tint lies between its
  // base and its text, close to the base.
  void sortColumnTintFollowsThePalette() {
    const auto tint = [](QColor base, QColor text) {
      QPalette palette;
      palette.setColor(QPalette::Base, base);
      palette.setColor(QPalette::Text, text);
      return TFileListModel::SortColumnColor(palette);
    };
    // White base with black text gives 247 grey.
    QCOMPARE(tint(Qt::white, Qt::black), QColor(247, 247, 247));
    // For this dark base, each channel of the tint lies strictly above the base and less than 13
    // levels above it (0x30 − 0x23 = 13), so it stays close to the base.
    const QColor breezeDark = tint(QColor(0x23, 0x26, 0x29), QColor(0xFC, 0xFC, 0xFC));
    QVERIFY(breezeDark.red() > 0x23 && breezeDark.red() < 0x30);
    QVERIFY(breezeDark.blue() > 0x29 && breezeDark.blue() < 0x36);
  }

  void headerClicks() {
    TFileListView view;
    Fill(view);
    TFileListModel* model = view.Model();
    // Reads names in the model's current row order.
    auto names = [model] {
      QStringList result;
      for (int row = 0; row < model->rowCount(); ++row)
        result << QString::fromUtf8(model->Record(row)->Name());
      return result;
    };
    view.resize(900, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // A real click on the Size header, then the rest through HeaderClick.
    QHeaderView* header = view.header();
    // Clicks 10 px into the Size section at half the header height.
    const QPoint sizeHeader(header->sectionViewportPosition(fcSize) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
    // Ascending by size: Banana 10, apple 20, cherry 30, date 40.
    QCOMPARE(names(), (QStringList{"Banana.txt", "apple.txt", "cherry.txt", "date"}));
    QCOMPARE(header->sortIndicatorSection(), int(fcSize));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // The sorted column's cells carry a BackgroundRole value, which is the tint.
    QVERIFY(model->data(model->index(0, fcSize), Qt::BackgroundRole).isValid());

    // A second left click on the same column flips the order to descending.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
    QCOMPARE(names(), (QStringList{"date", "cherry.txt", "apple.txt", "Banana.txt"}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

    view.HeaderClick(fcName, Qt::RightButton);  // only the left button sorts
    QCOMPARE(model->SortColumn(), int(fcSize));
    // A real right click leaves the sort direction unchanged as well.
    QTest::mouseClick(header->viewport(), Qt::RightButton, {}, sizeHeader);
    QCOMPARE(model->SortDirection(), Qt::DescendingOrder);

    // A new column starts ascending. Banana coming after apple shows that names compare without
    // case: by byte value, 'B' (0x42) sorts before 'a' (0x61).
    view.HeaderClick(fcName, Qt::LeftButton);
    QCOMPARE(names(), (QStringList{"apple.txt", "Banana.txt", "cherry.txt", "date"}));
    QCOMPARE(model->SortDirection(), Qt::AscendingOrder);
    QCOMPARE(header->sortIndicatorSection(), int(fcName));
    // The tint moves with the sort column.
    QVERIFY(!model->data(model->index(0, fcSize), Qt::BackgroundRole).isValid());
    QVERIFY(model->data(model->index(0, fcName), Qt::BackgroundRole).isValid());

    view.HeaderClick(fcType, Qt::LeftButton);  // "date" has no extension
    QCOMPARE(names().first(), QString("date"));
  }

  void newListingForgetsTheSort() {
    TFileListView view;
    TFileListModel* model = view.Model();
    QHeaderView* header = view.header();
    view.resize(900, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Two clicks leave Size sorted descending, which is the state that Clear must undo.
    const auto sortedBySize = [&] {
      view.HeaderClick(fcSize, Qt::LeftButton);
      view.HeaderClick(fcSize, Qt::LeftButton);
      QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    };

    // Emptied with rows, and emptied when the sorted listing had none.
    for (const bool withRows : {true, false}) {
      if (withRows) Fill(view);
      sortedBySize();
      model->Clear();
      // Clear removes both the header's sort indicator and the model's sort column.
      QCOMPARE(header->sortIndicatorSection(), -1);
      QCOMPARE(model->SortColumn(), -1);
      Fill(view);  // arrives in scan order
      // Rows come back in append order, cherry first and date last.
      QCOMPARE(Names({model->Record(0), model->Record(3)}), (QStringList{"cherry.txt", "date"}));
      // With no sort column, no cell is tinted.
      for (int column = 0; column < fcColumnCount; ++column)
        QVERIFY(!model->data(model->index(0, column), Qt::BackgroundRole).isValid());

      // The next click sorts ascending.
      view.HeaderClick(fcSize, Qt::LeftButton);
      QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
      QCOMPARE(Names({model->Record(0)}), QStringList{"Banana.txt"});
      model->Clear();
    }
  }

  void selectionFollowsRecords() {
    TFileListView view;
    Fill(view);
    SelectRows(view, {0, 3});  // cherry, date
    // NoUpdate moves the current index to date without touching the selection.
    view.selectionModel()->setCurrentIndex(view.Model()->index(3, fcSize),
                                           QItemSelectionModel::NoUpdate);
    // Ascending puts cherry (30) before date (40); descending below reverses them. Selection and
    // current index follow the records, not the row numbers.
    view.HeaderClick(fcSize, Qt::LeftButton);
    QCOMPARE(Names(view.SelectedRecords()), (QStringList{"cherry.txt", "date"}));
    view.HeaderClick(fcSize, Qt::LeftButton);
    QCOMPARE(Names(view.SelectedRecords()), (QStringList{"date", "cherry.txt"}));
    QCOMPARE(view.SelectedCount(), 2);
    QCOMPARE(view.Model()->Record(view.currentIndex().row())->Name(), "date");
  }

  void appendKeepsSelection() {
    TFileListView view;
    Fill(view);
    SelectRows(view, {1});
    // Appending must insert rows rather than reset the model; a reset would drop the selection.
    QSignalSpy reset(view.Model(), &QAbstractItemModel::modelReset);
    view.Model()->AppendRows(MakeBatch({{"egg", 1}, {"fig", 2}}));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(view.Model()->rowCount(), 6);
    QCOMPARE(Names(view.SelectedRecords()), QStringList{"Banana.txt"});
    QCOMPARE(view.FirstSelected()->Name(), "Banana.txt");
  }

  void selectionReading() {
    TFileListView view;
    Fill(view);
    view.Model()->AppendRows(MakeBatch({{"egg", 1}, {"fig", 2}}));
    QCOMPARE(view.SelectedCount(), 0);
    QCOMPARE(view.FirstSelected(), nullptr);
    QVERIFY(view.SelectedRecords().empty());
    // Overlapping ranges count each row once, in list order.
    TFileListModel* model = view.Model();
    // Rows 4–5 and 1–4 overlap at row 4, so 2 + 4 ranges of rows give 5 rows, not 6.
    QItemSelection selection(model->index(4, 0), model->index(5, fcColumnCount - 1));
    selection.select(model->index(1, 0), model->index(4, fcColumnCount - 1));
    view.selectionModel()->select(selection, QItemSelectionModel::Select);
    QCOMPARE(view.SelectedCount(), 5);
    QCOMPARE(Names(view.SelectedRecords()),
             (QStringList{"Banana.txt", "apple.txt", "date", "egg", "fig"}));
    view.selectAll();
    QCOMPARE(view.SelectedCount(), 6);
    // After selectAll, the first selected record is row 0.
    QCOMPARE(view.FirstSelected(), model->Record(0));
  }

  void doubleClick() {
    TFileListView view;
    Fill(view);
    QList<QByteArray> opened;
    // The callback receives the record's full path.
    view.OnOpenFile = [&opened](const QByteArray& path) { opened << path; };
    view.resize(900, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QPoint empty(50, view.viewport()->height() - 5);  // below the last row
    // Double-clicking an empty spot with nothing selected opens nothing.
    QVERIFY(!view.indexAt(empty).isValid());
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, empty);
    QVERIFY(opened.isEmpty());

    // A cell in any column opens its row; the path is "/data/" plus the name, as built by
    // MakeBatch.
    const QPoint apple = view.visualRect(view.Model()->index(2, fcSize)).center();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, apple);
    QCOMPARE(opened, QList<QByteArray>{"/data/apple.txt"});

    // With several rows selected, the first in list order is opened.
    opened.clear();
    view.clearSelection();
    SelectRows(view, {3, 1});
    // Sending only the double-click event means no press reaches the view, so the selection of
    // rows 3 and 1 stays as set. Row 1 (Banana) is opened because it comes first in list order.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, empty, view.viewport()->mapToGlobal(empty),
                    Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &dbl);
    QCOMPARE(opened, QList<QByteArray>{"/data/Banana.txt"});
  }

  void thumbnailCellHook() {
    TFileListView view;
    Fill(view);
    QList<TFileRecord*> painted;
    QList<QRect> rects;
    view.OnBeforeCellPaint = [&](QPainter* painter, TFileRecord* record, const QRect& rect) {
      QVERIFY(painter);
      painted << record;
      rects << rect;
    };
    view.resize(900, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // grab paints the widget synchronously, so the hook has run by the time it returns.
    view.grab();
    QVERIFY(painted.isEmpty());  // hidden column: never painted

    view.setColumnHidden(fcThumbnail, false);
    // Moving Thumbnail to visual position 0 means its cells start at x = 0.
    view.header()->moveSection(view.header()->visualIndex(fcThumbnail), 0);
    view.grab();
    QVERIFY(painted.contains(view.Model()->Record(0)));
    QVERIFY(painted.contains(view.Model()->Record(3)));
    for (const QRect& rect : rects) {
      // Every hooked rect spans exactly the Thumbnail column.
      QCOMPARE(rect.left(), 0);
      QCOMPARE(rect.width(), view.columnWidth(fcThumbnail));
    }
  }

  // Batches appended while painting is suspended are all laid out once it resumes.
  void repaintSuspension() {
    TFileListView view;
    view.resize(900, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Suspending repaint turns off the widget's updates.
    view.SetRepaintSuspended(true);
    QVERIFY(view.RepaintSuspended());
    QVERIFY(!view.updatesEnabled());
    Fill(view);
    // Events are processed while suspended, so any queued work runs before painting resumes.
    QApplication::processEvents();
    view.Model()->AppendRows(MakeBatch({{"egg", 1}, {"fig", 2}}));
    QApplication::processEvents();
    view.SetRepaintSuspended(false);
    QVERIFY(view.updatesEnabled());
    // Row 5 is fig, the last of the six records; it must have a valid rect and be hit at its own
    // centre.
    const QModelIndex last = view.Model()->index(5, fcName);
    QVERIFY(view.visualRect(last).isValid());
    QCOMPARE(view.indexAt(view.visualRect(last).center()), last);
  }
};

// QTEST_MAIN supplies main with a QApplication and runs every private slot. The moc include is
// needed because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TFileListViewTest)
#include "tst_filelistview.moc"
