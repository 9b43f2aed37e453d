/*
 * Builds the time axis: it chooses a tick level from the span the view covers, makes ticks from a
 * start at or before the left edge up to the right edge, marks major and weekend ticks, then
 * formats labels and thins them out. Views shorter than a minute go through FineTicks and its
 * ladder of millisecond steps. Longer views step by minutes, hours, days or calendar months, and
 * at the months level the step widens by tens until the ticks fit. Calendar work uses 400-year-era
 * conversions between day counts and dates, with floor division, so that times before 1970 fall on
 * the right day.
 */
#include "graph/TimelineTicks.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t kMsPerMinute = 60000;
constexpr std::int64_t kMsPerHour = 3600000;

// C++ division truncates toward zero, so −1 / 86400000 is 0; this returns −1, so one millisecond
// before 1970 lies on day −1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t DayOf(std::int64_t time) { return FloorDiv(time, kMsPerDay); }

// ISO weekdays 6 and 7 are Saturday and Sunday.
bool IsWeekendDay(std::int64_t day) { return IsoWeekday(day) >= 6; }

// Example: FloorMod(−1, 12) is 11, the remainder that FloorDiv's rounding down calls for.
std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

// Months counted from January of year 0, and back to the day of the 1st of that month.
std::int64_t MonthIndexOf(std::int64_t day) {
  const TCivilDate date = CivilFromDays(day);
  // Example: March 2024 gives 2024 × 12 + 2 = 24290.
  return date.Year * 12 + (date.Month - 1);
}
std::int64_t FirstDayOfMonthIndex(std::int64_t index) {
  // Example: index −1 gives year −1, month 12.
  return DaysFromCivil(FloorDiv(index, 12), static_cast<int>(FloorMod(index, 12)) + 1, 1);
}

struct TStepPair {
  std::int64_t Minor;
  std::int64_t Major;
};

// The finest of a ladder of steps whose ticks lie at least minStep apart and whose major ticks
// at least ten times that.
bool PickStep(const TStepPair* ladder, std::size_t count, double unit, double minStep,
              TStepPair& picked) {
  // The ladders ascend, so the first pair that passes is the finest. Example: at a minStep of 100
  // ms, {100, 1000} is the first pair to pass.
  for (std::size_t i = 0; i < count; ++i) {
    if (static_cast<double>(ladder[i].Minor) * unit >= minStep &&
        static_cast<double>(ladder[i].Major) * unit >= 10.0 * minStep) {
      picked = ladder[i];
      return true;
    }
  }
  return false;
}

// Views shorter than a minute: steps in milliseconds. The first pair labels every millisecond,
// for the deepest zoom.
constexpr TStepPair kFineSteps[] = {{1, 1},      {1, 10},       {10, 100},
                                    {100, 1000}, {1000, 10000}, {10000, 60000}};

bool FineTicks(double leftTime, double rightTime, double pixelsPerMs, TTickRun& run) {
  const double viewMs = rightTime - leftTime;
  // The negated test also rejects a NaN span, which sends the view to the day-based levels.
  if (!(viewMs < static_cast<double>(kMsPerMinute))) return false;
  // With no known scale, the step must be at least a hundredth of the view, which bounds the run
  // to about a hundred ticks.
  const double minStep = pixelsPerMs > 0.0 ? kMinTickGap / pixelsPerMs : viewMs / 100.0;
  TStepPair step{};
  if (!PickStep(kFineSteps, std::size(kFineSteps), 1.0, minStep, step)) return false;
  // The pairs up to {10, 100} label milliseconds; from {100, 1000} on, major ticks fall on whole
  // seconds.
  run.Level = step.Major < 1000 ? tlMilliseconds : tlSeconds;
  const auto left = static_cast<std::int64_t>(std::floor(leftTime));
  // Starting on a multiple of the major step makes the first tick a major one.
  for (std::int64_t t = FloorDiv(left, step.Major) * step.Major; static_cast<double>(t) < rightTime;
       t += step.Minor)
    run.Ticks.push_back({t, FloorMod(t, step.Major) == 0, false});
  return true;
}

}  // namespace

