// The time axis (levels, tick positions, majors, weekend bands, labels), the tile colours and
// the picture box rule: pure arithmetic, no window.

#include "graph/VeskoraXGraphUtils.h"

#include <QTest>

namespace {

// Lengths in milliseconds. At(1970, 1, 1) is 0 because civilDates below checks that day 0 is
// 1970-01-01, so At(2015, 1, 1) is 16436 × kDay = 1420070400000.
constexpr std::int64_t kMinute = 60000;
constexpr std::int64_t kHour = 3600000;
constexpr std::int64_t kDay = 86400000;

// Builds a time in milliseconds from a civil date and clock time. The int hour and minute are
// widened by the int64 constants, so large day counts do not overflow.
std::int64_t At(int year, int month, int day, int hour = 0, int minute = 0) {
  return DaysFromCivil(year, month, day) * kDay + hour * kHour + minute * kMinute;
}

}  // namespace

// Lets TTickLevel be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(TTickLevel)

class TTimelineTicksTest : public QObject {
  Q_OBJECT

 private slots:
  void level_data() {
    QTest::addColumn<qint64>("left");
    QTest::addColumn<qint64>("right");
    QTest::addColumn<TTickLevel>("level");
    const qint64 midnight = At(2015, 1, 1);
    // The first switch sits at ten hours: 9 h 59 min from midnight still gives minutes, and
    // exactly 10 h gives hours.
    QTest::newRow("9 h 59 min") << midnight << midnight + 9 * kHour + 59 * kMinute << tlMinutes;
    QTest::newRow("10 h") << midnight << midnight + 10 * kHour << tlHours;
    // Counted from the midnight before the left edge: 22 hours, not 2.
    QTest::newRow("20:00 to 22:00") << midnight + 20 * kHour << midnight + 22 * kHour << tlHours;
    // The days threshold is inclusive at exactly ten days: one millisecond less stays at hours.
    QTest::newRow("just under 10 days") << midnight << midnight + 10 * kDay - 1 << tlHours;
    QTest::newRow("10 days") << midnight << midnight + 10 * kDay << tlDays;
    QTest::newRow("70 days") << midnight << midnight + 70 * kDay << tlDaysByMonth;
    QTest::newRow("300 days") << midnight << midnight + 300 * kDay << tlMonths;
  }
  // Only the level is checked, using the two-argument call.
  void level() {
    QFETCH(qint64, left);
    QFETCH(qint64, right);
    QFETCH(TTickLevel, level);
    QCOMPARE(TimelineTicks(left, right).Level, level);
  }

  void minutes() {
    const std::int64_t start = At(2015, 1, 3, 3, 30);
    // Left edge 03:35, right edge 05:30.
    const TTickRun run = TimelineTicks(start + 5 * kMinute, start + 2 * kHour);
    QCOMPARE(run.Level, tlMinutes);
    // From the midnight before the left edge, one tick a minute, up to the right edge.
    QCOMPARE(run.Ticks.front().Time, At(2015, 1, 3));
    // The run starts at 00:00 and stops before the right edge 05:30, so it holds the minutes 00:00
    // to 05:29: 5 × 60 + 30 = 330 ticks.
    QCOMPARE(run.Ticks.size(), std::size_t(5 * 60 + 30));
    for (const TTick& tick : run.Ticks) {
      // At builds whole multiples of kHour from day 0, so the remainder is zero only at hh:00.
      QCOMPARE(tick.Major, (tick.Time % kHour) == 0);
      QVERIFY(!tick.Weekend);  // 2015-01-03 is a Saturday: still no band at this level
    }
  }

  void hoursMarkWeekendMidnights() {
    // A span of 4 days 6 hours is under ten days, so the level is hours.
    const TTickRun run = TimelineTicks(At(2015, 1, 2, 6), At(2015, 1, 6, 12));  // Fri to Tue
    QCOMPARE(run.Level, tlHours);
    QCOMPARE(run.Ticks.front().Time, At(2015, 1, 2));
    QList<std::int64_t> majors, weekends;
    for (const TTick& tick : run.Ticks) {
      if (tick.Major) majors << tick.Time;
      if (tick.Weekend) weekends << tick.Time;
    }
    // Five midnights, Friday through Tuesday. Tuesday's midnight comes before the 12:00 right
    // edge, so it is included.
    QCOMPARE(majors, (QList<std::int64_t>{At(2015, 1, 2), At(2015, 1, 3), At(2015, 1, 4),
                                          At(2015, 1, 5), At(2015, 1, 6)}));
    QCOMPARE(weekends, (QList<std::int64_t>{At(2015, 1, 3), At(2015, 1, 4)}));
  }

