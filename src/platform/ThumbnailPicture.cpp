#include "platform/ThumbnailPicture.h"

#include "platform/ShellObjHelper.h"

#include <QIODevice>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The formats that decode straight to a reduced size rather than whole and then scaled.
bool DecodesScaled(const QByteArray& format) {
  return format == "jpeg" || format == "jpg" || format == "svg" || format == "svgz";
}

[[noreturn]] void Refuse(const QString& message) { throw EShellSysError(message.toStdString()); }

// Reads exactly `size` bytes; false at the end of the data or on an error.
bool ReadExactly(QIODevice& device, char* data, qint64 size) {
  return device.read(data, size) == size;
}

// From the current position, whether FF D9 follows somewhere. Entropy-coded data stuffs every
// FF with 00 (or follows it with a restart marker), so the first FF D9 is the end of the image.
bool FindEndMarker(QIODevice& device) {
  constexpr qint64 kBlock = 64 * 1024;
  QByteArray block(kBlock, Qt::Uninitialized);
  bool lastWasFF = false;
  for (;;) {
    const qint64 got = device.read(block.data(), kBlock);
    if (got <= 0) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.constData());
    for (qint64 i = 0; i < got; ++i) {
      if (lastWasFF && bytes[i] == 0xD9) return true;
      lastWasFF = bytes[i] == 0xFF;
    }
  }
}

// Walks the marker segments from the start of the file to the first start-of-scan, then looks
// for the end marker behind it.
bool EndMarkerAfterScanStart(QIODevice& device) {
  if (!device.seek(0)) return false;
  unsigned char head[2];
  if (!ReadExactly(device, reinterpret_cast<char*>(head), 2) || head[0] != 0xFF || head[1] != 0xD8)
    return false;
  for (;;) {
    unsigned char marker = 0;
    do {  // fill bytes: any number of FF before the marker code
      if (!device.getChar(reinterpret_cast<char*>(&marker))) return false;
    } while (marker == 0xFF);
    if (marker == 0xD9) return false;  // end of image before any scan
    const bool standalone = marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
    if (standalone) {
      unsigned char next = 0;
      if (!device.getChar(reinterpret_cast<char*>(&next)) || next != 0xFF) return false;
      continue;
    }
    unsigned char length[2];
    if (!ReadExactly(device, reinterpret_cast<char*>(length), 2)) return false;
    const qint64 segment = (qint64(length[0]) << 8 | length[1]) - 2;
    if (segment < 0 || !device.seek(device.pos() + segment)) return false;
    if (marker == 0xDA) return FindEndMarker(device);
    unsigned char next = 0;
    if (!device.getChar(reinterpret_cast<char*>(&next)) || next != 0xFF) return false;
  }
}

}  // namespace

QSize FitThumbnailSize(QSize source, int width, int height) {
  if (source.isEmpty() || width < 1 || height < 1) return source;
  if (source.width() <= width && source.height() <= height) return source;
  const double scale = std::min(double(width) / source.width(), double(height) / source.height());
  return QSize(std::clamp(int(std::lround(source.width() * scale)), 1, width),
               std::clamp(int(std::lround(source.height() * scale)), 1, height));
}

QImage ToOpaqueRgb888(const QImage& image) {
  if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB888);
  // Over white in premultiplied form: each channel gains what the alpha leaves uncovered.
  const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage opaque(premultiplied.size(), QImage::Format_RGB888);
  if (opaque.isNull()) return opaque;
  for (int y = 0; y < premultiplied.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
    uchar* out = opaque.scanLine(y);
    for (int x = 0; x < premultiplied.width(); ++x, out += 3) {
      const int uncovered = 255 - qAlpha(in[x]);
      out[0] = static_cast<uchar>(qRed(in[x]) + uncovered);
      out[1] = static_cast<uchar>(qGreen(in[x]) + uncovered);
      out[2] = static_cast<uchar>(qBlue(in[x]) + uncovered);
    }
  }
  return opaque;
}

bool JpegIsComplete(QIODevice& device) {
  const qint64 position = device.pos();
  bool complete = false;
  // Nearly every JPEG ends with its end marker, perhaps followed by a little padding.
  const qint64 size = device.size();
  const qint64 tail = std::min<qint64>(size, 64);
  if (tail >= 2 && device.seek(size - tail)) {
    const QByteArray end = device.read(tail);
    complete = end.contains("\xFF\xD9");
  }
  if (!complete) complete = EndMarkerAfterScanStart(device);
  device.seek(position);
  return complete;
}

QImage DecodeThumbnail(QImageReader& reader, int width, int height, QSize* originalSize) {
  reader.setAutoTransform(true);
  reader.setAllocationLimit(kDecodeAllocationLimitMiB);
  if (!reader.canRead()) Refuse(QStringLiteral("not a picture: ") + reader.errorString());
  const QByteArray format = reader.format();

  // Sizes in the picture's stored orientation; the box turns with a quarter-turned picture.
  const bool quarterTurn = reader.transformation() & QImageIOHandler::TransformationRotate90;
  const int boxWidth = quarterTurn ? height : width;
  const int boxHeight = quarterTurn ? width : height;
  const QSize stored = reader.size();
  if (stored.isValid()) {
    const std::int64_t pixels = std::int64_t(stored.width()) * stored.height();
    const std::int64_t limit =
        DecodesScaled(format) ? kMaxScaledDecodePixels : kMaxFullDecodePixels;
    if (pixels > limit)
      Refuse(QStringLiteral("picture too large: %1 x %2").arg(stored.width()).arg(stored.height()));
    const QSize scaled = FitThumbnailSize(stored, boxWidth, boxHeight);
    if (scaled != stored) reader.setScaledSize(scaled);
  }

  QImage image = reader.read();
  if (image.isNull()) Refuse(QStringLiteral("cannot decode the picture: ") + reader.errorString());
  if ((format == "jpeg" || format == "jpg") && reader.device() && !JpegIsComplete(*reader.device()))
    Refuse(QStringLiteral("the JPEG file is cut off"));
  if (originalSize) {
    // Without a size up front the picture was read whole, and already turned.
    *originalSize = !stored.isValid() ? image.size() : quarterTurn ? stored.transposed() : stored;
  }
  // A decoder that ignored the reduced size, or a picture whose size was not known up front.
  if (image.width() > width || image.height() > height)
    image = image.scaled(FitThumbnailSize(image.size(), width, height), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
  QImage opaque = ToOpaqueRgb888(image);
  if (opaque.isNull()) Refuse(QStringLiteral("out of memory for the picture"));
  return opaque;
}
