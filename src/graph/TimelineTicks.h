#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// The time axis arithmetic: which level of ticks a view gets, where its ticks fall, which are
// major, which carry a weekend band, and the label texts. All calendar work is in UTC; times
// are milliseconds since 1970-01-01 UTC.

inline constexpr std::int64_t kMsPerDay = 86400000;

// tlSeconds and tlMilliseconds serve views shorter than a minute (files written within a few
// seconds, zoomed in): major ticks every 10 seconds or less, labelled to the second or to the
// millisecond.
enum TTickLevel { tlMinutes, tlHours, tlDays, tlDaysByMonth, tlMonths, tlSeconds, tlMilliseconds };

// The level for a view spanning spanDays from the midnight before its left edge, when the view
// itself spans a minute or more.
TTickLevel TimelineTickLevel(double spanDays);

struct TTick {
  std::int64_t Time = 0;
  bool Major = false;    // long tick with a label
  bool Weekend = false;  // a one-day weekend band starts here
};

struct TTickRun {
  TTickLevel Level = tlMinutes;
  std::vector<TTick> Ticks;
};

// The ticks of a view whose edges lie at the times leftTime and rightTime: from the level's
// starting point at or before the left edge while the tick is before the right edge.
//
// A view shorter than a minute gets ticks at 1, 10, 100 ms, 1 or 10 s and major (labelled)
// ticks at 10 times that (a minute for 10 s ticks), the finest that keep ticks kMinTickGap
// pixels and major ticks ten times that apart, so such a view always shows labelled ticks.
//
// At the months level the same rule thins the ticks to quarters, years, decades, centuries, …
// with major ticks on Januaries, decades, centuries, millennia, …: a view of centuries shows a
// few gridlines, not one a year. Whatever the scale, a view never holds more than about
// kMaxMonthTicks month-level ticks, so absurd file times cannot make one paint endless.
//
// pixelsPerMs is the view's scale; 0 when it is not known, and then only the tick count
// bounds the thinning (a view shorter than a minute then gets about a hundred ticks at most).
TTickRun TimelineTicks(double leftTime, double rightTime, double pixelsPerMs = 0.0);
inline constexpr int kMaxMonthTicks = 2400;
inline constexpr int kMinTickGap = 4;

// The label of a major tick at its level: "hh:mm:ss.zzz", "hh:mm:ss", "hh:mm",
// "ddd dd MMM yyyy" or "MMM yyyy", with the locale's day and month names.
QString TimelineTickLabel(TTickLevel level, std::int64_t time, const QLocale& locale = QLocale());

// A major tick's label on the axis: its text starts at its tick's panel x.
struct TAxisLabel {
  double X = 0.0;
  QString Text;
};

// The labels of a run's major ticks, given each tick's panel x (in run order) and a measure of
// text width. Labels never overprint: one that would start less than kAxisLabelGap pixels after
// the end of the previous label shown is left out (its tick stays). At the crowded end of a
// level on a narrow panel only every few major ticks are then labelled.
std::vector<TAxisLabel> TimelineAxisLabels(const TTickRun& run, const std::vector<double>& tickX,
                                           const std::function<int(const QString&)>& textWidth,
                                           const QLocale& locale = QLocale());
inline constexpr int kAxisLabelGap = 8;

// Calendar helpers on days since 1970-01-01 (proleptic Gregorian, any 64-bit day count).
struct TCivilDate {
  std::int64_t Year = 1970;
  int Month = 1;  // 1 to 12
  int Day = 1;    // 1 to 31
};
TCivilDate CivilFromDays(std::int64_t days);
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);
int IsoWeekday(std::int64_t days);  // Monday = 1 … Sunday = 7