  void daysStartOnMonday() {
    // Wednesday 2015-01-07 noon: the first tick is Monday the 5th.
    const TTickRun run = TimelineTicks(At(2015, 1, 7, 12), At(2015, 1, 30));
    // Wednesday noon to the 30th is 22.5 days, which gives the days level.
    QCOMPARE(run.Level, tlDays);
    QCOMPARE(run.Ticks.front().Time, At(2015, 1, 5));
    // The 30th's midnight is the right edge itself and is left out, as in the minutes case.
    QCOMPARE(run.Ticks.back().Time, At(2015, 1, 29));
    for (const TTick& tick : run.Ticks) {
      // IsoWeekday counts Monday as 1 and Sunday as 7; civilDates checks that Thursday 1970-01-01
      // is 4.
      const int weekday = IsoWeekday(tick.Time / kDay);
      QCOMPARE(tick.Major, weekday == 1);
      QCOMPARE(tick.Weekend, weekday >= 6);
    }
  }

  void daysByMonthStartOnTheFirst() {
    // 100 days lies between the 70-day and 300-day rows of level_data, so this is the
    // days-by-month level.
    const TTickRun run = TimelineTicks(At(2015, 1, 20), At(2015, 4, 30));
    QCOMPARE(run.Level, tlDaysByMonth);
    QCOMPARE(run.Ticks.front().Time, At(2015, 1, 1));
    int majors = 0;
    for (const TTick& tick : run.Ticks) {
      QCOMPARE(tick.Major, CivilFromDays(tick.Time / kDay).Day == 1);
      QCOMPARE(tick.Weekend, IsoWeekday(tick.Time / kDay) >= 6);
      majors += tick.Major;
    }
    // Jan 1, Feb 1, Mar 1 and Apr 1. May 1 lies past the Apr 30 right edge.
    QCOMPARE(majors, 4);
  }

  void monthsStepCalendarMonths() {
    const TTickRun run = TimelineTicks(At(2015, 5, 10), At(2016, 3, 15));
    QCOMPARE(run.Level, tlMonths);
    QList<std::int64_t> times;
    for (const TTick& tick : run.Ticks) {
      times << tick.Time;
      QCOMPARE(tick.Major, CivilFromDays(tick.Time / kDay).Month == 1);
      QVERIFY(!tick.Weekend);
    }
    // The run starts at January of the left edge's year: 12 months of 2015 plus 3 of 2016.
    QCOMPARE(times.size(), 15);  // Jan 2015 … Mar 2016
    QCOMPARE(times[0], At(2015, 1, 1));
    QCOMPARE(times[1], At(2015, 2, 1));
    QCOMPARE(times[2], At(2015, 3, 1));  // February's 28 days land on the 1st
    QCOMPARE(times[14], At(2016, 3, 1));
  }

  void absurdSpanStaysBounded() {
    // A pixel density of zero, one that is nearly zero, and 743 pixels across the whole span.
    for (const double pixelsPerMs : {0.0, 1e-30, 743 / 1.84e19}) {
      // The edges are near the limits of int64 milliseconds, passed as doubles.
      const TTickRun run = TimelineTicks(-9.2e18, 9.2e18, pixelsPerMs);
      QCOMPARE(run.Level, tlMonths);
      QVERIFY(!run.Ticks.empty());
      QVERIFY(run.Ticks.size() <= std::size_t(2 * kMaxMonthTicks));
      for (const TTick& tick : run.Ticks) {  // whole steps of years
        const TCivilDate date = CivilFromDays(tick.Time / kDay);
        // Month * 100 + Day equals 101 only on January 1, so every tick falls on a year start.
        QCOMPARE(date.Month * 100 + date.Day, 101);
      }
    }
  }

