/*
 * Implements the timeline's placement arithmetic without any widget: rounding, lane count, tile
 * size, mapping a time to a world x, clamping view edges and world widths, the Zoom to Fit scale,
 * the range a new listing opens on, and the coasting steps. Differences of two times are formed in
 * unsigned 64-bit arithmetic, so they never overflow, and only then turned into double. Each
 * conversion from double or 64-bit to int first goes through RoundHalfEven or an explicit clamp,
 * so results saturate instead of wrapping. The functions keep no state between calls.
 */
#include "graph/TimelineLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

// nearbyint in the default rounding mode rounds halves to even (2.5 → 2, 3.5 → 4). The negated
// test also catches NaN, which then yields the int minimum.
int RoundHalfEven(double value) {
  const double rounded = std::nearbyint(value);
  if (!(rounded > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (rounded >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(rounded);
}

int TimelineLaneCount(int clientHeight, int itemHeight) {
  if (itemHeight <= 0) return 1;
  // Example: a client height of 200 and an item height of 24 give (200 − 48) / 24 − 1 = 5 lanes.
  const int lanes = (clientHeight - 2 * itemHeight) / itemHeight - 1;
  return lanes < 1 ? 1 : lanes;
}

TItemSize TimelineItemSize(double factor) {
  // Example: factor 1.05 gives 126 × 25; factor 0.5 gives 60 × 12, which the next line turns into
  // 24 × 24.
  TItemSize size{RoundHalfEven(120.0 * factor), RoundHalfEven(24.0 * factor)};
  if (size.Height < kTimelineMinItemSide) size = {kTimelineMinItemSide, kTimelineMinItemSide};
  return size;
}

std::int64_t TimelineSpan(std::int64_t minTime, std::int64_t maxTime) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(maxTime) -
                                   static_cast<std::uint64_t>(minTime));
}

double TimelinePixelsPerMs(std::int64_t minTime, std::int64_t maxTime, int worldWidth) {
  // The span wraps as 64-bit arithmetic does, but taken unsigned it is right for every real
  // range, also one wider than the signed range; the empty range (max below min) wraps to 1.
  const std::uint64_t span =
      static_cast<std::uint64_t>(maxTime) - static_cast<std::uint64_t>(minTime);
  // A zero span would divide by zero. Example: a span of 60000 ms over a world of 1200 pixels
  // gives 0.02 pixels per ms.
  return span == 0 ? 1.0 : static_cast<double>(worldWidth) / static_cast<double>(span);
}

int TimelineTimeToX(std::int64_t time, std::int64_t minTime, double pixelsPerMs) {
  // A time before minTime takes its distance the other way round and negates it, so neither branch
  // ever wraps.
  const double offset = time >= minTime ? static_cast<double>(static_cast<std::uint64_t>(time) -
                                                              static_cast<std::uint64_t>(minTime))
                                        : -static_cast<double>(static_cast<std::uint64_t>(minTime) -
                                                               static_cast<std::uint64_t>(time));
  return RoundHalfEven(offset * pixelsPerMs);
}

int TimelineClampViewEdge(std::int64_t edge) {
  // The clamp range is [−2^29, 2^30 + 2^29], which still fits in an int.
  constexpr std::int64_t kBeyond = kTimelineMaxWorldWidth / 2;
  return static_cast<int>(
      std::clamp<std::int64_t>(edge, -kBeyond, kTimelineMaxWorldWidth + kBeyond));
}

int TimelineWorldWidth(double position, int clientWidth) {
  // The product is checked against the int limits before the cast, because a large position times
  // 500 could exceed int.
  const double width = std::trunc(position * 500.0);
  const int world = width >= std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                    : width <= std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                               : static_cast<int>(width);
  const int capped = world > kTimelineMaxWorldWidth ? kTimelineMaxWorldWidth : world;
  return capped < clientWidth ? clientWidth : capped;
}

double TimelineFitScale(std::int64_t loTime, std::int64_t hiTime, std::int64_t minTime,
                        std::int64_t maxTime, int clientWidth, int itemWidth) {
  // Example: a panel 1000 wide with a 120-wide tile leaves 875; with a 600-wide tile, 1000 − 605 =
  // 395 is below 500, so half the panel is used.
  const int room = std::max(clientWidth - itemWidth - kTimelineFitSlack, clientWidth / 2);
  const double fitted =
      static_cast<double>(static_cast<std::uint64_t>(hiTime) - static_cast<std::uint64_t>(loTime));
  const double span = static_cast<double>(static_cast<std::uint64_t>(maxTime) -
                                          static_cast<std::uint64_t>(minTime));
  // World width = pixels per millisecond × span; the track bar gives 500 pixels per position.
  // The world width is truncated when it is set, which only narrows the fit.
  return std::min(room / fitted * span, static_cast<double>(kTimelineMaxWorldWidth)) / 500.0;
}

std::optional<TTimeRange> TimelineBulkRange(std::span<const std::int64_t> sortedTimes) {
  const std::size_t count = sortedTimes.size();
  if (count == 0) return std::nullopt;
  // Example: 250 times set 2 aside at each end; 19 times set none aside.
  const std::size_t aside =
      count < kTimelineBulkMinFiles ? 0 : std::max<std::size_t>(1, count / 100);
  // Distances are taken unsigned: right for any two times, however far apart.
  const auto distance = [](std::int64_t from, std::int64_t to) {
    return static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
  };
  const std::int64_t coreLo = sortedTimes[aside];
  const std::int64_t coreHi = sortedTimes[count - 1 - aside];
  constexpr std::uint64_t kDay = 86400000;
  const std::uint64_t reach = std::max(distance(coreLo, coreHi), kDay);
  std::size_t first = 0;
  while (distance(sortedTimes[first], coreLo) > reach) ++first;
  std::size_t last = count - 1;
  while (distance(coreHi, sortedTimes[last]) > reach) --last;
  return TTimeRange{sortedTimes[first], sortedTimes[last]};
}

TMomentumStep TimelineMomentumStep(float velocity) {
  // The product is formed in double and stored in single precision, as the speed is kept.
  return {RoundHalfEven(velocity), static_cast<float>(velocity * 0.9)};
}

float TimelineReleaseVelocity(int pressX, int releaseX, std::uint32_t elapsedMs) {
  // Example: 200 pixels in 400 ms gives 200 / 400 × 40 = 20 pixels per 40 ms.
  return static_cast<float>(static_cast<double>(releaseX - pressX) / elapsedMs * 40.0);
}
