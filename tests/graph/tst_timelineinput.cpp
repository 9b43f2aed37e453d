// The timeline driven the way a person drives it: clicks, Ctrl-clicks, band drags, pans, tile
// drags and wheel notches on a shown panel, checked against the list's selection and the view.

#include "FakeRows.h"
#include "graph/VeskoraXGraphUtils.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

namespace {

constexpr std::int64_t kBase = 1420070400000;  // 2015-01-01 00:00 UTC

using TSelection = std::unordered_set<const TFileRecord*>;

// Five tiles at world x 0, 150, 300, 450 (lanes 0 to 3, on screen) and 30000, one pixel per
// millisecond, the view at the world's left end.
struct TFixture {
  QWidget Panel;
  TFakeRows Rows;
  TMetroVORNItemTimeline View{&Panel, &Rows};
  std::vector<TFileRecord*> Records;

  TFixture() {
    Panel.resize(743, 442);
    Rows.View = &View;
    for (const std::int64_t ms : {0, 150, 300, 450, 30000}) Records.push_back(Rows.Add(kBase + ms));
    Panel.show();
    if (!QTest::qWaitForWindowExposed(&Panel)) qFatal("panel not exposed");
    View.Rebuild();
    View.SetScale(180);
    View.ZoomToFit(false, true);
    Panel.repaint();
  }
  TSelection Only(std::initializer_list<int> indexes) const {
    TSelection selection;
    for (const int i : indexes) selection.insert(Records[static_cast<std::size_t>(i)]);
    return selection;
  }
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers shift = Qt::NoModifier) {
    QTest::mousePress(&Panel, Qt::LeftButton, shift, from);
    QMouseEvent move(QEvent::MouseMove, to, Panel.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     shift);
    QApplication::sendEvent(&Panel, &move);
    Panel.repaint();
    QTest::mouseRelease(&Panel, Qt::LeftButton, shift, to);
  }
  void Wheel(int delta, Qt::KeyboardModifiers shift = Qt::NoModifier) {
    const QPointF at(300, 300);
    QWheelEvent wheel(at, Panel.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, shift,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Panel, &wheel);
  }
};

}  // namespace

class TTimelineInputTest : public QObject {
  Q_OBJECT

 private slots:
  void clicksChangeTheListSelection() {
    TFixture f;
    QCOMPARE(f.View.ViewLeft(), 0);
    QTest::mouseClick(&f.Panel, Qt::LeftButton, Qt::NoModifier, QPoint(10, 30));
    QCOMPARE(f.Rows.Selected, f.Only({0}));
    QTest::mouseClick(&f.Panel, Qt::LeftButton, Qt::ControlModifier, QPoint(160, 70));
    QCOMPARE(f.Rows.Selected, f.Only({0, 1}));
    QTest::mouseClick(&f.Panel, Qt::LeftButton, Qt::NoModifier, QPoint(160, 70));  // selected
    QCOMPARE(f.Rows.Selected, f.Only({0, 1}));
    QTest::mouseClick(&f.Panel, Qt::LeftButton, Qt::NoModifier, QPoint(310, 110));
    QCOMPARE(f.Rows.Selected, f.Only({2}));
    QTest::mouseClick(&f.Panel, Qt::LeftButton, Qt::NoModifier, QPoint(600, 420));
    QVERIFY(f.Rows.Selected.empty());
  }

