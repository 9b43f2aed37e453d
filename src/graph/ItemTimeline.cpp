#include "graph/ItemTimeline.h"

#include "graph/TimelineLayout.h"
#include "graph/TimelineRecord.h"
#include "graph/TimelineTicks.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace {

TTLNode& AsTimelineItem(TNWNode& item) { return static_cast<TTLNode&>(item); }

std::int64_t PaddedTime(std::int64_t time) {
  constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
  return time > kLatest - kTimelineTimePad ? kLatest : time + kTimelineTimePad;
}

// The first separator character of a locale's format, or the fallback.
QChar SeparatorOf(const QString& format, QChar fallback) {
  for (const QChar c : format) {
    if (!c.isLetter() && c != u'\'' && !c.isSpace()) return c;
  }
  return fallback;
}

}  // namespace

TVORNItemTimeline::TVORNItemTimeline(QWidget* panel, TTimelineRows* rows)
    : TVORNItemNetwork(panel, rows) {
  FPressedItem = nullptr;
}

void TVORNItemTimeline::Rebuild(TFileRecord*) {
  FMinTime = std::numeric_limits<std::int64_t>::max();
  FMaxTime = std::numeric_limits<std::int64_t>::min();
  Clear();

  // Sort (time, record) pairs first and make the items in time order in one block, so the
  // items that every paint walks lie in memory in the order they are walked.
  std::vector<std::pair<std::int64_t, TFileRecord*>> rows;
  const int count = FTree->RowCount();
  rows.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int row = 0; row < count; ++row) {
    TFileRecord* record = FTree->RowRecord(row);
    if (!record) continue;
    const std::int64_t modified = RecordModified(*record);
    if (modified == kTimelineNoTime) continue;
    rows.emplace_back(modified, record);
    FMinTime = std::min(FMinTime, modified);
    FMaxTime = std::max(FMaxTime, PaddedTime(modified));
  }
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  FStore.resize(rows.size());
  FItems.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    TTLNode& item = FStore[i];
    item.TreeNode = rows[i].second;
    item.Data = rows[i].second;
    item.Visible = true;
    FItems.push_back(&item);
  }
  LayoutLanes(true);
}

void TVORNItemTimeline::FreeItems() { std::vector<TTLNode>().swap(FStore); }

void TVORNItemTimeline::LayoutLanes(bool assignY) {
  const int height = FItemHeight;
  const int lanes = TimelineLaneCount(ClientHeight(), height);
  FPixelsPerMs = TimelinePixelsPerMs(FMinTime, FMaxTime, FWorldWidth);

  // Lanes are handed out round-robin in time order whatever the overlap: a staircase that
  // restarts at the top. An item that would start inside its lane's previous item moves right
  // once by 4 pixels, enough to show the edge between them; items may still overlap.
  std::vector<std::int64_t> laneEnd(static_cast<std::size_t>(lanes), -FItemWidth);
  int lane = 0;
  for (const auto& node : FItems) {
    TTLNode& item = AsTimelineItem(*node);
    if (!item.Data) continue;
    item.X = TimelineTimeToX(RecordModified(*item.Data), FMinTime, FPixelsPerMs);
    item.Width = FItemWidth;
    if (laneEnd[static_cast<std::size_t>(lane)] > item.X) item.X += 4;
    if (assignY) item.Y = TimelineLaneCentre(lane, height);
    laneEnd[static_cast<std::size_t>(lane)] = static_cast<std::int64_t>(item.X) + item.Width;
    if (++lane == lanes) lane = 0;
  }
  Invalidate();
}

void TVORNItemTimeline::SetScale(double position) {
  const int width = ClientWidth();
  const int half = width / 2;
  const double centre = std::nearbyint((static_cast<double>(FViewLeft) + half) / FPixelsPerMs);
  FWorldWidth = TimelineWorldWidth(position, width);
  LayoutLanes(false);
  FViewLeft = RoundHalfEven(centre * FPixelsPerMs) - half;
  FViewRight = width + FViewLeft;
}

void TVORNItemTimeline::Resize() {
  LayoutLanes(true);
  Invalidate();
}

bool TVORNItemTimeline::IsItemOnScreen(const TTLNode& item) const {
  return item.X <= FViewRight && FViewTop <= item.Y && item.Y <= FViewBottom &&
         static_cast<std::int64_t>(item.X) + item.Width >= FViewLeft;
}

double TVORNItemTimeline::TimeAtPanelX(int x) const {
  return static_cast<double>(FMinTime) + (static_cast<double>(FViewLeft) + x) / FPixelsPerMs;
}

