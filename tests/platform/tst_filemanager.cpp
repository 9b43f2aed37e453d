/*
 * Tests showing files in the desktop file manager over D-Bus. A fake file manager either claims
 * the file manager's bus name or stays away. File URLs that would be opened are caught instead of
 * launched, and each case checks which of the two ends up with the request. The fake is started
 * once in initTestCase, then claimed and released around each test that needs it. The "no bus"
 * case uses a separate named connection that never connects, handed to ShowInFileManager by name.
 */
#include "common/FakeFileManager.h"
#include "common/UrlCatcher.h"
#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QtTest>

#include <memory>
#include <optional>

class TestFileManager : public QObject {
  Q_OBJECT

 private:
  TUrlCatcher FOpened;
  TFakeFileManager FFileManager;

 private slots:
  void initTestCase() {
    // Routes every file URL that QDesktopServices would open to FOpened's Open slot, so the folder
    // fallback is recorded rather than launched.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &FOpened, "Open");
    // Without a session bus the fake is not started; the tests that need it skip themselves.
    if (QDBusConnection::sessionBus().isConnected()) QVERIFY(FFileManager.Start());
  }
  void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

  void folderOfPath() {
    // The folder keeps its trailing slash; a name with no slash has no folder and gives an empty
    // array.
    QCOMPARE(FolderOfPath("/a/b.txt"), QByteArray("/a/"));
    QCOMPARE(FolderOfPath("/b.txt"), QByteArray("/"));
    QCOMPARE(FolderOfPath("b.txt"), QByteArray());
  }

  // Whoever answers on the bus, the files end up shown: by the file manager, each file by its
  // URL with every byte of its name kept, or else in their folder, opened as a folder is.
  void showsTheFilesOrTheirFolder_data() {
    QTest::addColumn<QString>("fileManager");  // "answers", "refuses", "absent", "no bus"
    QTest::addColumn<int>("outcome");
    QTest::newRow("the file manager shows them")
        << "answers" << int(TShowInFolderOutcome::ShownInFileManager);
    QTest::newRow("the file manager refuses")
        << "refuses" << int(TShowInFolderOutcome::FolderOpened);
    QTest::newRow("no file manager") << "absent" << int(TShowInFolderOutcome::FolderOpened);
    QTest::newRow("no session bus") << "no bus" << int(TShowInFolderOutcome::FolderOpened);
  }
  void showsTheFilesOrTheirFolder() {
    QFETCH(QString, fileManager);
    QFETCH(int, outcome);
    QString connection = QDBusConnection::sessionBus().name();
    if (fileManager == "no bus") {
      // A connection to a socket path that does not exist never connects, so ShowInFileManager
      // sees no bus under this name.
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/veskora-bus"),
                                    QStringLiteral("nobus"));
      connection = QStringLiteral("nobus");
    } else if (!QDBusConnection::sessionBus().isConnected()) {
      QSKIP("no session bus");
    }
    // The fake takes the name only for the rows that need an answer. For "absent" the name must
    // stay unowned, and if the bus could activate a real service under it the request would reach
    // that service, so the row is skipped.
    if (fileManager == "answers" || fileManager == "refuses") {
      QVERIFY(FFileManager.Claim());
    } else if (QDBusConnection::sessionBus()
                   .interface()
                   ->activatableServiceNames()
                   .value()
                   .contains(TFakeFileManager::Name())) {
      QSKIP("a real file manager would be started on this bus");
    }
    // Shown and Urls are shared by all rows, so they are emptied before each call.
    FFileManager.Refuse = fileManager == "refuses";
    FFileManager.Shown.clear();
    FOpened.Urls.clear();

    QObject window;
    std::optional<TShowInFolderOutcome> got;
    // The second path holds the single byte 0xE9, which is not valid UTF-8, so paths must travel
    // as raw bytes.
    ShowInFileManager(
        {"/data/photos/a b.jpg", QByteArray("/data/other/caf\xE9.jpg")}, &window,
        [&](TShowInFolderOutcome answer) { got = answer; }, connection);
    QTRY_VERIFY(got.has_value());
    QCOMPARE(int(*got), outcome);
    if (fileManager == "answers") {
      // The space becomes %20 and the 0xE9 byte stays one byte, %E9, instead of being re-encoded.
      const QStringList uris = {QStringLiteral("file:///data/photos/a%20b.jpg"),
                                QStringLiteral("file:///data/other/caf%E9.jpg")};
      QCOMPARE(FFileManager.Shown, QList<QStringList>{uris});
      QVERIFY(FOpened.Urls.isEmpty());
    } else {
      QVERIFY(FFileManager.Shown.isEmpty());
      // The fallback opens a single folder, that of the first path, even though the second file
      // lives elsewhere.
      QCOMPARE(FOpened.Urls, QList<QUrl>{QUrl(QStringLiteral("file:///data/photos/"))});
    }
    FFileManager.Release();
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
  }

  // The window that asked may close before the file manager answers: nothing is called then.
  void anAnswerAfterTheAskerIsGoneIsDropped() {
    if (!QDBusConnection::sessionBus().isConnected()) QSKIP("no session bus");
    QVERIFY(FFileManager.Claim());
    FFileManager.Shown.clear();
    bool called = false;
    {
      // The window is destroyed at the end of this block, before the fake has answered.
      auto window = std::make_unique<QObject>();
      ShowInFileManager({"/data/a.jpg"}, window.get(),
                        [&](TShowInFolderOutcome) { called = true; });
    }
    // Waiting until the fake records the request shows the call went out, while the window was
    // already gone.
    QTRY_COMPARE(FFileManager.Shown.size(), 1);
    QTest::qWait(50);  // a reply would have been delivered by now
    QVERIFY(!called);
    FFileManager.Release();
  }
};

QTEST_MAIN(TestFileManager)
#include "tst_filemanager.moc"
