// "Link Files" on real files: each answer, the checks that leave a copy as it is (with the
// reason), and what a kill in the middle of the pass leaves.

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

#include "common/TestDir.h"
#include "core/FileOperations.h"
#include "core/FileRecord.h"
#include "platform/FileLink.h"
#include "platform/Trash.h"

namespace {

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

bool WriteFile(const QByteArray& path, const QByteArray& content) {
  QFile file(QFile::decodeName(path));
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         file.write(content) == content.size();
}

TFileIdentity IdentityOf(const QByteArray& path) {
  const std::optional<TFileState> state = FileStateOf(path);
  return state ? state->Identity : TFileIdentity{};
}

// The rows of one command, as "Select Dupes" leaves them: each copy with its kept file and the
// states both had when compared (taken now), or a row selected by hand.
class TLinkRun {
 public:
  void AddCopy(const QByteArray& copy, const QByteArray& kept) {
    TFileRecord& record = AddRecord(copy);
    FTwins.push_back({kept, *FileStateOf(kept), *FileStateOf(copy)});
    FJobs.push_back({&record, &FTwins.back(), cpNew});
  }
  void AddHandSelected(const QByteArray& path) { FJobs.push_back({&AddRecord(path), nullptr}); }

  // Called with each batch handed over.
  std::function<void()> OnBatch;

  // Runs the command to its end; the failures by path.
  QMap<QByteArray, QString> Run(TLinkAnswer answer, const QByteArray& trashHome) {
    TFileOperation operation;
    operation.Action = sfaLink;
    operation.Link = answer;
    operation.Jobs = FJobs;
    std::atomic<bool> cancelled{false};
    QMap<QByteArray, QString> failures;
    RunFileOperation(operation, cancelled, trashHome, [&](std::unique_ptr<TFileOpBatch> batch) {
      for (const TFileOpFailure& failure : batch->Failures) failures[failure.Path] = failure.Reason;
      for (const TRelistedRow& row : batch->Relisted) Relisted[row.Record->Path] = row.Listed;
      Processed = batch->Processed;
      Freed = batch->Freed;
      if (OnBatch) OnBatch();
    });
    return failures;
  }

  QMap<QByteArray, TFileIdentity> Relisted;
  std::int64_t Processed = 0;
  std::int64_t Freed = 0;

 private:
  TFileRecord& AddRecord(const QByteArray& path) {
    auto record = std::make_unique<TFileRecord>();
    record->SetPath(path, path.lastIndexOf('/') + 1);
    record->Listed = IdentityOf(path);
    FRecords.push_back(std::move(record));
    return *FRecords.back();
  }

  std::vector<std::unique_ptr<TFileRecord>> FRecords;
  std::deque<TKeptTwin> FTwins;  // jobs point into it
  std::vector<TFileJob> FJobs;
};

// A loop-mounted XFS with shared extents in a fresh folder, for as long as it lives; invalid
// (with the reason) where the machine cannot make one: only root mounts, and mkfs.xfs must be
// installed.
class TXfsMount {
 public:
  TXfsMount() {
    if (::geteuid() != 0) {
      FWhyNot = "mounting a loop device needs root";
      return;
    }
    const QString mkfs =
        QStandardPaths::findExecutable(QStringLiteral("mkfs.xfs"), {"/sbin", "/usr/sbin"});
    if (mkfs.isEmpty()) {
      FWhyNot = "mkfs.xfs is not installed (xfsprogs)";
      return;
    }
    const QString image = QString::fromUtf8(FDir.Abs("xfs.img"));
    const QString point = QString::fromUtf8(FDir.Abs("mnt"));
    // The smallest XFS mkfs.xfs makes; sparse, so it costs what the test writes.
    QFile file(image);
    if (!FDir.MakeDir("mnt") || !file.open(QIODevice::WriteOnly) ||
        !file.resize(320 * 1024 * 1024)) {
      FWhyNot = "no room for the XFS image";
      return;
    }
    file.close();
    if (QProcess::execute(mkfs, {"-q", "-f", "-m", "reflink=1", image}) != 0) {
      FWhyNot = "mkfs.xfs failed";
      return;
    }
    if (QProcess::execute(QStringLiteral("mount"), {"-o", "loop", image, point}) != 0) {
      FWhyNot = "the loop device could not be mounted";
      return;
    }
    FMounted = true;
  }
  ~TXfsMount() {
    if (FMounted) QProcess::execute(QStringLiteral("umount"), {QString::fromUtf8(Path())});
  }
  TXfsMount(const TXfsMount&) = delete;
  TXfsMount& operator=(const TXfsMount&) = delete;

