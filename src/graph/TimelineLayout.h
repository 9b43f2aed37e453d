#pragma once

#include <cstdint>
#include <optional>
#include <span>

// The timeline's placement arithmetic, free of any widget so it is exercised directly.
// Times are milliseconds since 1970-01-01 UTC; all rounding is to the nearest, halves to even.

// Rows whose last-write time is this (9999-01-01 00:00:00 UTC) get no item: it stands for a
// time the scan could not read.
inline constexpr std::int64_t kTimelineNoTime = 253370764800000;
// Added to the latest time so the time range is never empty, even when every file shares one.
inline constexpr std::int64_t kTimelineTimePad = 60000;
// Tiles never get smaller than this square; at this size they show their picture only.
inline constexpr int kTimelineMinItemSide = 24;

int RoundHalfEven(double value);  // saturates at the ends of the 32-bit range

// The lanes that fit: one fewer than the whole item heights in the client height less two
// item heights. Never less than one: a panel shorter than four item heights still gets a
// single lane, at y = itemHeight, so every item has somewhere to go.
int TimelineLaneCount(int clientHeight, int itemHeight);
inline int TimelineLaneCentre(int lane, int itemHeight) { return (lane + 1) * itemHeight; }

struct TItemSize {
  int Width = 0;
  int Height = 0;
};
// 120 × 24 pixels per unit of factor, squashed to a 24 × 24 square below that height.
TItemSize TimelineItemSize(double factor);

// max − min, wrapping as 64-bit two's complement (an empty list wraps to 1).
std::int64_t TimelineSpan(std::int64_t minTime, std::int64_t maxTime);
// World pixels per millisecond for the range [minTime, maxTime] over the world width; 1.0 when
// the span is zero.
double TimelinePixelsPerMs(std::int64_t minTime, std::int64_t maxTime, int worldWidth);
// The world x of a time. The difference is taken without overflow whatever the two times.
int TimelineTimeToX(std::int64_t time, std::int64_t minTime, double pixelsPerMs);
// The widest world. View and item coordinates are 32-bit: with the world at most 2^30 pixels,
// a view edge, an item's right edge and a pan past either end of the world all stay far from
// overflow, whatever the scale that Zoom to Fit asks for. At this width one pixel of a world
// spanning 500 years is about 15 seconds.
inline constexpr int kTimelineMaxWorldWidth = 1 << 30;
// A view edge moved by a pan or a coast, kept within half a widest world beyond either end,
// so that the view's far edge and every on-screen item's panel x stay in 32 bits.
int TimelineClampViewEdge(std::int64_t edge);
// Scale track bar position → world width: 500 pixels per position, never narrower than the
// panel, never wider than kTimelineMaxWorldWidth.
int TimelineWorldWidth(double position, int clientWidth);
// Room Zoom to Fit leaves beyond the latest tile's right edge: the 4-pixel nudge a lane may
// give that tile, and the rounding of its x.
inline constexpr int kTimelineFitSlack = 5;
// The Scale position that puts the times [loTime, hiTime] of a world spanning [minTime,
// maxTime] on the panel with room for a tile of itemWidth after hiTime: the earliest tile's
// left edge at the panel's left edge, the latest tile whole. A tile wider than half the panel
// cannot be whole; the starts then fill half the panel. Only defined for hiTime > loTime.
double TimelineFitScale(std::int64_t loTime, std::int64_t hiTime, std::int64_t minTime,
                        std::int64_t maxTime, int clientWidth, int itemWidth);

// The times a new listing's timeline opens on: those of the bulk of its files. The core is what
// is left once the earliest and the latest 1 % of the files are set aside (at least one file at
// each end from kTimelineBulkMinFiles files up); a file set aside joins it again unless it lies
// further from the core than the core's own span (and a day). Only the few files left out, such
// as a photo whose camera clock was reset to 1970, fall outside the fit: they would squeeze every
// other file into a few pixels. They stay in the world, reachable by panning and by Zoom to Fit.
// The times are in ascending order; an empty list has no range.
struct TTimeRange {
  std::int64_t Lo = 0;
  std::int64_t Hi = 0;
  friend bool operator==(const TTimeRange&, const TTimeRange&) = default;
};
inline constexpr std::size_t kTimelineBulkMinFiles = 20;
std::optional<TTimeRange> TimelineBulkRange(std::span<const std::int64_t> sortedTimes);

// One coasting step: the distance the view moves now (rounded) and the speed for the next.
struct TMomentumStep {
  int Move = 0;
  float Next = 0.0f;
};
TMomentumStep TimelineMomentumStep(float velocity);
// Coasting ends once both speeds fall below this many pixels per tick.
inline constexpr float kTimelineMomentumStop = 0.1f;
// Release speed in pixels per 40 ms, averaged over the whole press.
float TimelineReleaseVelocity(int pressX, int releaseX, std::uint32_t elapsedMs);
