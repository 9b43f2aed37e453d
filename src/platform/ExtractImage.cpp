#include "platform/ExtractImage.h"

#include "platform/RegularFile.h"

#include "platform/ThumbnailCache.h"
#include "platform/ThumbnailPicture.h"
#include "platform/Thumbnailers.h"

#include <QDebug>
#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

namespace {

std::atomic<std::int64_t> gThumbnailerLimitMs{10000};

[[noreturn]] void RaiseShellError(const char* what, const QByteArray& path, int error) {
  throw EShellError(std::string(what) + " \"" + path.toStdString() +
                    "\": " + std::error_code(error, std::system_category()).message());
}

// The file whose thumbnail is asked for: a readable regular file outside the cache, so its
// thumbnails may be read from and written to the cache.
struct TOriginal {
  QByteArray Path;
  QByteArray Name;
  TThumbnailKeys Keys;
  const std::atomic<bool>* Terminated = nullptr;
};

// The picture of the original that Qt decodes; `FFormat` empty when only the file's type said
// it is a picture, in which case decoding reports what it found.
class TDecodedExtractImage : public TExtractImage {
 public:
  TDecodedExtractImage(TOriginal original, std::unique_ptr<QFile> file, QByteArray format)
      : FOriginal(std::move(original)), FFile(std::move(file)), FFormat(std::move(format)) {}

  QImage Extract(int width, int height) override {
    FFile->seek(0);
    QImageReader reader(FFile.get(), FFormat);
    QSize originalSize;
    QImage picture = DecodeThumbnail(reader, width, height, &originalSize);
    // A picture that is its own thumbnail is read as fast as a cache entry would be.
    if (originalSize.width() > 128 || originalSize.height() > 128)
      StoreCachedThumbnail(picture, FOriginal.Keys, originalSize);
    return picture;
  }

 private:
  TOriginal FOriginal;
  std::unique_ptr<QFile> FFile;
  QByteArray FFormat;
};

// The picture a desktop thumbnailer makes of the original, in a temporary folder of its own.
class TThumbnailerExtractImage : public TExtractImage {
 public:
  TThumbnailerExtractImage(TOriginal original, const TThumbnailerEntry& entry)
      : FOriginal(std::move(original)), FEntry(entry) {}

  QImage Extract(int width, int height) override {
    QTemporaryDir work;
    if (!work.isValid()) throw EShellSysError("no temporary folder for the thumbnailer", true);
    TThumbnailerRequest request;
    request.InputPath = QString::fromUtf8(FOriginal.Path);
    request.InputUri = QString::fromLatin1(FOriginal.Keys.Uri);
    request.OutputPath = work.filePath(QStringLiteral("thumbnail.png"));
    request.Size = std::max(width, height);
    if (request.InputPath.toUtf8() != FOriginal.Path) {
      // A child's arguments are text: a name that is not UTF-8 reaches it through a link.
      const qsizetype dot = FOriginal.Name.lastIndexOf('.');
      const QByteArray suffix = dot > 0 ? FOriginal.Name.mid(dot) : QByteArray();
      request.InputPath = work.filePath(
          QStringLiteral("input") +
          (QString::fromUtf8(suffix).toUtf8() == suffix ? QString::fromUtf8(suffix) : QString()));
      if (::symlink(FOriginal.Path.constData(), QFile::encodeName(request.InputPath)) != 0)
        throw EShellSysError("cannot link the file for the thumbnailer", true);
    }
    RunThumbnailer(FEntry, request, work.path(),
                   std::chrono::milliseconds(gThumbnailerLimitMs.load()), FOriginal.Terminated);

    QFile output;
    if (!OpenRegularFile(QFile::encodeName(request.OutputPath), output))
      throw EShellSysError("the thumbnailer wrote no picture: " + FEntry.EntryFile.toStdString());
    QImageReader reader(&output);
    if (!reader.canRead() || reader.format() != "png")
      throw EShellSysError("the thumbnailer wrote no PNG picture: " +
                           FEntry.EntryFile.toStdString());
    QImage picture = DecodeThumbnail(reader, width, height);
    StoreCachedThumbnail(picture, FOriginal.Keys);
    return picture;
  }

 private:
  TOriginal FOriginal;
  const TThumbnailerEntry& FEntry;
};

// The thumbnail cache first, then the original's own source. Which entry serves is known only
// once the size is asked for: one smaller than that is drawn blurred and is passed over for the
// original, unless the original has no source of its own. Should an entry not decode after all
// (a damaged file), the original's own source takes over, unless that source failed on this
// very file before.
class TCachedExtractImage : public TExtractImage {
 public:
  TCachedExtractImage(TOriginal original, std::unique_ptr<TExtractImage> source)
      : FOriginal(std::move(original)), FSource(std::move(source)) {}

  QImage Extract(int width, int height) override {
    const QByteArray entry =
        FindCachedThumbnail(FOriginal.Keys, std::max(width, height), FSource == nullptr);
    QFile file;
    if (!entry.isEmpty() && OpenRegularFile(entry, file)) {
      QImageReader reader(&file, "png");
      try {
        return DecodeThumbnail(reader, width, height);
      } catch (const EShellSysError&) {
      }
    }
    if (!FSource)
      throw EShellSysError(entry.isEmpty()
                               ? "the cache entry is gone for " + FOriginal.Path.toStdString()
                               : "damaged cache entry " + entry.toStdString());
    if (HasCurrentThumbnailFailure(FOriginal.Keys)) return {};
    return ExtractFromSource(width, height);
  }

