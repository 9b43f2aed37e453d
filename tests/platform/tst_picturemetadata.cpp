/*
 * Tests reading a capture date from picture and video files. Pictures are made with QImage and
 * tagged through exiv2. The files for the refused and video cases are written byte by byte, so the
 * reader meets truncated, oversized or unusual layouts. Each check goes through DateText, which
 * turns a missing date into "none", and compares the date text as stored.
 */
#include "common/TestDir.h"
#include "platform/PictureMetadata.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <map>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

// A small picture in `format` with these metadata entries, written through exiv2.
bool WritePicture(const TTestDir& dir, const QByteArray& name, const char* format,
                  const std::map<std::string, std::string>& exif,
                  const std::map<std::string, std::string>& xmp = {}) {
  // The image is saved first so that exiv2 opens a valid file of the chosen format; the entries
  // are then added and written back into the same file.
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  if (!image.save(QString::fromUtf8(dir.Path() + name), format)) return false;
  auto file = Exiv2::ImageFactory::open(std::string((dir.Path() + name).constData()));
  file->readMetadata();
  for (const auto& [key, value] : exif) file->exifData()[key] = value;
  for (const auto& [key, value] : xmp) file->xmpData()[key] = value;
  file->writeMetadata();
  return true;
}

QByteArray DateText(const TTestDir& dir, const QByteArray& name) {
  return ReadMetadataDateText(dir.Path() + name).value_or("none");
}

void AppendBigEndian32(QByteArray& bytes, quint32 value) {
  // Most significant byte first, as PNG and MP4 lengths are stored: 13 gives 00 00 00 0D.
  for (int shift = 24; shift >= 0; shift -= 8) bytes.append(char((value >> shift) & 0xFF));
}

}  // namespace

#pragma GCC diagnostic pop

class TPictureMetadataTest : public QObject {
  Q_OBJECT