  bool IsValid() const { return FMounted; }
  const char* WhyNot() const { return FWhyNot; }
  QByteArray Path() const { return FDir.Abs("mnt"); }

 private:
  TTestDir FDir;
  bool FMounted = false;
  const char* FWhyNot = "";
};

const QByteArray kData = QByteArray(300 * 1024, 'd') + "end";

}  // namespace

class TLinkFilesTest : public QObject {
  Q_OBJECT

 private slots:
  // One command over copies of one kept file and rows it must leave alone, each for its own
  // reason; both copies link although the first link moved the kept file's change time.
  void hardLinksOnlyWhatIsSafe() {
    TTestDir dir;
    QVERIFY(dir.MakeDir("trash"));
    QVERIFY(dir.MakeFile("kept", kData));
    QVERIFY(dir.MakeFile("copy1", kData));
    QVERIFY(dir.MakeFile("copy2", kData));
    QVERIFY(dir.MakeFile("changed", kData));
    QVERIFY(dir.MakeFile("differs", QByteArray(kData).replace(1000, 1, "x")));
    QVERIFY(dir.MakeFile("private", kData, 0600));
    QVERIFY(dir.MakeFile("named", kData));
    QVERIFY(::link(dir.Abs("named").constData(), dir.Abs("named2").constData()) == 0);
    QVERIFY(dir.MakeFile("target", kData));
    QVERIFY(dir.MakeSymlink(dir.Abs("target"), "symlink"));
    QVERIFY(dir.MakeFile("byhand", kData));

    TLinkRun run;
    for (const char* name : {"copy1", "copy2", "changed", "differs", "private", "named", "symlink"})
      run.AddCopy(dir.Abs(name), dir.Abs("kept"));
    run.AddHandSelected(dir.Abs("byhand"));
    // Changed after the comparison, even with its size and bytes the same.
    QVERIFY(dir.SetTimes("changed", 1000));
    const TFileIdentity keptIdentity = IdentityOf(dir.Abs("kept"));
    const QMap<QByteArray, QString> failures = run.Run(laHardLink, dir.Abs("trash"));

    const QMap<QByteArray, QString> expected = {
        {dir.Abs("changed"), "changed since it was compared with its kept copy"},
        {dir.Abs("differs"), "its bytes differ from its kept copy's"},
        {dir.Abs("private"), "its kept copy has another owner, group or permissions"},
        {dir.Abs("named"), "it has other names (hard links) that would keep its data"},
        {dir.Abs("symlink"), "a symbolic link, left as it is"},
        {dir.Abs("byhand"), "no kept copy: select with Select Dupes"},
    };
    QCOMPARE(failures, expected);
    QCOMPARE(run.Processed, 2);
    QVERIFY(run.Freed >= 2 * kData.size());
    for (const char* name : {"copy1", "copy2"}) {
      QCOMPARE(IdentityOf(dir.Abs(name)), keptIdentity);
      QCOMPARE(run.Relisted.value(dir.Abs(name)), keptIdentity);
      QCOMPARE(ContentOf(dir.Abs(name)), kData);
    }
    for (const QByteArray& path : expected.keys()) QVERIFY(IdentityOf(path) != keptIdentity);
    QCOMPARE(ContentOf(dir.Abs("differs")).at(1000), 'x');
    QCOMPARE(ContentOf(dir.Abs("symlink")), kData);
    // Only the files made here: no temporary name is left, nothing went to the trash.
    QCOMPARE(NamesIn(dir.Path()).size(), 12);
    QVERIFY(NamesIn(dir.Abs("trash/Trash/files")).isEmpty());
  }

