/*
 * Times the digests the program remembers between runs by starting this same executable again as
 * child processes that share a cache folder. RunChild points XDG_CACHE_HOME at that folder, starts
 * the child with kShowHashesRun and parses the child's one output line into a TRunResult.
 * ShowHashesRun is the child's side: it lists the tree flat in the window, presses "Show Hashes"
 * and prints the time, rows, digested count and the probe file's digest. BenchRememberedDigests
 * runs rounds of a first and a second child, keeps the best of each, then rewrites its probe file
 * and checks one more run against md5sum.
 */
#include "RememberedDigestsRun.h"

#include "BenchWindow.h"
#include "explorer/CommandLine.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <random>

namespace {

// Ok stays false when the child failed, exited non-zero or printed a line that is not five fields
// starting with "run"; the other fields are then left at zero.
struct TRunResult {
  bool Ok = false;
  double Seconds = 0;
  int Rows = 0;
  int Digested = 0;
  QByteArray Hash;
};

// One run of the program, as a child process, with the cache folder `cacheHome`.
TRunResult RunChild(const char* tree, const QByteArray& file, const QString& cacheHome) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList arguments = {QLatin1String(kShowHashesRun), QFile::decodeName(tree)};
  if (!file.isEmpty()) arguments += QFile::decodeName(file);
  child.start(QCoreApplication::applicationFilePath(), arguments);
  TRunResult result;
  if (!child.waitForFinished(-1) || child.exitCode() != 0) return result;
  const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
  if (fields.size() != 5 || fields[0] != "run") return result;
  // Ok is whether the seconds field parses, so "run 0.412 900 900 -" gives Ok true, Seconds 0.412,
  // 900 rows, 900 digested and Hash "-".
  result.Seconds = fields[1].toDouble(&result.Ok);
  result.Rows = fields[2].toInt();
  result.Digested = fields[3].toInt();
  result.Hash = fields[4];
  return result;
}

QByteArray Md5sumOf(const QByteArray& file) {
  QProcess process;
  process.start(QStringLiteral("md5sum"), {QFile::decodeName(file)});
  if (!process.waitForFinished(-1) || process.exitCode() != 0) return {};
  // md5sum's line starts with the 32 hex digits; they are uppercased because the result is
  // compared byte for byte with the digest the child prints.
  return process.readAllStandardOutput().left(32).toUpper();
}

// Random bytes, a different file each call.
QByteArray RandomBytes(int size) {
  // Seeded once from random_device and kept across calls, so each call continues the sequence and
  // each benchmark run writes different bytes.
  static std::mt19937 random(std::random_device{}());
  QByteArray bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// A digest read within a second of its file's last change is trusted for nothing later: the
// benchmark waits that second out after writing a file.
void WaitUntilQuiet(const QByteArray& file) {
  for (;;) {
    struct stat st;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A file that cannot be stat'ed ends the wait instead of looping forever.
    if (::stat(file.constData(), &st) != 0) return;
    // Age of the last inode change: written 0.3 s ago gives 0.3, so it sleeps in 100 ms steps
    // until the age passes 1.2 s.
    const double age =
        double(now.tv_sec - st.st_ctim.tv_sec) + double(now.tv_nsec - st.st_ctim.tv_nsec) / 1e9;
    if (age > 1.2) return;
    QThread::msleep(100);
  }
}

void Print(const char* what, const TRunResult& run) {
  std::printf("%-34s %8.3f s, %d of %d files digested\n", what, run.Seconds, run.Digested,
              run.Rows);
}

}  // namespace