 private slots:
  void datesInOrder_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("original");
    QTest::addColumn<bool>("digitized");
    QTest::addColumn<QByteArray>("expected");
    // Three formats times three rows make nine cases.
    for (const QByteArray format : {"jpg", "png", "tiff"}) {
      QTest::addRow("%s: original before digitized", format.constData())
          << format << true << true << QByteArray("2024:02:12 10:15:00");
      QTest::addRow("%s: digitized alone", format.constData())
          << format << false << true << QByteArray("2023:01:02 03:04:05");
      QTest::addRow("%s: the file's change date is not asked", format.constData())
          << format << false << false << QByteArray("none");
    }
  }
  void datesInOrder() {
    QFETCH(QByteArray, format);
    QFETCH(bool, original);
    QFETCH(bool, digitized);
    QFETCH(QByteArray, expected);
    TTestDir dir;
    // Every row sets Exif.Image.DateTime to a later date, and it must never be the one returned.
    std::map<std::string, std::string> exif{{"Exif.Image.DateTime", "2025:05:05 05:05:05"}};
    // When both are present, DateTimeOriginal wins over DateTimeDigitized.
    if (original) exif["Exif.Photo.DateTimeOriginal"] = "2024:02:12 10:15:00";
    if (digitized) exif["Exif.Photo.DateTimeDigitized"] = "2023:01:02 03:04:05";
    const QByteArray name = "p." + format;
    QVERIFY(WritePicture(dir, name, format.constData(), exif));
    QCOMPARE(DateText(dir, name), expected);
  }

  void xmpDateWithoutExif() {
    TTestDir dir;
    QVERIFY(WritePicture(dir, "x.png", "png", {},
                         {{"Xmp.exif.DateTimeOriginal", "2021-06-07T08:09:10"}}));
    // An XMP date keeps its own text, with no conversion to the EXIF form.
    QCOMPARE(DateText(dir, "x.png"), QByteArray("2021-06-07T08:09:10"));
  }

  // Files that must give no date, promptly and without taking the process down.
  void refusedFiles() {
    TTestDir dir;
    QVERIFY(WritePicture(dir, "whole.jpg", "jpg",
                         {{"Exif.Photo.DateTimeOriginal", "2024:02:12 10:15:00"}}));
    QFile whole(QString::fromUtf8(dir.Path() + "whole.jpg"));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray jpeg = whole.readAll();
    // Finds where the date's text sits, so the cut below ends exactly before it.
    const qsizetype dateAt = jpeg.indexOf("2024:02:12");
    QVERIFY(dateAt > 0);
    // Cut off inside the EXIF block, just before the date's text.
    QVERIFY(dir.MakeFile("cut.jpg", jpeg.left(dateAt)));
    // Only four bytes, too short to hold any metadata.
    QVERIFY(dir.MakeFile("header-only.jpg", jpeg.left(4)));
    QVERIFY(dir.MakeFile("empty.jpg"));

    // A PNG whose EXIF chunk claims 4 GB.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    AppendBigEndian32(png, 13);
    png += QByteArray("IHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0", 17);
    AppendBigEndian32(png, 0);  // CRC, not checked by readers of metadata
    // A length of 4,294,967,280 with only a few hundred bytes behind it; a reader trusting it
    // would try to read or allocate gigabytes.
    AppendBigEndian32(png, 0xFFFFFFF0u);
    png += "eXIfMM\0*";
    png += QByteArray(256, '\x7f');
    QVERIFY(dir.MakeFile("huge-exif.png", png));
    // The same claim in a text chunk that would hold raw EXIF.
    QByteArray zt = png.left(33);
    AppendBigEndian32(zt, 0xFFFFFFF0u);
    // The explicit length 27 keeps the zero bytes that end the keyword and give the compression
    // method.
    zt += QByteArray("zTXtRaw profile type exif\0\0", 27) + QByteArray(512, 'x');
    QVERIFY(dir.MakeFile("huge-text.png", zt));

    // Opening a fifo for reading waits for a writer, so this file must be refused without waiting.
    QVERIFY(dir.MakeFifo("x.jpg"));
    QVERIFY(dir.MakeDir("folder.jpg"));

    QElapsedTimer clock;
    clock.start();
    for (const QByteArray name : {"cut.jpg", "header-only.jpg", "empty.jpg", "huge-exif.png",
                                  "huge-text.png", "x.jpg", "folder.jpg", "missing.jpg"}) {
      QCOMPARE(DateText(dir, name), QByteArray("none"));
    }
    // A blocking open or a multi-gigabyte read would take far longer than five seconds for these
    // eight names.
    QVERIFY2(clock.elapsed() < 5000, "a refused file was read at length");
  }

  // A video whose movie header comes after a megabyte of media data.
  void videoHeaderAfterTheMedia() {
    TTestDir dir;
    QByteArray mp4;
    // The ftyp box is 20 bytes: size, type, major brand, minor version 0x200 and one compatible
    // brand.
    AppendBigEndian32(mp4, 20);
    mp4 += "ftypisom";
    AppendBigEndian32(mp4, 0x200);
    mp4 += "isom";
    // 2 << 20 is 2,097,152 bytes; the size field counts its own 8-byte header, hence mediaSize - 8
    // bytes of payload.
    const quint32 mediaSize = 2u << 20;
    AppendBigEndian32(mp4, mediaSize);
    mp4 += "mdat";
    mp4 += QByteArray(qsizetype(mediaSize) - 8, '\0');
    // moov > mvhd (version 0): creation time in seconds since 1904.
    const quint32 created = 3790577700u;  // 2024-02-12 10:15:00 UTC
    QByteArray mvhd;
    AppendBigEndian32(mvhd, 0);  // version and flags
    AppendBigEndian32(mvhd, created);
    AppendBigEndian32(mvhd, created);
    AppendBigEndian32(mvhd, 1000);  // time scale
    AppendBigEndian32(mvhd, 5000);  // duration
    // Fields after the duration are zeros; the 20 bytes above plus these 80 make a 100-byte
    // payload, 108 bytes with its header.
    mvhd += QByteArray(80, '\0');
    QByteArray moov;
    AppendBigEndian32(moov, quint32(8 + mvhd.size()));
    moov += "mvhd" + mvhd;
    // moov comes last, so the reader must skip the whole mdat by its size field to reach the
    // creation time.
    AppendBigEndian32(mp4, quint32(8 + moov.size()));
    mp4 += "moov" + moov;
    QVERIFY(dir.MakeFile("clip.mp4", mp4));
    // The 1904-based seconds are turned into the EXIF date form, in UTC.
    QCOMPARE(DateText(dir, "clip.mp4"), QByteArray("2024:02:12 10:15:00"));
  }
};

QTEST_GUILESS_MAIN(TPictureMetadataTest)
#include "tst_picturemetadata.moc"
