#include "platform/ProtectedFiles.h"

#include "common/TestDir.h"

#include <QtTest>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

std::string Str(const QByteArray& bytes) { return bytes.toStdString(); }

}  // namespace

class TProtectedFilesTest : public QObject {
  Q_OBJECT

 private slots:
  // Files listed under a linked folder are protected wherever they are reached from, and the
  // other way round; names, not only folders, must match.
  void matchesFoldersByWhatTheyAre_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("isProtected");
    QTest::newRow("listed through the link, asked by the folder") << QByteArray("real/a") << true;
    QTest::newRow("listed through the link, asked the same way") << QByteArray("linked/a") << true;
    QTest::newRow("listed by the folder, asked through the link") << QByteArray("linked/b") << true;
    QTest::newRow("listed through a link on the way") << QByteArray("real/sub/c") << true;
    QTest::newRow("a link in a deeper spelling") << QByteArray("linked/sub/c") << true;
    QTest::newRow("an unlisted file beside listed ones") << QByteArray("real/free") << false;
    QTest::newRow("an unlisted file through the link") << QByteArray("linked/free") << false;
    QTest::newRow("a link to a listed file is a file of its own")
        << QByteArray("real/alias") << false;
    QTest::newRow("the same name in another folder") << QByteArray("other/a") << false;
    QTest::newRow("a folder that no longer exists") << QByteArray("gone/x") << true;
  }
  void matchesFoldersByWhatTheyAre() {
    QFETCH(QByteArray, path);
    TTestDir dir, db;
    QVERIFY(dir.MakeDir("real") && dir.MakeDir("real/sub") && dir.MakeDir("other"));
    QVERIFY(dir.MakeSymlink(dir.Abs("real"), "linked"));
    for (const char* name : {"real/a", "real/b", "real/free", "real/sub/c", "other/a"})
      QVERIFY(dir.MakeFile(name));
    QVERIFY(dir.MakeSymlink("a", "real/alias"));
    QVERIFY(db.MakeFile("pkg.list", dir.Abs("linked") + "\n" + dir.Abs("linked/a") + "\n" +
                                        dir.Abs("real/b") + "\n" + dir.Abs("linked/sub/c") + "\n" +
                                        dir.Abs("gone/x") + "\n"));
    const TProtectedFiles files(db.Path().toStdString());

    QTEST(files.IsProtected(Str(dir.Abs(path))), "isProtected");
    // The scan asks about the folder first and about its files only where the answer is yes.
    const QByteArray folder = dir.Abs(path.left(path.lastIndexOf('/') + 1));
    if (files.IsProtected(Str(dir.Abs(path)))) QVERIFY(files.FolderMayHold(Str(folder)));
    QCOMPARE(files.FolderMayHold(Str(dir.Abs("other/"))), false);
    QCOMPARE(files.IsProtected(Str(dir.Abs("linked"))), true);  // the link itself is listed
  }

  // Names are matched whole and within their own folder, whichever list file names them, a
  // name listed twice counts once, and a list's last line needs no line end.
  void matchesWholeNamesAcrossLists() {
    TTestDir dir, db;
    QVERIFY(dir.MakeDir("d") && dir.MakeDir("e"));
    QVERIFY(db.MakeFile("one.list", dir.Abs("d/ab") + "\n" + dir.Abs("e/b") + "\n"));
    QVERIFY(db.MakeFile("two.list", dir.Abs("d/ab") + "\n" + dir.Abs("d/b.txt")));
    const TProtectedFiles files(db.Path().toStdString());
    for (const auto& [path, expected] :
         std::initializer_list<std::pair<const char*, bool>>{{"d/ab", true},
                                                             {"d/b.txt", true},
                                                             {"e/b", true},
                                                             {"d/a", false},
                                                             {"d/abc", false},
                                                             {"d/b", false},
                                                             {"e/ab", false},
                                                             {"e/b.txt", false}})
      QVERIFY2(files.IsProtected(Str(dir.Abs(path))) == expected, path);
  }

  // Questions from several threads about folders the database does not spell share the kept
  // answer; each still gets its own folder's answer.
  void asksFromSeveralThreads() {
    TTestDir dir, db;
    QVERIFY(dir.MakeDir("real") && dir.MakeDir("free") && dir.MakeFile("real/a") &&
            dir.MakeFile("free/a"));
    QVERIFY(dir.MakeSymlink(dir.Abs("real"), "linked"));
    QVERIFY(db.MakeFile("pkg.list", dir.Abs("real/a") + "\n"));
    const TProtectedFiles files(db.Path().toStdString());
    std::atomic<int> wrong = 0;
    std::vector<std::thread> askers;
    for (int i = 0; i < 4; ++i) {
      askers.emplace_back([&, i] {
        for (int round = 0; round < 2000; ++round) {
          const bool linked = (round + i) % 2 == 0;
          const bool got = files.IsProtected(Str(dir.Abs(linked ? "linked/a" : "free/a")));
          if (got != linked) ++wrong;
        }
      });
    }
    for (std::thread& asker : askers) asker.join();
    QCOMPARE(wrong.load(), 0);
  }

  // On a system with merged /usr the database names ls, bash and the C library under /bin and
  // /lib; the files are protected where a listing of /usr finds them.
  void protectsTheSystemsOwnFiles() {
    if (!QFileInfo::exists(QStringLiteral("/var/lib/dpkg/info")))
      QSKIP("this system has no dpkg database");
    const TProtectedFiles& files = SystemProtectedFiles();
    QVERIFY(files.FolderMayHold("/usr/bin/"));
    QVERIFY(files.IsProtected("/usr/bin/ls"));
    QVERIFY(files.IsProtected("/usr/bin/bash"));
    QVERIFY(files.IsProtected("/bin/ls"));

    // The C library this test runs with, in its real folder.
    Dl_info info{};
    QVERIFY(::dladdr(reinterpret_cast<void*>(&::puts), &info) != 0 && info.dli_fname);
    const QByteArray loaded(info.dli_fname);
    char* realFolder = ::realpath(loaded.left(loaded.lastIndexOf('/')).constData(), nullptr);
    QVERIFY(realFolder);
    const QByteArray libc = QByteArray(realFolder) + loaded.mid(loaded.lastIndexOf('/'));
    ::free(realFolder);
    QVERIFY2(files.IsProtected(Str(libc)), libc.constData());

    QVERIFY(!files.IsProtected("/usr/bin/no-such-program-here"));
    QVERIFY(!files.FolderMayHold("/tmp/"));
  }
};

QTEST_GUILESS_MAIN(TProtectedFilesTest)
#include "tst_protectedfiles.moc"
