/*
 * Tests the conversions of file times into Unix milliseconds, and from those into day numbers and
 * text. UnixMsFromFileTime takes 100-nanosecond ticks counted from 1601 and UnixMsFromTimespec
 * takes seconds and nanoseconds. Both round toward earlier times, so the two routes must agree.
 * DateTimeFromUnixMs gives a fractional day count, and DateTimeText writes a locale's short date
 * and time, leaving out the time at an exact midnight and writing nothing for kUnknownTime.
 */
#include "core/FileRecord.h"
#include "core/FileTime.h"

#include <QDateTime>
#include <QTest>

#include <limits>

namespace {
// The ticks between 1601 and 1970: 11,644,473,600 seconds times 10,000,000 ticks a second, as the
// "1601" row below bears out.
constexpr qint64 kTicksAt1970 = 116444736000000000;
constexpr qint64 kMsPerDay = 86400000;

// Milliseconds since 1970 of a wall-clock time read as UTC.
qint64 UtcMs(int year, int month, int day, int hour, int minute, int second) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC)
      .toMSecsSinceEpoch();
}
}  // namespace

class TFileTimeTest : public QObject {
  Q_OBJECT

 private slots:
  void fromFileTime_data() {
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<qint64>("ms");
    QTest::newRow("1970") << kTicksAt1970 << qint64(0);
    QTest::newRow("1601") << qint64(0) << qint64(-11644473600000);
    // Ticks become milliseconds by flooring, not truncating: one tick before 1970 is -0.0001 ms,
    // which falls in ms -1.
    QTest::newRow("one tick before 1970 is the previous ms") << kTicksAt1970 - 1 << qint64(-1);
    QTest::newRow("last tick of ms 0") << kTicksAt1970 + 9999 << qint64(0);
    QTest::newRow("ms 1") << kTicksAt1970 + 10000 << qint64(1);
    QTest::newRow("before 1601") << qint64(-1) << qint64(-11644473600001);
  }
  void fromFileTime() {
    QFETCH(qint64, ticks);
    QFETCH(qint64, ms);
    QCOMPARE(UnixMsFromFileTime(ticks), ms);
  }

  void fromTimespec_data() {
    QTest::addColumn<qint64>("sec");
    QTest::addColumn<qint64>("nsec");
    QTest::addColumn<qint64>("ms");
    QTest::newRow("epoch") << qint64(0) << qint64(0) << qint64(0);
    // 1 s plus 1,999,999 ns is 1001.999999 ms, floored to 1001.
    QTest::newRow("sub-ms part dropped") << qint64(1) << qint64(1999999) << qint64(1001);
    QTest::newRow("last ns of 1969") << qint64(-1) << qint64(999999999) << qint64(-1);
    QTest::newRow("one second before 1970") << qint64(-1) << qint64(0) << qint64(-1000);
    // Nanoseconds outside 0 to 999,999,999 are taken as they come: -1 ns is just before the epoch.
    QTest::newRow("negative nsec") << qint64(0) << qint64(-1) << qint64(-1);
    QTest::newRow("nsec past a second") << qint64(0) << qint64(2500000000) << qint64(2500);
    QTest::newRow("after 2038") << qint64(2147483648) << qint64(0) << qint64(2147483648000);
    QTest::newRow("year 1900") << qint64(-2208988800) << qint64(0) << qint64(-2208988800000);
    // Seconds too large for their milliseconds to fit in qint64 give the largest value rather than
    // overflowing.
    QTest::newRow("far future saturates")
        << std::numeric_limits<qint64>::max() << qint64(0) << std::numeric_limits<qint64>::max();
  }
  void fromTimespec() {
    QFETCH(qint64, sec);
    QFETCH(qint64, nsec);
    QFETCH(qint64, ms);
    QCOMPARE(UnixMsFromTimespec(sec, nsec), ms);
  }

  void fromTimespecNeverGivesUnknown() {
    // Saturation at the low end must not land on the value that means unknown, and must still lie
    // before 1601.
    QVERIFY(UnixMsFromTimespec(std::numeric_limits<qint64>::min(), 0) != kUnknownTime);
    QVERIFY(UnixMsFromTimespec(std::numeric_limits<qint64>::min() / 1000, 0) < -11644473600000);
  }

