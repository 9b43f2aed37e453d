// Digest pass throughput and duplicate selection cost.
//
//   bench_digest TREE
//   bench_digest --remembered TREE    (only the digests remembered between runs)
//
// Lists the regular files under TREE, warms the page cache, then digests them all one after
// the other on one thread with GetFileMD5 at several read sizes and with QCryptographicHash,
// and on every core as the hash pass does, and runs md5sum(1) over the same files in the same
// run. Prints MB/s for each and the ratio to md5sum. Then times the duplicate selection alone
// (digests given) over 100,000 made-up rows of which a fifth are in groups, with the selection
// handed over in batches as the window takes it. Then the duplicate finders jdupes, fdupes and
// rmlint on TREE (each skipped with a line when not installed), against the window's flat
// listing followed by "Select Dupes", from the click on the folder to the selection. Last, the
// same tree through the real window (offscreen): a flat listing, "Show Hashes" (in turns with
// md5sum) and then "Select Dupes", each with its time and the longest gap between two ticks of
// a 10 ms timer on the interface thread, which is how long the window stalled at worst; then
// every keep rule, "Select Unique" and "Select Dupe Folders" against "Select Dupes". The
// comparisons that matter run several times in turns, and their best runs are compared.
// Those windows remember no digest between runs; the digests remembered between runs are timed
// last, across new runs of the program (RememberedDigestsRun.h). Nothing touches the user's own
// cache: the benchmark keeps its caches in a temporary folder.

#include "BenchWindow.h"
#include "RememberedDigestsRun.h"
#include "core/CopyDecision.h"
#include "core/Duplicates.h"
#include "core/ParallelRows.h"
#include "platform/FileDigest.h"

#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QTreeView>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<QByteArray> gFiles;
std::int64_t gBytes = 0;

int Collect(const char* path, const struct stat* st, int type, FTW*) {
  if (type == FTW_F && S_ISREG(st->st_mode)) {
    gFiles.emplace_back(path);
    gBytes += st->st_size;
  }
  return 0;
}

// The same reading rules as GetFileMD5, with Qt's MD5 in place of libcrypto's.
bool QtMD5(const QByteArray& path, std::size_t readSize) {
  int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOATIME);
  if (fd < 0) fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  QCryptographicHash hash(QCryptographicHash::Md5);
  std::vector<char> buffer(readSize);
  ssize_t got;
  while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) hash.addData({buffer.data(), got});
  ::close(fd);
  return got == 0 && hash.result().size() == 16;
}

double RunMd5sum(const QString& listFile) {
  const auto start = std::chrono::steady_clock::now();
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start(QStringLiteral("xargs"), {"-0", "-a", listFile, "md5sum"});
  if (!process.waitForFinished(-1) || process.exitCode() != 0) return -1;
  return SecondsSince(start);
}

void Report(const char* what, double seconds, double md5sumSeconds) {
  const double mbps = static_cast<double>(gBytes) / 1e6 / seconds;
  std::printf("%-34s %8.2f s %9.1f MB/s", what, seconds, mbps);
  if (md5sumSeconds > 0) std::printf("   %.2f x md5sum", md5sumSeconds / seconds);
  std::printf("\n");
}

// GetFileMD5 over every file on `workers` threads, as the hash pass reads them.
double DigestOnWorkers(unsigned workers) {
  const std::atomic<bool> stop{false};
  std::size_t failed = 0;
  const auto start = std::chrono::steady_clock::now();
  RunRowsInParallel<bool>(
      gFiles.size(), workers, stop, [](std::size_t i) { return GetFileMD5(gFiles[i]).has_value(); },
      [&](std::size_t, bool ok) { failed += !ok; }, [] {}, std::chrono::milliseconds(50));
  const double seconds = SecondsSince(start);
  if (failed) std::printf("  %zu files failed\n", failed);
  return seconds;
}

// Runs a duplicate finder over the tree; its time, or -1 when it is missing or fails. `output`
// receives what it printed.
double RunPeer(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
  if (QStandardPaths::findExecutable(program).isEmpty()) {
    std::printf("%-34s not installed, skipped\n", qPrintable(program));
    return -1;
  }
  QProcess process;
  process.setWorkingDirectory(QDir::tempPath());
  if (!output) process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  const auto start = std::chrono::steady_clock::now();
  process.start(program, arguments);
  if (!process.waitForFinished(-1)) return -1;
  const double seconds = SecondsSince(start);
  if (output) *output = process.readAllStandardOutput();
  return seconds;
}

