// Scans a folder tree with the program's own scan (listing, records, icons, the package
// database lookup, and hand-over into one vector the way the list keeps its rows), once with
// one reader and once with the default readers, and times it against
// `find TREE -printf '%s %T@ %A@ %C@ %p\n' > /dev/null`, `du -s TREE` and
// `ncdu -0 -o /dev/null TREE` in the same run, all with warm caches (a missing peer is skipped
// with a line saying so). Also measures how much the process grows per listed row beyond the bytes
// of the paths themselves. Wall times are the target; CPU times (user + system, the scan's own and
// find's as a child) are printed beside them because they stay meaningful on a machine that is busy
// with other work.
//
// Then the whole path through the window, offscreen: the folder's listing as a click on it
// runs it (worker, batches applied on the interface thread, icons, the closing status text),
// timed from the call until it returns with the "Viewing" text, against the same find time.
// A 10 ms timer records the longest gap between two turns of the event loop while the scan
// runs: the window must repaint and take a click on Cancel well within a quarter second.
//
// With --cold, the page cache is dropped before every timed run of find and of the window
// (root only; skipped with a line otherwise), so both read the tree's metadata from the disk.
//
//   bench_scan TREE [RUNS] [--cold]     (RUNS defaults to 3; medians are printed)

#include "BenchWindow.h"
#include "containers/StringIndex.h"
#include "core/FileTypeIndex.h"
#include "core/FolderScan.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"
#include "platform/BlockDevices.h"
#include "platform/IconTheme.h"
#include "platform/ProtectedFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QTimer>
#include <QTreeView>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class TKeepSink : public TScanSink {
 public:
  void OnBatch(TScanBatch&& batch) override {
    Rows.insert(Rows.end(), std::make_move_iterator(batch.Rows.begin()),
                std::make_move_iterator(batch.Rows.end()));
    Types += batch.Types.size();
  }
  void OnProgress(int, int) override { ++Progress; }

  std::vector<std::unique_ptr<TFileRecord>> Rows;
  std::size_t Types = 0;
  int Progress = 0;
};

std::int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

double CpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string LoadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five, fifteen;
  loadavg >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct TScanResult {
  double Seconds = 0;
  double Cpu = 0;
  std::size_t Rows = 0;
  std::int64_t PathBytes = 0;
  std::int64_t Growth = 0;  // resident bytes gained while the rows are held
};

TScanResult ScanOnce(const QByteArray& tree, const TFileTypeIndex& types, int readers) {
  TScanOptions options;
  options.FlatView = options.ShowHidden = options.ShowSystem = options.ShowProtected = true;
  std::atomic<bool> cancelled{false};
  TKeepSink sink;
  ::malloc_trim(0);
  const std::int64_t before = ResidentBytes();
  const double cpuStart = CpuSeconds(RUSAGE_SELF);
  const auto start = std::chrono::steady_clock::now();
  TFolderScan scan(tree, options, types, cancelled, sink);
  if (readers > 0) scan.SetReaders(readers);
  scan.ScanFolderTree();
  TScanResult result;
  result.Seconds = Seconds(std::chrono::steady_clock::now() - start);
  result.Cpu = CpuSeconds(RUSAGE_SELF) - cpuStart;
  result.Growth = ResidentBytes() - before;
  result.Rows = sink.Rows.size();
  for (const auto& row : sink.Rows) result.PathBytes += row->Path.size();
  return result;
}

// Wall and CPU seconds of one run of a peer's command.
std::pair<double, double> PeerOnce(const std::string& command) {
  const double cpuStart = CpuSeconds(RUSAGE_CHILDREN);
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return {Seconds(std::chrono::steady_clock::now() - start),
          CpuSeconds(RUSAGE_CHILDREN) - cpuStart};
}

std::string FindCommand(const std::string& tree) {
  return "find '" + tree + "' -printf '%s %T@ %A@ %C@ %p\\n' > /dev/null";
}

