// The window on a 640 x 480 screen, the smallest a desktop still runs on: it starts on the
// screen, and every command of both pages is on screen without scrolling the toolbar.

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QSlider>
#include <QtTest>

#include <cstdlib>

#include "common/TestDir.h"
#include "common/WindowControls.h"
#include "common/WindowFixture.h"
#include "explorer/ControlPager.h"
#include "explorer/UniversalExplorerForm.h"
#include "explorer/WindowSettings.h"

class TSmallScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void windowStartsOnTheScreen();
  void everyCommandIsOnScreen();
  void rememberedPlaceOfALargerScreenIsBroughtBack();
};

namespace {

// A window's place, for the failure message.
QString PlaceText(const QRect& frame) {
  return QStringLiteral("%1,%2 %3x%4")
      .arg(frame.x())
      .arg(frame.y())
      .arg(frame.width())
      .arg(frame.height());
}

}  // namespace

void TSmallScreenTest::windowStartsOnTheScreen() {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QCOMPARE(area.size(), QSize(640, 480));
  TUniversalExplorerForm window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QVERIFY2(area.contains(window.frameGeometry()), qPrintable(PlaceText(window.frameGeometry())));
  // It takes what the screen has, less the frame it is expected to get.
  QVERIFY(window.width() >= 600 && window.height() >= 420);
}

void TSmallScreenTest::everyCommandIsOnScreen() {
  TUniversalExplorerForm window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  TControlPager* pager = Control<TControlPager>(window, "MainControlBar");
  for (int index = 0; index < pager->PageCount(); ++index) {
    pager->SetCurrentIndex(index);
    TPageScroller* scroller = pager->Scroller(index);
    QTRY_VERIFY(scroller->isVisible());
    QVERIFY(!scroller->LeftArrow()->isVisible() && !scroller->RightArrow()->isVisible());
    QCOMPARE(scroller->Offset(), 0);
    int controls = 0;
    for (QWidget* control : pager->Page(index)->findChildren<QWidget*>()) {
      if (!qobject_cast<QToolButton*>(control) && !qobject_cast<QComboBox*>(control) &&
          !qobject_cast<QSlider*>(control))
        continue;
      ++controls;
      const QRect box(control->mapTo(&window, QPoint(0, 0)), control->size());
      QVERIFY2(window.rect().contains(box), qPrintable(control->objectName()));
      // Captions give way to glyphs; the caption stays the button's tooltip.
      if (auto* button = qobject_cast<TGlyphButton*>(control)) {
        QVERIFY2(button->IsCompact(), qPrintable(button->objectName()));
        QVERIFY(button->toolTip().startsWith(button->text()));
      }
    }
    QVERIFY(controls >= 2);
  }
  // Wide again, the captions come back.
  window.resize(1000, 556);
  pager->SetCurrentIndex(0);
  QTRY_VERIFY(!Control<TGlyphButton>(window, "rcFoldersBtn")->IsCompact());
  QVERIFY(!Control<TGlyphButton>(window, "nextSrchBtn")->IsCompact());
  QCOMPARE(Control<TGlyphButton>(window, "rcFoldersBtn")->width(), TGlyphButton::kSize);
}

void TSmallScreenTest::rememberedPlaceOfALargerScreenIsBroughtBack() {
  // Left last time at the classic size in the middle of a 1920 x 1080 screen.
  QByteArray geometry;
  {
    TUniversalExplorerForm larger;
    larger.show();
    QVERIFY(QTest::qWaitForWindowExposed(&larger));
    larger.setGeometry(464, 275, 992, 556);
    QTRY_COMPARE(larger.geometry(), QRect(464, 275, 992, 556));
    geometry = larger.saveGeometry();
  }
  TTestDir config;
  QVERIFY(config.IsValid());
  TWindowSettings settings;
  settings.Geometry = geometry;
  const QString path = QFile::decodeName(config.Abs("veskora.conf"));
  QVERIFY(WriteWindowSettings(path, settings));
  const auto window = StartWindow(path, false);
  QVERIFY(window);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QVERIFY2(area.contains(window->frameGeometry()), qPrintable(PlaceText(window->frameGeometry())));
}

int main(int argc, char* argv[]) {
  // A screen of 640 x 480 pixels on the offscreen platform.
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" SMALL_SCREEN_CONFIG);
  QApplication application(argc, argv);
  TSmallScreenTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_smallscreen.moc"