  // Ticks never closer than a few pixels, major ticks (gridlines) ten times that, and a view of
  // any length shows labelled ticks: centuries for 500 years, seconds for a few seconds.
  void ticksThinOutToAFewPixels_data() {
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::addColumn<TTickLevel>("level");
    QTest::addColumn<int>("majorsInView");  // -1: at least one
    // 15:07:13.5: the half second keeps the edges off any whole second.
    const double afternoon = At(2015, 1, 3, 15, 7) + 13500.0;
    QTest::newRow("1901 to 2400: centuries")
        << double(At(1901, 1, 1)) << At(2400, 1, 1) + 60000.0 << tlMonths << 5;
    QTest::newRow("20 years: decades")
        << double(At(2001, 3, 1)) << double(At(2021, 3, 1)) << tlMonths << 2;
    QTest::newRow("a year and a half: Januaries")
        << double(At(2015, 5, 10)) << double(At(2016, 11, 1)) << tlMonths << 1;
    QTest::newRow("59 seconds") << afternoon << afternoon + 59000 << tlSeconds << -1;
    QTest::newRow("5 seconds") << afternoon << afternoon + 5000 << tlSeconds << -1;
    QTest::newRow("310 ms") << afternoon << afternoon + 310 << tlMilliseconds << -1;
    QTest::newRow("20 ms") << afternoon << afternoon + 20 << tlMilliseconds << -1;
  }
  void ticksThinOutToAFewPixels() {
    QFETCH(double, left);
    QFETCH(double, right);
    QFETCH(TTickLevel, level);
    QFETCH(int, majorsInView);
    // The view is 743 pixels wide.
    const double pixelsPerMs = 743 / (right - left);
    const TTickRun run = TimelineTicks(left, right, pixelsPerMs);
    QCOMPARE(run.Level, level);
    int majors = 0;
    const TTick* lastMajor = nullptr;
    for (std::size_t i = 0; i < run.Ticks.size(); ++i) {
      const TTick& tick = run.Ticks[i];
      // Adjacent ticks must be at least kMinTickGap pixels apart.
      if (i > 0) QVERIFY((tick.Time - run.Ticks[i - 1].Time) * pixelsPerMs >= kMinTickGap);
      if (!tick.Major) continue;
      if (lastMajor) QVERIFY((tick.Time - lastMajor->Time) * pixelsPerMs >= 10 * kMinTickGap);
      lastMajor = &tick;
      // The run begins before the left edge, so only majors inside [left, right) are counted and
      // must carry a label.
      if (tick.Time >= left && tick.Time < right) {
        ++majors;
        QVERIFY(!TimelineTickLabel(run.Level, tick.Time, QLocale::c()).isEmpty());
      }
    }
    if (majorsInView < 0) {
      QVERIFY(majors >= 1);
    } else {
      QCOMPARE(majors, majorsInView);
    }
  }

  void labels_data() {
    QTest::addColumn<TTickLevel>("level");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("label");
    QTest::newRow("minutes") << tlMinutes << qint64(At(2015, 1, 3, 13, 45)) << "13:45";
    QTest::newRow("midnight") << tlMinutes << qint64(At(2015, 1, 3)) << "00:00";
    // Hours-level labels give weekday and date; 2015-01-03 is a Saturday.
    QTest::newRow("hours") << tlHours << qint64(At(2015, 1, 3)) << "Sat 03 Jan 2015";
    QTest::newRow("days") << tlDays << qint64(At(2015, 1, 5)) << "Mon 05 Jan 2015";
    QTest::newRow("days by month") << tlDaysByMonth << qint64(At(2015, 2, 1)) << "Feb 2015";
    QTest::newRow("months") << tlMonths << qint64(At(2016, 1, 1)) << "Jan 2016";
    QTest::newRow("before 1970") << tlDays << qint64(At(1969, 12, 29)) << "Mon 29 Dec 1969";
    QTest::newRow("seconds") << tlSeconds << qint64(At(2015, 1, 3, 13, 45) + 7000) << "13:45:07";
    // This time is -750 ms. The label reads 23:59:59.250, so a time before 1970 is placed on the
    // previous second and not cut toward zero.
    QTest::newRow("milliseconds") << tlMilliseconds << qint64(At(1969, 12, 31, 23, 59) + 59250)
                                  << "23:59:59.250";
  }
  void labels() {
    QFETCH(TTickLevel, level);
    QFETCH(qint64, time);
    QFETCH(QString, label);
    QCOMPARE(TimelineTickLabel(level, time, QLocale::c()), label);
  }

  void axisLabelsNeverOverprint_data() {
    QTest::addColumn<double>("pixelsPerDay");
    QTest::addColumn<QList<int>>("labelledDays");  // days after Mon 02 Feb 2026
    // Every label is 15 characters, 150 pixels at 10 pixels a character, and needs the gap too.
    QTest::newRow("room for every label") << 160.0 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Each label is 150 pixels wide. 157 pixels a day leaves too little gap after a label, but two
    // days (314 pixels) is enough, so every other day gets one.
    QTest::newRow("one short of room") << 157.0 << QList<int>{0, 2, 4, 6, 8};
    // At 40 pixels a day, three days is 120 pixels, which is under 150. Four days is 160, so every
    // fourth day gets a label: 0, 4, 8.
    QTest::newRow("crowded") << 40.0 << QList<int>{0, 4, 8};
  }
  void axisLabelsNeverOverprint() {
    QFETCH(double, pixelsPerDay);
    QFETCH(QList<int>, labelledDays);
    const std::int64_t start = At(2026, 2, 2);
    // A span of 9.5 days stays at the hours level, so the ticks include every midnight.
    const TTickRun run = TimelineTicks(start, start + 9 * kDay + 12 * kHour);
    QCOMPARE(run.Level, tlHours);
    std::vector<double> tickX;
    for (const TTick& tick : run.Ticks)
      tickX.push_back(static_cast<double>(tick.Time - start) / kDay * pixelsPerDay);
    const auto width = [](const QString& text) { return 10 * static_cast<int>(text.size()); };
    QList<int> days;
    for (const TAxisLabel& label : TimelineAxisLabels(run, tickX, width, QLocale::c()))
      days << qRound(label.X / pixelsPerDay);
    QCOMPARE(days, labelledDays);
    QCOMPARE(TimelineAxisLabels(run, tickX, width, QLocale::c()).front().Text,
             QStringLiteral("Mon 02 Feb 2026"));
  }

