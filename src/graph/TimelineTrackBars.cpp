/*
 * Links the Scale and item-size sliders to the timeline view, and sends mouse-wheel turns over the
 * panel or either slider to one of the two sliders. Scale positions go to SetScale. Item-size
 * positions are divided by ten into a factor for SetItemSize, and the lanes are laid out again.
 * Parts of a notch are carried from one wheel event to the next. The destructor removes the
 * filters the constructor installed, so the panel and both sliders must outlive this object.
 */
#include "graph/TimelineTrackBars.h"

#include "graph/ItemTimeline.h"

#include <QSlider>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstdint>

TTimelineTrackBars::TTimelineTrackBars(TVORNItemTimeline* view, QSlider* scale, QSlider* itemSize)
    : FView(view), FScale(scale), FItemSize(itemSize) {
  // Positions 1 to 50000 ask for worlds 500 to 25,000,000 pixels wide; the default of 300 asks for
  // 150,000.
  FScale->setRange(1, 50000);
  FScale->setValue(300);
  FItemSize->setRange(5, 100);
  FItemSize->setValue(10);
  // A notch over a bar moves it as over the panel, not by the bar's own wheel step.
  for (QObject* watched : {static_cast<QObject*>(FView->Panel()), static_cast<QObject*>(FScale),
                           static_cast<QObject*>(FItemSize)})
    watched->installEventFilter(this);
}

TTimelineTrackBars::~TTimelineTrackBars() {
  for (QObject* watched : {static_cast<QObject*>(FView->Panel()), static_cast<QObject*>(FScale),
                           static_cast<QObject*>(FItemSize)})
    watched->removeEventFilter(this);
}

void TTimelineTrackBars::ScaleChange() { FView->SetScale(FScale->value()); }

void TTimelineTrackBars::ItemSizeChange() {
  // The default position 10 gives factor 1.0, that is 120 × 24 tiles.
  FView->SetItemSize(FItemSize->value() / 10.0);
  FView->LayoutLanes(true);
}

bool TTimelineTrackBars::MouseWheel(Qt::KeyboardModifiers shift, int wheelDelta) {
  // Returning false lets the event through while the panel is hidden.
  if (!FView->Panel()->isVisible()) return false;
  constexpr int kNotch = 120;
  const bool forItemSize = shift.testFlag(Qt::ControlModifier);
  // The stored remainder is dropped when the target slider changes or the direction reverses.
  if (forItemSize != FWheelForItemSize || (FWheelRest < 0 && wheelDelta > 0) ||
      (FWheelRest > 0 && wheelDelta < 0))
    FWheelRest = 0;
  FWheelForItemSize = forItemSize;
  // Example: a remainder of 60 and a delta of 90 make 150, that is one notch with 30 left over.
  const std::int64_t total = static_cast<std::int64_t>(FWheelRest) + wheelDelta;
  const std::int64_t notches = total / kNotch;
  FWheelRest = static_cast<int>(total - notches * kNotch);
  if (notches == 0) return true;
  // Positions beyond the range are cut by the bar; keep the sum itself within int.
  const auto moved = [notches](int value, std::int64_t perNotch) {
    return static_cast<int>(
        std::clamp<std::int64_t>(value + notches * perNotch, -1000000, 1000000));
  };
  if (forItemSize) {
    FItemSize->setValue(moved(FItemSize->value(), 1));
  } else {
    FScale->setValue(moved(FScale->value(), 10));
  }
  return true;
}

bool TTimelineTrackBars::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel &&
      (watched == FView->Panel() || watched == FScale || watched == FItemSize)) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    return MouseWheel(wheel->modifiers(), wheel->angleDelta().y());
  }
  return false;
}
