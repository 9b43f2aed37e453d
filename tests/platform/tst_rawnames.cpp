// Names that are not UTF-8 on their way through Qt's text: the folder a shown path stands for,
// and the file URL that opens a file.

#include "platform/ShellOpen.h"
#include "platform/ShownPath.h"

#include "common/TestDir.h"
#include "common/UrlCatcher.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <QtTest>

#include <memory>

class TRawNamesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    FDir = std::make_unique<TTestDir>();
    QVERIFY(FDir->IsValid());
    if (!FDir->MakeDir("caf\xe9")) QSKIP("this file system refuses names that are not UTF-8");
    QVERIFY(FDir->MakeDir("plain") && FDir->MakeDir("caf\xe9/sub") &&
            FDir->MakeDir("caf\xe9/sub/\xff\xfe"));
    // Two folders that Qt shows as one name; a file and a folder that read the same.
    QVERIFY(FDir->MakeDir("tw\xe9") && FDir->MakeDir("tw\xe8") && FDir->MakeDir("tw\xe8/deeper") &&
            FDir->MakeDir("tw\xe9/deeper"));
    QVERIFY(FDir->MakeFile("mix\xe0") && FDir->MakeDir("mix\xe9"));
    QVERIFY(FDir->MakeFile("file\xe9"));
  }

  // No folder, one, or several that read as the text: only one is ever taken.
  void rawFolderPath_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("ambiguous");
    const QByteArray dir = FDir->Path();
    const auto shown = [&](const QByteArray& relative) {
      return QFile::decodeName(dir + relative);
    };
    QTest::newRow("UTF-8 name") << shown("plain") << dir + "plain" << false;
    QTest::newRow("not UTF-8") << shown("caf\xe9") << dir + "caf\xe9" << false;
    QTest::newRow("trailing slash") << shown("caf\xe9/") << dir + "caf\xe9" << false;
    QTest::newRow("nested") << shown("caf\xe9/sub/\xff\xfe") << dir + "caf\xe9/sub/\xff\xfe"
                            << false;
    QTest::newRow("two folders read the same: refused") << shown("tw\xe9") << QByteArray() << true;
    QTest::newRow("below two that read the same") << shown("tw\xe9/deeper") << QByteArray() << true;
    QTest::newRow("a file reads the same: the folder")
        << shown("mix\xe9") << dir + "mix\xe9" << false;
    QTest::newRow("only a file") << shown("file\xe9") << QByteArray() << false;
    QTest::newRow("missing") << shown("gone\xe9") << QByteArray() << false;
    QTest::newRow("missing UTF-8") << shown("gone") << QByteArray() << false;
    QTest::newRow("relative") << QStringLiteral("plain") << QByteArray() << false;
    QTest::newRow("root") << QStringLiteral("/") << QByteArray("/") << false;
  }

  void rawFolderPath() {
    QFETCH(QString, shown);
    QFETCH(QByteArray, expected);
    QFETCH(bool, ambiguous);
    bool several = !ambiguous;
    QCOMPARE(RawFolderPathOf(shown, &several), expected);
    QCOMPARE(several, ambiguous);
    QCOMPARE(RawFolderPathOf(shown), expected);
  }

  void fileUrlKeepsEveryByte() {
    // A URL-significant character, a space, a percent sign, UTF-8 and bytes that are not.
    const QByteArray path = FDir->Abs("caf\xe9/r\xc3\xa9sum\xe9 #1%?.txt");
    QVERIFY(FDir->MakeFile("caf\xe9/r\xc3\xa9sum\xe9 #1%?.txt", "abc"));
    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    const bool opened = ShellOpen(path);
    // Nothing that is not an absolute path reaches the desktop.
    const bool openedOthers = ShellOpen({}) || ShellOpen("caf\xe9/x");
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    QVERIFY(opened);
    QVERIFY(!openedOthers);
    QCOMPARE(catcher.Urls.size(), 1);
    const QByteArray encoded = catcher.Urls.first().toEncoded();
    QVERIFY2(encoded.startsWith("file:///") && encoded.contains("caf%E9"), encoded.constData());
    const QByteArray opensPath = QByteArray::fromPercentEncoding(encoded.mid(7));
    QCOMPARE(opensPath, path);
    QCOMPARE(ContentOf(opensPath), QByteArray("abc"));
    QCOMPARE(FileUrlOf(path), catcher.Urls.first());
  }

 private:
  std::unique_ptr<TTestDir> FDir;
};

QTEST_MAIN(TRawNamesTest)
#include "tst_rawnames.moc"
