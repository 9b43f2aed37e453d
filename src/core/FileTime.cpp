/*
 * Converts file time stamps to milliseconds since 1970 and formats them for the list's cells.
 * Windows-style tick counts and POSIX stamps both pass through UnixMsFromFileTime, whose floor
 * division keeps times before an epoch in the right millisecond. DateTimeText splits a time into a
 * day and a time of day with the same floor division, then formats each with a locale format
 * adjusted to show a full year and no time zone.
 */
#include "core/FileTime.h"

#include "core/FileRecord.h"

#include <QDate>
#include <QTime>

#include <limits>

namespace {

constexpr std::int64_t kMsFrom1601To1970 = 11644473600000;
constexpr std::int64_t kTicksPerMs = 10000;
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kNsPerTick = 100;
constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::int64_t kNsPerSecond = 1000000000;

// Rounds towards minus infinity, where C++ division truncates. Example: FloorDiv(-1, 10000) gives
// -1 where -1 / 10000 gives 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Always takes the divisor's sign. Example: FloorMod(-1, 1000000000) = 999999999.
std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

}  // namespace

QString TimeFormatWithoutZone(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
  qsizetype inQuote = 0;
  for (qsizetype i = 0; i < format.size(); ++i) {
    if (format[i] == u'\'') {
      // Quoted text is literal, so a "t" inside quotes is kept.
      inQuote ^= 1;
    } else if (!inQuote && format[i] == u't') {
      qsizetype begin = i;
      qsizetype end = i + 1;
      while (end < format.size() && format[end] == u't') ++end;
      while (begin > 0 && format[begin - 1] == u' ') --begin;
      // A zone field at the start has no blank before it, so the blanks after it go instead.
      // Example: "HH:mm:ss t" becomes "HH:mm:ss".
      if (begin == 0)
        while (end < format.size() && format[end] == u' ') ++end;
      format.remove(begin, end - begin);
      // The loop's ++i resumes at the character that now stands at begin.
      i = begin - 1;
    }
  }
  return format;
}

QString DateFormatWithFullYear(const QLocale& locale) {
  QString format = locale.dateFormat(QLocale::ShortFormat);
  bool inQuote = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    if (format[i] == u'\'') {
      inQuote = !inQuote;
    } else if (!inQuote && format[i] == u'y') {
      qsizetype end = i + 1;
      while (end < format.size() && format[end] == u'y') ++end;
      // Every run of "y", whatever its length, becomes "yyyy". Example: "dd/MM/yy" becomes
      // "dd/MM/yyyy".
      format.replace(i, end - i, QStringLiteral("yyyy"));
      // Skips the rest of the inserted "yyyy", so the loop does not find it again and expand it a
      // second time.
      i += 3;
    }
  }
  return format;
}

std::int64_t UnixMsFromFileTime(std::int64_t ticksSince1601) {
  return FloorDiv(ticksSince1601, kTicksPerMs) - kMsFrom1601To1970;
}

std::int64_t UnixMsFromTimespec(std::int64_t sec, std::int64_t nsec) {
  sec += FloorDiv(nsec, kNsPerSecond);  // cannot overflow in practice: |nsec| / 1e9 is small
  // Example: sec 5 with nsec -1 becomes sec 4 with nsec 999999999.
  nsec = FloorMod(nsec, kNsPerSecond);
  // Seconds since 1601 as ticks must fit in 64 bits (about ±29,000 years around 1601).
  constexpr std::int64_t kSecFrom1601To1970 = kMsFrom1601To1970 / 1000;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The largest sec for which (sec + kSecFrom1601To1970) * kTicksPerSecond plus under 10^7 ticks
  // of nsec still fits in 64 bits.
  constexpr std::int64_t kMaxSec = kMax / kTicksPerSecond - kSecFrom1601To1970 - 1;
  constexpr std::int64_t kMinSec = -(kMax / kTicksPerSecond) + 1;
  if (sec > kMaxSec) return kMax;
  // The lower clamp is min + 1 so that a real but distant time is never read as unknown.
  if (sec < kMinSec) return std::numeric_limits<std::int64_t>::min() + 1;  // never kUnknownTime
  const std::int64_t ticks = (sec + kSecFrom1601To1970) * kTicksPerSecond + nsec / kNsPerTick;
  return UnixMsFromFileTime(ticks);
}

// 25569 is the number of days from 1899-12-30 to 1970-01-01.
double DateTimeFromUnixMs(std::int64_t ms) { return double(ms) / 86400000.0 + 25569; }

QString DateTimeText(std::int64_t ms, const QLocale& locale) {
  if (ms == kUnknownTime) return {};
  // Integer arithmetic keeps "exactly midnight" exact for every representable time.
  const std::int64_t day = FloorDiv(ms, kMsPerDay);
  // Floor division keeps msOfDay in [0, 86400000), so the int cast fits. Example: ms = -1 gives
  // day -1 and msOfDay 86399999, which is 1969-12-31 23:59:59.999.
  const std::int64_t msOfDay = ms - day * kMsPerDay;
  const QDate date = QDate(1970, 1, 1).addDays(day);
  const QString dateText = locale.toString(date, DateFormatWithFullYear(locale));
  if (msOfDay == 0) return dateText;
  const QTime time = QTime::fromMSecsSinceStartOfDay(int(msOfDay));
  return dateText + u' ' + locale.toString(time, TimeFormatWithoutZone(locale));
}
