// What a paint puts on the panel, read back from an offscreen image: background, axis, tile
// colours, the picture box, the text rule of small tiles, the band, and the cap on drawn tiles.

#include "FakeRows.h"
#include "graph/VeskoraXGraphUtils.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int64_t kBase = 1420070400000;  // 2015-01-01 00:00 UTC
constexpr std::int64_t kDayMs = 86400000;
const QColor kBack(0, 24, 63);

struct TFixture {
  QWidget Panel;
  TFakeRows Rows;
  TMetroVORNItemTimeline View{&Panel, &Rows};

  TFixture() {
    Panel.resize(400, 300);
    Rows.View = &View;
  }
  QImage Render() {
    QImage image(Panel.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    View.PaintPanel(painter);
    return image;
  }
  TNWNode& Item(int index) const { return *View.Items()[static_cast<std::size_t>(index)]; }
};

QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// Draws every tile whole: the reference for the paint that leaves out covered parts.
class TWholeTilesTimeline : public TMetroVORNItemTimeline {
 public:
  using TMetroVORNItemTimeline::TMetroVORNItemTimeline;
  void DrawEveryTileWhole() { FSkipCoveredParts = false; }
};

}  // namespace

class TTimelinePaintTest : public QObject {
  Q_OBJECT

 private slots:
  void emptyListShowsOnlyBackground() {
    TFixture f;
    f.View.Rebuild();
    QImage expected(f.Panel.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(kBack);
    QCOMPARE(f.Render(), expected);
  }

  // Tiles wholly beyond the view are counted in the top corner on their side.
  void filesBeyondTheViewAreCounted() {
    TFixture f;
    for (const int day : {0, 1, 10, 20, 21, 22}) f.Rows.Add(kBase + day * kDayMs);
    f.View.Rebuild();
    f.View.SetScale(300);  // 150000 pixels over 22 days: one day is 6818 pixels
    f.Rows.Selected = {f.Item(2).TreeNode};
    f.View.ZoomToFit(true, true);
    const auto lit = [](const QImage& image, int left) {
      int count = 0;
      for (int y = 0; y < 16; ++y)
        for (int x = left; x < left + 120; ++x)
          if (std::min({At(image, x, y).red(), At(image, x, y).green(), At(image, x, y).blue()}) >
              230)
            ++count;
      return count;
    };
    QImage image = f.Render();
    QCOMPARE(f.View.EarlierOffView(), 2);
    QCOMPARE(f.View.LaterOffView(), 3);
    QVERIFY(lit(image, 0) > 5);
    QVERIFY(lit(image, 280) > 5);

    f.View.ZoomToFit(false, false);
    image = f.Render();
    QCOMPARE(f.View.EarlierOffView(), 0);
    QCOMPARE(f.View.LaterOffView(), 0);
    QCOMPARE(lit(image, 0), 0);
    QCOMPARE(lit(image, 280), 0);
  }

  void tileAxisAndIcon() {
    TFixture f;
    f.Rows.Add(kBase, 3);
    f.View.Rebuild();
    const QImage image = f.Render();
    // Lane 0 at y = 40, 200 × 40 from x = 0: (0, 20) – (200, 60).
    const TEdges r = f.Item(0).ScreenRect;
    QCOMPARE(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), QRect(0, 20, 200, 40));
    QCOMPARE(At(image, 198, 58), QColor(0x10, 0x96, 0x18));  // ImageIndex 3
    QCOMPARE(At(image, 10, 30), QColor(250, 250, 250));      // the icon at (4, 24)
    QCOMPARE(At(image, 300, 100), kBack);
    QCOMPARE(At(image, 300, 259), QColor(180, 180, 180));  // the axis at C − 40
  }

  void selectedTileIsBlue() {
    TFixture f;
    TFileRecord* record = f.Rows.Add(kBase, 3);
    f.View.Rebuild();
    f.Rows.Selected = {record};
    QCOMPARE(At(f.Render(), 198, 58), QColor(0, 0, 255));
  }