void TVORNItemTimeline::Paint(QPainter& painter) {
  const int width = ClientWidth();
  const int height = ClientHeight();
  FViewRight = width + FViewLeft;
  FViewBottom = height + FViewTop;
  FEarlierOffView = 0;
  FLaterOffView = 0;
  if (FItems.empty()) {
    FInView.clear();
    SetRecordsInView(FInView);
    PaintEmptyText(painter, width, height);
    return;
  }
  const int halfHeight = FItemHeight / 2;

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(FFont);

  // Only the earliest FMaxDrawnItems on-screen items are drawn and can be picked, so one paint
  // costs the same at any zoom; the others wait for a paint with fewer on screen.
  int onScreen = 0;
  for (const auto& node : FItems) {
    TTLNode& item = AsTimelineItem(*node);
    item.OnScreen = IsItemOnScreen(item);
    item.Visible = true;
    if (item.OnScreen && ++onScreen > FMaxDrawnItems) item.Visible = false;
    if (static_cast<std::int64_t>(item.X) + item.Width < FViewLeft) ++FEarlierOffView;
    if (item.X > FViewRight) ++FLaterOffView;
  }

  PaintAxis(painter, width, height);

  FDrawn.clear();
  bool sameWidth = true;
  for (const auto& node : FItems) {
    TTLNode& item = AsTimelineItem(*node);
    if (!item.OnScreen || !item.Visible) continue;
    const int left = item.X - FViewLeft;
    const int top = item.Y - FViewTop - halfHeight;
    item.ScreenRect = {left, top, left + item.Width, top + FItemHeight};
    sameWidth = sameWidth && (FDrawn.empty() || item.Width == FDrawn.front()->Width);
    FDrawn.push_back(&item);
  }
  FindUncoveredParts(sameWidth);
  FInView.clear();
  for (std::size_t i = 0; i < FDrawn.size(); ++i)
    if (FDrawnUncovered[i] > FDrawn[i]->ScreenRect.Left && FDrawn[i]->Data)
      FInView.push_back(FDrawn[i]->Data);
  SetRecordsInView(FInView);
  for (std::size_t i = 0; i < FDrawn.size(); ++i) {
    FUncoveredRight = FDrawnUncovered[i];
    if (FUncoveredRight > FDrawn[i]->ScreenRect.Left) DrawItem(painter, *FDrawn[i]);
  }
  FUncoveredRight = std::numeric_limits<int>::max();

  PaintOffViewCounts(painter, width);

  if (FSelectState == selDragging) {
    painter.setPen(QPen(FBandColor, 2));
    painter.setBrush(Qt::NoBrush);
    const TEdges band = SelectBand();
    painter.drawRect(QRectF(band.Left - FViewLeft, band.Top - FViewTop, band.Right - band.Left,
                            band.Bottom - band.Top));
  }
  painter.restore();
}

void TVORNItemTimeline::SetEmptyText(const QString& text) {
  if (text == FEmptyText) return;
  FEmptyText = text;
  if (FItems.empty()) Invalidate();
}

void TVORNItemTimeline::PaintEmptyText(QPainter& painter, int width, int height) const {
  if (FEmptyText.isEmpty()) return;
  // In the panel's own font, which follows the desktop's, not the tiles' small one.
  painter.save();
  painter.setFont(FPanel->font());
  painter.setPen(FAxisTextColor);
  painter.drawText(QRect(8, 0, std::max(width - 16, 0), height), Qt::AlignCenter | Qt::TextWordWrap,
                   FEmptyText);
  painter.restore();
}

void TVORNItemTimeline::PaintOffViewCounts(QPainter& painter, int width) const {
  const QFontMetrics metrics(painter.font());
  const auto label = [&](int count, const QString& text, bool right) {
    if (count == 0) return;
    const QString shown =
        text.arg(count).arg(count == 1 ? QStringLiteral("file") : QStringLiteral("files"));
    const int textWidth = metrics.horizontalAdvance(shown);
    // Over a patch of the background, so the tiles and ticks under it do not blur it.
    const QRect box(right ? width - textWidth - 8 : 0, 0, textWidth + 8, metrics.height() + 4);
    painter.fillRect(box, FPanelColor);
    painter.setPen(FAxisTextColor);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, shown);
  };
  label(FEarlierOffView, QStringLiteral("\u2190 %1 earlier %2"), false);
  label(FLaterOffView, QStringLiteral("%1 later %2 \u2192"), true);
}

