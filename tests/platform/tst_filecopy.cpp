#include "platform/FileCopy.h"

#include "common/TestDir.h"
#include "platform/Trash.h"

#include <QtTest>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <csignal>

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

// Whether `folder` takes unnamed files, which nothing can leave behind.
bool TakesUnnamedFiles(const QByteArray& folder) {
  const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Whether the file holds exactly `expected` (read in large blocks: the files here are long).
bool HasContent(const QByteArray& path, const QByteArray& expected) {
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  QByteArray block(1024 * 1024, Qt::Uninitialized);
  qint64 at = 0;
  bool same = true;
  for (ssize_t got; same && (got = ::pread(fd, block.data(), std::size_t(block.size()), at)) > 0;
       at += got)
    same = at + got <= expected.size() &&
           std::memcmp(block.constData(), expected.constData() + at, std::size_t(got)) == 0;
  ::close(fd);
  return same && at == expected.size();
}

// Gives the file the mark a copy gives its temporary file: the attribute naming `name`.
bool Mark(const QByteArray& path, const QByteArray& name) {
  return ::lsetxattr(path.constData(), "user.veskora.copy", name.constData(),
                     std::size_t(name.size()), 0) == 0;
}

struct TExtent {
  qint64 At;
  qint64 Length;
};

}  // namespace