  void thumbnailFillsTheFittedBox() {
    TFixture f;
    TFileRecord* record = f.Rows.Add(kBase, 3);
    int told = 0;
    f.View.OnRecordsInViewChanged = [&](TVORNItemNetwork*) { ++told; };
    f.View.Rebuild();
    f.Render();
    f.Render();
    // Told once the tile comes into view, not at every paint that shows it again.
    QCOMPARE(told, 1);
    QCOMPARE(f.View.RecordsInView(), std::vector<TFileRecord*>{record});
    f.View.AnnounceRecordsInViewAgain();
    f.Render();
    QCOMPARE(told, 2);

    auto* picture = new QImage(200, 100, QImage::Format_RGB32);
    picture->fill(Qt::red);
    record->Thumbnail = picture;
    const QImage image = f.Render();
    QCOMPARE(told, 2);  // a picture arriving changes nothing in view
    // Box (2, 22) – (38, 58); a 2:1 picture is 36 × 18 from y = 31.
    QCOMPARE(At(image, 20, 40), QColor(Qt::red));
    QCOMPARE(At(image, 20, 31), QColor(Qt::red));
    QCOMPARE(At(image, 20, 29), QColor(0x10, 0x96, 0x18));
    QCOMPARE(At(image, 20, 50), QColor(0x10, 0x96, 0x18));

    // A picture let go and made again may come back at the same address: what is drawn is the
    // new picture all the same.
    const QImage blue = [] {
      QImage made(200, 100, QImage::Format_RGB32);
      made.fill(Qt::blue);
      return made;
    }();
    *record->Thumbnail = blue;
    QCOMPARE(At(f.Render(), 20, 40), QColor(Qt::blue));
  }