// The files a finder listed in groups of identical files (one per line, groups apart by an
// empty line) minus the groups: how many it would select.
int DuplicatesIn(const QByteArray& groups) {
  int files = 0;
  int runs = 0;
  bool inGroup = false;
  for (const QByteArray& line : groups.split('\n')) {
    if (line.isEmpty()) {
      inGroup = false;
      continue;
    }
    ++files;
    if (!inGroup) ++runs;
    inGroup = true;
  }
  return files - runs;
}

void BenchSelection() {
  constexpr int kRows = 100000;
  std::mt19937 random(1321);
  std::vector<TDuplicateRow> rows(kRows);
  for (int i = 0; i < kRows; ++i) {
    // Four fifths unique; the rest spread over groups of about three.
    const std::uint32_t key = i % 5 == 0 ? 1000000u + random() % (kRows / 15) : std::uint32_t(i);
    TDigest digest{};
    for (int b = 0; b < 4; ++b) digest[b] = static_cast<std::uint8_t>(key >> (8 * b));
    digest[15] = static_cast<std::uint8_t>(random());  // spread within the index's buckets
    if (i % 5 == 0) digest[15] = 0;
    rows[i] = {digest, TFileIdentity{1, static_cast<std::uint64_t>(i + 1)}};
  }
  double best = 1e9;
  std::size_t selected = 0;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    TDuplicateSelector selector;
    selected = 0;
    for (int i = 0; i < kRows; ++i) {
      selector.AddRow(rows[i].Digest, rows[i].Identity);
      if (i % 100 == 99 || i == kRows - 1) selected += selector.TakeChanges().Selected.size();
    }
    best = std::min(best, SecondsSince(start));
  }
  std::printf("duplicate selection, 100000 rows:  %8.4f s (best of 5), %zu selected\n", best,
              selected);
}

// Points a window at the tree, with "Flat View" down.
void ChooseTree(TUniversalExplorerForm& window, const char* tree) {
  window.show();
  QString folder = QFile::decodeName(tree);
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  const QModelIndex index = Control<QFileSystemModel>(window, "FileTreeModel")->index(folder);
  Control<QTreeView>(window, "FileTreeView")->setCurrentIndex(index);
  Control<TGlyphButton>(window, "rcFoldersBtn")->setChecked(true);
  // Every pass here reads its files: remembered digests are timed on their own.
  Control<QAction>(window, "rememberDigestsMnu")->setChecked(false);
}

// Rounds of the comparisons that decide the targets: on a machine shared with other work one
// run of either side can be slowed by a neighbour, so each side runs this often, in turns, and
// the best runs are compared.
constexpr int kRounds = 3;

// The duplicate finders; then, in turns, jdupes and the window's flat listing followed by
// "Select Dupes", from the click on the folder to the selection (each listing makes new rows,
// without digests).
void BenchFindDuplicates(const char* tree) {
  const QString root = QFile::decodeName(tree);
  QByteArray groups;
  const double fdupes = RunPeer(QStringLiteral("fdupes"), {QStringLiteral("-r"), root}, &groups);
  if (fdupes > 0)
    std::printf("%-34s %8.3f s, %d duplicates\n", "fdupes -r", fdupes, DuplicatesIn(groups));
  const double rmlint = RunPeer(QStringLiteral("rmlint"),
                                {QStringLiteral("-o"), QStringLiteral("fdupes"), root}, &groups);
  if (rmlint > 0)
    std::printf("%-34s %8.3f s, %d duplicates\n", "rmlint -o fdupes", rmlint, DuplicatesIn(groups));

  TUniversalExplorerForm window;
  ChooseTree(window, tree);
  const TFileListView& list = *Control<TFileListView>(window, "FileListView");
  TGlyphButton* selectDupes = Control<TGlyphButton>(window, "selectDupesBtn");
  double bestJdupes = -1;
  double bestWindow = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const double jdupes = RunPeer(QStringLiteral("jdupes"), {QStringLiteral("-r"), root}, &groups);
    if (jdupes > 0) {
      std::printf("%-34s %8.3f s, %d duplicates\n", "jdupes -r", jdupes, DuplicatesIn(groups));
      if (bestJdupes < 0 || jdupes < bestJdupes) bestJdupes = jdupes;
    }
    const auto start = std::chrono::steady_clock::now();
    const double stall = LongestStallMs([&] {
      window.FileTreeViewClick();
      selectDupes->click();
    });
    const double seconds = SecondsSince(start);
    bestWindow = std::min(bestWindow, seconds);
    int digested = 0;
    const TFileListModel& model = *list.Model();
    for (int row = 0; row < model.rowCount(); ++row) digested += model.Record(row)->HasDigest();
    std::printf("%-34s %8.3f s, %d selected, %d of %d files digested, longest stall %.1f ms\n",
                "window: Flat View + Select Dupes", seconds, list.SelectedCount(), digested,
                model.rowCount(), stall);
  }
  if (bestJdupes > 0)
    std::printf("best window / best jdupes:          %8.2f x (%.3f s / %.3f s)\n",
                bestWindow / bestJdupes, bestWindow, bestJdupes);
}