  void localeNames() {
    // Day and month names come from the locale passed in, not from the C locale.
    const QString label =
        TimelineTickLabel(tlDays, At(2015, 1, 5), QLocale(QLocale::German, QLocale::Germany));
    QVERIFY2(label.startsWith(QStringLiteral("Mo")) && label.contains(QStringLiteral("Jan")),
             qPrintable(label));
  }

  void civilDates_data() {
    QTest::addColumn<qint64>("days");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("weekday");
    QTest::newRow("epoch") << qint64(0) << 1970 << 1 << 1 << 4;
    QTest::newRow("day before") << qint64(-1) << 1969 << 12 << 31 << 3;
    // Day 11016 is 2000-02-29, a leap day in a century year.
    QTest::newRow("leap day") << qint64(11016) << 2000 << 2 << 29 << 2;
    // Day -25569 is 1899-12-30, a Saturday.
    QTest::newRow("day 0 of the day numbers") << qint64(-25569) << 1899 << 12 << 30 << 6;
  }
  void civilDates() {
    QFETCH(qint64, days);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, weekday);
    const TCivilDate date = CivilFromDays(days);
    QCOMPARE(date.Year, std::int64_t(year));
    QCOMPARE(date.Month, month);
    QCOMPARE(date.Day, day);
    // Checks the conversion both ways: date to day number and back.
    QCOMPARE(DaysFromCivil(year, month, day), std::int64_t(days));
    QCOMPARE(IsoWeekday(days), weekday);
  }

  void itemColors() {
    QCOMPARE(TimelineItemColor(3, false), QColor(0x10, 0x96, 0x18));
    // Type index 22 wraps around to the same colour as index 3.
    QCOMPARE(TimelineItemColor(22, false), TimelineItemColor(3, false));
    QCOMPARE(TimelineItemColor(0, false), QColor(0x33, 0x66, 0xCC));
    QCOMPARE(TimelineItemColor(18, false), QColor(0x55, 0x74, 0xA6));
    // -1 means no type and falls back to kNoTypeItemColor.
    QCOMPARE(TimelineItemColor(-1, false), QColor::fromRgb(kNoTypeItemColor));
    // Selection overrides the type colour, including for -1.
    QCOMPARE(TimelineItemColor(3, true), QColor(0, 0, 255));
    QCOMPARE(TimelineItemColor(-1, true), QColor(0, 0, 255));
  }

  void fitPicture_data() {
    QTest::addColumn<QSize>("picture");
    // The box {2, 2, 38, 38} is 36 × 36.
    QTest::addColumn<QRect>("fitted");  // left, top, width, height in a 36-pixel box at (2, 2)
    // 200 × 100 scales to 36 × 18 and is centred: (36 − 18) / 2 = 9, so the top is 11.
    QTest::newRow("landscape 200 x 100") << QSize(200, 100) << QRect(2, 11, 36, 18);
    QTest::newRow("portrait 100 x 200") << QSize(100, 200) << QRect(11, 2, 18, 36);
    QTest::newRow("square") << QSize(50, 50) << QRect(2, 2, 36, 36);
    // 4 × 3 scales to 36 × 27. The edges fall at 6.5 and 33.5 and round half to even, to 6 and 34,
    // giving a height of 28.
    QTest::newRow("4.5 rounds to even") << QSize(4, 3) << QRect(2, 6, 36, 28);
    // A picture with no area gives an all-zero box, not a box placed inside the frame.
    QTest::newRow("no area") << QSize(0, 100) << QRect(0, 0, 0, 0);
  }
  void fitPicture() {
    QFETCH(QSize, picture);
    QFETCH(QRect, fitted);
    const TEdges box = FitPictureBox({2, 2, 38, 38}, picture);
    QCOMPARE(QRect(box.Left, box.Top, box.Right - box.Left, box.Bottom - box.Top), fitted);
  }
};

// Runs without an application object, since these checks need no window.
QTEST_APPLESS_MAIN(TTimelineTicksTest)
#include "tst_timelineticks.moc"
