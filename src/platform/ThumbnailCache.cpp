#include "platform/ThumbnailCache.h"

#include "platform/RegularFile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// The size folders, smallest first, with the largest side an entry in each may have.
struct TTier {
  const char* Folder;
  int Side;
};
constexpr TTier kTiersSmallestFirst[] = {
    {"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

// What storing costs, measured on 4000 x 3000 photos whose reduced decode takes 50-75 ms: a
// 1024 x 768 entry takes about 500 ms to encode at zlib's default level and 61 ms (1.6 MB on
// disk) at its fastest; a 512 x 384 entry takes 17 ms (410 KB) at the fastest level, about 20 ms
// with the reduction. Entries are therefore written at the fastest level and at most 512 pixels
// a side: the first view costs about a third more than without the cache, a repeated view about
// 7 ms instead of a new decode, and the pictures shown (list cells and timeline items, a few
// hundred pixels at most) lose nothing. Entries of up to 1024 pixels that other programs wrote
// are still read.
constexpr int kPngCompression = 20;  // zlib level 1 in Qt's 0-100 scale
constexpr int kLargestStoredSide = 512;

bool KeepsUnescaped(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::strchr("-_.!~*'()/&=:@+$,", c) != nullptr;
}

QByteArray RealPath(const QByteArray& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

bool IsSameOrBelow(const QByteArray& path, const QByteArray& folder) {
  return !folder.isEmpty() && path.startsWith(folder) &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// Makes `folder` and any missing parent, each new one 0700; folders already there are left as
// they are.
bool MakeFolders(const QByteArray& folder) {
  struct stat st;
  if (::stat(folder.constData(), &st) == 0) return S_ISDIR(st.st_mode);
  const qsizetype slash = folder.lastIndexOf('/');
  if (slash > 0 && !MakeFolders(folder.left(slash))) return false;
  return ::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST;
}

bool IsCurrent(const QByteArray& entryPath, const TThumbnailKeys& keys) {
  // The cache is shared with every program of the desktop: anything may stand under an entry's
  // name, and only a regular file is opened.
  QFile file;
  if (!OpenRegularFile(entryPath, file)) return false;
  const QHash<QByteArray, QString> text = ReadPngTextKeys(file);
  bool ok = false;
  const qint64 mtime = text.value("Thumb::MTime").toLongLong(&ok);
  if (!ok || mtime != keys.MTime) return false;
  const auto size = text.find("Thumb::Size");
  if (size == text.end()) return true;
  return size->toLongLong(&ok) == keys.Size && ok;
}

quint32 BigEndian32(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
}

// A chunk's zlib-compressed text; empty when it does not inflate.
QByteArray Inflate(const QByteArray& compressed) {
  // qUncompress wants the inflated size up front; any upper bound serves, and keys are small.
  constexpr quint32 kMaxText = 64 * 1024;
  const char size[4] = {char(kMaxText >> 24), char(kMaxText >> 16 & 255), char(kMaxText >> 8 & 255),
                        char(kMaxText & 255)};
  return qUncompress(QByteArray(size, 4) + compressed);
}

// Text keys of an entry, in the order they are written: key, Latin-1 value.
using TEntryText = std::vector<std::pair<QByteArray, QByteArray>>;

// The CRC-32 that ends every PNG chunk (ISO 3309, reflected polynomial 0xEDB88320).
quint32 Crc32(const QByteArray& data) {
  static const auto kTable = [] {
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
      quint32 c = n;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  quint32 crc = 0xFFFFFFFFu;
  for (const char byte : data)
    crc = kTable[(crc ^ static_cast<unsigned char>(byte)) & 255u] ^ (crc >> 8);
  return ~crc;
}

void AppendBigEndian32(QByteArray& out, quint32 value) {
  out += char(value >> 24);
  out += char(value >> 16 & 255);
  out += char(value >> 8 & 255);
  out += char(value & 255);
}

// `rgba` as a PNG whose text keys are all plain tEXt chunks, right after the header. Qt's writer
// would store a value of 40 characters or more (every URI) as compressed zTXt, and GLib's
// check of an entry reads tEXt only: other programs would take every entry of ours as invalid
// and make it again. Empty when the picture cannot be encoded.
QByteArray EncodeEntry(const QImage& rgba, const TEntryText& text) {
  // A view of the pixels without the text the picture may carry from its decoder: what the
  // entry says is written here, and only that.
  const QImage pixels(rgba.constBits(), rgba.width(), rgba.height(), rgba.bytesPerLine(),
                      rgba.format());
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(kPngCompression);
    if (!writer.write(pixels)) return {};
  }
  // Signature (8), then IHDR: length (4), type (4), 13 bytes of data, CRC (4).
  constexpr qsizetype kHeaderEnd = 8 + 4 + 4 + 13 + 4;
  if (png.size() < kHeaderEnd || png.mid(12, 4) != "IHDR" || BigEndian32(png.constData() + 8) != 13)
    return {};
  QByteArray chunks;
  for (const auto& [key, value] : text) {
    const QByteArray body = QByteArray("tEXt") + key + '\0' + value;
    AppendBigEndian32(chunks, quint32(body.size() - 4));
    chunks += body;
    AppendBigEndian32(chunks, Crc32(body));
  }
  return png.insert(kHeaderEnd, chunks);
}

// Writes `rgba` with the keys (and `extra` text after them) as the original's entry in
// `folder`: folders made 0700 and the file 0600, written under a temporary name and renamed
// into place so that no reader ever sees half an entry. Failures leave the cache as it was.
void WriteEntry(const QByteArray& folder, const TThumbnailKeys& keys, const QImage& rgba,
                const TEntryText& extra = {}) {
  if (rgba.isNull()) return;
  TEntryText text = {{"Thumb::URI", keys.Uri},
                     {"Thumb::MTime", QByteArray::number(qint64(keys.MTime))},
                     {"Thumb::Size", QByteArray::number(qint64(keys.Size))},
                     {"Software", "Veskora"}};
  text.insert(text.end(), extra.begin(), extra.end());
  const QByteArray png = EncodeEntry(rgba, text);
  if (png.isEmpty() || !MakeFolders(folder)) return;
  const QByteArray name = ThumbnailCacheFileName(keys.Uri);
  // Made by open() rather than mkstemp(): the thread sanitizer sees only descriptors that an
  // intercepted call made, and would take this one for another thread's earlier one.
  QByteArray temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary =
        folder + "/." + name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
    fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return;
  }
  if (fd < 0) return;
  bool written = false;
  {
    QFile file;
    if (file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
      written = file.write(png) == png.size() && file.flush();
  }
  written = ::close(fd) == 0 && written;
  const QByteArray target = folder + '/' + name;
  if (!written || ::rename(temporary.constData(), target.constData()) != 0)
    ::unlink(temporary.constData());
}

}  // namespace

QByteArray ThumbnailFileUri(const QByteArray& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  QByteArray uri("file://");
  uri.reserve(uri.size() + path.size() * 3);
  for (const char byte : path) {
    const auto c = static_cast<unsigned char>(byte);
    if (KeepsUnescaped(c)) {
      uri += byte;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

QByteArray ThumbnailCacheFileName(const QByteArray& uri) {
  return QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
}

QByteArray ThumbnailCacheRoot() {
  static const QByteArray root =
      QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)) +
      "/thumbnails";
  return root;
}

bool IsInThumbnailCache(const QByteArray& folder) {
  const QByteArray root = ThumbnailCacheRoot();
  if (IsSameOrBelow(folder, root)) return true;
  // Either side may be reached through a link (a cache folder moved to another disk).
  const QByteArray realFolder = RealPath(folder);
  const QByteArray realRoot = RealPath(root);
  return IsSameOrBelow(realFolder, root) || IsSameOrBelow(realFolder, realRoot);
}

QHash<QByteArray, QString> ReadPngTextKeys(QIODevice& device) {
  // A thumbnail's text chunks are a few hundred bytes; anything bigger is not ours to read.
  constexpr quint32 kMaxTextChunk = 64 * 1024;
  QHash<QByteArray, QString> keys;
  if (device.read(8) != QByteArray("\x89PNG\r\n\x1A\n", 8)) return keys;
  for (;;) {
    const QByteArray head = device.read(8);
    if (head.size() != 8) return keys;
    const quint32 length = BigEndian32(head.constData());
    const QByteArray type = head.mid(4);
    if (type == "IEND" || length > 0x7FFFFFFFu) return keys;
    const bool isText = type == "tEXt" || type == "iTXt" || type == "zTXt";
    if (!isText || length > kMaxTextChunk) {
      if (!device.seek(device.pos() + qint64(length) + 4)) return keys;
      continue;
    }
    const QByteArray data = device.read(length);
    if (quint32(data.size()) != length || device.read(4).size() != 4) return keys;
    const qsizetype end = data.indexOf('\0');
    if (end <= 0) continue;
    const QByteArray key = data.left(end);
    if (type == "tEXt") {
      keys.insert(key, QString::fromLatin1(data.mid(end + 1)));
    } else if (type == "zTXt") {
      keys.insert(key, QString::fromLatin1(Inflate(data.mid(end + 2))));
    } else {  // iTXt: compression flag and method, language tag, translated key, text
      const bool compressed = data.size() > end + 1 && data[end + 1] != 0;
      const qsizetype language = data.indexOf('\0', end + 3);
      const qsizetype translated = language < 0 ? -1 : data.indexOf('\0', language + 1);
      if (translated < 0) continue;
      const QByteArray text = data.mid(translated + 1);
      keys.insert(key, QString::fromUtf8(compressed ? Inflate(text) : text));
    }
  }
}

QByteArray ThumbnailTierFor(QSize size) {
  const int side = std::max(size.width(), size.height());
  if (side <= 128) return "normal";
  if (side <= 256) return "large";
  if (side <= 512) return "x-large";
  return "xx-large";
}

QByteArray FindCachedThumbnail(const TThumbnailKeys& keys, int side, bool orSmaller) {
  const QByteArray name = ThumbnailCacheFileName(keys.Uri);
  const auto entryIn = [&](const TTier& tier) {
    return ThumbnailCacheRoot() + '/' + tier.Folder + '/' + name;
  };
  // Sharp enough: the smallest folder that holds the size asked for, then the larger ones.
  for (const TTier& tier : kTiersSmallestFirst)
    if (tier.Side >= side && IsCurrent(entryIn(tier), keys)) return entryIn(tier);
  if (!orSmaller) return {};
  // Too small, so only when nothing else is had: the closest to the size asked for.
  for (auto tier = std::rbegin(kTiersSmallestFirst); tier != std::rend(kTiersSmallestFirst); ++tier)
    if (tier->Side < side && IsCurrent(entryIn(*tier), keys)) return entryIn(*tier);
  return {};
}

void StoreCachedThumbnail(const QImage& picture, const TThumbnailKeys& keys, QSize originalSize) {
  if (picture.isNull()) return;
  const QImage stored =
      picture.width() > kLargestStoredSide || picture.height() > kLargestStoredSide
          ? picture.scaled(kLargestStoredSide, kLargestStoredSide, Qt::KeepAspectRatio,
                           Qt::SmoothTransformation)
          : picture;
  TEntryText extra;
  if (originalSize.isValid())
    extra = {{"Thumb::Image::Width", QByteArray::number(originalSize.width())},
             {"Thumb::Image::Height", QByteArray::number(originalSize.height())}};
  WriteEntry(ThumbnailCacheRoot() + '/' + ThumbnailTierFor(stored.size()), keys,
             stored.convertToFormat(QImage::Format_ARGB32), extra);
}

QByteArray ThumbnailFailureFolder() {
  return ThumbnailCacheRoot() + "/fail/veskora-" VESKORA_VERSION;
}

bool HasCurrentThumbnailFailure(const TThumbnailKeys& keys) {
  return IsCurrent(ThumbnailFailureFolder() + '/' + ThumbnailCacheFileName(keys.Uri), keys);
}

void StoreThumbnailFailure(const TThumbnailKeys& keys) {
  QImage marker(1, 1, QImage::Format_ARGB32);
  marker.fill(Qt::transparent);
  WriteEntry(ThumbnailFailureFolder(), keys, marker);
}

void RemoveThumbnailFailure(const TThumbnailKeys& keys) {
  ::unlink((ThumbnailFailureFolder() + '/' + ThumbnailCacheFileName(keys.Uri)).constData());
}
