// The arithmetic that fits the window on a small screen and the toolbar in a narrow window.

#include <QtTest>

#include <vector>

#include "explorer/WindowFit.h"

class TWindowFitTest : public QObject {
  Q_OBJECT

 private slots:
  void placeWindowFrame_data();
  void placeWindowFrame();
  void keepFrameInside_data();
  void keepFrameInside();
  void compactGroupsToFit_data();
  void compactGroupsToFit();
};

// Each expected rect comes from centring 1000 x 590 in the spare room, shrunk to the area if
// needed: (1920 − 1000) / 2 = 460, (1080 − 590) / 2 = 245.
void TWindowFitTest::placeWindowFrame_data() {
  QTest::addColumn<QRect>("available");
  QTest::addColumn<QRect>("expected");
  QTest::newRow("room to spare: centred") << QRect(0, 0, 1920, 1080) << QRect(460, 245, 1000, 590);
  QTest::newRow("640 x 480: the whole area") << QRect(0, 0, 640, 480) << QRect(0, 0, 640, 480);
  // Only the width is cut to 800; the height of 590 fits, so y = (600 − 590) / 2 = 5.
  QTest::newRow("800 x 600: as wide as the area, centred down")
      << QRect(0, 0, 800, 600) << QRect(0, 5, 800, 590);
  QTest::newRow("a panel above and at the left")
      << QRect(48, 32, 752, 568) << QRect(48, 32, 752, 568);
  // Centring counts from the area's own origin: −1280 + (1280 − 1000) / 2 = −1140, and (1024 −
  // 590) / 2 = 217.
  QTest::newRow("a second screen left of the first")
      << QRect(-1280, 0, 1280, 1024) << QRect(-1140, 217, 1000, 590);
}

void TWindowFitTest::placeWindowFrame() {
  QFETCH(QRect, available);
  QFETCH(QRect, expected);
  const QRect frame = PlaceWindowFrame(QSize(1000, 590), available);
  QCOMPARE(frame, expected);
  // The placement must also lie wholly in the area.
  QVERIFY(available.contains(frame));
}

void TWindowFitTest::keepFrameInside_data() {
  QTest::addColumn<QRect>("frame");
  QTest::addColumn<QRect>("available");
  QTest::addColumn<QRect>("expected");
  const QRect small(0, 0, 640, 480);
  QTest::newRow("inside: stays") << QRect(10, 20, 300, 200) << small << QRect(10, 20, 300, 200);
  // Its right and bottom edges meet the area's: 640 − 300 = 340, 480 − 200 = 280.
  QTest::newRow("past the right and bottom: moved back")
      << QRect(500, 400, 300, 200) << small << QRect(340, 280, 300, 200);
  QTest::newRow("above and left: moved in")
      << QRect(-50, -10, 300, 200) << small << QRect(0, 0, 300, 200);
  QTest::newRow("from a larger screen: smaller, inside")
      << QRect(460, 245, 1000, 590) << small << QRect(0, 0, 640, 480);
  // Only x moves, to 1280 − 400 = 880; y = 100 already lies within 24 to 800.
  QTest::newRow("on a screen no longer there")
      << QRect(2000, 100, 400, 300) << QRect(0, 24, 1280, 776) << QRect(880, 100, 400, 300);
}

void TWindowFitTest::keepFrameInside() {
  QFETCH(QRect, frame);
  QFETCH(QRect, available);
  QFETCH(QRect, expected);
  QCOMPARE(KeepFrameInside(frame, available), expected);
}

void TWindowFitTest::compactGroupsToFit_data() {
  // The window's three groups, as wide as they come: Files, Actions, Search.
  const std::vector<TGroupWidths> explore = {{466, 316}, {160, 106}, {280, 184}};
  QTest::addColumn<std::vector<TGroupWidths>>("groups");
  QTest::addColumn<int>("available");
  QTest::addColumn<std::vector<bool>>("expected");
  // 8 pixels of margins and separators: 914 in all, 764 with Files compact, 668 with Search too,
  // 614 with every group compact.
  QTest::newRow("fits") << explore << 1000 << std::vector<bool>{false, false, false};
  QTest::newRow("fits exactly") << explore << 914 << std::vector<bool>{false, false, false};
  // Files saves 150, Search 96 and Actions 54; the largest saving is taken first, so 913 needs
  // only Files.
  QTest::newRow("one pixel short: the largest saving")
      << explore << 913 << std::vector<bool>{true, false, false};
  // 764 is still over 700, so Search is compacted next, giving 668.
  QTest::newRow("two needed") << explore << 700 << std::vector<bool>{true, false, true};
  QTest::newRow("all needed") << explore << 640 << std::vector<bool>{true, true, true};
  QTest::newRow("not even then: all") << explore << 300 << std::vector<bool>{true, true, true};
  // At 508 the row is over 100 even with the second group compact (308); the first saves nothing,
  // so it stays wide.
  QTest::newRow("a group with nothing to give stays")
      << std::vector<TGroupWidths>{{200, 200}, {300, 100}} << 100 << std::vector<bool>{false, true};
  QTest::newRow("equal savings: the first")
      << std::vector<TGroupWidths>{{100, 50}, {100, 50}} << 160 << std::vector<bool>{true, false};
  QTest::newRow("no groups") << std::vector<TGroupWidths>{} << 10 << std::vector<bool>{};
}

void TWindowFitTest::compactGroupsToFit() {
  QFETCH(std::vector<TGroupWidths>, groups);
  QFETCH(int, available);
  QFETCH(std::vector<bool>, expected);
  // The 8 passed here is the margin and separator width counted in the totals above.
  QCOMPARE(CompactGroupsToFit(groups, 8, available), expected);
}

QTEST_GUILESS_MAIN(TWindowFitTest)
#include "tst_windowfit.moc"