  void bandSelection() {
    TFixture f;
    f.Rows.Selected = f.Only({4});
    f.View.ToggleSelectMode();
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    f.Drag({140, 300}, {460, 300});
    QCOMPARE(f.Rows.Selected, f.Only({1, 2, 3}));  // tiles whose left edge is in the band
    QCOMPARE(f.View.SelectState(), selNone);
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    f.Rows.Selected = f.Only({4});
    f.View.ToggleSelectMode();
    f.Drag({460, 300}, {140, 300});  // towards the left: the same band, the same tiles
    QCOMPARE(f.Rows.Selected, f.Only({1, 2, 3}));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  void panAndTileDrag() {
    TFixture f;
    f.Drag({600, 420}, {500, 420});
    QCOMPARE(f.View.ViewLeft(), 100);
    QCOMPARE(f.View.ViewRight(), 843);
    f.View.MomentumTick();  // let any coasting from the release end
    f.View.ZoomToFit(false, true);
    f.Panel.repaint();

    const int x = f.View.Items()[1]->X;
    f.Drag({160, 70}, {160, 15});  // tile 1 follows the pointer up, keeps its time
    QCOMPARE(f.View.Items()[1]->Y, 15);
    QCOMPARE(f.View.Items()[1]->X, x);
    QCOMPARE(f.View.ViewLeft(), 0);
    QCOMPARE(f.Rows.Selected, f.Only({1}));
  }

  void wheelMovesTheTrackBars() {
    TFixture f;
    QSlider scale(Qt::Horizontal);
    QSlider itemSize(Qt::Horizontal);
    TTimelineTrackBars bars(&f.View, &scale, &itemSize);
    connect(&scale, &QSlider::valueChanged, &bars, [&bars] { bars.ScaleChange(); });
    connect(&itemSize, &QSlider::valueChanged, &bars, [&bars] { bars.ItemSizeChange(); });
    QCOMPARE(f.View.WorldWidth(), 90000);  // the bars' start positions do not act by themselves

    f.Wheel(120);
    QCOMPARE(scale.value(), 310);
    QCOMPARE(f.View.WorldWidth(), 155000);
    f.Wheel(-120);
    QCOMPARE(f.View.WorldWidth(), 150000);

    f.Rows.Selected = f.Only({1, 2});
    f.View.ZoomToFit(true, false);
    QVERIFY(f.View.WorldWidth() != 150000);
    f.Wheel(120);  // from the bar's own position, not from the fitted width
    QCOMPARE(f.View.WorldWidth(), 155000);

    // A fine-step wheel or a touchpad: parts of a notch add up to a notch before a bar moves;
    // a turn the other way starts a new count.
    for (int i = 0; i < 7; ++i) f.Wheel(15);
    QCOMPARE(scale.value(), 310);
    f.Wheel(15);
    QCOMPARE(scale.value(), 320);
    QCOMPARE(f.View.WorldWidth(), 160000);
    for (int i = 0; i < 7; ++i) f.Wheel(15);
    for (int i = 0; i < 7; ++i) f.Wheel(-15);
    QCOMPARE(scale.value(), 320);
    f.Wheel(-15);
    QCOMPARE(scale.value(), 310);
    for (int i = 0; i < 7; ++i) f.Wheel(15, Qt::ControlModifier);
    QCOMPARE(itemSize.value(), 10);
    f.Wheel(15, Qt::ControlModifier);
    QCOMPARE(itemSize.value(), 11);
    f.Wheel(-120, Qt::ControlModifier);
    QCOMPARE(itemSize.value(), 10);

    f.View.Items()[0]->Y = 5;  // a dragged tile goes back to its lane with a size change
    f.Wheel(120, Qt::ControlModifier);
    QCOMPARE(itemSize.value(), 11);
    QCOMPARE(f.View.ItemHeight(), 26);
    QCOMPARE(f.View.Items()[0]->Y, 26);

    itemSize.setValue(100);
    QSignalSpy changes(&itemSize, &QSlider::valueChanged);
    f.Wheel(120, Qt::ControlModifier);
    QCOMPARE(itemSize.value(), 100);
    QCOMPARE(changes.count(), 0);

    // Over a bar a notch moves it as over the panel, not by the bar's own wheel step.
    QWheelEvent overBar(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&scale, &overBar);
    QCOMPARE(scale.value(), 320);

    f.Panel.hide();  // the list is showing: the wheel is not the timeline's
    QVERIFY(!bars.MouseWheel(Qt::NoModifier, 120));
    QCOMPARE(scale.value(), 320);
  }

  // Files written within a few seconds, one wheel notch in from Zoom to Fit: a view shorter
  // than a second still has labelled ticks, and files saved in one second keep their tiles.
  void secondsApartOneNotchInFromFit_data() {
    QTest::addColumn<QList<int>>("offsets");  // ms after 15:07:13.200
    QTest::newRow("within four seconds") << QList<int>{0, 700, 1300, 2900, 3800};
    QTest::newRow("within one second") << QList<int>{0, 0, 0};
  }
  void secondsApartOneNotchInFromFit() {
    QFETCH(QList<int>, offsets);
    QWidget panel;
    panel.resize(743, 442);
    TFakeRows rows;
    TMetroVORNItemTimeline view(&panel, &rows);
    rows.View = &view;
    constexpr std::int64_t kAfternoon = kBase + (15 * 3600 + 7 * 60 + 13) * 1000 + 200;
    for (const int ms : offsets) rows.Selected.insert(rows.Add(kAfternoon + ms));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSlider scale(Qt::Horizontal);
    QSlider itemSize(Qt::Horizontal);
    TTimelineTrackBars bars(&view, &scale, &itemSize);
    connect(&scale, &QSlider::valueChanged, &bars, [&bars] { bars.ScaleChange(); });
    view.Rebuild();

    view.ZoomToFit(true, false);
    QVERIFY(bars.MouseWheel(Qt::NoModifier, 120));
    QCOMPARE(view.WorldWidth(), 155000);
    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    view.PaintPanel(painter);
    painter.end();

    QVERIFY(view.TimeAtPanelX(743) - view.TimeAtPanelX(0) < 1000);
    int gridlines = 0;  // major ticks run from y = 10 to the labels
    int labelPixels = 0;
    for (int x = 0; x < 743; ++x) {
      gridlines += image.pixelColor(x, 12) == QColor(180, 180, 180);
      for (int y = 442 - 20; y < 442; ++y) labelPixels += image.pixelColor(x, y) == Qt::white;
    }
    QVERIFY(gridlines >= 2);  // one major tick is two pixels wide
    QVERIFY(labelPixels > 10);
    if (offsets.back() == 0) {
      for (const TNWNode* item : view.Items()) QVERIFY(item->OnScreen && item->Visible);
    }
  }
};

QTEST_MAIN(TTimelineInputTest)
#include "tst_timelineinput.moc"