bool HasProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}

struct TWindowResult {
  double Seconds = 0;
  int Rows = 0;
  double MaxGapMs = 0;  // longest time between two event-loop turns while the scan ran
  bool Viewing = false;
};

// Writes back dirty pages and drops the page, dentry and inode caches; false where the process
// may not (it needs root).
bool DropCaches() {
  ::sync();
  FILE* control = std::fopen("/proc/sys/vm/drop_caches", "w");
  if (control == nullptr) return false;
  const bool written = std::fputs("3\n", control) >= 0;
  return std::fclose(control) == 0 && written;
}

TWindowResult WindowOnce(TUniversalExplorerForm& window) {
  // The previous run's rows are freed outside the timing: a first click has none to free.
  Control<TFileListView>(window, "FileListView")->Model()->Clear();
  ::malloc_trim(0);
  TWindowResult result;
  QElapsedTimer sinceTick;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const double gap = double(sinceTick.nsecsElapsed()) / 1e6;
    sinceTick.start();
    if (window.TaskRunning()) result.MaxGapMs = std::max(result.MaxGapMs, gap);
  });
  ticker.start();
  sinceTick.start();
  const auto start = std::chrono::steady_clock::now();
  window.FileTreeViewClick();
  result.Seconds = Seconds(std::chrono::steady_clock::now() - start);
  ticker.stop();
  result.Rows = Control<TFileListView>(window, "FileListView")->Model()->rowCount();
  result.Viewing = window.StatusText().startsWith(QStringLiteral("Viewing "));
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetUpIconTheme();
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool cold = std::erase(args, std::string("--cold")) > 0;
  if (args.empty()) {
    std::fprintf(stderr, "usage: %s TREE [RUNS] [--cold]\n", argv[0]);
    return 2;
  }
  const std::string tree = args[0];
  const int runs = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 3;
  TFileTypeIndex types;
  FillFileTypeIndex(types);
  SystemProtectedFiles().IsProtected("/");  // read once per program run, not per scan

  struct TPeer {
    const char* Name;
    std::string Command;
    bool Present;
    std::vector<double> Times;
  };
  std::vector<TPeer> peers{
      {"du -s", "du -s '" + tree + "' > /dev/null", HasProgram("du"), {}},
      {"ncdu -0 -o", "ncdu -0 -o /dev/null '" + tree + "'", HasProgram("ncdu"), {}},
  };
  for (const TPeer& peer : peers) {
    if (!peer.Present) std::printf("%-15s skipped: not installed\n", peer.Name);
  }
  const QByteArray treeBytes = QByteArray::fromStdString(tree);
  std::printf("readers         %u by default (one per processor)\n",
              std::max(1u, std::thread::hardware_concurrency()));
  struct stat treeStat {};
  if (::stat(tree.c_str(), &treeStat) == 0)
    std::printf("tree device     %u:%u, %s\n", major(treeStat.st_dev), minor(treeStat.st_dev),
                IsRotationalDevice(treeStat.st_dev)
                    ? "rotational: one reader until its reads come back quicker than a seek"
                    : "not rotational");
  std::printf("load before     %s\n", LoadAverage().c_str());

  // Warm the caches for every side.
  PeerOnce(FindCommand(tree));
  ScanOnce(treeBytes, types, 0);

  std::vector<double> scanTimes, aloneTimes, findTimes, scanCpu, findCpu;
  TScanResult last;
  for (int run = 0; run < runs; ++run) {
    const auto [findWall, findCpuSeconds] = PeerOnce(FindCommand(tree));
    findTimes.push_back(findWall);
    findCpu.push_back(findCpuSeconds);
    for (TPeer& peer : peers) {
      if (peer.Present) peer.Times.push_back(PeerOnce(peer.Command).first);
    }
    aloneTimes.push_back(ScanOnce(treeBytes, types, 1).Seconds);
    last = ScanOnce(treeBytes, types, 0);
    scanTimes.push_back(last.Seconds);
    scanCpu.push_back(last.Cpu);
  }
  const double scan = Median(scanTimes);
  const double find = Median(findTimes);
  const double perRow = last.Rows ? double(last.Growth - last.PathBytes) / double(last.Rows) : 0.0;
  std::printf("rows            %zu\n", last.Rows);
  std::printf("scan median     %.3f s (one reader %.3f s)\n", scan, Median(aloneTimes));
  std::printf("find median     %.3f s\n", find);
  for (const TPeer& peer : peers) {
    if (peer.Present) std::printf("%-15s %.3f s median\n", peer.Name, Median(peer.Times));
  }
  std::printf("scan / find     %.2f (one reader %.2f)\n", scan / find, Median(aloneTimes) / find);
  std::printf("cpu: scan %.3f s, find %.3f s, ratio %.2f\n", Median(scanCpu), Median(findCpu),
              Median(scanCpu) / Median(findCpu));
  std::printf("bytes per row   %.1f beyond %.1f bytes of path\n", perRow,
              last.Rows ? double(last.PathBytes) / double(last.Rows) : 0.0);

  // The window lists everything the engine run above listed: flat, hidden, protected and the
  // system's folders included.
  TUniversalExplorerForm window;
  window.show();
  for (const char* name : {"rcFoldersBtn", "showHiddenBtn", "showProtectedBtn", "showOSFoldersBtn"})
    Control<TGlyphButton>(window, name)->setChecked(true);
  QString folder = QString::fromStdString(tree);
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  const QModelIndex index = Control<QFileSystemModel>(window, "FileTreeModel")->index(folder);
  Control<QTreeView>(window, "FileTreeView")->setCurrentIndex(index);
  if (window.SelectedFolder().isEmpty()) {
    std::fprintf(stderr, "the window cannot select %s\n", tree.c_str());
    return 1;
  }
  WindowOnce(window);  // warm: icons of the tree's types are made once per program run
  std::vector<double> windowTimes, gaps;
  TWindowResult lastWindow;
  for (int run = 0; run < runs; ++run) {
    lastWindow = WindowOnce(window);
    windowTimes.push_back(lastWindow.Seconds);
    gaps.push_back(lastWindow.MaxGapMs);
  }
  const double windowTime = Median(windowTimes);
  std::printf("window rows     %d%s\n", lastWindow.Rows,
              lastWindow.Viewing ? "" : "  (no closing Viewing text!)");
  std::printf("window median   %.3f s (click to the closing Viewing text)\n", windowTime);
  std::printf("window / find   %.2f (target at most 0.60)\n", windowTime / find);
  for (const TPeer& peer : peers) {
    if (peer.Present)
      std::printf("window / %-6s %.2f (target below 1.00 for du)\n", peer.Name,
                  windowTime / Median(peer.Times));
  }
  std::printf("load after      %s\n", LoadAverage().c_str());
  std::printf("loop gap        %.1f ms at most during the scan (median of runs), worst %.1f ms\n",
              Median(gaps), *std::max_element(gaps.begin(), gaps.end()));

  if (cold) {
    if (!DropCaches()) {
      std::printf("cold runs       skipped: the page cache cannot be dropped (needs root)\n");
      return 0;
    }
    std::vector<double> coldFind, coldWindow;
    for (int run = 0; run < runs; ++run) {
      DropCaches();
      coldFind.push_back(PeerOnce(FindCommand(tree)).first);
      DropCaches();
      coldWindow.push_back(WindowOnce(window).Seconds);
    }
    std::printf("cold find       %.3f s median\n", Median(coldFind));
    std::printf("cold window     %.3f s median\n", Median(coldWindow));
    std::printf("cold window / find %.2f (target at most 0.60)\n",
                Median(coldWindow) / Median(coldFind));
  }
  return 0;
}
