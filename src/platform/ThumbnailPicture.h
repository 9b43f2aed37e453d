#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>

class QIODevice;
class QImageReader;

// Turning a decodable picture into a thumbnail: decoded at the reduced size where the format's
// decoder offers it, oriented, fitted into a box with its proportions kept, and made opaque
// 24-bit.
//
// Memory budget. Up to four workers decode at once, so a picture whose header announces a huge
// size is refused before anything is allocated for it:
//  - formats whose decoder reduces as it decodes (its reader supports
//    QImageIOHandler::ScaledSize: JPEG through its DCT scaling, PNG row by row, SVG by
//    rendering) hold a small part of the picture at a time, about 1/64 for a baseline JPEG;
//    their limit is 2^27 pixels (about 134 megapixels: every camera's photos and most
//    panoramas). A decoder may still decode some pictures whole (Qt's PNG reader does so with
//    grey and palette pictures): the allocation limit below refuses those past 256 MiB;
//  - every other format, and every 1-bit picture (reduced in 1 bit, its greys would be dithered
//    into noise), is decoded whole and made 4 bytes per pixel (8 for 16-bit channels) before
//    it is scaled; its limit is 2^26 pixels (about 67 megapixels, 256 MiB at 32 bits), which
//    still takes 8192 x 8192 screenshots and A4 scans at 600 dpi.
// Qt's own allocation limit is set to the same 256 MiB as a second guard for decoders whose
// header does not tell the whole story.
inline constexpr std::int64_t kMaxScaledDecodePixels = std::int64_t(1) << 27;
inline constexpr std::int64_t kMaxFullDecodePixels = std::int64_t(1) << 26;
inline constexpr int kDecodeAllocationLimitMiB = 256;

// The largest size of `source`'s proportions that fits `width` x `height`; a source that fits
// already keeps its size (never enlarged). Each side is at least 1.
QSize FitThumbnailSize(QSize source, int width, int height);

// `image` as QImage::Format_RGB888, transparent parts composited on white.
QImage ToOpaqueRgb888(const QImage& image);

// Whether the JPEG on `device` has its end-of-image marker after the start of its scan data.
// A decoder fills a cut-off JPEG's missing part with grey and reports success; this tells the
// two apart. Data after the end marker (a phone's appended video) is allowed. The device's
// position is kept.
bool JpegIsComplete(QIODevice& device);

// SVG documents are read whole and checked before they are drawn, from memory: Qt's SVG decoder
// opens, blocking, the files a document refers to (an <image>'s link, even "#name"; an
// xml-stylesheet instruction; an SVG inside a data: URI), and a link to a FIFO would hold the
// decoding thread for good. The largest document read: four workers may each hold one, with
// the decoder's tree of it, which is several times its size.
inline constexpr std::int64_t kMaxSvgDocumentBytes = std::int64_t(16) << 20;

// Whether the SVG text `document` can be drawn without anything outside it: well-formed XML;
// links (any attribute named href) only to a data: URI or, except on a picture element, to
// "#name" in the document; url() in attribute values and style sheets only to "#name"; no
// @import, no xml-stylesheet instruction, no external entity and no entity the reader leaves
// unresolved. A picture in a data: URI that is itself an SVG is checked the same way, up to a
// few levels deep. gzip-compressed text is refused: it cannot be looked into here. (The
// DOCTYPE's own external DTD is allowed: no decoder here ever reads it.)
bool SvgIsSelfContained(const QByteArray& document);

// Decodes the picture `reader` is set up on (auto-transform and allocation limit are set here)
// into a thumbnail of at most `width` x `height`, Format_RGB888. `size` in `originalSize`
// (after orientation) when given. An SVG is read from the device's position (a file must be a
// regular one) and drawn from memory only when SvgIsSelfContained. Raises EShellSysError when
// the picture is refused (too large, an SVG that refers outside itself) or does not decode
// (unknown content, a cut-off file, a decoder error).
QImage DecodeThumbnail(QImageReader& reader, int width, int height, QSize* originalSize = nullptr);
