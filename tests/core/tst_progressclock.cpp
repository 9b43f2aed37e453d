/*
 * Tests TProgressClock, whose Update(done, total, now) returns a TProgressDisplay with Changed,
 * Position, Maximum and StatusText. Between calls the clock keeps the last progress value
 * (FLastProgress) and the start of the current task (FTaskStart). A call with 0 restarts the
 * clock. A call with the same value as before changes nothing. The remaining time is elapsed ×
 * (total − done) / done in milliseconds, and FormatRemaining shows it as hh:mm:ss. The file also
 * checks the free functions FormatRemaining and ViewingStatusText.
 */
#include "core/ProgressClock.h"

#include <QtTest>

namespace {

// Clock readings and durations count milliseconds, so kHour is 3,600,000 and kDay is 86,400,000.
constexpr qint64 kSecond = 1000;
constexpr qint64 kHour = 3600 * kSecond;
constexpr qint64 kDay = 24 * kHour;
// Times as the qint64 that QtTest's data columns hold. kTen is an arbitrary reading of the
// monotonic clock standing for 10:00:00.
constexpr qint64 kTen = 10 * kHour;

}  // namespace

class TestProgressClock : public QObject {
  Q_OBJECT

 private slots:
  // Worked case: 30 s gone for 50 of 100 gives 30000 × (100 − 50) / 50 = 30000 ms left.
  void ScanExample() {
    TProgressClock clock;
    clock.FTaskCaption = QStringLiteral("Getting Files...");
    clock.Update(0, 100, kTen);
    const TProgressDisplay shown = clock.Update(50, 100, kTen + 30 * kSecond);
    QVERIFY(shown.Changed);
    QCOMPARE(shown.Maximum, 100);
    QCOMPARE(shown.Position, 50);
    QCOMPARE(shown.StatusText, QStringLiteral("Getting Files... (Time Remaining: 00:00:30)"));
  }

  void EqualDoneChangesNothing() {
    TProgressClock clock;
    clock.FTaskCaption = QStringLiteral("Getting MD5 Hashes...");
    clock.Update(0, 250, kTen);
    // Going from 0 to 100 differs from the stored value, so the screen changes.
    QVERIFY(clock.Update(100, 250, kTen + kSecond).Changed);
    const TProgressDisplay again = clock.Update(100, 250, kTen + 2 * kSecond);
    QVERIFY(!again.Changed);
    QVERIFY(again.StatusText.isEmpty());
    // The refused notice still leaves 100 stored, and the next run is compared with it.
    QCOMPARE(clock.FLastProgress, std::int64_t{100});

    // The last value survives into the next run: its first equal notice changes nothing.
    clock.FTaskCaption = QStringLiteral("Highlighting Duplicate Files...");
    QVERIFY(!clock.Update(100, 400, kTen + kHour).Changed);
  }

  void ZeroRestartsClockEvenWhenEqual() {
    TProgressClock clock;
    clock.FTaskCaption = QStringLiteral("Getting Files...");
    // A fresh clock's last value is 0: the first 0 changes nothing but starts the clock.
    QVERIFY(!clock.Update(0, 100, kTen).Changed);
    QCOMPARE(clock.FTaskStart, std::int64_t{kTen});
    QVERIFY(!clock.Update(0, 100, kTen + kHour).Changed);
    QCOMPARE(clock.FTaskStart, std::int64_t{kTen + kHour});
    // The clock restarted at kTen + kHour, so 10 of 100 after 10 s gives 10000 × 90 / 10 = 90000
    // ms, which is 00:01:30.
    const TProgressDisplay shown = clock.Update(10, 100, kTen + kHour + 10 * kSecond);
    QCOMPARE(shown.StatusText, QStringLiteral("Getting Files... (Time Remaining: 00:01:30)"));
  }

  void ZeroAfterOtherValueShowsWithDOfOne() {
    TProgressClock clock;
    clock.FTaskCaption = QStringLiteral("Getting MD5 Hashes...");
    clock.Update(0, 50, kTen);
    clock.Update(40, 50, kTen + 40 * kSecond);
    // A new run's 0 differs from the 40 before: the screen changes, the clock restarts, and
    // with no time elapsed nothing is estimated to remain.
    const TProgressDisplay shown = clock.Update(0, 50, kTen + kHour);
    QVERIFY(shown.Changed);
    QCOMPARE(shown.Position, 0);
    QCOMPARE(shown.Maximum, 50);
    QCOMPARE(shown.StatusText, QStringLiteral("Getting MD5 Hashes... (Time Remaining: 00:00:00)"));
  }

