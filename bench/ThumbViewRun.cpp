// Thumbnails through the real window, and the resident memory they cost.
//
// The window lists the folder; the resident size then is the listing's own cost. The kernel's
// peak (VmHWM) is reset to it (`echo 5 > /proc/self/clear_refs`), "Show Thumbs" goes down, the
// list is scrolled a page at a time from the first row to the last, waiting at each page until
// every row in view has its picture, and then the timeline is zoomed out over all the files,
// waiting until the workers have nothing left to do for the tiles it draws. The peak of the
// whole scenario, less the listing's cost, must stay within the window's picture budget and a
// margin for everything else a shown list and timeline hold (scaled cells, tile caches, the
// decoders' working memory, the workers' heaps).

#include "ThumbViewRun.h"

#include "BenchWindow.h"

#include "core/WorkerThreadQueue.h"
#include "explorer/ControlPager.h"
#include "explorer/FileListModel.h"
#include "explorer/FileListView.h"
#include "explorer/UniversalExplorerForm.h"
#include "graph/VeskoraXGraphUtils.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWindow>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Beyond the picture budget: what a shown list and timeline may hold besides the pictures.
constexpr double kMarginMiB = 150;
// Generous: a page of rows is a handful of pictures, the timeline at most every file.
constexpr int kPageTimeoutMs = 120'000;
constexpr int kTimelineTimeoutMs = 900'000;

constexpr double kMiB = 1024.0 * 1024.0;

// A "Vm…:" line of /proc/self/status in MiB; 0 when missing.
double StatusMiB(const char* key) {
  const std::string prefix = std::string(key) + ":";
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
  return 0;
}

// Sets the kernel's resident peak of this process back to its present resident size.
bool ResetResidentPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

// Runs the event loop (paints, the workers' notices, timers) until `done` or the time-out.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

void Settle(int ms) {
  WaitUntil([] { return false; }, ms);
}

bool HasPicture(const TFileRecord* record) { return record->Thumbnail != nullptr; }

// Every row the list's viewport shows has its picture. The rows looked at are marked in `seen`,
// so that the run can tell whether the pages together covered the whole list.
bool RowsInViewHavePictures(const TFileListView& list, std::vector<bool>& seen) {
  const TFileListModel& model = *list.Model();
  const int height = list.viewport()->height();
  const int first = list.indexAt(QPoint(1, 1)).row();
  if (first < 0) return true;
  int last = list.indexAt(QPoint(1, height - 2)).row();
  if (last < 0) last = model.rowCount() - 1;
  for (int row = first; row <= last; ++row) {
    seen[std::size_t(row)] = true;
    if (!HasPicture(model.Record(row))) return false;
  }
  return true;
}

bool ThumbnailsIdle(const TUniversalExplorerForm& window) {
  return window.ThumbnailsFinished() == window.ThumbnailsRequested();
}

void ScrollListPageByPage(TUniversalExplorerForm& window, TThumbViewRun& run) {
  TFileListView& list = *Control<TFileListView>(window, "FileListView");
  QScrollBar& bar = *list.verticalScrollBar();
  std::vector<bool> seen(std::size_t(list.Model()->rowCount()), false);
  bar.setValue(0);
  for (;;) {
    ++run.Pages;
    if (!WaitUntil([&] { return RowsInViewHavePictures(list, seen); }, kPageTimeoutMs))
      ++run.PagesTimedOut;
    if (bar.value() >= bar.maximum()) break;
    bar.setValue(std::min(bar.value() + bar.pageStep(), bar.maximum()));
  }
  run.RowsSeen = int(std::count(seen.begin(), seen.end(), true));
}

// Zooms the timeline out over every file and waits until a paint asks for nothing more and the
// workers are idle. A tile hidden under later ones is not drawn and asks for nothing.
void ShowWholeTimeline(TUniversalExplorerForm& window, TThumbViewRun& run) {
  QWidget* panel = Control<QWidget>(window, "VisViewPanel");
  Control<TControlPager>(window, "MainControlBar")->SetCurrentIndex(1);
  WaitUntil([&] { return panel->isVisible(); }, 10'000);
  Settle(50);  // the panel's layout
  QSlider* scale = Control<QSlider>(window, "timelineScaleTrackBar");
  scale->setValue(scale->minimum());
  window.ZoomTimelineToFitAll();

  // Each round: a paint, which asks for the pictures its tiles lack; the workers make them; the
  // window takes them (within its repaint interval). Done when a paint asks for nothing new.
  const QDeadlineTimer deadline(kTimelineTimeoutMs);
  for (;;) {
    const std::int32_t requested = window.ThumbnailsRequested();
    panel->repaint();
    Settle(20);  // the workers are woken right after the paint
    if (window.ThumbnailsRequested() == requested && ThumbnailsIdle(window)) break;
    if (!WaitUntil([&] { return ThumbnailsIdle(window); },
                   std::max<int>(1, int(deadline.remainingTime()))) ||
        deadline.hasExpired()) {
      run.TimelineTimedOut = true;
      break;
    }
    Settle(100);
  }

  for (const TNWNode* item : window.Timeline()->Items()) {
    ++run.Tiles;
    if (!item->OnScreen) continue;
    ++run.TilesOnScreen;
    if (item->Data && HasPicture(item->Data)) ++run.TilesWithPicture;
  }
}

}  // namespace

