/*
 * Checks where FitThumbnailRect draws a picture inside its cell: scaled to fit, proportions kept,
 * and centred on the shorter side.
 */
#include "explorer/ThumbnailCells.h"

#include <QRect>
#include <QSize>
#include <QtTest>

// Where a thumbnail is drawn inside its cell.
class TThumbnailCellsTest : public QObject {
  Q_OBJECT

 private slots:
  void fitThumbnailRect_data();
  void fitThumbnailRect();
};

void TThumbnailCellsTest::fitThumbnailRect_data() {
  QTest::addColumn<QRect>("cell");
  QTest::addColumn<QSize>("picture");
  QTest::addColumn<QRect>("fitted");
  // 200 x 100 scaled to 60 wide is 30 high, with (60 - 30) / 2 = 15 above it.
  QTest::newRow("wide") << QRect(0, 0, 60, 60) << QSize(200, 100) << QRect(0, 15, 60, 30);
  QTest::newRow("tall") << QRect(0, 0, 60, 60) << QSize(100, 200) << QRect(15, 0, 30, 60);
  // A 7 x 7 picture is enlarged to fill the cell and keeps the cell's origin.
  QTest::newRow("square fills") << QRect(10, 20, 60, 60) << QSize(7, 7) << QRect(10, 20, 60, 60);
  // 60 x 3/4 / 2 = 22.5 rounds to the even 22.
  QTest::newRow("half to even") << QRect(0, 0, 60, 60) << QSize(4, 1) << QRect(0, 22, 60, 16);
  // 1024 x 768 scaled to 120 wide is 90 high: 100 + 15 = 115.
  QTest::newRow("offset cell") << QRect(5, 100, 120, 120) << QSize(1024, 768)
                               << QRect(5, 115, 120, 90);
}

void TThumbnailCellsTest::fitThumbnailRect() {
  QFETCH(QRect, cell);
  QFETCH(QSize, picture);
  QFETCH(QRect, fitted);
  QCOMPARE(FitThumbnailRect(cell, picture.width(), picture.height()), fitted);
}

QTEST_GUILESS_MAIN(TThumbnailCellsTest)
#include "tst_thumbnailcells.moc"