  void DoneBeyondTotal() {
    // The scan's percentage can pass 100: the bar stays full and nothing remains.
    TProgressClock clock;
    clock.FTaskCaption = QStringLiteral("Getting Files...");
    clock.Update(0, 100, kTen);
    // Position is capped at the maximum. Because done exceeds total, the estimate is zero.
    const TProgressDisplay shown = clock.Update(104, 100, kTen + 52 * kSecond);
    QVERIFY(shown.Changed);
    QCOMPARE(shown.Position, 100);
    QCOMPARE(shown.Maximum, 100);
    QCOMPARE(shown.StatusText, QStringLiteral("Getting Files... (Time Remaining: 00:00:00)"));
  }

  void FormatRemaining_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64{0} << "00:00:00";
    // 59999 ms is cut to 59 whole seconds, not rounded up to a minute.
    QTest::newRow("seconds cut, not rounded") << 59 * kSecond + 999 << "00:00:59";
    QTest::newRow("all fields") << 12 * kHour + 34 * 60 * kSecond + 56 * kSecond << "12:34:56";
    QTest::newRow("last of a day") << kDay - 1 << "23:59:59";
    // Three whole days are dropped, so only the 02:00:05 under one day shows.
    QTest::newRow("whole days dropped") << 3 * kDay + 2 * kHour + 5 * kSecond << "02:00:05";
    // A negative duration shows as zero rather than as a negative time.
    QTest::newRow("negative") << -1500 * kSecond << "00:00:00";
  }
  void FormatRemaining() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(::FormatRemaining(ms), text);
  }

  void EstimateIsExactInMilliseconds_data() {
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("remaining");
    // Ratios that a floating-point day fraction would land just below a whole second.
    QTest::newRow("30 s of 50/100") << 30 * kSecond << qint64{50} << qint64{100} << "00:00:30";
    QTest::newRow("thirds") << 10 * kSecond << qint64{3} << qint64{9} << "00:00:20";
    // 7000 × 93 / 7 = 93000 ms, which is 00:01:33 exactly.
    QTest::newRow("7 of 100") << 7 * kSecond << qint64{7} << qint64{100} << "00:01:33";
    // 1999 × 1 / 2 = 999.5 ms rounds to 1000, which shows as one whole second.
    QTest::newRow("half ms rounds up") << qint64{1999} << qint64{2} << qint64{3} << "00:00:01";
    QTest::newRow("two days ahead")
        << 2 * kHour << qint64{1} << qint64{26} << "02:00:00";  // 50 h, days dropped
    // Here elapsed × (total − done) is far beyond qint64's range, and the expected text is all
    // zeros.
    QTest::newRow("huge product") << 400 * kDay << qint64{1} << (qint64{1} << 50) << "00:00:00";
  }
  void EstimateIsExactInMilliseconds() {
    QFETCH(qint64, elapsed);
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(QString, remaining);
    TProgressClock clock;
    clock.FTaskCaption = QStringLiteral("x");
    // Starting at 0 fixes FTaskStart at kTen, so the next call's elapsed time is exactly the row's
    // value.
    clock.Update(0, total, kTen);
    QCOMPARE(clock.Update(done, total, kTen + elapsed).StatusText,
             QStringLiteral("x (Time Remaining: %1)").arg(remaining));
  }

  void NowMsIsMonotonic() {
    const std::int64_t first = TProgressClock::NowMs();
    // Two readings in a row never go backwards.
    QVERIFY(TProgressClock::NowMs() >= first);
  }

  void ViewingText_data() {
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("three files") << qint64{3} << qint64{1536} << "Viewing 3 files (1536 bytes).";
    QTest::newRow("none") << qint64{0} << qint64{0} << "Viewing 0 files (0 bytes).";
    // Counts are written out without thousands separators.
    QTest::newRow("no separators") << qint64{1234567} << qint64{9876543210123}
                                   << "Viewing 1234567 files (9876543210123 bytes).";
  }
  void ViewingText() {
    QFETCH(qint64, rows);
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(ViewingStatusText(rows, bytes), text);
  }
};

// No QApplication is made, since the clock needs no event loop.
QTEST_APPLESS_MAIN(TestProgressClock)
#include "tst_progressclock.moc"