  void smallTilesShowNoText() {
    TFixture f;
    f.Rows.Add(kBase, -1, "a-rather-long-file-name.txt", "/home/ana/a-rather-long-file-name.txt");
    f.View.Rebuild();
    const auto tilePixels = [&f](const QImage& image) {
      QSet<QRgb> colours;
      const TEdges r = f.Item(0).ScreenRect;
      for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) colours.insert(image.pixel(x, y));
      return colours;
    };
    QVERIFY(tilePixels(f.Render()).size() > 1);  // text on a 200 × 40 tile
    f.View.SetItemSize(0.5);
    f.View.LayoutLanes(true);
    QCOMPARE(f.View.ItemWidth(), 24);
    // A type without an icon, no thumbnail, no text: one flat grey square.
    QCOMPARE(tilePixels(f.Render()), QSet<QRgb>{kNoTypeItemColor});
  }

  // A tile draws a name that hides its line break or reverses its extension the way it draws
  // the name's visible spelling, in the name and in the path.
  void namesDrawnVisibly_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("right-to-left override")
        << QByteArray("\xe2\x80\xaegnp.exe") << QByteArray("<U+202E>gnp.exe");
    QTest::newRow("line break") << QByteArray("first\nsecond.txt")
                                << QByteArray("first\\nsecond.txt");
  }
  void namesDrawnVisibly() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, shown);
    const auto render = [](const QByteArray& tileName) {
      TFixture f;
      f.Rows.Add(kBase, 3, tileName, "/home/ana/" + tileName);
      f.View.Rebuild();
      return f.Render();
    };
    const QImage image = render(name);
    QCOMPARE(image, render(shown));
    QVERIFY(image != render("gnp.exe"));  // the comparison sees the text at all
  }

  void axisBandsAndTicksOnWholePixels() {
    // Thursday 2015-01-01 to 2015-02-10 over 1500 pixels: 37.4993 pixels a day, a view of ten
    // and a half days at the days level, so the tick positions carry fractions.
    TFixture f;
    f.Rows.Add(kBase);
    f.Rows.Add(kBase + 40 * kDayMs);
    f.View.Rebuild();
    f.View.SetScale(3);
    f.View.ZoomToFit(false, true);
    const QImage image = f.Render();
    const auto x = [&f](int day) {
      return static_cast<int>(std::nearbyint(day * kDayMs * f.View.PixelsPerMs())) -
             f.View.ViewLeft();
    };
    const QColor axis(180, 180, 180);
    const QColor weekend(0, 48, 100);
    const int axisTop = 300 - 41;
    // Both weekends: one even band from Saturday's tick up to Monday's tick line, and the
    // axis line whole under it.
    for (const int saturday : {2, 9}) {
      for (int column = x(saturday); column < std::min(x(saturday + 2) - 1, 400); ++column) {
        QCOMPARE(At(image, column, 150), weekend);
        QCOMPARE(At(image, column, axisTop), axis);
      }
    }
    // A minor tick (Friday) is one column in the axis colour.
    const int friday = x(1);
    QCOMPARE(At(image, friday, 265), axis);
    QCOMPARE(At(image, friday - 1, 265), kBack);
    QCOMPARE(At(image, friday + 1, 265), kBack);
  }

  void bandOutlineIsTheBandThatSelects_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("dragged to the right") << 100 << 300;
    QTest::newRow("dragged to the left") << 300 << 100;
  }
  void bandOutlineIsTheBandThatSelects() {
    QFETCH(int, from);
    QFETCH(int, to);
    TFixture f;
    // Tiles at world x 0, 200 and 5000 (10000 pixels over 120000 ms).
    f.Rows.Add(kBase);
    TFileRecord* inside = f.Rows.Add(kBase + 2400);
    f.Rows.Add(kBase + 60000);
    f.View.Rebuild();
    QCOMPARE(f.Item(1).X, 200);
    f.View.ToggleSelectMode();
    f.View.MouseDown(Qt::LeftButton, Qt::NoModifier, from, 150);
    f.View.MouseMove(Qt::LeftButton, Qt::NoModifier, to, 150);
    QCOMPARE(f.Rows.Selected, (std::unordered_set<const TFileRecord*>{inside}));
    const QImage image = f.Render();
    // Full height, from the press to the pointer, whichever is left.
    for (const int y : {50, 150, 250}) {
      QCOMPARE(At(image, 100, y), QColor(200, 200, 200));
      QCOMPARE(At(image, 300, y), QColor(200, 200, 200));
    }
    QCOMPARE(At(image, 200, 200), kBack);
    f.View.MouseUp(Qt::LeftButton, Qt::NoModifier, to, 150);
    QCOMPARE(f.Rows.Selected, (std::unordered_set<const TFileRecord*>{inside}));
    QCOMPARE(At(f.Render(), 100, 200), kBack);
  }

  void coveredPartsLeftOutGiveTheSamePicture() {
    QWidget panel;
    panel.resize(600, 300);
    TFakeRows rows;
    TMetroVORNItemTimeline view(&panel, &rows);
    TWholeTilesTimeline reference(&panel, &rows);
    reference.DrawEveryTileWhole();
    for (int i = 0; i < 400; ++i) {
      TFileRecord* record = rows.Add(kBase + (i * i) % 5000 * 20, i % 23 - 1,
                                     QByteArray("file ") + QByteArray::number(i),
                                     "/home/ana/" + QByteArray(i % 40, 'x') + "/end");
      if (i % 7 == 0) rows.Selected.insert(record);
    }
    QImage thumb(30, 60, QImage::Format_RGB32);
    thumb.fill(Qt::yellow);
    rows.Records[5]->Thumbnail = new QImage(thumb);
    for (TMetroVORNItemTimeline* v : {&view, static_cast<TMetroVORNItemTimeline*>(&reference)}) {
      v->Rebuild();
      v->SetScale(2);
      v->Items()[200]->Y = 10;  // dragged onto another tile's row
      v->Items()[300]->Y = v->Items()[100]->Y;
    }
    const auto render = [&panel](TVORNItemNetwork& v) {
      QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
      QPainter painter(&image);
      v.PaintPanel(painter);
      return image;
    };
    QCOMPARE(render(view), render(reference));
    view.SetItemSize(2.5);
    view.LayoutLanes(true);
    reference.SetItemSize(2.5);
    reference.LayoutLanes(true);
    QCOMPARE(render(view), render(reference));
  }

  void drawsAtMostTheEarliestItems() {
    TFixture f;
    for (int i = 0; i < 7000; ++i) f.Rows.Add(kBase + i / 100);  // all within a few pixels
    f.View.Rebuild();
    f.Render();
    int visible = 0;
    for (int i = 0; i < 7000; ++i) {
      QVERIFY(f.Item(i).OnScreen);
      QCOMPARE(f.Item(i).Visible, i < 6000);
      visible += f.Item(i).Visible;
    }
    QCOMPARE(visible, f.View.MaxDrawnItems());
    // Every tile covers x = 100 of its lane; the topmost tile drawn there is the latest of the
    // first 6000 in that lane, not one of the later tiles that were not drawn.
    const int lanes = TimelineLaneCount(300, f.View.ItemHeight());
    for (int lane = 0; lane < lanes; ++lane) {
      const TNWNode* hit = f.View.HitTest(100, TimelineLaneCentre(lane, f.View.ItemHeight()));
      QCOMPARE(hit, &f.Item(6000 - lanes + lane));
    }
  }
};

QTEST_MAIN(TTimelinePaintTest)
#include "tst_timelinepaint.moc"