int ShowHashesRun(int argc, char** argv) {
  // Needs the flag in argv[1] and the tree in argv[2]; exit code 2 otherwise.
  if (argc < 3) return 2;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QByteArray tree = argv[2];
  if (!tree.endsWith('/')) tree += '/';
  const QByteArray file = argc > 3 ? QByteArray(argv[3]) : QByteArray();
  TUniversalExplorerForm window;
  window.show();
  // "Flat View" down, so the listing covers the whole tree.
  Control<TGlyphButton>(window, "rcFoldersBtn")->setChecked(true);
  ListFolderAtStart(window, tree);
  const auto start = std::chrono::steady_clock::now();
  Control<TGlyphButton>(window, "showHashesBtn")->click();
  const double seconds = SecondsSince(start);
  const TFileListModel& model = *Control<TFileListView>(window, "FileListView")->Model();
  int digested = 0;
  QByteArray hash = "-";
  for (int row = 0; row < model.rowCount(); ++row) {
    const TFileRecord& record = *model.Record(row);
    digested += record.HasDigest() ? 1 : 0;
    // Hash stays "-" when FILE is not given or not listed, and becomes "none" when it is listed
    // without a digest.
    if (!file.isEmpty() && record.Path == file) hash = record.HasDigest() ? record.Hash() : "none";
  }
  std::printf("run %.6f %d %d %s\n", seconds, model.rowCount(), digested, hash.constData());
  return 0;
}

void BenchRememberedDigests(const char* tree, double md5sumSeconds) {
  QByteArray root = tree;
  if (!root.endsWith('/')) root += '/';
  // A file of the benchmark's own in the tree, changed before the last run.
  const QByteArray changed = root + "veskora-bench-changed.bin";
  QFile extra(QFile::decodeName(changed));
  // Writable only when the file opened and its 1 MiB of random bytes were written.
  const bool writable = extra.open(QIODevice::WriteOnly) && extra.write(RandomBytes(1 << 20)) > 0;
  extra.close();
  if (writable) WaitUntilQuiet(changed);
  // Removes the added file on every return below.
  const auto removeExtra = qScopeGuard([&] {
    if (writable) extra.remove();
  });
  const QByteArray probe = writable ? changed : QByteArray();

  // Rounds in turns, each with a new cache: a first run and a second; the best of each count.
  constexpr int kRounds = 3;
  std::optional<QTemporaryDir> cacheHome;
  TRunResult first, second;
  for (int round = 0; round < kRounds; ++round) {
    // emplace destroys the previous temporary folder, so each round's first run starts with an
    // empty cache; after the loop the last round's cache serves the third run.
    cacheHome.emplace();
    if (!cacheHome->isValid()) return;
    const TRunResult one = RunChild(tree, probe, cacheHome->path());
    const TRunResult two = RunChild(tree, probe, cacheHome->path());
    if (!one.Ok || !two.Ok) {
      std::printf("remembered digests: a run of the program failed\n");
      return;
    }
    Print("new run: Show Hashes, first", one);
    Print("new run: Show Hashes, second", two);
    // first.Ok is false until set, so the first round's runs are always taken.
    if (!first.Ok || one.Seconds < first.Seconds) first = one;
    if (!second.Ok || two.Seconds < second.Seconds) second = two;
    // A mismatch is reported but the rounds go on.
    if (two.Digested != one.Digested || two.Hash != one.Hash)
      std::printf("remembered digests: the second run showed OTHER digests\n");
  }
  // For example 0.150 s / 6.000 s gives 0.025, within the 0.05 target.
  std::printf("best second run / best first run:   %8.3f (target at most 0.05; %.3f s / %.3f s)\n",
              second.Seconds / first.Seconds, second.Seconds, first.Seconds);
  std::printf("best second run / md5sum:           %8.3f (target at most 0.1; md5sum %.3f s)\n",
              second.Seconds / md5sumSeconds, md5sumSeconds);
  if (!writable) {
    std::printf("changed file: %s is read-only, skipped\n", tree);
    return;
  }
  // New random bytes give the file a digest that differs from the remembered one.
  if (!extra.open(QIODevice::WriteOnly) || extra.write(RandomBytes(1 << 20)) <= 0) {
    std::printf("changed file: could not be rewritten, skipped\n");
    return;
  }
  extra.close();
  WaitUntilQuiet(changed);
  const TRunResult third = RunChild(tree, changed, cacheHome->path());
  const QByteArray expected = Md5sumOf(changed);
  Print("new run after one file changed", third);
  std::printf("changed file: %s (%s, md5sum %s)\n",
              third.Ok && third.Hash == expected && third.Hash != first.Hash ? "read again, equal"
                                                                             : "WRONG",
              third.Hash.constData(), expected.constData());
}
