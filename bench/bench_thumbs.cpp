// Thumbnail throughput of the worker pipeline against ImageMagick, and the memory thumbnails
// cost in the real window.
//
//   bench_thumbs FOLDER [RUNS]
//
// The window needs no display: the program runs under QT_QPA_PLATFORM=offscreen, which it sets
// when the variable is unset.
//
// FOLDER holds the pictures (make_photos.sh makes 500 JPEG photos of 4000 x 3000). The files
// are read once to warm the page cache. First, in a fresh process, the window lists FOLDER,
// "Show Thumbs" goes down, the list is scrolled from the first row to the last and the
// timeline zoomed out over every file (ThumbViewRun.cpp): prints the resident size after the
// listing, the peak above it against the window's picture budget + 150 MiB, and pictures per
// second through the window. Then, RUNS times (default 1), each with an empty
// thumbnail cache of its own so that every picture is really made: the queue with one worker,
// the queue with the window's four workers, and `convert -thumbnail 1024x1024` once per file,
// one after the other, as a user would run it. Prints pictures per second for each, the
// ratios (four workers to one, four workers to convert) as medians over the runs, and the
// pixel bytes 1,000 pictures at 1024 pixels would take if all were held.

#include "ThumbViewRun.h"

#include "core/FileRecord.h"
#include "core/ImageFetchThread.h"
#include "core/WorkerThreadQueue.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct TPipelineRun {
  double Seconds = 0;
  double PictureMiBPer1000 = 0;
  int Pictures = 0;
};

// All files through the queue with `workers` threads, into a fresh cache folder.
TPipelineRun RunPipeline(const QStringList& files, int workers) {
  QTemporaryDir cache;
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
  std::vector<std::unique_ptr<TFileRecord>> records;
  for (const QString& file : files) records.push_back(MakeFileRecord(QFile::encodeName(file)));

  TWorkerThreadQueue queue;
  QObject window;
  std::vector<std::unique_ptr<TImageFetchThread>> threads;
  for (int index = 0; index < workers; ++index) {
    threads.push_back(std::make_unique<TImageFetchThread>(&window, &queue));
    threads.back()->start();
  }
  // The pictures are taken as they come and dropped, as a window within its budget would let
  // them go; what they would take if all were held is counted.
  TPipelineRun run;
  double pictureBytes = 0;
  const auto take = [&] {
    for (const auto& finished : queue.TakeFinishedPictures()) {
      pictureBytes += double(finished.Picture.sizeInBytes());
      ++run.Pictures;
    }
  };
  const auto start = std::chrono::steady_clock::now();
  for (const auto& record : records) queue.Enqueue(record.get());
  queue.WakeWorkers();
  while (queue.Finished() < queue.Requested()) {
    QThread::msleep(2);
    take();
  }
  run.Seconds = SecondsSince(start);
  threads.clear();
  QCoreApplication::removePostedEvents(&window);
  take();
  const double per1000 = run.Pictures ? 1000.0 / run.Pictures : 0;
  run.PictureMiBPer1000 = pictureBytes / (1024.0 * 1024.0) * per1000;
  return run;
}

double RunConvert(const QStringList& files) {
  QTemporaryDir out;
  const auto start = std::chrono::steady_clock::now();
  int index = 0;
  for (const QString& file : files) {
    const QString target = out.filePath(QString::number(index++) + QStringLiteral(".jpg"));
    if (QProcess::execute(QStringLiteral("convert"), {file, QStringLiteral("-thumbnail"),
                                                      QStringLiteral("1024x1024"), target}) != 0) {
      std::fprintf(stderr, "convert failed on %s\n", qPrintable(file));
      return -1;
    }
  }
  return SecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_thumbs FOLDER [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  QStringList files;
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
    files += folder.filePath(name);
  if (files.isEmpty()) {
    std::fprintf(stderr, "no files in %s\n", argv[1]);
    return 2;
  }
  for (const QString& file : files) {  // warm the page cache
    QFile warm(file);
    if (warm.open(QIODevice::ReadOnly)) warm.readAll();
  }
  std::printf("%lld files, %d run(s), %d cores\n", static_cast<long long>(files.size()), runs,
              QThread::idealThreadCount());
  std::fflush(stdout);

  // Before the throughput runs, whose freed pictures would otherwise be part of the heap the
  // window starts from and hide its growth.
  const TThumbViewRun window = RunThumbView(folder.absolutePath());
  PrintThumbViewRun(window);
  if (!window.Ran) return 1;
  std::fflush(stdout);

  std::vector<double> one, four, convert, ratioFourOne, ratioFourConvert;
  TPipelineRun last;
  for (int run = 0; run < runs; ++run) {
    const TPipelineRun single = RunPipeline(files, 1);
    last = RunPipeline(files, 4);
    const double convertSeconds = RunConvert(files);
    if (convertSeconds < 0) return 1;
    const double n = double(files.size());
    one.push_back(n / single.Seconds);
    four.push_back(n / last.Seconds);
    convert.push_back(n / convertSeconds);
    ratioFourOne.push_back(four.back() / one.back());
    ratioFourConvert.push_back(four.back() / convert.back());
    std::printf("run %d: one worker %.1f/s, four workers %.1f/s, convert %.1f/s (%d pictures)\n",
                run + 1, one.back(), four.back(), convert.back(), last.Pictures);
    std::fflush(stdout);
  }
  std::printf("pictures per second, median: one worker %.1f, four workers %.1f, convert %.1f\n",
              Median(one), Median(four), Median(convert));
  std::printf("four workers / one worker: %.2fx (target 1.7x)\n", Median(ratioFourOne));
  std::printf("four workers / convert: %.2fx (target 1.0x)\n", Median(ratioFourConvert));
  std::printf(
      "pixels per 1,000 pictures at 1024 pixels: %.0f MiB (what holding them all would take)\n",
      last.PictureMiBPer1000);
  return 0;
}