TCivilDate CivilFromDays(std::int64_t days) {
  // Days to year, month and day through 400-year eras, valid over the whole 64-bit range that
  // millisecond times can reach.
  const std::int64_t z = days + 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  // January and February count as part of the year before, to match the March-based months.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = FloorDiv(year, 400);
  const std::int64_t yoe = year - era * 400;
  const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int IsoWeekday(std::int64_t days) {
  // 1970-01-01 was a Thursday.
  return static_cast<int>((days % 7 + 7 + 3) % 7) + 1;
}

TTickLevel TimelineTickLevel(double spanDays) {
  if (spanDays < 10.0 / 24.0) return tlMinutes;
  if (spanDays < 10.0) return tlHours;
  if (spanDays < 70.0) return tlDays;
  if (spanDays < 300.0) return tlDaysByMonth;
  return tlMonths;
}

TTickRun TimelineTicks(double leftTime, double rightTime, double pixelsPerMs) {
  TTickRun run;
  if (!std::isfinite(leftTime) || !std::isfinite(rightTime)) return run;
  // Times beyond the 64-bit millisecond range cannot be files' times; keep clear of overflow.
  constexpr double kLimit = 9.0e18;
  // 9.0e18 lies below the int64 maximum of about 9.22e18, so the floor casts that follow cannot
  // overflow.
  leftTime = std::clamp(leftTime, -kLimit, kLimit);
  rightTime = std::clamp(rightTime, -kLimit, kLimit);
  if (FineTicks(leftTime, rightTime, pixelsPerMs, run)) return run;

  const std::int64_t leftDay = DayOf(static_cast<std::int64_t>(std::floor(leftTime)));
  std::int64_t t = leftDay * kMsPerDay;
  // The span is measured from the midnight before the left edge, so a view's level can change as
  // its left edge crosses midnight.
  const double spanDays = (rightTime - static_cast<double>(t)) / static_cast<double>(kMsPerDay);
  run.Level = TimelineTickLevel(spanDays);

  switch (run.Level) {
    case tlMinutes:
    case tlHours: {
      const std::int64_t step = run.Level == tlMinutes ? kMsPerMinute : kMsPerHour;
      for (; static_cast<double>(t) < rightTime; t += step) {
        const std::int64_t day = DayOf(t);
        const std::int64_t ofDay = t - day * kMsPerDay;
        TTick tick{t, false, false};
        if (run.Level == tlMinutes) {
          // Minute ticks are major on the hour; hour ticks are major at midnight, and only those
          // carry the weekend flag.
          tick.Major = (ofDay / kMsPerMinute) % 60 == 0;
        } else {
          tick.Major = ofDay / kMsPerHour == 0;
          tick.Weekend = tick.Major && IsWeekendDay(day);
        }
        run.Ticks.push_back(tick);
      }
      break;
    }
    case tlDays:
    case tlDaysByMonth: {
      std::int64_t day = leftDay;
      if (run.Level == tlDays) {
        // Day ticks start from the Monday on or before the left edge and are major on Mondays; the
        // by-month level starts from the 1st and is major on the 1st.
        day -= IsoWeekday(day) - 1;
      } else {
        day -= CivilFromDays(day).Day - 1;
      }
      for (; static_cast<double>(day * kMsPerDay) < rightTime; ++day) {
        const bool major = run.Level == tlDays ? IsoWeekday(day) == 1 : CivilFromDays(day).Day == 1;
        run.Ticks.push_back({day * kMsPerDay, major, IsWeekendDay(day)});
      }
      break;
    }
    case tlMonths: {
      // Months, quarters, years, decades, centuries, …; major ticks on Januaries, then on
      // the first year of each decade, century, … A month is taken as 28 days, its shortest.
      constexpr double kMonthMs = 28.0 * kMsPerDay;
      const double minStep = pixelsPerMs > 0.0 ? kMinTickGap / pixelsPerMs : 0.0;
      // Example: with no known scale, a 300-year view covers about 3913 of these months; {1, 12}
      // would give more than 2400 ticks, so {3, 12} is used.
      const double months = spanDays / 28.0;
      const auto fits = [&](TStepPair step) {
        return months / static_cast<double>(step.Minor) <= kMaxMonthTicks &&
               static_cast<double>(step.Minor) * kMonthMs >= minStep &&
               static_cast<double>(step.Major) * kMonthMs >= 10.0 * minStep;
      };
      TStepPair step{1, 12};
      if (!fits(step)) step = {3, 12};
      if (!fits(step)) step = {12, 120};
      // A step longer than the view needs no widening; nor one past any time a millisecond
      // count can hold.
      for (int widen = 0;
           widen < 15 && !fits(step) && months / static_cast<double>(step.Minor) >= 1; ++widen)
        step = {step.Minor * 10, step.Major * 10};
      // The start is rounded down to a multiple of the major step, so the first tick is a major
      // one.
      for (std::int64_t index = FloorDiv(MonthIndexOf(leftDay), step.Major) * step.Major;;
           index += step.Minor) {
        const std::int64_t day = FirstDayOfMonthIndex(index);
        const double at = static_cast<double>(day) * kMsPerDay;
        if (!(at < rightTime)) break;
        if (at < -kLimit) continue;  // the start of a wide step, before any possible time
        run.Ticks.push_back({day * kMsPerDay, FloorMod(index, step.Major) == 0, false});
      }
      break;
    }
    case tlSeconds:
    case tlMilliseconds:
      break;  // made by FineTicks
  }
  return run;
}

QString TimelineTickLabel(TTickLevel level, std::int64_t time, const QLocale& locale) {
  const std::int64_t day = DayOf(time);
  if (level == tlSeconds || level == tlMilliseconds) {
    // The time of day is below 86,400,000 ms, so it fits in an int.
    const QTime ofDay = QTime::fromMSecsSinceStartOfDay(static_cast<int>(time - day * kMsPerDay));
    return locale.toString(
        ofDay, level == tlSeconds ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm:ss.zzz"));
  }
  if (level == tlMinutes) {
    const int minuteOfDay = static_cast<int>((time - day * kMsPerDay) / kMsPerMinute);
    return locale.toString(QTime(minuteOfDay / 60, minuteOfDay % 60), QStringLiteral("hh:mm"));
  }
  const TCivilDate civil = CivilFromDays(day);
  const QDate date(static_cast<int>(civil.Year), civil.Month, civil.Day);
  if (level == tlHours || level == tlDays)
    return locale.toString(date, QStringLiteral("ddd dd MMM yyyy"));
  return locale.toString(date, QStringLiteral("MMM yyyy"));
}

std::vector<TAxisLabel> TimelineAxisLabels(const TTickRun& run, const std::vector<double>& tickX,
                                           const std::function<int(const QString&)>& textWidth,
                                           const QLocale& locale) {
  std::vector<TAxisLabel> labels;
  double freeFrom = -std::numeric_limits<double>::infinity();
  // Only ticks that have both a tick and an x are considered.
  const std::size_t count = std::min(run.Ticks.size(), tickX.size());
  for (std::size_t i = 0; i < count; ++i) {
    // Labels are placed greedily from left to right. Example: a label at x 100 that is 60 wide
    // frees the axis from 168, so a major tick at 150 stays unlabelled.
    if (!run.Ticks[i].Major || tickX[i] < freeFrom) continue;
    QString text = TimelineTickLabel(run.Level, run.Ticks[i].Time, locale);
    freeFrom = tickX[i] + textWidth(text) + kAxisLabelGap;
    labels.push_back({tickX[i], std::move(text)});
  }
  return labels;
}