  void timespecMatchesTickRoute() {
    for (qint64 sec : {qint64(-5000000000), qint64(-1), qint64(0), qint64(1700000000)})
      for (qint64 nsec : {qint64(0), qint64(99), qint64(100), qint64(999999), qint64(999999999)})
        QCOMPARE(UnixMsFromTimespec(sec, nsec),
                 UnixMsFromFileTime(sec * 10000000 + nsec / 100 + kTicksAt1970));
  }

  void dayNumber_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<double>("days");
    QTest::newRow("1970") << qint64(0) << 25569.0;
    // Days are counted with the time of day as a fraction: 1970 is day 25569, so 1.5 days later is
    // 25570.5.
    QTest::newRow("noon next day") << qint64(kMsPerDay + kMsPerDay / 2) << 25570.5;
    QTest::newRow("day before") << qint64(-kMsPerDay) << 25568.0;
    QTest::newRow("day 0") << qint64(-25569 * kMsPerDay) << 0.0;
  }
  void dayNumber() {
    QFETCH(qint64, ms);
    QFETCH(double, days);
    QCOMPARE(DateTimeFromUnixMs(ms), days);
  }

  void text_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    const QLocale c = QLocale::c();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("midnight 1970: date only") << c << qint64(0) << "1 Jan 1970";
    // Any time past midnight, even half a second, brings the time into the text; an exact midnight
    // gives the date alone.
    QTest::newRow("half a second past midnight") << c << qint64(500) << "1 Jan 1970 00:00:00";
    QTest::newRow("before 1970") << c << qint64(-1) << "31 Dec 1969 23:59:59";
    QTest::newRow("after 2038") << c << qint64(2147483648000) << "19 Jan 2038 03:14:08";
    QTest::newRow("midnight before 1970") << c << -kMsPerDay << "31 Dec 1969";
    QTest::newRow("unknown") << c << qint64(kUnknownTime) << "";
    // The expected texts read the milliseconds as UTC: 13 hours and 5 seconds is 1:00:05 PM.
    QTest::newRow("us") << us << qint64(13 * 3600000 + 5000) << "1/1/1970 1:00:05 PM";
    QTest::newRow("de") << de << qint64(13 * 3600000 + 5000) << "01.01.1970 13:00:05";
    // Two-digit years would read 1960 as 2060 and 2099 as 1999.
    const qint64 in1960 = UtcMs(1960, 6, 15, 12, 0, 0);
    const qint64 in2099 = UtcMs(2099, 12, 31, 23, 59, 59);
    QTest::newRow("1960 c") << c << in1960 << "15 Jun 1960 12:00:00";
    QTest::newRow("1960 us") << us << in1960 << "6/15/1960 12:00:00 PM";
    QTest::newRow("1960 de") << de << in1960 << "15.06.1960 12:00:00";
    QTest::newRow("2099 c") << c << in2099 << "31 Dec 2099 23:59:59";
    QTest::newRow("2099 us") << us << in2099 << "12/31/2099 11:59:59 PM";
    QTest::newRow("2099 de") << de << in2099 << "31.12.2099 23:59:59";
    QTest::newRow("2099 gb") << QLocale(QLocale::English, QLocale::UnitedKingdom) << in2099
                             << "31/12/2099 23:59:59";
    QTest::newRow("midnight 2050 de") << de << UtcMs(2050, 3, 1, 0, 0, 0) << "01.03.2050";
  }
  void text() {
    QFETCH(QLocale, locale);
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(DateTimeText(ms, locale), text);
  }

  // Whatever a locale's short date looks like, its year comes out whole, in the locale's digits.
  void everyLocaleWritesTheFullYear() {
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // More than 100 locales makes sure the loop tests a real spread, not an empty or near-empty
    // list.
    QVERIFY(locales.size() > 100);
    for (const QLocale& locale : locales) {
      for (const QDate date : {QDate(1960, 6, 15), QDate(2099, 12, 31)}) {
        const QString text =
            DateTimeText(UtcMs(date.year(), date.month(), date.day(), 0, 0, 0), locale);
        // The year that the same locale writes with "yyyy" must appear whole in the text, so a
        // two-digit year fails.
        QVERIFY2(text.contains(locale.toString(date, QStringLiteral("yyyy"))),
                 qPrintable(locale.name() + u' ' + text));
      }
    }
  }
};

QTEST_GUILESS_MAIN(TFileTimeTest)
#include "tst_filetime.moc"