TThumbViewRun RunThumbView(const QString& folder) {
  TThumbViewRun run;
  QTemporaryDir cache;
  const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
  {
    TUniversalExplorerForm window;
    window.show();
    WaitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10'000);

    Control<TGlyphButton>(window, "rcFoldersBtn")->setChecked(false);
    const QModelIndex index = Control<QFileSystemModel>(window, "FileTreeModel")->index(folder);
    if (index.isValid()) {
      Control<QTreeView>(window, "FileTreeView")->setCurrentIndex(index);
      window.FileTreeViewClick();
      WaitUntil([&] { return !window.TaskRunning(); }, 600'000);
      run.Rows = Control<TFileListView>(window, "FileListView")->Model()->rowCount();
    }
    run.Ran = run.Rows > 0;
    if (run.Ran) {
      Settle(200);  // the listing's repaints
      run.ListingMiB = StatusMiB("VmRSS");
      run.PeakFromHwm = ResetResidentPeak();
      run.PeakMiB = run.ListingMiB;
      // Without a resettable kernel peak, the resident size is sampled while the event loop
      // runs, which it does throughout the scenario's waits.
      QTimer sampler;
      sampler.setInterval(10);
      QObject::connect(&sampler, &QTimer::timeout,
                       [&] { run.PeakMiB = std::max(run.PeakMiB, StatusMiB("VmRSS")); });
      if (!run.PeakFromHwm) sampler.start();

      const auto start = std::chrono::steady_clock::now();
      Control<TGlyphButton>(window, "showThumbsBtn")->setChecked(true);
      window.ShowThumbsToggled();
      TFileListView& list = *Control<TFileListView>(window, "FileListView");
      // The first paint finds the rows too low for the column; they grow right after it.
      WaitUntil([&] { return list.RowHeight() == list.columnWidth(fcThumbnail); }, 10'000);
      ScrollListPageByPage(window, run);
      run.ListSeconds = SecondsSince(start);
      ShowWholeTimeline(window, run);
      run.Seconds = SecondsSince(start);
      run.Pictures = window.ThumbnailsFinished();

      sampler.stop();
      run.PeakMiB =
          run.PeakFromHwm ? StatusMiB("VmHWM") : std::max(run.PeakMiB, StatusMiB("VmRSS"));
      run.BudgetBytes = TUniversalExplorerForm::kThumbnailMemoryBudget;
      run.HeldBytes = window.ThumbnailMemoryHeld();
    }
  }
  if (cacheBefore.isNull())
    qunsetenv("XDG_CACHE_HOME");
  else
    qputenv("XDG_CACHE_HOME", cacheBefore);
  // What the window freed goes back to the system, so that figures taken after this run start
  // from a trimmed heap rather than from the window's leftovers.
  ::malloc_trim(0);
  return run;
}

bool PrintThumbViewRun(const TThumbViewRun& run) {
  if (!run.Ran) {
    std::printf("window: the folder could not be listed\n");
    return false;
  }
  const double budgetMiB = double(run.BudgetBytes) / kMiB;
  const double above = run.PeakMiB - run.ListingMiB;
  const double limit = budgetMiB + kMarginMiB;
  std::printf("window: %d rows listed, resident after the listing %.0f MiB (VmRSS)\n", run.Rows,
              run.ListingMiB);
  std::printf(
      "window: Show Thumbs, list scrolled over %d pages (%d rows seen, %d pages timed "
      "out) in %.1f s; timeline %d of %d tiles on screen, %d with pictures%s\n",
      run.Pages, run.RowsSeen, run.PagesTimedOut, run.ListSeconds, run.TilesOnScreen, run.Tiles,
      run.TilesWithPicture, run.TimelineTimedOut ? " (timed out)" : "");
  std::printf("window: %d pictures in %.1f s, %.1f/s\n", run.Pictures, run.Seconds,
              run.Seconds > 0 ? run.Pictures / run.Seconds : 0.0);
  std::printf(
      "window: peak resident %.0f MiB (%s), pictures held at the end %.0f MiB, "
      "budget %.0f MiB\n",
      run.PeakMiB,
      run.PeakFromHwm ? "VmHWM after clear_refs"
                      : "VmRSS sampled every 10 ms: clear_refs could not be written",
      double(run.HeldBytes) / kMiB, budgetMiB);
  const bool within = above <= limit;
  std::printf("peak above listing %.0f MiB, limit budget + 150 MiB = %.0f MiB: %s\n", above, limit,
              within ? "within" : "OVER");
  return within;
}