// The commands that pick files by their copies, on the digests "Show Hashes" left: "Select
// Dupes" under each keep rule, "Select Unique" with and without a reference folder (the tree's
// first folder) and "Select Dupe Folders", in turns, each against the plain "Select Dupes" of
// the same round. The digests are shared, so the rules cost what deciding costs.
void BenchKeepRules(TUniversalExplorerForm& window, const char* tree) {
  const TFileListView& list = *Control<TFileListView>(window, "FileListView");
  QByteArray reference;
  if (const QStringList folders =
          QDir(QFile::decodeName(tree)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
      !folders.isEmpty())
    reference = QFile::encodeName(QDir(QFile::decodeName(tree)).filePath(folders.first()));
  struct TVariant {
    const char* Name;
    const char* RuleItem;
    bool AvoidCopyNames;
    TCopyCommand Command;
    bool WithReference;
  };
  const TVariant variants[] = {
      {"Select Dupes (last in list order)", "keepLastMnu", false, TCopyCommand::Dupes, false},
      {"Select Dupes, keep the oldest", "keepOldestMnu", false, TCopyCommand::Dupes, false},
      {"Select Dupes, keep the newest", "keepNewestMnu", false, TCopyCommand::Dupes, false},
      {"Select Dupes, keep shortest path", "keepShortestMnu", false, TCopyCommand::Dupes, false},
      {"Select Dupes, avoid copy names", "keepLastMnu", true, TCopyCommand::Dupes, false},
      {"Select Dupes, reference folder", "keepLastMnu", false, TCopyCommand::Dupes, true},
      {"Select Unique", "keepLastMnu", false, TCopyCommand::Unique, false},
      {"Select Unique, reference folder", "keepLastMnu", false, TCopyCommand::Unique, true},
      {"Select Dupe Folders", "keepLastMnu", false, TCopyCommand::DupeFolders, false},
  };
  constexpr std::size_t kVariants = std::size(variants);
  double best[kVariants];
  int selected[kVariants] = {};
  std::fill(std::begin(best), std::end(best), 1e9);
  QAction* avoid = Control<QAction>(window, "avoidCopyNamesMnu");
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < kVariants; ++i) {
      const TVariant& variant = variants[i];
      Control<QAction>(window, variant.RuleItem)->trigger();
      if (avoid->isChecked() != variant.AvoidCopyNames) avoid->trigger();
      if (variant.WithReference && !reference.isEmpty()) window.AddReferenceFolder(reference);
      const auto start = std::chrono::steady_clock::now();
      window.RunCopyCommand(variant.Command);
      best[i] = std::min(best[i], SecondsSince(start));
      selected[i] = list.SelectedCount();
      if (variant.WithReference)
        for (QAction* item :
             Control<QMenu>(window, "keepRulesMnu")->findChildren<QAction*>("referenceFolderMnu"))
          if (item->isChecked()) item->trigger();  // unchecked: no reference any more
    }
  }
  for (std::size_t i = 0; i < kVariants; ++i)
    std::printf("window: %-34s %8.3f s, %6d selected, %5.2f x Select Dupes\n", variants[i].Name,
                best[i], selected[i], best[i] / best[0]);
}

