// "List to Clipboard" with a million selected rows, through the real window: how long the
// command holds the window, how long each clipboard format takes when a program asks for it,
// and the process's resident memory around each step (VmRSS, and VmHWM reset before each step
// where the kernel allows it). Then the list is cleared, as a new listing does, and a format is
// asked for again: the clipboard must not depend on the freed records.
//
// Run a Release build: bench_clipboard [rows]   (default 1000000; uses the offscreen platform
// unless QT_QPA_PLATFORM says otherwise).

#include "BenchRecords.h"
#include "BenchWindow.h"
#include "core/ClipboardFormats.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

double StatusMiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qstrlen(field)).trimmed().split(' ')[0].toDouble() / 1024;
  return -1;
}

// Starts a new peak: VmHWM falls to the current resident size (Linux's clear_refs "5").
bool ResetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

void Memory(const char* when) {
  std::printf("  %-40s rss %8.1f MiB   peak %8.1f MiB\n", when, StatusMiB("VmRSS:"),
              StatusMiB("VmHWM:"));
}

// This thread's processor time and the process's minor page faults so far: on a busy machine
// the wall time says little, and every page a rendering touches for the first time is a fault.
struct TCost {
  double Cpu;
  long Faults;
};
TCost CostNow() {
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return {double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9, usage.ru_minflt};
}
void PrintCost(const TCost& since) {
  const TCost now = CostNow();
  std::printf("  %-40s cpu %7.3f s   minor faults %ld\n", "", now.Cpu - since.Cpu,
              now.Faults - since.Faults);
}

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rows = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 1000000;
  std::printf("clipboard benchmark, %d rows, load average %.2f\n", rows, LoadAverage());

  TUniversalExplorerForm window;
  window.show();
  QApplication::processEvents();
  TFileListView& list = *Control<TFileListView>(window, "FileListView");
  {
    auto records = bench::MakeRecords(rows, true);
    TFileListModel& model = *list.Model();
    for (std::size_t first = 0; first < records.size(); first += 2000) {
      std::vector<std::unique_ptr<TFileRecord>> batch;
      for (std::size_t i = first; i < std::min(records.size(), first + 2000); ++i)
        batch.push_back(std::move(records[i]));
      model.AppendRows(std::move(batch));
    }
    // Sorted by name, as a user would look at it: the records lie scattered in list order.
    model.SortBy(fcName, Qt::AscendingOrder);
  }
  list.selectAll();
  QApplication::processEvents();
  std::printf("selected rows: %d\n", list.SelectedCount());
  const bool peaks = ResetPeak();
  if (!peaks) std::printf("(the peak cannot be reset here: peaks are the process's so far)\n");
  Memory("before the command");

  auto start = std::chrono::steady_clock::now();
  const std::size_t selected = list.SelectedRecords().size();
  std::printf("%-44s %10.3f s   (%zu records)\n", "the list's walk over its selection alone",
              SecondsSince(start), selected);
  // The snapshot alone, without the clipboard.
  {
    const std::vector<TFileRecord*> records = list.SelectedRecords();
    const TCost cost = CostNow();
    start = std::chrono::steady_clock::now();
    TClipboardRows snapshot(
        records, {fcName, fcType, fcSize, fcCreated, fcModified, fcAccessed, fcHash, fcPath},
        QStringList(8, QStringLiteral("C")));
    std::printf("%-44s %10.3f s   (%.1f MiB held)\n", "the snapshot alone, every column",
                SecondsSince(start), double(snapshot.SnapshotBytes()) / 1048576.0);
    PrintCost(cost);
  }
  const TCost commandCost = CostNow();
  start = std::chrono::steady_clock::now();
  window.ListSelectedToClipboard();
  const double command = SecondsSince(start);
  std::printf("%-44s %10.3f s   (target <= 0.1 s)\n", "List to Clipboard (the command)", command);
  PrintCost(commandCost);
  Memory("after the command");

  QClipboard* clipboard = QApplication::clipboard();
  auto ask = [&](const char* format) {
    if (peaks) ResetPeak();
    const TCost cost = CostNow();
    const auto begin = std::chrono::steady_clock::now();
    const QByteArray bytes = clipboard->mimeData()->data(QString::fromLatin1(format));
    const double seconds = SecondsSince(begin);
    std::printf("%-44s %10.3f s   (target <= 2 s) %8.1f MiB\n",
                qPrintable(QStringLiteral("rendering %1").arg(QLatin1String(format))), seconds,
                bytes.size() / 1048576.0);
    PrintCost(cost);
    Memory("while the program holds it");
  };
  for (const char* format : {"text/csv", "text/plain", "text/html", "text/rtf", "application/rtf"})
    ask(format);

  // Copying again frees the first copy (its snapshot and the rendering it holds) in the command.
  {
    const TCost cost = CostNow();
    start = std::chrono::steady_clock::now();
    window.ListSelectedToClipboard();
    std::printf("%-44s %10.3f s   (target <= 0.1 s)\n",
                "List to Clipboard again, freeing the first", SecondsSince(start));
    PrintCost(cost);
    ask("text/rtf");
  }
  if (peaks) ResetPeak();
  Memory("bench let go, clipboard keeps the last");

  // A new listing frees the records; the clipboard keeps its rows.
  list.Model()->Clear();
  QApplication::processEvents();
  Memory("list cleared, records freed");
  ask("text/csv");
  std::printf("%-44s %10.2f\n", "load average (1 min) at the end", LoadAverage());
  return 0;
}
