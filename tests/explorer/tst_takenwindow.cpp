/*
 * Runs the Taken column through the real window: after a listing, a TTakenDatesReader dates each
 * row from a picture's EXIF data or from a date in its file name, and emits Finished once it is
 * done. The test checks the cells and their tooltips, the source kept on each record, how undated
 * rows sort, the clipboard copy, and that a new listing reads the dates again.
 */
#include "common/WindowFixture.h"
#include "core/ClipboardFormats.h"
#include "core/FileColumns.h"
#include "core/FileTime.h"
#include "explorer/TakenDatesReader.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

class TTakenWindowTest : public QObject, TWindowFixture {
  Q_OBJECT

 private slots:
  // Each test gets a fresh window; cleanup fails the test when CloseWindow returns a non-empty
  // message.
  void init() { QVERIFY(MakeWindow()); }
  void cleanup() { QCOMPARE(CloseWindow(), QString()); }

  void columnFilledAfterTheListing();

 private:
  TFileListModel* Model() const {
    return Control<TFileListView>(*FWindow, "FileListView")->Model();
  }
  // Returns -1 when no row has that name.
  int RowNamed(const char* name) const {
    for (int row = 0; row < Model()->rowCount(); ++row)
      if (Model()->Record(row)->Name() == QByteArrayView(name)) return row;
    return -1;
  }
  QStringList NamesInOrder() const { return ListedNames(*FWindow); }
};

void TTakenWindowTest::columnFilledAfterTheListing() {
  // A picture dated by its EXIF data, whose name holds another date that must not win.
  QImage image(32, 24, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QVERIFY(image.save(QString::fromUtf8(FDir->Abs("IMG_20200101_000000.jpg")), "JPG"));
  {
    // The block ends the Exiv2 handle once the new date is written.
    auto file =
        Exiv2::ImageFactory::open(std::string(FDir->Abs("IMG_20200101_000000.jpg").constData()));
    file->readMetadata();
    file->exifData()["Exif.Photo.DateTimeOriginal"] = "2024:02:12 10:15:00";
    file->writeMetadata();
  }
  // PNG content under a .mp4 name: only the name can date it, 2023-01-01 08:00.
  QVERIFY(image.save(QString::fromUtf8(FDir->Abs("VID_20230101_080000.mp4")), "PNG"));
  QVERIFY(FDir->MakeFile("IMG_9999.jpg", "not a picture"));
  // The .txt file is never opened, so it stays tkUnread although its name holds a date;
  // IMG_9999.jpg is read, gives no date and ends tkNone.
  QVERIFY(FDir->MakeFile("notes_20240212.txt", "not read: not a picture"));

  QVERIFY(ShowWindow());
  TTakenDatesReader* reader = FWindow->TakenDates();
  // The spy is attached before the listing, so the first Finished is not missed.
  QSignalSpy finished(reader, &TTakenDatesReader::Finished);
  QVERIFY(ListTestFolder());
  QCOMPARE(Model()->rowCount(), 4);
  // The list is there and usable while the dates come in; the listing's summary stays or comes
  // back.
  const QString summary = FWindow->StatusText();
  QVERIFY(summary.startsWith(QStringLiteral("Viewing 4 files")));
  QVERIFY(reader->IsReading());
  QTRY_COMPARE(finished.count(), 1);
  QCOMPARE(FWindow->StatusText(), summary);

  // The Taken header sits in the column right after Accessed.
  QCOMPARE(Model()->headerData(fcAccessed + 1, Qt::Horizontal).toString(), QString("Taken"));
  const auto cell = [&](const char* name, int role) {
    return Model()->data(Model()->index(RowNamed(name), fcTaken), role).toString();
  };
  // The EXIF time, taken as UTC, wins over the 2020 date in the name.
  QCOMPARE(cell("IMG_20200101_000000.jpg", Qt::DisplayRole),
           DateTimeText(QDateTime(QDate(2024, 2, 12), QTime(10, 15), Qt::UTC).toMSecsSinceEpoch()));
  QCOMPARE(cell("IMG_20200101_000000.jpg", Qt::ToolTipRole),
           QString("from the picture's EXIF data"));
  QCOMPARE(cell("VID_20230101_080000.mp4", Qt::DisplayRole),
           DateTimeText(QDateTime(QDate(2023, 1, 1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch()));
  QCOMPARE(cell("VID_20230101_080000.mp4", Qt::ToolTipRole), QString("from the file name"));
  for (const char* undated : {"IMG_9999.jpg", "notes_20240212.txt"}) {
    QCOMPARE(cell(undated, Qt::DisplayRole), QString());
    QCOMPARE(cell(undated, Qt::ToolTipRole), QString());
  }
  QCOMPARE(Model()->Record(RowNamed("notes_20240212.txt"))->TakenSource, tkUnread);
  QCOMPARE(Model()->Record(RowNamed("IMG_9999.jpg"))->TakenSource, tkNone);

  // Rows without a date come last in both directions.
  Model()->SortBy(fcName, Qt::AscendingOrder);
  // Ascending: VID (2023) comes before IMG (2024); only the first two rows are checked.
  Model()->SortBy(fcTaken, Qt::AscendingOrder);
  QCOMPARE(NamesInOrder().mid(0, 2),
           QStringList({"VID_20230101_080000.mp4", "IMG_20200101_000000.jpg"}));
  // Descending order still puts the two undated rows after the dated ones.
  Model()->SortBy(fcTaken, Qt::DescendingOrder);
  QCOMPARE(NamesInOrder(), QStringList({"IMG_20200101_000000.jpg", "VID_20230101_080000.mp4",
                                        "IMG_9999.jpg", "notes_20240212.txt"}));

  // The copies hold the column as the list shows it.
  std::vector<const TFileRecord*> records;
  for (int row = 0; row < 2; ++row) records.push_back(Model()->Record(row));
  // Copies the top two rows of the descending order with the Name and Taken columns; cell (1, 1)
  // is the second row's Taken text.
  const TClipboardRows rows(records, {fcName, fcTaken}, {"Name", "Taken"}, QLocale());
  QByteArray scratch;
  QCOMPARE(QString::fromUtf8(rows.Cell(1, 1, scratch)),
           Model()->data(Model()->index(1, fcTaken)).toString());

  // A new listing starts over: the dates are read again and the old reads are dropped.
  QVERIFY(ListTestFolder());
  // The same spy now counts a second Finished, from the second listing.
  QTRY_COMPARE(finished.count(), 2);
  QCOMPARE(cell("IMG_20200101_000000.jpg", Qt::ToolTipRole),
           QString("from the picture's EXIF data"));
}

QTEST_MAIN(TTakenWindowTest)
#include "tst_takenwindow.moc"