  // A copy on another file system than its kept file cannot be a hard link of it; neither
  // file changes.
  void hardLinkRefusesAnotherFileSystem() {
    TTestDir tmp;
    TTestDir shm("/dev/shm");
    if (!shm.IsValid() || IdentityOf("/dev/shm").Device == IdentityOf("/tmp").Device)
      QSKIP("no second file system at /dev/shm");
    QVERIFY(tmp.MakeFile("kept", kData));
    QVERIFY(shm.MakeFile("copy", kData));
    const TFileIdentity before = IdentityOf(shm.Abs("copy"));
    TLinkRun run;
    run.AddCopy(shm.Abs("copy"), tmp.Abs("kept"));
    const QMap<QByteArray, QString> failures = run.Run(laHardLink, tmp.Abs("trash"));
    QCOMPARE(failures.value(shm.Abs("copy")), QString("on another file system than its kept copy"));
    QCOMPARE(IdentityOf(shm.Abs("copy")), before);
    QCOMPARE(NamesIn(shm.Path()), QList<QByteArray>{"copy"});
  }

  // Share Data on a file system that cannot share changes nothing and says why; the probe
  // that chooses the question's default agrees.
  void shareDataRefusedWhereUnsupported() {
    TTestDir dir;
    QVERIFY(dir.MakeFile("kept", kData));
    QVERIFY(dir.MakeFile("copy", kData));
    if (CanShareData(dir.Abs("kept"))) QSKIP("/tmp can share data here");
    const TFileIdentity before = IdentityOf(dir.Abs("copy"));
    TLinkRun run;
    run.AddCopy(dir.Abs("copy"), dir.Abs("kept"));
    QCOMPARE(run.Run(laShareData, dir.Abs("trash")).value(dir.Abs("copy")),
             QString("its file system cannot share data between files"));
    QCOMPARE(IdentityOf(dir.Abs("copy")), before);
  }

  // On XFS with shared extents: the copies stay files of their own with their own owner,
  // permissions and times, their blocks become the kept file's, and a file whose bytes differ
  // is left as it is.
  void shareDataOnXfs() {
    TXfsMount xfs;
    if (!xfs.IsValid()) QSKIP(xfs.WhyNot());
    const QByteArray big = QByteArray(8 * 1024 * 1024, 'b') + QByteArray(5000, 'e');
    const QByteArray at = xfs.Path() + '/';
    QVERIFY(WriteFile(at + "kept", big) && WriteFile(at + "copy", big));
    QVERIFY(WriteFile(at + "differs", QByteArray(big).replace(big.size() - 10, 1, "x")));
    QVERIFY(::chmod((at + "copy").constData(), 0600) == 0);
    QVERIFY(CanShareData(at + "kept"));
    struct stat copyBefore;
    QVERIFY(::stat((at + "copy").constData(), &copyBefore) == 0);

    TLinkRun run;
    run.AddCopy(at + "copy", at + "kept");
    run.AddCopy(at + "differs", at + "kept");
    const QMap<QByteArray, QString> failures = run.Run(laShareData, xfs.Path());
    QCOMPARE(
        failures,
        (QMap<QByteArray, QString>{{at + "differs", "its bytes differ from its kept copy's"}}));
    QCOMPARE(run.Processed, 1);
    QVERIFY(run.Freed >= big.size());
    struct stat copyAfter;
    QVERIFY(::stat((at + "copy").constData(), &copyAfter) == 0);
    QCOMPARE(copyAfter.st_ino, copyBefore.st_ino);
    QCOMPARE(copyAfter.st_mode, copyBefore.st_mode);
    QCOMPARE(copyAfter.st_mtim.tv_nsec, copyBefore.st_mtim.tv_nsec);
    QVERIFY(ContentOf(at + "copy") == big);
    QCOMPARE(ContentOf(at + "differs").at(big.size() - 10), 'x');
    // Shared: writing to the copy leaves the kept file as it was.
    QVERIFY(WriteFile(at + "copy", "changed"));
    QVERIFY(ContentOf(at + "kept") == big);
  }