  bool HasSource() const { return FSource != nullptr; }

  // The original's own source, the cache passed over; its outcome is recorded all the same.
  QImage ExtractFromSource(int width, int height) {
    QImage picture;
    try {
      picture = FSource->Extract(width, height);
    } catch (const EShellSysError& error) {
      // A thumbnailer killed because the caller stops may have been about to succeed.
      const bool stopped = FOriginal.Terminated && FOriginal.Terminated->load();
      if (!error.Transient() && !stopped) StoreThumbnailFailure(FOriginal.Keys);
      throw;
    }
    if (!picture.isNull()) RemoveThumbnailFailure(FOriginal.Keys);
    return picture;
  }

 private:
  TOriginal FOriginal;
  std::unique_ptr<TExtractImage> FSource;
};

// Qt's decoders first (by content, or by the type the name and content give), then a
// thumbnailer for the type. `file` is the original opened for reading.
std::unique_ptr<TExtractImage> ChooseUncachedSource(const TOriginal& original,
                                                    std::unique_ptr<QFile> file) {
  QByteArray format;
  {
    QImageReader probe(file.get());
    if (probe.canRead()) format = probe.format();
  }
  if (format.isEmpty()) {
    file->seek(0);
    const QMimeType type =
        QMimeDatabase().mimeTypeForFileNameAndData(QFile::decodeName(original.Name), file.get());
    static const QList<QByteArray> qtTypes = QImageReader::supportedMimeTypes();
    if (!qtTypes.contains(type.name().toLatin1())) {
      const TThumbnailerEntry* thumbnailer = FindThumbnailer(type.name());
      if (!thumbnailer) return nullptr;
      return std::make_unique<TThumbnailerExtractImage>(original, *thumbnailer);
    }
  }
  return std::make_unique<TDecodedExtractImage>(original, std::move(file), format);
}

}  // namespace

std::unique_ptr<TShellFolder> GetShellFolder(const QByteArray& folderPath) {
  struct stat st;
  if (::stat(folderPath.constData(), &st) != 0)
    RaiseShellError("cannot open the folder", folderPath, errno);
  if (!S_ISDIR(st.st_mode)) RaiseShellError("cannot open the folder", folderPath, ENOTDIR);
  // Entering needs search permission as this thread holds it, not as the real user would.
  if (::faccessat(AT_FDCWD, folderPath.constData(), X_OK, AT_EACCESS) != 0)
    RaiseShellError("cannot open the folder", folderPath, errno);
  return std::make_unique<TShellFolder>(folderPath);
}

bool GetExtractImage(const QByteArray& path, std::unique_ptr<TExtractImage>& extractor,
                     const std::atomic<bool>* terminated) {
  extractor.reset();
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) RaiseShellError("not a full path", path, EINVAL);
  const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
  const QByteArray name = path.mid(slash + 1);
  GetShellFolder(folder);
  if (name.isEmpty()) RaiseShellError("no file name in", path, EISDIR);

  struct stat st;
  if (::stat(path.constData(), &st) != 0) RaiseShellError("cannot find the file", path, errno);
  // Never opened: a FIFO or a device would block or have no end.
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return false;
  if (IsInThumbnailCache(folder)) return false;

  TRegularFile opened(path);
  if (!opened.IsOpen()) {
    if (opened.Error() == ENOENT) RaiseShellError("cannot find the file", path, ENOENT);
    return false;  // not readable: no thumbnail, and the cache is neither read nor written
  }
  // What was opened may not be what was looked at a moment ago.
  st = opened.Stat();
  if (st.st_size == 0) return false;
  auto file = std::make_unique<QFile>();
  if (!file->open(opened.Fd(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return false;
  opened.Release();

  TOriginal original{path, name,
                     TThumbnailKeys{ThumbnailFileUri(path), std::int64_t(st.st_mtim.tv_sec),
                                    std::int64_t(st.st_size)},
                     terminated};
  std::unique_ptr<TExtractImage> source = ChooseUncachedSource(original, std::move(file));
  // Without a source of its own, the original has a thumbnail only while the cache holds one.
  if (source || !FindCachedThumbnail(original.Keys, 0).isEmpty())
    extractor = std::make_unique<TCachedExtractImage>(std::move(original), std::move(source));
  return extractor != nullptr;
}

bool ExtractThumbnail(TExtractImage& extractor, int width, int height, TThumbnailCacheUse cache,
                      QImage& bitmap) {
  bitmap = QImage();
  if (width < 1 || height < 1) throw EShellError("a thumbnail needs a positive size");
  try {
    QImage picture;
    auto* cached = dynamic_cast<TCachedExtractImage*>(&extractor);
    if (cached && cache == TThumbnailCacheUse::Bypass) {
      if (!cached->HasSource()) return false;
      picture = cached->ExtractFromSource(width, height);
    } else {
      picture = extractor.Extract(width, height);
    }
    if (picture.isNull()) return false;
    bitmap =
        picture.format() == QImage::Format_RGB888 ? std::move(picture) : ToOpaqueRgb888(picture);
    return true;
  } catch (const EShellSysError& error) {
    qDebug().noquote() << QStringLiteral("EShellSysError: ") + QString::fromUtf8(error.what());
    bitmap = QImage();
    return false;
  }
}

void SetThumbnailerTimeLimit(std::chrono::milliseconds limit) {
  gThumbnailerLimitMs.store(limit.count());
}

std::chrono::milliseconds ThumbnailerTimeLimit() {
  return std::chrono::milliseconds(gThumbnailerLimitMs.load());
}
