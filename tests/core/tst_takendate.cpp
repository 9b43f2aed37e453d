/*
 * Checks how a shooting date is read from a file name and from metadata text, and how a file
 * record keeps it. Each data function fills rows of input and expected UTC milliseconds, and the
 * matching test compares the parser's optional result, with an empty result turned into kNone. A
 * file name that gives only a day is expected at noon of that day, while metadata text must carry
 * a time. The last test follows one record's date through setting, clearing and freeing.
 */
#include "core/FileRecord.h"
#include "core/TakenDate.h"

#include <QDateTime>
#include <QTest>

namespace {
// Reads the wall time as UTC, so expected values do not depend on the time zone of the machine
// running the tests.
qint64 WallMs(int year, int month, int day, int hour, int minute, int second) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC)
      .toMSecsSinceEpoch();
}
// Stands for "no date": value_or(kNone) turns an empty optional into -1, so one column covers both
// outcomes. Every real date here is after 1970 and so never equals it.
constexpr qint64 kNone = -1;
}  // namespace

class TTakenDateTest : public QObject {
  Q_OBJECT

 private slots:
  void fromFileName_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<qint64>("ms");
    const qint64 at1015 = WallMs(2024, 2, 12, 10, 15, 0);
    // Rows with a day but no usable time expect this, for example 2024-02-12 alone gives 12:00:00
    // that day.
    const qint64 noon = WallMs(2024, 2, 12, 12, 0, 0);
    QTest::newRow("camera") << QByteArray("IMG_20240212_101500.jpg") << at1015;
    QTest::newRow("video") << QByteArray("VID_20240212_101500.mp4") << at1015;
    // Digits after the seconds are dropped: 101500123 still gives 10:15:00.
    QTest::newRow("pixel with ms") << QByteArray("PXL_20240212_101500123.jpg") << at1015;
    QTest::newRow("bare") << QByteArray("20240212_101500.jpg") << at1015;
    QTest::newRow("dotted time") << QByteArray("2024-02-12 10.15.00.jpg") << at1015;
    QTest::newRow("screenshot") << QByteArray("Screenshot_2024-02-12-10-15-00.png") << at1015;
    QTest::newRow("screenshot at") << QByteArray("Screenshot 2024-02-12 at 10.15.00.png") << at1015;
    QTest::newRow("iso") << QByteArray("2024-02-12T10:15:00.heic") << at1015;
    QTest::newRow("messenger: day only") << QByteArray("IMG-20240212-WA0001.jpg") << noon;
    QTest::newRow("dashed day") << QByteArray("2024-02-12.jpg") << noon;
    QTest::newRow("underscored day") << QByteArray("Holiday 2024_02_12.png") << noon;
    // The time 99:99:99 cannot be valid, so only the date part counts, at noon.
    QTest::newRow("bad time keeps the day") << QByteArray("IMG_20240212_999999.jpg") << noon;
    QTest::newRow("leap day") << QByteArray("IMG_20240229_000000.jpg")
                              << WallMs(2024, 2, 29, 0, 0, 0);
    QTest::newRow("counter") << QByteArray("IMG_9999.jpg") << kNone;
    QTest::newRow("camera counter") << QByteArray("DSC_0001.JPG") << kNone;
    // Month 13 and day 99 reject the whole name, not just the time.
    QTest::newRow("invalid month and day") << QByteArray("report_20241399.pdf") << kNone;
    QTest::newRow("no leap day") << QByteArray("IMG_20230229_101500.jpg") << kNone;
    // A date must not sit inside a longer run of digits: one extra digit before it or after it
    // (next row) gives no date.
    QTest::newRow("run into more digits") << QByteArray("120240212.jpg") << kNone;
    QTest::newRow("too many digits after") << QByteArray("202402121.jpg") << kNone;
    // The two separators between year, month and day must match.
    QTest::newRow("mixed separators") << QByteArray("2024-02_12.jpg") << kNone;
    QTest::newRow("year out of range") << QByteArray("IMG_31240212_101500.jpg") << kNone;
    // Bytes that are not UTF-8 elsewhere in the name do not stop the date from being found.
    QTest::newRow("not UTF-8") << QByteArray("\xff\xfe_20240212_101500.jpg") << at1015;
    QTest::newRow("empty") << QByteArray() << kNone;
  }
  void fromFileName() {
    QFETCH(QByteArray, name);
    QFETCH(qint64, ms);
    const auto taken = TakenFromFileName(name);
    // The parser's empty optional becomes kNone, so it can be compared with the row's qint64.
    QCOMPARE(taken.value_or(kNone), ms);
  }

  void fromMetadataText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("ms");
    const qint64 at1015 = WallMs(2024, 2, 12, 10, 15, 7);
    QTest::newRow("exif") << QByteArray("2024:02:12 10:15:07") << at1015;
    // The explicit length 21 keeps the trailing NUL inside the array; the leading space and the
    // NUL must both be tolerated.
    QTest::newRow("padded, trailing nul") << QByteArray(" 2024:02:12 10:15:07\0", 21) << at1015;
    // The +05:00 offset is not applied and the .25 second is dropped, so the expected value is the
    // same as the plain row's.
    QTest::newRow("zone and sub-seconds ignored")
        << QByteArray("2024-02-12T10:15:07.25+05:00") << at1015;
    // A camera with an unset clock writes zeros, and that must read as no date rather than as a
    // year 0.
    QTest::newRow("blank camera clock") << QByteArray("0000:00:00 00:00:00") << kNone;
    QTest::newRow("spaces for unknown") << QByteArray("    :  :     :  :  ") << kNone;
    // Unlike a file name, metadata text with a day only gives no date.
    QTest::newRow("day only") << QByteArray("2024:02:12") << kNone;
    QTest::newRow("invalid day") << QByteArray("2024:02:30 10:15:07") << kNone;
  }
  void fromMetadataText() {
    QFETCH(QByteArray, text);
    QFETCH(qint64, ms);
    QCOMPARE(TakenFromMetadataText(text).value_or(kNone), ms);
  }

  // The date sits in a side table: a freed record must take its entry along, or a new record
  // at the same address would inherit it.
  void recordKeepsItsDateUntilFreed() {
    const qint64 taken = WallMs(2024, 2, 12, 10, 15, 0);
    auto record = MakeFileRecord("/p/IMG_1.jpg");
    record->Modified = 5;
    QCOMPARE(record->Taken(), std::nullopt);
    // With no taken date, the timeline falls back to the record's Modified value.
    QCOMPARE(TimelineTakenDate(*record), qint64(5));
    record->SetTaken(tkExif, taken);
    QCOMPARE(record->Taken(), std::optional<std::int64_t>(taken));
    QCOMPARE(TimelineTakenDate(*record), taken);
    record->SetTaken(tkFileName);  // a dated source without a date is no date
    QCOMPARE(record->TakenSource, tkNone);
    QCOMPARE(record->Taken(), std::nullopt);
    // A date is set again so that the freed record leaves an entry behind that has to be removed.
    record->SetTaken(tkFileName, taken + 1);
    // The address is only compared after the reset and is never dereferenced.
    const TFileRecord* const address = record.get();
    record.reset();
    // Heap addresses are reused freely; whichever record comes next starts without a date.
    for (int i = 0; i < 64; ++i) {
      auto next = MakeFileRecord("/p/x.jpg");
      // Only a record that lands on the freed address can show a leftover date; the other
      // iterations check nothing here.
      if (next.get() == address) QCOMPARE(next->Taken(), std::nullopt);
      // Each loop record gets a date and is freed at the end of its iteration, so removal on free
      // is exercised again.
      next->SetTaken(tkExif, taken);
      QVERIFY(next->Taken().has_value());
    }
  }
};

// No widgets are made, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TTakenDateTest)
#include "tst_takendate.moc"
