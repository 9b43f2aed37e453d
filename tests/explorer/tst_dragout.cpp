// Rows dragged out of the file list: what the drag carries for the files of a real folder, which
// actions it offers, and that pressing on rows still selects as it did before rows could drag.

#include <QApplication>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

#include "common/TestDir.h"
#include "common/WindowControls.h"
#include "common/WindowFixture.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"
#include "platform/IconTheme.h"

class TDragOutTest : public QObject, TWindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void uriListKeepsEveryByteOfTheName_data();
  void uriListKeepsEveryByteOfTheName();
  void eachSelectedRowOnceInListOrder();
  void offersCopyAndLinkNeverMoveAndTakesNoDrops();
  void pressingOnRowsStillSelects();

 private:
  // Lists the test folder through the window, sorted by name in `order`.
  void List(Qt::SortOrder order = Qt::AscendingOrder);
  TFileListModel* Model() const {
    return Control<TFileListView>(*FWindow, "FileListView")->Model();
  }
  QByteArray DraggedUriList() const;
};

void TDragOutTest::initTestCase() { SetUpIconTheme(); }

void TDragOutTest::init() {
  QVERIFY(MakeWindow());
  // The expected URLs below write the folder's path as it is: it must need no encoding.
  if (!QRegularExpression(QStringLiteral("^[A-Za-z0-9/._-]+$"))
           .match(QString::fromLatin1(FDir->Path()))
           .hasMatch())
    QSKIP("the temporary folder's path needs percent-encoding itself");
  QVERIFY(ShowWindow());
}

void TDragOutTest::cleanup() { CloseWindow(); }

void TDragOutTest::List(Qt::SortOrder order) {
  QVERIFY(ListTestFolder());
  Model()->SortBy(fcName, order);
}

QByteArray TDragOutTest::DraggedUriList() const {
  // Every selected cell, as a view hands them over: the model names each row once.
  const std::unique_ptr<QMimeData> data(Model()->mimeData(
      Control<TFileListView>(*FWindow, "FileListView")->selectionModel()->selectedIndexes()));
  if (!data) return {};
  if (data->formats() != QStringList{QStringLiteral("text/uri-list")}) return "wrong formats";
  return data->data(QStringLiteral("text/uri-list"));
}

void TDragOutTest::uriListKeepsEveryByteOfTheName_data() {
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<QByteArray>("encoded");
  QTest::newRow("plain") << QByteArray("plain-1.txt") << QByteArray("plain-1.txt");
  QTest::newRow("space, hash and percent")
      << QByteArray("a b#c%d?.txt") << QByteArray("a%20b%23c%25d%3F.txt");
  QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9.txt") << QByteArray("caf%C3%A9.txt");
  QTest::newRow("not UTF-8") << QByteArray("\xff\xfe raw.bin") << QByteArray("%FF%FE%20raw.bin");
}

void TDragOutTest::uriListKeepsEveryByteOfTheName() {
  QFETCH(QByteArray, name);
  QFETCH(QByteArray, encoded);
  if (!FDir->MakeFile(name, "x")) QSKIP("the file system refuses this name");
  List();
  QCOMPARE(Model()->rowCount(), 1);
  QCOMPARE(Model()->Record(0)->Name().toByteArray(), name);
  FWindow->SelectAllRows();
  QCOMPARE(DraggedUriList(), "file://" + FDir->Path() + encoded + "\r\n");
  // What a drop target reads back is the same file.
  const std::unique_ptr<QMimeData> data(Model()->mimeData(
      Control<TFileListView>(*FWindow, "FileListView")->selectionModel()->selectedIndexes()));
  QCOMPARE(data->urls().size(), 1);
  QCOMPARE(
      QByteArray::fromPercentEncoding(data->urls().front().path(QUrl::FullyEncoded).toLatin1()),
      FDir->Path() + name);
}

void TDragOutTest::eachSelectedRowOnceInListOrder() {
  QVERIFY(FDir->MakeFile("a", "") && FDir->MakeFile("b", "") && FDir->MakeFile("c", ""));
  List(Qt::DescendingOrder);
  // Nothing selected: nothing to drag.
  QCOMPARE(DraggedUriList(), QByteArray());
  QItemSelectionModel* selection =
      Control<TFileListView>(*FWindow, "FileListView")->selectionModel();
  for (const int row : {2, 0})  // "a" first, then "c"
    selection->select(Model()->index(row, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  const QByteArray folder = "file://" + FDir->Path();
  QCOMPARE(DraggedUriList(), folder + "c\r\n" + folder + "a\r\n");
}

void TDragOutTest::offersCopyAndLinkNeverMoveAndTakesNoDrops() {
  QVERIFY(FDir->MakeFile("a", ""));
  List();
  QCOMPARE(Model()->supportedDragActions(), Qt::CopyAction | Qt::LinkAction);
  QVERIFY(Model()->flags(Model()->index(0, fcName)) & Qt::ItemIsDragEnabled);
  QVERIFY(Model()->flags(Model()->index(0, fcPath)) & Qt::ItemIsDragEnabled);
  QCOMPARE(Model()->mimeTypes(), QStringList{QStringLiteral("text/uri-list")});
  const TFileListView* view = Control<TFileListView>(*FWindow, "FileListView");
  QVERIFY(view->dragEnabled());
  QCOMPARE(view->dragDropMode(), QAbstractItemView::DragOnly);
  QCOMPARE(view->defaultDropAction(), Qt::CopyAction);
  QVERIFY(!view->acceptDrops() && !view->viewport()->acceptDrops());
}

void TDragOutTest::pressingOnRowsStillSelects() {
  // A press on a selected row waits for the release (it may start a drag); a click still ends
  // with that row alone selected, and the modifiers still add and extend.
  QVERIFY(FDir->MakeFile("a", "") && FDir->MakeFile("b", "") && FDir->MakeFile("c", "") &&
          FDir->MakeFile("d", ""));
  List();
  TFileListView* view = Control<TFileListView>(*FWindow, "FileListView");
  const auto at = [&](int row) { return view->visualRect(Model()->index(row, fcName)).center(); };
  const auto selected = [&] {
    QList<int> rows;
    for (int row = 0; row < Model()->rowCount(); ++row)
      if (view->selectionModel()->isRowSelected(row)) rows += row;
    return rows;
  };
  FWindow->SelectAllRows();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(1));
  QCOMPARE(selected(), QList<int>({1}));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at(3));
  QCOMPARE(selected(), QList<int>({1, 3}));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at(1));
  QCOMPARE(selected(), QList<int>({3}));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(2));
  QCOMPARE(selected(), QList<int>({0, 1, 2}));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(2));
  QCOMPARE(selected(), QList<int>({2}));
}

QTEST_MAIN(TDragOutTest)
#include "tst_dragout.moc"
