/*
 * Tests the extension index that sorts files into categories. FillFileTypeIndex fills a
 * TFileTypeIndex, and FileTypeOf looks an extension up in it, ignoring letter case and needing the
 * leading dot. The expected categories are 0 for application and unknown, 1 document, 2 image, 3
 * video, 4 audio and 5 archive.
 */
#include "core/FileTypeIndex.h"

#include <QtTest>

class TFileTypesTest : public QObject {
  Q_OBJECT

 private slots:
  // Filled once for the whole class; each classifies row reads it without changing it.
  void initTestCase() { FillFileTypeIndex(FIndex); }

  void holdsEachExtensionOnce() {
    // Every Add counts, and a repeated extension would have thrown: after the fill the next
    // ordinal is the number of distinct extensions.
    TFileTypeIndex index;
    FillFileTypeIndex(index);
    // Ordinals start at 0, so 139 means 139 extensions were added; adding or removing one must
    // change this number.
    QCOMPARE(index.AddNext(".probe"), 139);
  }

  void classifies_data() {
    QTest::addColumn<QByteArray>("ext");
    QTest::addColumn<int>("category");
    QTest::newRow("document") << QByteArray(".txt") << 1;
    QTest::newRow("last office entry") << QByteArray(".url") << 1;
    QTest::newRow("log is application") << QByteArray(".log") << 0;
    QTest::newRow("dat is application") << QByteArray(".dat") << 0;
    QTest::newRow("image") << QByteArray(".jpg") << 2;
    QTest::newRow("camera photo in capitals") << QByteArray(".JPG") << 2;
    QTest::newRow("text in capitals") << QByteArray(".TXT") << 1;
    QTest::newRow("mixed case") << QByteArray(".HeIc") << 2;
    QTest::newRow("raw photo") << QByteArray(".DNG") << 2;
    QTest::newRow("vector picture") << QByteArray(".svg") << 2;
    QTest::newRow("open document") << QByteArray(".odt") << 1;
    QTest::newRow("matroska video") << QByteArray(".MKV") << 3;
    QTest::newRow("free audio") << QByteArray(".flac") << 4;
    QTest::newRow("package") << QByteArray(".deb") << 5;
    QTest::newRow("long unknown in capitals") << QByteArray(".ABCDEFGHIJKLMNOPQRSTUVWXYZ") << 0;
    QTest::newRow("video") << QByteArray(".3gp") << 3;
    QTest::newRow("audio") << QByteArray(".wma") << 4;
    QTest::newRow("archive, last of .tar.gz") << QByteArray(".gz") << 5;
    QTest::newRow("mail store") << QByteArray(".emlx") << 5;
    QTest::newRow("no extension") << QByteArray() << 0;
    QTest::newRow("unknown") << QByteArray(".xyz") << 0;
    // The stored keys include the dot, so a bare extension finds nothing.
    QTest::newRow("without the dot") << QByteArray("jpg") << 0;
  }
  void classifies() {
    QFETCH(QByteArray, ext);
    QTEST(FileTypeOf(FIndex, std::string_view(ext.constData(), ext.size())), "category");
  }

 private:
  TFileTypeIndex FIndex;
};

QTEST_GUILESS_MAIN(TFileTypesTest)
#include "tst_filetypes.moc"
