/*
 * Gives the timeline view its panel plumbing, selection and coasting, while descendants supply
 * layout, painting and drag handling. The constructor installs eventFilter on the panel; it routes
 * paint events to PaintPanel and mouse events to the virtual MouseDown, MouseMove and MouseUp.
 * Clicks and band drags become selection changes in FTree. While a 10 ms timer runs, MomentumTick
 * keeps panning the view rectangle until the velocities fade. Items are borrowed pointers into a
 * descendant's store, so Clear and RemoveItemsOf detach them from FItems and from their records
 * before FreeItems or the records' owner frees anything.
 */
#include "graph/ItemNetwork.h"

#include "graph/TimelineLayout.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <unordered_set>

TVORNItemNetwork::TVORNItemNetwork(QWidget* panel, TTimelineRows* rows)
    : FPanel(panel), FTree(rows), FPanelColor(panel->palette().color(QPalette::Window)) {
  // The view rectangle starts at the world's origin with the panel's size, as the invariant
  // requires.
  FViewRight = panel->width();
  FViewBottom = panel->height();
  // Steady-clock milliseconds cut to 32 bits, so the count wraps about every 49.7 days.
  FTickSource = [] {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
  // The view paints every pixel itself; Qt composes each paint off screen and shows it whole.
  panel->setAttribute(Qt::WA_OpaquePaintEvent);
  panel->setAutoFillBackground(false);
  // Every move is wanted, not only drags: the last pointer position is where a pan starts.
  panel->setMouseTracking(true);
  panel->installEventFilter(this);
  FMomentumTimer.setInterval(10);
  QObject::connect(&FMomentumTimer, &QTimer::timeout, this, [this] { MomentumTick(); });
}

TVORNItemNetwork::~TVORNItemNetwork() {
  if (FPanel) FPanel->removeEventFilter(this);
  // Pops the crosshair if this view pushed it, so the program's cursor does not stay a cross.
  SetCrosshair(false);
  FMomentumTimer.stop();
  FPressedItem = nullptr;
  FItems.clear();
}

int TVORNItemNetwork::ClientWidth() const { return FPanel->width(); }
int TVORNItemNetwork::ClientHeight() const { return FPanel->height(); }

void TVORNItemNetwork::Invalidate() { FPanel->update(); }

void TVORNItemNetwork::Clear() {
  // FItems is emptied before FreeItems, which may free the store only once nothing points into it.
  FMomentumTimer.stop();
  FPressedItem = nullptr;
  FItems.clear();
  FreeItems();
  FRecordsInView.clear();
  ForgetRecords();
}

void TVORNItemNetwork::SetRecordsInView(std::vector<TFileRecord*>& records) {
  // Nothing is announced when the same records show at the same item height, unless
  // AnnounceRecordsInViewAgain asked for it.
  if (records == FRecordsInView && FItemHeight == FInViewItemHeight && !FAnnounceInView) return;
  // Swapping hands the caller back the previous vector, so its capacity is reused by the next
  // paint.
  std::swap(FRecordsInView, records);
  FInViewItemHeight = FItemHeight;
  FAnnounceInView = false;
  if (OnRecordsInViewChanged) OnRecordsInViewChanged(this);
}

void TVORNItemNetwork::RemoveItemsOf(const std::vector<const TFileRecord*>& records) {
  if (records.empty() || FItems.empty()) return;
  const std::unordered_set<const TFileRecord*> gone(records.begin(), records.end());
  // The item's pointers are nulled as well as the item being erased from FItems, because it lives
  // on in the descendant's store until the next rebuild.
  const auto isGone = [&gone](TNWNode* item) {
    if (gone.count(item->TreeNode) == 0 && gone.count(item->Data) == 0) return false;
    // The item stays in the store until the next rebuild, but refers to nothing any more.
    item->TreeNode = nullptr;
    item->Data = nullptr;
    item->Visible = false;
    item->OnScreen = false;
    return true;
  };
  std::erase_if(FItems, isGone);
  std::erase_if(FRecordsInView,
                [&gone](const TFileRecord* record) { return gone.count(record) != 0; });
  // A pressed item of a gone record now has null Data, so the press forgets it.
  if (FPressedItem && !FPressedItem->Data) FPressedItem = nullptr;
  ForgetRecords();
  Invalidate();
}

TNWNode* TVORNItemNetwork::HitTest(int x, int y) const {
  // Only what the latest paint drew can be picked: an item that has left the view since then
  // is not under the pointer, whatever its old rectangle says.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
    TNWNode* item = *it;
    if (!item->Visible || !item->OnScreen) continue;
    const TEdges& r = item->ScreenRect;
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return item;
  }
  return nullptr;
}

void TVORNItemNetwork::SelectInRect(TEdges rect) {
  std::vector<TSelectionChange> changes;
  changes.reserve(FItems.size());
  // Every item with a row gives a change, true or false, so rows outside the band are deselected
  // in the same SetSelection call; only the point (X, Y), left edge and vertical centre, must lie
  // in the band.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
    const TNWNode* item = *it;
    if (!item->TreeNode) continue;
    const bool inside = rect.Left <= item->X && item->X <= rect.Right && rect.Top <= item->Y &&
                        item->Y <= rect.Bottom;
    changes.push_back({item->TreeNode, inside});
  }
  if (!changes.empty()) FTree->SetSelection(changes);
}