void TVORNItemTimeline::FindUncoveredParts(bool sameSize) {
  // Tiles of one size are opaque, and later tiles cover earlier ones. A later tile in the same
  // row of the panel that starts at or right of an earlier tile covers it from its own left
  // edge to the earlier tile's right edge; so, walking back from the last tile, the nearest
  // later left edge in each row bounds what is seen of a tile. A later tile starting further
  // left (a tile dragged there) may leave gaps, so that tile is then drawn whole. The picture
  // is the same as drawing every tile whole; piled-up tiles cost almost nothing.
  FDrawnUncovered.assign(FDrawn.size(), std::numeric_limits<int>::max());
  if (!sameSize || !FSkipCoveredParts) return;
  std::unordered_map<int, int> laterLeft;  // tile top → leftmost left edge of later tiles there
  laterLeft.reserve(64);
  for (std::size_t i = FDrawn.size(); i-- > 0;) {
    const TEdges& r = FDrawn[i]->ScreenRect;
    auto [it, added] = laterLeft.try_emplace(r.Top, r.Left);
    if (added) continue;
    if (it->second >= r.Left) FDrawnUncovered[i] = std::min(r.Right, it->second);
    it->second = std::min(it->second, r.Left);
  }
}

double TVORNItemTimeline::PanelXOf(std::int64_t time) const {
  return std::nearbyint((static_cast<double>(time) - static_cast<double>(FMinTime)) *
                        FPixelsPerMs) -
         FViewLeft;
}

void TVORNItemTimeline::PaintAxis(QPainter& painter, int width, int height) {
  const int axisY = height - 40;
  const TTickRun run = TimelineTicks(TimeAtPanelX(0), TimeAtPanelX(width), FPixelsPerMs);
  FTickX.clear();
  for (const TTick& tick : run.Ticks) FTickX.push_back(PanelXOf(tick.Time));

  // Weekend bands come first so that neither the axis nor a tick line is painted over. A band
  // reaches to where the next day's tick falls, on whole pixels: Saturday's and Sunday's bands
  // meet without a seam, whatever the fraction in the pixels per day.
  for (std::size_t i = 0; i < run.Ticks.size(); ++i) {
    if (!run.Ticks[i].Weekend) continue;
    const double right = PanelXOf(run.Ticks[i].Time + kMsPerDay);
    painter.fillRect(QRectF(FTickX[i], 4, right - FTickX[i], height - 44), FWeekendColor);
  }

  QPen pen(FAxisColor, 2);
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  painter.drawLine(0, axisY, width, axisY);

  for (std::size_t i = 0; i < run.Ticks.size(); ++i) {
    const bool major = run.Ticks[i].Major;
    // A 2-pixel line centred on x fills columns x − 1 and x; a 1-pixel line is centred on the
    // middle of column x, as a line on a pixel edge would be smeared over two columns.
    const double x = major ? FTickX[i] : FTickX[i] + 0.5;
    const bool timeOfDay =
        run.Level == tlMinutes || run.Level == tlSeconds || run.Level == tlMilliseconds;
    const int y1 = major ? (timeOfDay ? 10 : 4) : axisY;
    const int y2 = major ? height - 20 : height - 30;
    pen.setWidth(major ? 2 : 1);
    painter.setPen(pen);
    painter.drawLine(QLineF(x, y1, x, y2));
  }

  const QFontMetrics metrics(painter.font());
  const std::vector<TAxisLabel> labels = TimelineAxisLabels(
      run, FTickX, [&metrics](const QString& text) { return metrics.horizontalAdvance(text); });
  painter.setPen(FAxisTextColor);
  for (const TAxisLabel& label : labels) {
    painter.drawText(QRectF(label.X, height - 20, 1000, 1000),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     metrics.elidedText(label.Text, Qt::ElideRight, 1000));
  }
}

void TVORNItemTimeline::MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers, int x, int y) {
  const std::int64_t dx = static_cast<std::int64_t>(FLastX) - x;
  if (OnStatus && (FSelectState == selArmed || FSelectState == selDragging))
    OnStatus(this, 0, SelectingText(x), 0);
  if (buttons & Qt::LeftButton) {
    if (FSelectState == selDragging) {
      // A full-height strip between the press and the pointer, on either side of the press;
      // the list's selection follows live.
      FSelectRect.Top = FViewTop;
      FSelectRect.Right = FViewLeft + x;
      FSelectRect.Bottom = FViewBottom;
      SelectInRect(SelectBand());
    } else if (FPressedItem) {
      FPressedItem->Y = FViewTop + y;  // the tile follows vertically; its time stays
    } else {
      FViewLeft =
          static_cast<int>(std::clamp<std::int64_t>(FViewLeft + dx, 0, std::max(FWorldWidth, 0)));
      FViewRight = ClientWidth() + FViewLeft;
    }
    Invalidate();
  }
  FLastX = x;
  FLastY = y;
}

