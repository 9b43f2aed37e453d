#include "platform/ThumbnailPicture.h"

#include "platform/ExtractImage.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>
#include <QImageReader>
#include <QXmlStreamReader>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

[[noreturn]] void Refuse(const QString& message, bool transient = false) {
  throw EShellSysError(message.toStdString(), transient);
}

bool IsSvg(const QByteArray& format) { return format == "svg" || format == "svgz"; }

bool IsGzip(const QByteArray& data) { return data.startsWith("\x1F\x8B"); }

// An SVG inside a data: URI inside an SVG...: deeper than this is refused.
constexpr int kMaxSvgNesting = 4;

bool SelfContained(const QByteArray& document, int depth);

QStringView LocalName(QStringView qualified) {
  const qsizetype colon = qualified.lastIndexOf(u':');
  return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// A data: URI as the decoder reads it: what follows the last "base64," is decoded as a picture
// of whatever type its content shows; without it, nothing is read.
bool DataUriIsSelfContained(QStringView uri, int depth) {
  const qsizetype base64 = uri.lastIndexOf(u"base64,");
  if (base64 < 0) return true;
  QByteArray payload = QByteArray::fromBase64(uri.mid(base64 + 7).toLatin1());
  QBuffer buffer(&payload);
  buffer.open(QIODevice::ReadOnly);
  QImageReader probe(&buffer);
  // Other decoders read nothing but the data they are given.
  if (!probe.canRead() || !IsSvg(probe.format())) return true;
  return depth < kMaxSvgNesting && SelfContained(payload, depth + 1);
}

// A link the decoder resolves inside the document or not at all. A picture element's link is
// a file name to the decoder, "#name" included.
bool LinkIsInternal(QStringView element, QStringView target, int depth) {
  if (target.startsWith(u"data:")) return DataUriIsSelfContained(target, depth);
  return target.startsWith(u'#') && !LocalName(element).endsWith(u"image", Qt::CaseInsensitive);
}

// Every url(...) in `text` names a fragment of the document.
bool UrlsAreInternal(QStringView text) {
  for (qsizetype at = text.indexOf(u"url(", 0, Qt::CaseInsensitive); at >= 0;
       at = text.indexOf(u"url(", at + 4, Qt::CaseInsensitive)) {
    qsizetype target = at + 4;
    while (target < text.size() &&
           (text[target].isSpace() || text[target] == u'"' || text[target] == u'\''))
      ++target;
    if (target == text.size() || text[target] != u'#') return false;
  }
  return true;
}

// Walks the document with the reader the SVG decoder uses, set up as it sets it up, so that
// both see the same elements, attributes and entity replacements.
bool SelfContained(const QByteArray& document, int depth) {
  if (IsGzip(document)) return false;
  QXmlStreamReader xml(document);
  xml.setNamespaceProcessing(false);
  int styleDepth = 0;  // > 0 inside a <style> element
  while (!xml.atEnd()) {
    switch (xml.readNext()) {
      case QXmlStreamReader::DTD:
        for (const QXmlStreamEntityDeclaration& entity : xml.entityDeclarations())
          if (!entity.systemId().isEmpty() || !entity.publicId().isEmpty()) return false;
        break;
      case QXmlStreamReader::EntityReference:  // one the reader could not replace itself
        return false;
      case QXmlStreamReader::ProcessingInstruction:
        if (xml.processingInstructionTarget().compare(u"xml-stylesheet", Qt::CaseInsensitive) == 0)
          return false;
        break;
      case QXmlStreamReader::StartElement: {
        const QStringView element = xml.qualifiedName();
        for (const QXmlStreamAttribute& attribute : xml.attributes()) {
          const QStringView value = attribute.value();
          if (LocalName(attribute.qualifiedName()).compare(u"href", Qt::CaseInsensitive) == 0 &&
              !LinkIsInternal(element, value, depth))
            return false;
          if (!UrlsAreInternal(value)) return false;
        }
        if (styleDepth > 0 || LocalName(element).compare(u"style", Qt::CaseInsensitive) == 0)
          ++styleDepth;
        break;
      }
      case QXmlStreamReader::EndElement:
        if (styleDepth > 0) --styleDepth;
        break;
      case QXmlStreamReader::Characters:
        if (styleDepth > 0 &&
            (!UrlsAreInternal(xml.text()) || xml.text().contains(u"@import", Qt::CaseInsensitive)))
          return false;
        break;
      default:
        break;
    }
  }
  return !xml.hasError();
}

// The SVG on `device`, from its position to its end.
QByteArray ReadSvgDocument(QIODevice* device) {
  if (device == nullptr) Refuse(QStringLiteral("no SVG data"));
  // Only a regular file has an end that comes.
  if (const auto* file = qobject_cast<QFileDevice*>(device); file && file->handle() >= 0) {
    struct stat st;
    if (::fstat(file->handle(), &st) != 0 || !S_ISREG(st.st_mode))
      Refuse(QStringLiteral("the SVG is not a regular file"));
  }
  QByteArray document;
  QByteArray block(64 * 1024, Qt::Uninitialized);
  for (;;) {
    const qint64 got = device->read(block.data(), block.size());
    if (got < 0) Refuse(QStringLiteral("cannot read the SVG: ") + device->errorString(), true);
    if (got == 0) return document;
    if (document.size() + got > kMaxSvgDocumentBytes)
      Refuse(QStringLiteral("SVG too large: more than %1 bytes").arg(kMaxSvgDocumentBytes));
    document.append(block.constData(), got);
  }
}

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

bool SvgIsSelfContained(const QByteArray& document) { return SelfContained(document, 0); }

namespace {

bool IsOneBit(QImage::Format format) {
  return format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
}

void PrepareReader(QImageReader& reader) {
  reader.setAutoTransform(true);
  reader.setAllocationLimit(kDecodeAllocationLimitMiB);
  if (!reader.canRead()) Refuse(QStringLiteral("not a picture: ") + reader.errorString());
}

// DecodeThumbnail once the reader is prepared and is not on an SVG that still needs its check.
QImage DecodePrepared(QImageReader& reader, const QByteArray& format, int width, int height,
                      QSize* originalSize) {
  // Sizes in the picture's stored orientation; the box turns with a quarter-turned picture.
  const bool quarterTurn = reader.transformation() & QImageIOHandler::TransformationRotate90;
  const int boxWidth = quarterTurn ? height : width;
  const int boxHeight = quarterTurn ? width : height;
  const QSize stored = reader.size();
  // A 1-bit picture is reduced in 1 bit, by the decoder as by QImage: every grey the reduction
  // makes of fine black-and-white detail (text, a halftone, a fax) comes out dithered into
  // noise. It is decoded whole and reduced in 32 bits.
  const bool oneBit = IsOneBit(reader.imageFormat());
  if (stored.isValid()) {
    const std::int64_t pixels = std::int64_t(stored.width()) * stored.height();
    // Without the decoder's own reduction, QImageReader decodes whole and then scales.
    const std::int64_t limit = reader.supportsOption(QImageIOHandler::ScaledSize) && !oneBit
                                   ? kMaxScaledDecodePixels
                                   : kMaxFullDecodePixels;
    if (pixels > limit)
      Refuse(QStringLiteral("picture too large: %1 x %2").arg(stored.width()).arg(stored.height()));
    const QSize scaled = FitThumbnailSize(stored, boxWidth, boxHeight);
    if (scaled != stored && !oneBit) reader.setScaledSize(scaled);
  }

  QImage image = reader.read();
  if (image.isNull()) Refuse(QStringLiteral("cannot decode the picture: ") + reader.errorString());
  if ((format == "jpeg" || format == "jpg") && reader.device() && !JpegIsComplete(*reader.device()))
    Refuse(QStringLiteral("the JPEG file is cut off"));
  if (originalSize) {
    // Without a size up front the picture was read whole, and already turned.
    *originalSize = !stored.isValid() ? image.size() : quarterTurn ? stored.transposed() : stored;
  }
  // Also for a picture whose format the decoder told only by decoding it.
  if (IsOneBit(image.format())) {
    image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) Refuse(QStringLiteral("out of memory for the picture"), true);
  }
  // A 1-bit picture, a decoder that ignored the reduced size, or a picture whose size was not
  // known up front.
  if (image.width() > width || image.height() > height)
    image = image.scaled(FitThumbnailSize(image.size(), width, height), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
  QImage opaque = ToOpaqueRgb888(image);
  if (opaque.isNull()) Refuse(QStringLiteral("out of memory for the picture"), true);
  return opaque;
}

}  // namespace

QImage DecodeThumbnail(QImageReader& reader, int width, int height, QSize* originalSize) {
  PrepareReader(reader);
  const QByteArray format = reader.format();
  // Checked before anything asks the decoder about the picture: even its size parses it all.
  if (!IsSvg(format)) return DecodePrepared(reader, format, width, height, originalSize);
  QByteArray document = ReadSvgDocument(reader.device());
  if (IsGzip(document)) Refuse(QStringLiteral("compressed SVG is not drawn"));
  if (!SvgIsSelfContained(document))
    Refuse(QStringLiteral("SVG refused: malformed, or it refers to something outside itself"));
  QBuffer buffer(&document);
  buffer.open(QIODevice::ReadOnly);
  QImageReader fromMemory(&buffer, "svg");
  PrepareReader(fromMemory);
  return DecodePrepared(fromMemory, "svg", width, height, originalSize);
}