TEdges TVORNItemNetwork::SelectBand() const {
  // A press at world (50, 80) dragged to (20, 30) gives Left 20, Top 30, Right 50, Bottom 80.
  return {
      std::min(FSelectRect.Left, FSelectRect.Right), std::min(FSelectRect.Top, FSelectRect.Bottom),
      std::max(FSelectRect.Left, FSelectRect.Right), std::max(FSelectRect.Top, FSelectRect.Bottom)};
}

void TVORNItemNetwork::SetCrosshair(bool on) {
  // QApplication stacks override cursors, so each push needs exactly one restore; the flag keeps
  // at most one pushed.
  if (on == FCrosshairPushed) return;
  if (on) {
    QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
  } else {
    QApplication::restoreOverrideCursor();
  }
  FCrosshairPushed = on;
}

void TVORNItemNetwork::ToggleSelectMode() {
  // Ending also cancels a band drag in progress.
  if (FSelectState == selArmed || FSelectState == selDragging) {
    FSelectState = selNone;
    SetCrosshair(false);
  } else {
    FSelectState = selArmed;
    SetCrosshair(true);
  }
}

void TVORNItemNetwork::SetItemSize(double factor) {
  FSizeFactor = factor;
  const TItemSize size = TimelineItemSize(factor);
  FItemHeight = size.Height;
  FItemWidth = size.Width;
  // Caches that depend on the item size are dropped, and the new FItemHeight makes the next
  // SetRecordsInView announce.
  ForgetRecords();
  Invalidate();
}

void TVORNItemNetwork::Resize() { Invalidate(); }

void TVORNItemNetwork::ZoomToFit(bool, bool) {}

void TVORNItemNetwork::MomentumTick() {
  const TMomentumStep stepX = TimelineMomentumStep(FVelocityX);
  const TMomentumStep stepY = TimelineMomentumStep(FVelocityY);
  // The view moves against the velocity, computed in 64 bits before TimelineClampViewEdge bounds
  // the edge.
  FViewLeft = TimelineClampViewEdge(static_cast<std::int64_t>(FViewLeft) - stepX.Move);
  FViewRight = ClientWidth() + FViewLeft;
  FViewTop = TimelineClampViewEdge(static_cast<std::int64_t>(FViewTop) - stepY.Move);
  FViewBottom = ClientHeight() + FViewTop;
  FVelocityX = stepX.Next;
  FVelocityY = stepY.Next;
  // Coasting stops only when both axes fall below kTimelineMomentumStop.
  if (std::abs(FVelocityX) < kTimelineMomentumStop && std::abs(FVelocityY) < kTimelineMomentumStop)
    FMomentumTimer.stop();
  Invalidate();
}

void TVORNItemNetwork::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                 int y) {
  FMomentumTimer.stop();
  FPressTick = TickCount();
  if (button == Qt::LeftButton) {
    if (FSelectState == selArmed) {
      // The band starts at the world point under the pointer, zero-sized until the pointer moves.
      FSelectRect = {FViewLeft + x, FViewTop + y, FViewLeft + x, FViewTop + y};
      FSelectState = selDragging;
    } else {
      FPressedItem = HitTest(x, y);
      if (FPressedItem && FPressedItem->Visible) {
        TFileRecord* row = FPressedItem->TreeNode;
        if (row) {
          const bool adding = shift.testAnyFlags(Qt::ShiftModifier | Qt::ControlModifier);
          // Without Shift or Ctrl, a press on an unselected row replaces the selection; a press on
          // a row already selected keeps the others selected.
          if (!FTree->IsSelected(row) && !adding) FTree->ClearSelection();
          FTree->SetSelected(row, true);
        }
      } else if (!FPressedItem) {
        // A press on empty space clears the selection.
        FTree->ClearSelection();
      }
      Invalidate();
    }
    if (OnStatus) OnStatus(this, 0, QString(), 100);
  }
  FPressX = x;
  FPressY = y;
  // A press is also where the next drag starts from, even when no plain move preceded it
  // (a touch press, or a window that did not have the pointer before).
  FLastX = x;
  FLastY = y;
}

void TVORNItemNetwork::PaintPanel(QPainter& painter) {
  // WA_OpaquePaintEvent leaves the background unpainted, so the panel colour is laid down before
  // the descendant's Paint.
  painter.fillRect(QRect(0, 0, ClientWidth(), ClientHeight()), FPanelColor);
  Paint(painter);
}

bool TVORNItemNetwork::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FPanel) return false;
  switch (event->type()) {
    case QEvent::Paint: {
      QPainter painter(FPanel);
      PaintPanel(painter);
      // Consumed, so the panel's own paintEvent does not paint over the view.
      return true;
    }
    case QEvent::Resize:
      Resize();
      // Passed on, so the panel still handles its own resize.
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {  // the second press of a double click is a press too
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint at = mouse->position().toPoint();
      MouseDown(mouse->button(), mouse->modifiers(), at.x(), at.y());
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint at = mouse->position().toPoint();
      MouseMove(mouse->buttons(), mouse->modifiers(), at.x(), at.y());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint at = mouse->position().toPoint();
      MouseUp(mouse->button(), mouse->modifiers(), at.x(), at.y());
      return true;
    }
    case QEvent::Leave:
      MouseLeave();
      return false;
    default:
      return false;
  }
}
