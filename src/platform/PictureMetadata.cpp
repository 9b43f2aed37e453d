#include "platform/PictureMetadata.h"

#include "platform/RegularFile.h"

#include <QDateTime>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>

#include <unistd.h>

// exiv2 0.27 hands images over in std::auto_ptr, which C++17 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

// A JPEG's EXIF block (at most 64 KiB by the format) and most other pictures' metadata lie in
// their first 64 KiB: that is read first, and the first MiB only when it held no date.
constexpr qsizetype kFirstHeadBytes = qsizetype(64) << 10;
constexpr qsizetype kHeadBytes = qsizetype(1) << 20;
constexpr std::uint64_t kMaxMovieHeaderBytes = std::uint64_t(16) << 20;
// Top-level boxes walked to find a video's movie header: a real file has a handful.
constexpr int kMaxTopBoxes = 64;

// Reads up to `count` bytes at `offset`; fewer at the end of the file; empty on an error.
QByteArray ReadAt(int fd, std::uint64_t offset, qsizetype count) {
  QByteArray bytes(count, Qt::Uninitialized);
  qsizetype got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, bytes.data() + got, std::size_t(count - got),
                              off_t(offset + std::uint64_t(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    got += n;
  }
  bytes.truncate(got);
  return bytes;
}

std::uint32_t BigEndian32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
}

// Brands of the ISO box format that hold still pictures (HEIF, AVIF, newer camera raws): exiv2
// reads those from the file's head as it is.
bool IsStillPictureBrand(QByteArrayView brand) {
  for (const char* still : {"heic", "heix", "heim", "heis", "mif1", "msf1", "avif", "avis", "crx "})
    if (brand == QByteArrayView(still)) return true;
  return false;
}

// For a QuickTime/MP4 video: a QuickTime file type box followed by the file's "moov" box, read
// from wherever it lies, which is all a reader of the creation time needs. exiv2 reads movie
// headers only in files branded as QuickTime, and an MP4's movie header has the same layout, so
// the copy carries that brand. Empty when the file is not such a video, or the box is not found
// or too large.
QByteArray VideoHeaderBoxes(int fd, const QByteArray& head, std::uint64_t fileSize) {
  if (head.size() < 12 || std::memcmp(head.constData() + 4, "ftyp", 4) != 0) return {};
  if (IsStillPictureBrand(QByteArrayView(head).sliced(8, 4))) return {};
  std::uint64_t at = 0;
  for (int box = 0; box < kMaxTopBoxes && at + 8 <= fileSize; ++box) {
    const QByteArray header = ReadAt(fd, at, 16);
    if (header.size() < 8) return {};
    std::uint64_t size = BigEndian32(header.constData());
    if (size == 1) {  // a 64-bit size follows the type
      if (header.size() < 16) return {};
      size = std::uint64_t(BigEndian32(header.constData() + 8)) << 32 |
             BigEndian32(header.constData() + 12);
    } else if (size == 0) {  // the box runs to the end of the file
      size = fileSize - at;
    }
    if (size < 8 || size > fileSize - at) return {};
    if (std::memcmp(header.constData() + 4, "moov", 4) == 0) {
      if (size > kMaxMovieHeaderBytes) return {};
      const QByteArray movie = ReadAt(fd, at, qsizetype(size));
      if (std::uint64_t(movie.size()) != size) return {};
      static const QByteArray kQuickTimeType(
          "\0\0\0\x14"
          "ftypqt  \0\0\0\0qt  ",
          20);
      return kQuickTimeType + movie;
    }
    at += size;
  }
  return {};
}

// Seconds since 1904-01-01 UTC (a QuickTime time) as a date text; none for 0 (unset).
std::optional<QByteArray> QuickTimeDateText(long seconds) {
  if (seconds <= 0) return std::nullopt;
  static const qint64 k1904 = QDateTime(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
  return QDateTime::fromSecsSinceEpoch(k1904 + seconds, Qt::UTC)
      .toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"))
      .toLatin1();
}

void SetUpExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A damaged file is an expected input here: exiv2's complaints would only fill the log.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    // The XMP parser must be set up once before threads use it.
    Exiv2::XmpParser::initialize();
    Exiv2::enableBMFF(true);  // HEIF, AVIF and the newer camera raw formats
  });
}

std::optional<QByteArray> DateTextOf(const Exiv2::Image& image) {
  const auto text = [](const Exiv2::Metadatum& datum) -> std::optional<QByteArray> {
    const std::string value = datum.toString();
    if (value.empty()) return std::nullopt;
    return QByteArray::fromStdString(value);
  };
  const Exiv2::ExifData& exif = image.exifData();
  for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized"}) {
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found != exif.end())
      if (auto value = text(*found)) return value;
  }
  const Exiv2::XmpData& xmp = image.xmpData();
  for (const char* key : {"Xmp.exif.DateTimeOriginal", "Xmp.xmp.CreateDate",
                          "Xmp.video.DateTimeOriginal", "Xmp.video.CreateDate"}) {
    const auto found = xmp.findKey(Exiv2::XmpKey(key));
    if (found != xmp.end())
      if (auto value = text(*found)) return value;
  }
  const auto utc = xmp.findKey(Exiv2::XmpKey("Xmp.video.DateUTC"));
  if (utc != xmp.end() && utc->count() > 0) return QuickTimeDateText(utc->toLong());
  return std::nullopt;
}

}  // namespace

namespace {

// The date text exiv2 finds in `bytes`; none when it finds none or fails.
std::optional<QByteArray> DateTextIn(const QByteArray& bytes) {
  try {
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                                           long(bytes.size()));
    if (image.get() == nullptr) return std::nullopt;
    image->readMetadata();
    return DateTextOf(*image);
  } catch (...) {
    // exiv2 throws its own errors, std::bad_alloc on absurd sizes and anything a damaged file
    // provokes: all of them mean that these bytes tell no date.
    return std::nullopt;
  }
}

}  // namespace

std::optional<QByteArray> ReadMetadataDateText(const QByteArray& path) {
  const TRegularFile file(path);
  if (!file.IsOpen()) return std::nullopt;
  const std::uint64_t fileSize = std::uint64_t(file.Stat().st_size);
  QByteArray bytes = ReadAt(file.Fd(), 0, kFirstHeadBytes);
  if (bytes.isEmpty()) return std::nullopt;
  SetUpExiv2();
  if (const QByteArray video = VideoHeaderBoxes(file.Fd(), bytes, fileSize); !video.isEmpty())
    return DateTextIn(video);
  if (auto text = DateTextIn(bytes)) return text;
  if (fileSize <= std::uint64_t(bytes.size())) return std::nullopt;
  bytes = ReadAt(file.Fd(), 0, kHeadBytes);
  if (bytes.isEmpty()) return std::nullopt;
  return DateTextIn(bytes);
}

#pragma GCC diagnostic pop