Q_DECLARE_METATYPE(QList<TExtent>)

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
    QTest::newRow("too long") << QByteArray(252, 'n') + ".txt" << QByteArray(247, 'n') + " (2).txt";
    QTest::newRow("255 bytes") << QByteArray(251, 'n') + ".txt"
                               << QByteArray(247, 'n') + " (2).txt";
    // The number does not fit before so long an extension: it goes at the end.
    QTest::newRow("255 bytes, long extension")
        << "a." + QByteArray(253, 'e') << "a." + QByteArray(249, 'e') + " (2)";
    // 125 two-byte characters: the cut moves back to a character's start.
    QTest::newRow("two-byte characters") << QByteArray("\xc3\xa9").repeated(125) + ".txt"
                                         << QByteArray("\xc3\xa9").repeated(123) + " (2).txt";
    QTest::newRow("three-byte characters, no extension")
        << QByteArray("\xe2\x82\xac").repeated(85)
        << QByteArray("\xe2\x82\xac").repeated(83) + " (2)";
  }
  void numberedNames() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, second);
    QCOMPARE(NumberedName(name, 2), second);
    QVERIFY(NumberedName(name, 10000).size() <= NAME_MAX);
  }

  // "Keep Both" on a name of the longest length a file system takes.
  void keepsBothOnTheLongestNames() {
    TTestDir dir;
    QVERIFY(dir.MakeDir("dest"));
    for (const QByteArray& name : {QByteArray(251, 'n') + ".txt", "a." + QByteArray(253, 'e'),
                                   QByteArray("\xc3\xa9").repeated(125) + ".txt"}) {
      QVERIFY(dir.MakeFile(name, "new") && dir.MakeFile("dest/" + name, "old"));
      const TCopyOutcome outcome = Copy(dir.Abs(name), dir.Abs("dest"), nullptr, true);
      QCOMPARE(outcome.Result, cprCopied);
      QCOMPARE(outcome.TargetPath, dir.Abs("dest/" + NumberedName(name, 2)));
      QCOMPARE(ContentOf(outcome.TargetPath), QByteArray("new"));
    }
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

  // A copy killed midway: where the folder takes unnamed files nothing at all is left; where
  // it does not, the hidden file left is one that the sweep recognises and moves to the trash.
  void killedCopyLeavesNothing() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("big", QByteArray(12 * 1024 * 1024, 'k')));
    QVERIFY(dir.MakeDir("dest"));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      TCopyRequest request;
      request.SourcePath = dir.Abs("big");
      request.Folder = dir.Abs("dest");
      request.Name = "big";
      request.OnBytes = [](std::int64_t) { ::raise(SIGKILL); };
      CopyFileToFolder(request);
      ::_exit(3);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    if (!TakesUnnamedFiles(dir.Abs("dest"))) {
      const QList<QByteArray> left = NamesIn(dir.Abs("dest"));
      QCOMPARE(left.size(), 1);
      QVERIFY(left[0].startsWith(".veskora-copy-"));
      QVERIFY(dir.MakeDir("data"));
      TTrash trash(dir.Abs("data"));
      QCOMPARE(TrashCopyLeftovers(dir.Abs("dest"), std::chrono::seconds(0), trash), 1);
      QVERIFY(NamesIn(dir.Abs("data/Trash/files")).contains(left[0]));
    }
    QVERIFY(NamesIn(dir.Abs("dest")).isEmpty());
  }

  // Only what is surely a leftover of ours goes, and only to the trash: our exact name pattern,
  // our mark for that very name, a plain file with no other name, ours, unchanged for the given
  // time, and open nowhere. A file that merely looks like a leftover (someone's notes under our
  // pattern) is no proof and stays.
  void sweepTrashesOnlyOurLeftovers() {
    TTestDir dir;
    QVERIFY(dir.MakeDir("dest") && dir.MakeDir("data"));
    QVERIFY(dir.MakeFile("elsewhere", "x") && dir.MakeFile("f", "new"));
    if (!dir.MakeFile("dest/.veskora-copy-0left9zz", "partial", 0600) ||
        !Mark(dir.Abs("dest/.veskora-copy-0left9zz"), ".veskora-copy-0left9zz"))
      QSKIP("the file system here keeps no extended attributes, so no leftover is ever swept");
    const QList<QByteArray> kept = {
        ".veskora-copy-abcdefgh",   // unmarked: not proven ours
        ".veskora-copy-mrk12345",   // marked for another name
        ".veskora-copy-abc1234",    // too short
        ".veskora-copy-abc123456",  // too long
        ".veskora-copy-ABC12345",   // not our alphabet
        "veskora-copy-abc12345",    // not hidden
        ".veskora-copy-dir12345",   // a folder
        ".veskora-copy-lnk12345",   // a symbolic link
        ".veskora-copy-hrd12345",   // has another name
        ".veskora-copy-opn12345",   // held open
        ".veskora-copy-own12345",   // someone else's
    };
    for (const QByteArray& name : kept) {
      const QByteArray path = "dest/" + name;
      if (name.contains("dir"))
        QVERIFY(dir.MakeDir(path));
      else if (name.contains("lnk"))
        QVERIFY(dir.MakeSymlink(dir.Abs("elsewhere"), path));
      else if (name.contains("hrd"))
        QVERIFY(::link(dir.Abs("elsewhere").constData(), dir.Abs(path).constData()) == 0);
      else
        QVERIFY(dir.MakeFile(path, "partial", 0600));
      if (name.contains("mrk"))
        QVERIFY(Mark(dir.Abs(path), ".veskora-copy-abcdefgh"));
      else if (!name.contains("abcdefgh") && !name.contains("lnk"))
        QVERIFY(Mark(dir.Abs(path), name));
    }
    QVERIFY(dir.SetTimes("dest/.veskora-copy-abcdefgh", 1500000000));
    const int held = ::open(dir.Abs("dest/.veskora-copy-opn12345").constData(), O_RDONLY);
    QVERIFY(held >= 0);
    const auto closeHeld = qScopeGuard([held] { ::close(held); });
    const bool otherOwner =
        ::lchown(dir.Abs("dest/.veskora-copy-own12345").constData(), 65534, 65534) == 0;

    // Too young for a copy's sweep (a copy may still be writing it), and for one asking for an
    // age, but old enough for one that asks for none.
    TTrash trash(dir.Abs("data"));
    TCopyRequest request;
    request.SourcePath = dir.Abs("f");
    request.Folder = dir.Abs("dest");
    request.Name = "f";
    request.LeftoversInto = &trash;
    QCOMPARE(CopyFileToFolder(request).Result, cprCopied);
    QCOMPARE(TrashCopyLeftovers(dir.Abs("dest"), std::chrono::minutes(10), trash), 0);
    QVERIFY(NamesIn(dir.Abs("dest")).contains(".veskora-copy-0left9zz"));
    QCOMPARE(TrashCopyLeftovers(dir.Abs("dest"), std::chrono::seconds(0), trash),
             otherOwner ? 1 : 2);

    QList<QByteArray> expected = kept;
    expected << "f";
    if (!otherOwner) expected.removeAll(".veskora-copy-own12345");
    std::sort(expected.begin(), expected.end());
    QCOMPARE(NamesIn(dir.Abs("dest")), expected);
    QCOMPARE(ContentOf(dir.Abs("elsewhere")), QByteArray("x"));
    QCOMPARE(ContentOf(dir.Abs("data/Trash/files/.veskora-copy-0left9zz")), QByteArray("partial"));
    QCOMPARE(ContentOf(dir.Abs("dest/.veskora-copy-abcdefgh")), QByteArray("partial"));
  }

  // Holes of the source stay holes in the copy, here and across file systems (where reads and
  // writes do the copying); the data between them and the length are exact.
  void sparseFilesStaySparse_data() {
    QTest::addColumn<QList<TExtent>>("extents");
    QTest::addColumn<qint64>("size");
    constexpr qint64 kMiB = 1024 * 1024;
    QTest::newRow("data in the middle") << QList<TExtent>{{8 * kMiB, 8192}} << 16 * kMiB;
    QTest::newRow("data at both ends")
        << QList<TExtent>{{0, 4096}, {16 * kMiB - 4096, 4096}} << 16 * kMiB;
    QTest::newRow("hole at the end") << QList<TExtent>{{0, 8192}} << 16 * kMiB;
    QTest::newRow("only a hole") << QList<TExtent>{} << 16 * kMiB;
    QTest::newRow("data past a chunk")
        << QList<TExtent>{{4096, 9 * kMiB}, {20 * kMiB, 4096}} << 24 * kMiB + 5;
  }
  void sparseFilesStaySparse() {
    QFETCH(QList<TExtent>, extents);
    QFETCH(qint64, size);
    TTestDir dir;
    TTestDir other("/dev/shm");
    QVERIFY(dir.MakeSparseFile("sparse", size));
    QByteArray expected(size, '\0');
    {
      const int fd = ::open(dir.Abs("sparse").constData(), O_WRONLY | O_CLOEXEC);
      QVERIFY(fd >= 0);
      const auto closeFd = qScopeGuard([fd] { ::close(fd); });
      for (const TExtent& extent : extents) {
        const QByteArray data(extent.Length, char('a' + (extent.At / 4096) % 26));
        QCOMPARE(::pwrite(fd, data.constData(), std::size_t(data.size()), extent.At),
                 ssize_t(data.size()));
        expected.replace(extent.At, extent.Length, data);
      }
    }
    qint64 dataBytes = 0;
    for (const TExtent& extent : extents) dataBytes += extent.Length;
    const auto allocated = [](const QByteArray& path) {
      struct stat st;
      return ::stat(path.constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
    };
    // Room for a few blocks of metadata and rounding, far below the length.
    const qint64 allowed = dataBytes + 256 * 1024;
    if (allocated(dir.Abs("sparse")) > allowed) QSKIP("the file system here does not keep holes");

    QList<QByteArray> folders = {dir.Abs("dest")};
    QVERIFY(dir.MakeDir("dest"));
    if (other.IsValid() && other.MakeDir("dest")) folders << other.Abs("dest");
    for (const QByteArray& folder : folders) {
      TCopyRequest request;
      request.SourcePath = dir.Abs("sparse");
      request.Folder = folder;
      request.Name = "sparse";
      std::int64_t last = 0;
      bool increasing = true;
      request.OnBytes = [&](std::int64_t bytes) {
        increasing = increasing && bytes > last;
        last = bytes;
      };
      const TCopyOutcome outcome = CopyFileToFolder(request);
      QCOMPARE(outcome.Result, cprCopied);
      QVERIFY(increasing);
      QCOMPARE(last, size);  // progress ends at the length, holes counted
      const qint64 used = allocated(outcome.TargetPath);
      if (folder != folders[0] && used > allowed) continue;  // that file system fills holes
      QVERIFY2(used <= allowed, qPrintable(QString::number(used)));
      QVERIFY(HasContent(outcome.TargetPath, expected));
    }
  }

  // Only the file the listing found under the path is copied (a link is listed as its target);
  // a file put in its place since is refused before anything is written.
  void copiesOnlyTheListedFile() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("f", "listed") && dir.MakeSymlink("f", "link") && dir.MakeDir("dest"));
    struct stat st;
    QVERIFY(::stat(dir.Abs("f").constData(), &st) == 0);
    const TFileIdentity listed{st.st_dev, st.st_ino};
    TCopyRequest request;
    request.Folder = dir.Abs("dest");
    request.Listed = listed;
    for (const QByteArray name : {"f", "link"}) {
      request.SourcePath = dir.Abs(name);
      request.Name = name;
      QCOMPARE(CopyFileToFolder(request).Result, cprCopied);
    }
    QVERIFY(dir.MakeFile("other", "impostor"));
    QVERIFY(::rename(dir.Abs("other").constData(), dir.Abs("f").constData()) == 0);
    for (const QByteArray name : {"f", "link"}) {
      request.SourcePath = dir.Abs(name);
      request.Name = "again-" + name;
      QCOMPARE(CopyFileToFolder(request).Result, cprNotListedFile);
    }
    QCOMPARE(NamesIn(dir.Abs("dest")), (QList<QByteArray>{"f", "link"}));
    QCOMPARE(ContentOf(dir.Abs("dest/link")), QByteArray("listed"));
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
