#include "platform/FileCopy.h"

#include "common/TestDir.h"
#include "platform/Trash.h"

#include <QtTest>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// The names in a folder, so a test sees any temporary file left behind.
QList<QByteArray> NamesIn(const QByteArray& folder) {
  QList<QByteArray> names;
  if (DIR* dir = ::opendir(folder.constData())) {
    while (const dirent* entry = ::readdir(dir))
      if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, ".."))
        names.append(entry->d_name);
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TCopyOutcome Copy(const QByteArray& source, const QByteArray& folder, TTrash* replaceInto = nullptr,
                  bool keepBoth = false) {
  TCopyRequest request;
  request.SourcePath = source;
  request.Folder = folder;
  request.Name = source.mid(source.lastIndexOf('/') + 1);
  request.ReplaceInto = replaceInto;
  request.KeepBoth = keepBoth;
  return CopyFileToFolder(request);
}

}  // namespace

class TFileCopyTest : public QObject {
  Q_OBJECT

 private slots:
  void copiesContentModeAndTimes_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("folder");  // with or without its trailing "/"
    QTest::newRow("plain") << QByteArray("photo.jpg") << QByteArray("dest/");
    QTest::newRow("no trailing slash") << QByteArray("photo.jpg") << QByteArray("dest");
    QTest::newRow("not UTF-8") << QByteArray("bad-\xff\xfe.bin") << QByteArray("dest-\xe9/");
  }
  void copiesContentModeAndTimes() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, folder);
    TTestDir dir;
    const QByteArray content(300000, 'q');
    if (!dir.MakeFile(name, content, 0640) || !dir.MakeDir(folder.chopped(folder.endsWith('/'))))
      QSKIP("the file system refuses the names");
    const timespec times[2] = {{1500000000, 123456789}, {1600000000, 987654321}};
    QVERIFY(::utimensat(AT_FDCWD, dir.Abs(name).constData(), times, 0) == 0);

    const TCopyOutcome outcome = Copy(dir.Abs(name), dir.Abs(folder));
    QCOMPARE(outcome.Result, cprCopied);
    QCOMPARE(outcome.AttributesError, 0);
    const QByteArray target = dir.Abs(folder.chopped(folder.endsWith('/'))) + '/' + name;
    QCOMPARE(outcome.TargetPath, target);
    struct stat st;  // before reading the copy, which may update its access time
    QVERIFY(::stat(target.constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, 0640u);
    QCOMPARE(st.st_atim.tv_sec, times[0].tv_sec);
    QCOMPARE(st.st_mtim.tv_sec, times[1].tv_sec);
    QCOMPARE(st.st_mtim.tv_nsec, times[1].tv_nsec);
    QCOMPARE(ContentOf(target), content);
    QCOMPARE(NamesIn(dir.Abs(folder)), QList<QByteArray>{name});
    QCOMPARE(ContentOf(dir.Abs(name)), content);  // the source is untouched
  }

  // Replace: the file of the same name goes to the trash first, and the copy takes its name; a
  // reader holding the old one open still reads it whole.
  void replacesThroughTheTrash() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("f", "new content"));
    QVERIFY(dir.MakeDir("dest") && dir.MakeDir("data"));
    QVERIFY(dir.MakeFile("dest/f", "old content that is longer", 0600));
    const int oldFd = ::open(dir.Abs("dest/f").constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(oldFd >= 0);
    TTrash trash(dir.Abs("data"));
    QCOMPARE(Copy(dir.Abs("f"), dir.Abs("dest"), &trash).Result, cprCopied);
    QCOMPARE(ContentOf(dir.Abs("dest/f")), QByteArray("new content"));
    char buffer[64] = {};
    QCOMPARE(::pread(oldFd, buffer, sizeof(buffer), 0), ssize_t(26));
    ::close(oldFd);
    QCOMPARE(NamesIn(dir.Abs("dest")), QList<QByteArray>{"f"});
    QCOMPARE(ContentOf(dir.Abs("data/Trash/files/f")), QByteArray("old content that is longer"));
  }

  // Without a trash to replace into, nothing is ever replaced: the copy takes the next free
  // numbered name, also when a file appeared under the name since the question.
  void keepsBothUnderNumberedNames() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("photo.jpg", "new"));
    QVERIFY(dir.MakeDir("dest") && dir.MakeFile("dest/photo.jpg", "old"));
    QVERIFY(dir.MakeFile("dest/photo (2).jpg", "older"));
    const TCopyOutcome first = Copy(dir.Abs("photo.jpg"), dir.Abs("dest"));
    QCOMPARE(first.Result, cprCopied);
    QCOMPARE(first.TargetPath, dir.Abs("dest/photo (3).jpg"));
    QCOMPARE(Copy(dir.Abs("photo.jpg"), dir.Abs("dest"), nullptr, true).TargetPath,
             dir.Abs("dest/photo (4).jpg"));
    QCOMPARE(ContentOf(dir.Abs("dest/photo.jpg")), QByteArray("old"));
    QCOMPARE(ContentOf(dir.Abs("dest/photo (2).jpg")), QByteArray("older"));
    QCOMPARE(ContentOf(dir.Abs("dest/photo (4).jpg")), QByteArray("new"));
  }

  void numberedNames_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("second");
    QTest::newRow("extension") << QByteArray("IMG_0001.JPG") << QByteArray("IMG_0001 (2).JPG");
    QTest::newRow("none") << QByteArray("README") << QByteArray("README (2)");
    QTest::newRow("two dots") << QByteArray("a.tar.gz") << QByteArray("a.tar (2).gz");
    QTest::newRow("hidden") << QByteArray(".bashrc") << QByteArray(".bashrc (2)");
    QTest::newRow("too long") << QByteArray(252, 'n') + ".txt"
                              << QByteArray(247, 'n') + " (2).txt";
  }
  void numberedNames() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, second);
    QCOMPARE(NumberedName(name, 2), second);
  }

  // Into a folder on another file system (the in-kernel copy refuses to cross; plain reads and
  // writes take over), replacing through a trash on that file system, and keeping both.
  void toAnotherFileSystem() {
    TTestDir dir;
    TTestDir other("/dev/shm");
    struct stat here, there;
    if (!other.IsValid() || ::stat(dir.Path().constData(), &here) != 0 ||
        ::stat(other.Path().constData(), &there) != 0 || here.st_dev == there.st_dev)
      QSKIP("no second file system to copy to");
    const QByteArray content(5 * 1024 * 1024 + 3, 'm');
    QVERIFY(dir.MakeFile("f", content, 0640));
    QVERIFY(other.MakeDir("dest") && other.MakeDir("data") && other.MakeFile("dest/f", "old"));
    const timespec times[2] = {{1500000000, 1}, {1600000000, 2}};
    QVERIFY(::utimensat(AT_FDCWD, dir.Abs("f").constData(), times, 0) == 0);

    TTrash trash(other.Abs("data"));
    QCOMPARE(Copy(dir.Abs("f"), other.Abs("dest"), &trash).Result, cprCopied);
    QCOMPARE(Copy(dir.Abs("f"), other.Abs("dest"), nullptr, true).TargetPath,
             other.Abs("dest/f (2)"));
    for (const QByteArray& copy : {other.Abs("dest/f"), other.Abs("dest/f (2)")}) {
      struct stat st;
      QVERIFY(::stat(copy.constData(), &st) == 0);
      QCOMPARE(st.st_mode & 07777, 0640u);
      QCOMPARE(st.st_mtim.tv_sec, times[1].tv_sec);
      QCOMPARE(ContentOf(copy), content);
    }
    QCOMPARE(ContentOf(other.Abs("data/Trash/files/f")), QByteArray("old"));
    QCOMPARE(NamesIn(other.Abs("dest")), (QList<QByteArray>{"f", "f (2)"}));
  }

  // A cancel inside a large file leaves nothing behind under any name.
  void cancelInsideAFile() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("big", QByteArray(20 * 1024 * 1024, 'b')));
    QVERIFY(dir.MakeDir("dest"));
    std::atomic<bool> cancelled = false;
    TCopyRequest request;
    request.SourcePath = dir.Abs("big");
    request.Folder = dir.Abs("dest");
    request.Name = "big";
    request.Cancelled = &cancelled;
    std::int64_t seen = 0;
    request.OnBytes = [&](std::int64_t bytes) {
      seen = bytes;
      cancelled = true;
    };
    QCOMPARE(CopyFileToFolder(request).Result, cprCancelled);
    QVERIFY(seen > 0 && seen < 20 * 1024 * 1024);
    QVERIFY(NamesIn(dir.Abs("dest")).isEmpty());
  }

  // The target is the source itself: copying would truncate the only copy.
  void refusesTheSameFile_data() {
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("setup");
    QTest::newRow("its own folder") << QByteArray("") << QByteArray();
    QTest::newRow("hard link") << QByteArray("dest") << QByteArray("hard");
    QTest::newRow("link to it") << QByteArray("dest") << QByteArray("soft");
    QTest::newRow("folder through a link") << QByteArray("alias") << QByteArray();
  }
  void refusesTheSameFile() {
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, setup);
    TTestDir dir;
    QVERIFY(dir.MakeFile("f", "precious"));
    QVERIFY(dir.MakeDir("dest"));
    QVERIFY(dir.MakeSymlink(".", "alias"));
    if (setup == "hard")
      QVERIFY(::link(dir.Abs("f").constData(), dir.Abs("dest/f").constData()) == 0);
    if (setup == "soft") QVERIFY(dir.MakeSymlink("../f", "dest/f"));
    QVERIFY(dir.MakeDir("data"));
    TTrash trash(dir.Abs("data"));
    QCOMPARE(Copy(dir.Abs("f"), dir.Abs(folder), &trash).Result, cprSameFile);
    QCOMPARE(ContentOf(dir.Abs("f")), QByteArray("precious"));
    QVERIFY(NamesIn(dir.Abs("data")).isEmpty());
    QCOMPARE(NamesIn(dir.Abs("dest")),
             setup.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{"f"});
  }

  void failures_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("expected");
    QTest::newRow("missing") << QByteArray("missing") << int(cprSourceUnreadable);
    QTest::newRow("fifo") << QByteArray("pipe") << int(cprNotRegularFile);
    QTest::newRow("folder") << QByteArray("sub") << int(cprNotRegularFile);
    QTest::newRow("device") << QByteArray("/dev/null") << int(cprNotRegularFile);
    // A folder of the target's name is never replaced by a file, not even through the trash.
    QTest::newRow("folder in the way") << QByteArray("taken") << int(cprTargetFailed);
  }
  void failures() {
    QFETCH(QByteArray, source);
    QFETCH(int, expected);
    TTestDir dir;
    QVERIFY(dir.MakeFifo("pipe"));
    QVERIFY(dir.MakeDir("sub"));
    QVERIFY(dir.MakeFile("taken", "x"));
    QVERIFY(dir.MakeDir("dest"));
    QVERIFY(dir.MakeDir("dest/taken"));
    QVERIFY(dir.MakeDir("data"));
    TTrash trash(dir.Abs("data"));
    const QByteArray full = source.startsWith('/') ? source : dir.Abs(source);
    QCOMPARE(int(Copy(full, dir.Abs("dest"), &trash).Result), expected);
    QCOMPARE(NamesIn(dir.Abs("dest")), QList<QByteArray>{"taken"});
    QVERIFY(NamesIn(dir.Abs("data")).isEmpty());
  }

  void destinationWithoutWritePermission() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("f", "content"));
    QVERIFY(dir.MakeDir("closed", 0555));
    TCopyResult result = cprCopied;
    if (!RunWithoutPermissionOverride(
            [&] { result = Copy(dir.Abs("f"), dir.Abs("closed")).Result; }))
      QSKIP("cannot give up the right to write anywhere");
    QCOMPARE(result, cprTargetFailed);
    QVERIFY(NamesIn(dir.Abs("closed")).isEmpty());
  }
};

QTEST_GUILESS_MAIN(TFileCopyTest)
#include "tst_filecopy.moc"