  // A process killed at any moment of a long pass: every path still holds its bytes, and the
  // temporary names it may have left are swept by the next pass's sweep (taken here without
  // its ten minutes' wait).
  void killDuringThePassLosesNothing() {
    TTestDir dir;
    QVERIFY(dir.MakeDir("trash"));
    constexpr int kPairs = 3000;
    for (int i = 0; i < kPairs; ++i) {
      const QByteArray content = "pair " + QByteArray::number(i);
      QVERIFY(dir.MakeFile("k" + QByteArray::number(i), content));
      QVERIFY(dir.MakeFile("c" + QByteArray::number(i), content));
    }
    int started[2];
    QVERIFY(::pipe(started) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      TLinkRun run;
      for (int i = 0; i < kPairs; ++i)
        run.AddCopy(dir.Abs("c" + QByteArray::number(i)), dir.Abs("k" + QByteArray::number(i)));
      // Killed once it has handed over its first links.
      run.OnBatch = [&] { [[maybe_unused]] const auto put = ::write(started[1], "s", 1); };
      run.Run(laHardLink, dir.Abs("trash"));
      ::_exit(3);
    }
    char byte = 0;
    QCOMPARE(::read(started[0], &byte, 1), ssize_t(1));
    ::kill(child, SIGKILL);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    ::close(started[0]);
    ::close(started[1]);

    int linked = 0;
    for (int i = 0; i < kPairs; ++i) {
      const QByteArray content = "pair " + QByteArray::number(i);
      QCOMPARE(ContentOf(dir.Abs("c" + QByteArray::number(i))), content);
      QCOMPARE(ContentOf(dir.Abs("k" + QByteArray::number(i))), content);
      if (IdentityOf(dir.Abs("c" + QByteArray::number(i))) ==
          IdentityOf(dir.Abs("k" + QByteArray::number(i))))
        ++linked;
    }
    // Killed midway, unless a starved parent woke only after the child had finished.
    QVERIFY(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 3));
    QVERIFY(linked > 0);
    TTrash trash(dir.Abs("trash"));
    RemoveLinkLeftovers(dir.Path(), std::chrono::seconds(0), trash);
    QCOMPARE(NamesIn(dir.Path()).size(), 2 * kPairs + 1);
  }

  // The two leftovers a kill can leave: a second name of the kept file goes for good (the file
  // stays under its name), the replaced copy under its only name goes to the trash. Names
  // outside the pattern, and leftovers younger than asked, stay.
  void leftoversAreSwept() {
    TTestDir dir;
    QVERIFY(dir.MakeDir("data"));
    QVERIFY(dir.MakeFile("kept", kData));
    QVERIFY(::link(dir.Abs("kept").constData(), dir.Abs(".veskora-link-abcd1234").constData()) ==
            0);
    QVERIFY(dir.MakeFile(".veskora-link-zzzz9999", kData));
    QVERIFY(dir.MakeFile(".veskora-link-notours!", kData));
    TTrash trash(dir.Abs("data"));
    QCOMPARE(RemoveLinkLeftovers(dir.Path(), std::chrono::hours(1), trash), 0);
    QCOMPARE(RemoveLinkLeftovers(dir.Path(), std::chrono::seconds(0), trash), 2);
    QCOMPARE(NamesIn(dir.Path()), (QList<QByteArray>{".veskora-link-notours!", "data", "kept"}));
    QCOMPARE(ContentOf(dir.Abs("kept")), kData);
    QCOMPARE(NamesIn(dir.Abs("data/Trash/files")), QList<QByteArray>{".veskora-link-zzzz9999"});
  }
};

QTEST_GUILESS_MAIN(TLinkFilesTest)
#include "tst_linkfiles.moc"
