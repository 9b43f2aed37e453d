// Reading Taken dates, and what they cost in memory.
//
//   bench_taken [FOLDER]
//
// Makes 10,000 camera-sized JPEGs in FOLDER (a temporary folder when none is given; those an
// earlier run left there are used again): a real
// 1600 x 1200 JPEG whose EXIF block exiv2's API writes, with a different DateTimeOriginal in
// each, padded to 4 MB with a hole after its end as a camera file's size (the hole costs no
// disk). Warms the page cache, then reads every file's Taken date on one thread, as the list's
// reader does, and runs `exiv2 -g Exif.Photo.DateTimeOriginal -Pv` over the same files (in
// batches of 1,000 names per run), in turns, three times each; the best runs are compared.
// Skipped with a line when exiv2(1) is not installed. Last, the whole process's resident size
// per row: 10,000 read rows, then a million made-up rows all dated and a million undated.

#include "core/FileRecord.h"
#include "core/TakenDate.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace {

constexpr int kPictures = 10'000;
constexpr qint64 kCameraBytes = 4 << 20;

qint64 ResidentBytes() {
  QFile status(QStringLiteral("/proc/self/statm"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = status.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

bool MakePictures(const QByteArray& folder, std::vector<QByteArray>& paths) {
  QImage image(1600, 1200, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgb((x * 7 + y) & 0xFF, (x ^ y) & 0xFF, (x * y) & 0xFF));
  const QByteArray first = folder + "/first.jpg";
  if (!image.save(QString::fromUtf8(first), "JPG", 90)) return false;
  QFile source(QString::fromUtf8(first));
  if (!source.open(QIODevice::ReadOnly)) return false;
  const QByteArray jpeg = source.readAll();
  source.remove();
  for (int i = 0; i < kPictures; ++i) {
    const QByteArray path = folder + QByteArray("/DSC") + QByteArray::number(10000 + i) + ".JPG";
    // A folder made by an earlier run is used as it is.
    if (QFileInfo(QString::fromUtf8(path)).size() == kCameraBytes) {
      paths.push_back(path);
      continue;
    }
    {
      auto picture = Exiv2::ImageFactory::open(
          reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), long(jpeg.size()));
      picture->readMetadata();
      const QByteArray date = QStringLiteral("2024:%1:%2 10:%3:%4")
                                  .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                  .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                  .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                  .arg(i % 60, 2, 10, QLatin1Char('0'))
                                  .toLatin1();
      picture->exifData()["Exif.Photo.DateTimeOriginal"] = date.toStdString();
      picture->exifData()["Exif.Image.Model"] = "Bench Camera";
      picture->writeMetadata();
      Exiv2::BasicIo& io = picture->io();
      io.seek(0, Exiv2::BasicIo::beg);
      const Exiv2::DataBuf bytes = io.read(long(io.size()));
      QFile out(QString::fromUtf8(path));
      if (!out.open(QIODevice::WriteOnly) ||
          out.write(reinterpret_cast<const char*>(bytes.pData_), bytes.size_) != bytes.size_ ||
          !out.resize(kCameraBytes))
        return false;
    }
    paths.push_back(path);
  }
  return true;
}

void WarmCache(const std::vector<QByteArray>& paths) {
  std::vector<char> buffer(1 << 20);
  for (const QByteArray& path : paths) {
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0) continue;
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
  }
}

double OursSeconds(const std::vector<QByteArray>& paths, int& dated) {
  QElapsedTimer clock;
  clock.start();
  dated = 0;
  for (const QByteArray& path : paths) {
    const qsizetype slash = path.lastIndexOf('/');
    if (FindTaken(path, QByteArrayView(path).sliced(slash + 1)).Source == tkExif) ++dated;
  }
  return double(clock.nsecsElapsed()) / 1e9;
}

std::optional<double> ToolSeconds(const QString& tool, const std::vector<QByteArray>& paths,
                                  int& lines) {
  QElapsedTimer clock;
  clock.start();
  lines = 0;
  constexpr std::size_t kBatch = 1000;
  for (std::size_t from = 0; from < paths.size(); from += kBatch) {
    QStringList arguments = {"-g", "Exif.Photo.DateTimeOriginal", "-Pv"};
    for (std::size_t i = from; i < std::min(paths.size(), from + kBatch); ++i)
      arguments += QString::fromUtf8(paths[i]);
    QProcess run;
    run.start(tool, arguments);
    if (!run.waitForFinished(-1)) return std::nullopt;
    lines += run.readAllStandardOutput().count('\n');
  }
  return double(clock.nsecsElapsed()) / 1e9;
}

// Resident bytes per row that dating `count` made-up records adds (all dated or none).
double BytesPerRow(int count, bool dated) {
  std::vector<std::unique_ptr<TFileRecord>> records;
  records.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) records.push_back(MakeFileRecord("/p/IMG_0001.jpg"));
  const qint64 before = ResidentBytes();
  for (int i = 0; i < count; ++i) {
    if (dated)
      records[std::size_t(i)]->SetTaken(tkExif, std::int64_t(i) * 1000);
    else
      records[std::size_t(i)]->SetTaken(tkNone);
  }
  return double(ResidentBytes() - before) / count;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir temporary;
  const QByteArray folder = argc > 1 ? QByteArray(argv[1]) : QFile::encodeName(temporary.path());
  if (!QDir().mkpath(QString::fromUtf8(folder))) {
    std::fprintf(stderr, "bench_taken: cannot make %s\n", folder.constData());
    return 1;
  }
  std::vector<QByteArray> paths;
  QElapsedTimer making;
  making.start();
  if (!MakePictures(folder, paths)) {
    std::fprintf(stderr, "bench_taken: cannot write the pictures in %s\n", folder.constData());
    return 1;
  }
  std::printf("made %d JPEGs of %lld bytes (1600 x 1200, EXIF by exiv2's API) in %.1f s\n",
              kPictures, kCameraBytes, double(making.elapsed()) / 1000);
  WarmCache(paths);

  const QString tool = QStandardPaths::findExecutable(QStringLiteral("exiv2"));
  double ours = 1e9, theirs = 1e9;
  int dated = 0, lines = 0;
  for (int turn = 0; turn < 3; ++turn) {
    ours = std::min(ours, OursSeconds(paths, dated));
    if (!tool.isEmpty())
      if (const auto seconds = ToolSeconds(tool, paths, lines)) theirs = std::min(theirs, *seconds);
  }
  std::printf("Taken dates, one thread: %.3f s for %d files (%d dated from EXIF), %.0f files/s\n",
              ours, kPictures, dated, kPictures / ours);
  if (tool.isEmpty()) {
    std::printf("exiv2 -g Exif.Photo.DateTimeOriginal -Pv: skipped (exiv2 is not installed)\n");
  } else {
    std::printf("exiv2 -g Exif.Photo.DateTimeOriginal -Pv: %.3f s (%d dates printed)\n", theirs,
                lines);
    std::printf("ratio ours / exiv2: %.2f (at most 1.5 wanted)\n", ours / theirs);
  }

  // The 10,000 read rows: records made first, then their dates read into them.
  {
    std::vector<std::unique_ptr<TFileRecord>> records;
    for (const QByteArray& path : paths) records.push_back(MakeFileRecord(path));
    const qint64 before = ResidentBytes();
    for (const auto& record : records) {
      const TTakenFound found = FindTaken(record->Path, record->Name());
      record->SetTaken(found.Source, found.WallClockMs);
    }
    ::malloc_trim(0);  // as the list's reader does when its queue runs empty
    std::printf("resident per read row, %d rows: %.1f bytes (whole process, VmRSS)\n", kPictures,
                double(ResidentBytes() - before) / kPictures);
  }
  std::printf("resident per dated row, 1,000,000 rows: %.1f bytes\n", BytesPerRow(1'000'000, true));
  std::printf("resident per undated row, 1,000,000 rows: %.1f bytes\n",
              BytesPerRow(1'000'000, false));
  std::printf("sizeof(TFileRecord): %zu bytes, unchanged by the date\n", sizeof(TFileRecord));
  return 0;
}