void BenchWindow(const char* tree, const QString& listFile) {
  TUniversalExplorerForm window;
  ChooseTree(window, tree);
  const TFileListView& list = *Control<TFileListView>(window, "FileListView");
  TGlyphButton* showHashes = Control<TGlyphButton>(window, "showHashesBtn");
  TGlyphButton* selectDupes = Control<TGlyphButton>(window, "selectDupesBtn");
  auto start = std::chrono::steady_clock::now();
  double stall = LongestStallMs([&] { window.FileTreeViewClick(); });
  const int rows = list.Model()->rowCount();
  std::printf("window: listing %d rows            %8.2f s, longest stall %6.1f ms\n", rows,
              SecondsSince(start), stall);
  // In turns with md5sum; pressing the button again digests every file again.
  double bestMd5sum = 1e9;
  double bestHashes = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const double md5sum = RunMd5sum(listFile);
    Report("md5sum", md5sum, -1);
    bestMd5sum = std::min(bestMd5sum, md5sum);
    if (showHashes->isChecked()) showHashes->click();
    start = std::chrono::steady_clock::now();
    stall = LongestStallMs([&] { showHashes->click(); });
    const double seconds = SecondsSince(start);
    bestHashes = std::min(bestHashes, seconds);
    Report("window: Show Hashes", seconds, md5sum);
    std::printf("window: Show Hashes longest stall   %8.1f ms\n", stall);
  }
  Report("window: best Show Hashes", bestHashes, bestMd5sum);
  start = std::chrono::steady_clock::now();
  stall = LongestStallMs([&] { selectDupes->click(); });
  std::printf("window: Select Dupes after hashes   %8.3f s, longest stall %6.1f ms, %d selected\n",
              SecondsSince(start), stall, list.SelectedCount());
  BenchKeepRules(window, tree);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], kShowHashesRun) == 0) return ShowHashesRun(argc, argv);
  const bool onlyRemembered = argc >= 3 && std::strcmp(argv[1], "--remembered") == 0;
  if (onlyRemembered) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [--remembered] TREE\n", argv[0]);
    return 2;
  }
  if (::nftw(argv[1], Collect, 64, FTW_PHYS) != 0 || gFiles.empty()) {
    std::fprintf(stderr, "no files under %s\n", argv[1]);
    return 1;
  }
  std::printf("%zu files, %.1f MB\n", gFiles.size(), static_cast<double>(gBytes) / 1e6);

  QTemporaryFile list;
  if (!list.open()) return 1;
  for (const QByteArray& file : gFiles) list.write(file + '\0');
  list.flush();

  RunMd5sum(list.fileName());  // warms the page cache
  const double md5sum = RunMd5sum(list.fileName());
  Report("md5sum", md5sum, -1);
  if (onlyRemembered) {
    QCoreApplication app(argc, argv);
    BenchRememberedDigests(argv[1], std::min(md5sum, RunMd5sum(list.fileName())));
    return 0;
  }

  for (const std::size_t readSize : {8u << 10, 64u << 10, 128u << 10, 256u << 10, 1u << 20}) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t failed = 0;
    for (const QByteArray& file : gFiles) failed += !GetFileMD5(file, nullptr, readSize);
    char what[64];
    std::snprintf(what, sizeof(what), "GetFileMD5 (libcrypto), %4zu KiB", readSize >> 10);
    Report(what, SecondsSince(start), md5sum);
    if (failed) std::printf("  %zu files failed\n", failed);
  }
  for (const std::size_t readSize : {8u << 10, 128u << 10}) {
    const auto start = std::chrono::steady_clock::now();
    for (const QByteArray& file : gFiles) QtMD5(file, readSize);
    char what[64];
    std::snprintf(what, sizeof(what), "QCryptographicHash, %4zu KiB", readSize >> 10);
    Report(what, SecondsSince(start), md5sum);
  }
  // Once more at the chosen size, so the order of the runs does not decide.
  const double again = RunMd5sum(list.fileName());
  const auto start = std::chrono::steady_clock::now();
  for (const QByteArray& file : gFiles) GetFileMD5(file);
  Report("md5sum (again)", again, -1);
  Report("GetFileMD5 as built (again)", SecondsSince(start), again);
  char what[64];
  std::snprintf(what, sizeof(what), "GetFileMD5 on %u threads", DefaultRowWorkers());
  Report(what, DigestOnWorkers(DefaultRowWorkers()), again);

  BenchSelection();

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QTemporaryDir cacheHome;
  if (!cacheHome.isValid()) return 1;
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
  QApplication app(argc, argv);
  BenchFindDuplicates(argv[1]);
  BenchWindow(argv[1], list.fileName());
  BenchRememberedDigests(argv[1], std::min(RunMd5sum(list.fileName()), RunMd5sum(list.fileName())));
  return 0;
}