void TVORNItemTimeline::MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int x, int) {
  if (FSelectState == selDragging) {
    FSelectState = selNone;
    SetCrosshair(false);
    Invalidate();
  } else if (!FPressedItem) {
    const std::uint32_t elapsed = TickCount() - FPressTick;
    if (elapsed > 0) {
      FVelocityX = TimelineReleaseVelocity(FPressX, x, elapsed);
      FVelocityY = 0.0f;
    }
    FMomentumTimer.start();
  }
  if (OnStatus) OnStatus(this, 0, QString(), 100);
  FPressedItem = nullptr;
}

void TVORNItemTimeline::ZoomToFit(bool selectedOnly, bool panOnly) {
  FitItems(
      [this, selectedOnly](const TNWNode* item) {
        return item->Data &&
               (!selectedOnly || (item->TreeNode && FTree->IsSelected(item->TreeNode)));
      },
      panOnly);
}

void TVORNItemTimeline::ZoomToFitBulk() {
  std::vector<std::int64_t> times;
  times.reserve(FItems.size());
  for (const TNWNode* item : FItems)
    if (item->Data) times.push_back(RecordModified(*item->Data));
  // The items are in time order already; the sort only guards that.
  if (!std::is_sorted(times.begin(), times.end())) std::sort(times.begin(), times.end());
  const std::optional<TTimeRange> bulk = TimelineBulkRange(times);
  if (!bulk) return;
  FitItems(
      [range = *bulk](const TNWNode* item) {
        if (!item->Data) return false;
        const std::int64_t time = RecordModified(*item->Data);
        return range.Lo <= time && time <= range.Hi;
      },
      false);
}

void TVORNItemTimeline::FitItems(const std::function<bool(const TNWNode*)>& counted, bool panOnly) {
  std::int64_t loTime = std::numeric_limits<std::int64_t>::max();
  std::int64_t hiTime = std::numeric_limits<std::int64_t>::min();
  for (const TNWNode* item : FItems) {
    if (!counted(item)) continue;
    const std::int64_t time = RecordModified(*item->Data);
    loTime = std::min(loTime, time);
    hiTime = std::max(hiTime, time);
  }
  if (loTime > hiTime) return;
  // The fit is made from the files' times, not from the items' x: the scale then brings the
  // latest tile's right edge onto the panel, whatever the rounding and lane nudges of the old
  // scale.
  if (!panOnly && hiTime > loTime) {
    const double scale =
        TimelineFitScale(loTime, hiTime, FMinTime, FMaxTime, ClientWidth(), FItemWidth);
    // The Scale bar never makes the world narrower than the panel, but fitting nearly the whole
    // range can need that: the latest tile would otherwise start at the panel's right edge. The
    // fit then sets the narrower world itself; the next Scale change widens it again.
    const double world = std::trunc(scale * 500.0);
    if (world >= ClientWidth()) {
      SetScale(scale);
    } else {
      FWorldWidth = std::max(1, static_cast<int>(world));
      LayoutLanes(false);
    }
  }
  // The leftmost counted item stands at the left edge, so the counted range spans the panel.
  // (Keeping the time at the centre through the new scale, as SetScale does for the track
  // bar, would push the range aside, and off the panel when zooming in three times or more.)
  int left = std::numeric_limits<int>::max();
  for (const TNWNode* item : FItems)
    if (counted(item)) left = std::min(left, item->X);
  FViewLeft = left;
  // Items that all share one time (files saved in the same second) have no width to fit: the
  // scale stays and they start at the panel's centre, the time that zooming keeps, so they
  // stay in view however far the wheel zooms in afterwards.
  if (!panOnly && hiTime == loTime) FViewLeft = left - ClientWidth() / 2;
  FViewRight = ClientWidth() + FViewLeft;
  Invalidate();
}

QString TVORNItemTimeline::SelectingText(int x) const {
  const QLocale locale;
  const QChar dateSep = SeparatorOf(locale.dateFormat(QLocale::ShortFormat), u'/');
  const QChar timeSep = SeparatorOf(locale.timeFormat(QLocale::LongFormat), u':');
  const QString format = QStringLiteral("dd%1MM%1yyyy HH%2mm%2ss").arg(dateSep, timeSep);
  const double time = TimeAtPanelX(x);
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(
      static_cast<qint64>(std::clamp(time, -9.0e18, 9.0e18)), Qt::UTC);
  return QStringLiteral("Selecting: ") + locale.toString(at, format);
}
