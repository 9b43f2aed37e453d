#include "platform/ExtractImage.h"
#include "platform/ThumbnailCache.h"
#include "platform/ThumbnailPicture.h"
#include "platform/Thumbnailers.h"

#include "common/TestDir.h"
#include "explorer/Version.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

QByteArray Encode(const QImage& image, const char* format, int quality = 90) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  writer.write(image);
  return buffer.data();
}

QImage Filled(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32) {
  QImage image(width, height, format);
  image.fill(colour);
  return image;
}

// A JPEG whose EXIF data says "turn a quarter clockwise to show" (orientation 6).
QByteArray WithOrientation6(const QByteArray& jpeg) {
  static const char kApp1[] =
      "\xFF\xE1\x00\x22"                  // APP1, 34 bytes
      "Exif\0\0"                          // EXIF header
      "MM\x00\x2A\x00\x00\x00\x08"        // big-endian TIFF, first IFD at 8
      "\x00\x01"                          // one entry:
      "\x01\x12\x00\x03\x00\x00\x00\x01"  //   Orientation, SHORT, count 1,
      "\x00\x06\x00\x00"                  //   value 6
      "\x00\x00\x00\x00";                 // no next IFD
  return jpeg.left(2) + QByteArray(kApp1, sizeof(kApp1) - 1) + jpeg.mid(2);
}

quint32 Crc32(const QByteArray& data) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char byte : data) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

QByteArray PngChunk(const char* type, const QByteArray& data) {
  QByteArray length(4, '\0');
  qToBigEndian<quint32>(quint32(data.size()), length.data());
  const QByteArray body = QByteArray(type) + data;
  QByteArray crc(4, '\0');
  qToBigEndian<quint32>(Crc32(body), crc.data());
  return length + body + crc;
}

// What is wrong with the text chunks of the PNG file at `path` as other programs read them,
// empty when nothing is: every chunk's CRC holds, every text is a plain tEXt chunk (GLib reads
// no other kind), and `keys` are all among them.
QString TextChunkFault(const QByteArray& path, const QByteArrayList& keys) {
  QFile file(QFile::decodeName(path));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot open ") + file.fileName();
  const QByteArray png = file.readAll();
  if (!png.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8))) return QStringLiteral("not a PNG");
  QByteArrayList plain;
  for (qsizetype at = 8; at < png.size();) {
    if (at + 12 > png.size()) return QStringLiteral("cut-off chunk at %1").arg(at);
    const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
    const QByteArray body = png.mid(at + 4, qsizetype(length) + 4);  // type and data
    if (at + 12 + qsizetype(length) > png.size()) return QStringLiteral("cut-off chunk");
    if (qFromBigEndian<quint32>(png.constData() + at + 8 + length) != Crc32(body))
      return QStringLiteral("bad CRC in ") + QString::fromLatin1(body.left(4));
    const QByteArray type = body.left(4);
    if (type == "zTXt" || type == "iTXt")
      return QString::fromLatin1(type + " chunk for " + body.mid(4).split('\0').first());
    if (type == "tEXt") plain += body.mid(4).split('\0').first();
    at += 12 + qsizetype(length);
  }
  for (const QByteArray& key : keys)
    if (!plain.contains(key)) return QString::fromLatin1("no tEXt chunk for " + key);
  return {};
}

// A well-formed PNG header announcing `width` x `height` RGB pixels, followed by one tiny row.
QByteArray PngClaiming(quint32 width, quint32 height) {
  QByteArray header(13, '\0');
  qToBigEndian<quint32>(width, header.data());
  qToBigEndian<quint32>(height, header.data() + 4);
  header[8] = 8;                                                 // bits per channel
  header[9] = 2;                                                 // RGB
  const QByteArray row = qCompress(QByteArray(4, '\0')).mid(4);  // a zlib stream
  return QByteArray("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", row) +
         PngChunk("IEND", {});
}

// A black PNG of `width` x `height` RGB pixels that is small on disk however many pixels it
// has: its deflate stream is back-references to the first zero byte.
QByteArray BlackPng(quint32 width, quint32 height) {
  const quint64 rawBytes = quint64(height) * (3 * quint64(width) + 1);  // filter byte, pixels
  QByteArray deflate;
  quint32 bits = 0;
  int used = 0;
  const auto put = [&](quint32 value, int count, bool huffmanCode) {
    for (int i = 0; i < count; ++i) {  // Huffman codes go highest bit first, other fields lowest
      bits |= (value >> (huffmanCode ? count - 1 - i : i) & 1u) << used;
      if (++used == 8) {
        deflate += char(bits);
        bits = 0;
        used = 0;
      }
    }
  };
  put(1, 1, false);    // last block
  put(1, 2, false);    // fixed Huffman codes
  put(0x30, 8, true);  // literal 0
  quint64 left = rawBytes - 1;
  for (; left >= 258; left -= 258) {
    put(0xC5, 8, true);  // length 258 (code 285)
    put(0, 5, true);     // distance 1
  }
  for (; left > 0; --left) put(0x30, 8, true);
  put(0, 7, true);  // end of block
  if (used > 0) deflate += char(bits);
  QByteArray adler(4, '\0');  // of zeros only: a stays 1, b counts the bytes
  qToBigEndian<quint32>(quint32(rawBytes % 65521) << 16 | 1u, adler.data());

  QByteArray header(13, '\0');
  qToBigEndian<quint32>(width, header.data());
  qToBigEndian<quint32>(height, header.data() + 4);
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB
  return QByteArray("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) +
         PngChunk("IDAT", QByteArray("\x78\x01", 2) + deflate + adler) + PngChunk("IEND", {});
}

// An SVG document of 200 x 100 with `body` inside; the xlink prefix is declared.
QByteArray Svg(const QByteArray& body, const QByteArray& prolog = {}) {
  return prolog +
         "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
         "width='200' height='100'>" +
         body + "</svg>";
}

// `data` in the gzip format (what an .svgz file holds), around zlib's raw deflate stream.
QByteArray Gzip(const QByteArray& data) {
  const QByteArray zlib = qCompress(data).mid(4);  // Qt's length prefix off
  QByteArray trailer(8, '\0');
  qToLittleEndian<quint32>(Crc32(data), trailer.data());
  qToLittleEndian<quint32>(quint32(data.size()), trailer.data() + 4);
  return QByteArray("\x1F\x8B\x08\0\0\0\0\0\0\xFF", 10) + zlib.mid(2, zlib.size() - 6) + trailer;
}

bool Near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
         std::abs(a.blue() - b.blue()) < 24;
}

QColor CentreOf(const QImage& image) {
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

struct TResult {
  bool Chosen = false;
  bool Extracted = false;
  QImage Bitmap;
};

TResult Thumbnail(const QByteArray& path, int width = 1024, int height = 1024,
                  TThumbnailCacheUse cache = TThumbnailCacheUse::Consult,
                  const std::atomic<bool>* terminated = nullptr) {
  TResult result;
  std::unique_ptr<TExtractImage> extractor;
  result.Chosen = GetExtractImage(path, extractor, terminated);
  if (result.Chosen != (extractor != nullptr)) qFatal("an extractor must come with true");
  if (extractor)
    result.Extracted = ExtractThumbnail(*extractor, width, height, cache, result.Bitmap);
  return result;
}

// Writes a cache entry for `original` the way another program of the desktop would.
bool WriteCacheEntry(const QByteArray& original, const QByteArray& tier, const QImage& picture,
                     const QString& mtime, const QString& size) {
  const QByteArray folder = ThumbnailCacheRoot() + '/' + tier;
  QDir().mkpath(QFile::decodeName(folder));
  QImage entry = picture.convertToFormat(QImage::Format_ARGB32);
  entry.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(ThumbnailFileUri(original)));
  if (!mtime.isNull()) entry.setText(QStringLiteral("Thumb::MTime"), mtime);
  if (!size.isNull()) entry.setText(QStringLiteral("Thumb::Size"), size);
  return entry.save(
      QFile::decodeName(folder + '/' + ThumbnailCacheFileName(ThumbnailFileUri(original))), "png");
}

// A FIFO with a writer waiting for a reader, and a watch on its opens. Any open of it, even one
// that does not block, shows as an open event; it also releases the writer, so that a reader
// that would wait for data gets the end of the file instead of hanging the test.
class TFifoWithWaitingWriter {
 public:
  explicit TFifoWithWaitingWriter(QByteArray path) : FPath(std::move(path)) {
    if (::mkfifo(FPath.constData(), 0644) != 0) return;
    FWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FWatch < 0 || ::inotify_add_watch(FWatch, FPath.constData(), IN_OPEN) < 0) return;
    FWriter = std::thread([path = FPath] {
      const int writer = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    });
  }
  ~TFifoWithWaitingWriter() {
    if (FWriter.joinable()) {
      // Held open until the writer is through, however late its open comes.
      const int reader = ::open(FPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      FWriter.join();
      if (reader >= 0) ::close(reader);
    }
    if (FWatch >= 0) ::close(FWatch);
    ::unlink(FPath.constData());
  }
  TFifoWithWaitingWriter(const TFifoWithWaitingWriter&) = delete;
  TFifoWithWaitingWriter& operator=(const TFifoWithWaitingWriter&) = delete;

  bool Made() const { return FWriter.joinable(); }
  bool Opened() const {
    char events[4096];
    return ::read(FWatch, events, sizeof events) > 0;
  }

 private:
  QByteArray FPath;
  int FWatch = -1;
  std::thread FWriter;
};

struct stat StatOf(const QByteArray& path) {
  struct stat st {};
  ::stat(path.constData(), &st);
  return st;
}

// Whether a process has ended (gone, or a zombie nobody has collected yet).
bool ProcessEnded(const QByteArray& pid) {
  QFile status(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
  if (!status.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = status.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close > 0 && line.mid(close + 2, 1) == "Z";
}

// Where the failure entry for `original` stands.
QByteArray FailureEntry(const QByteArray& original) {
  return ThumbnailFailureFolder() + '/' + ThumbnailCacheFileName(ThumbnailFileUri(original));
}

const QColor kBlue(30, 60, 200);
const QColor kGreen(40, 180, 60);
const QColor kRed(210, 40, 40);
const QColor kMarker(250, 200, 0);

}  // namespace

class TExtractImageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TTestDir> FHome;   // cache and data folders
  std::unique_ptr<TTestDir> FFiles;  // the originals

  QByteArray File(const QByteArray& name) const { return FFiles->Abs(name); }

  // A thumbnailer entry running a shell script; `body` gets the arguments as $1...
  bool AddThumbnailer(const QByteArray& dataFolder, const QByteArray& name,
                      const QByteArray& mimeTypes, const QByteArray& body,
                      const QByteArray& tryExec = {}) {
    const QByteArray script = FHome->Abs("bin/" + name + ".sh");
    if (!FHome->MakeFile("bin/" + name + ".sh", "#!/bin/sh\n" + body + "\n", 0755)) return false;
    QDir().mkpath(QFile::decodeName(FHome->Abs(dataFolder + "/thumbnailers")));
    return FHome->MakeFile(
        dataFolder + "/thumbnailers/" + name + ".thumbnailer",
        "[Thumbnailer Entry]\nTryExec=" + (tryExec.isEmpty() ? script : tryExec) +
            "\nExec=" + script + " %i %o %s\nMimeType=" + mimeTypes + "\n");
  }

 private slots:
  void initTestCase() {
    FHome = std::make_unique<TTestDir>();
    FFiles = std::make_unique<TTestDir>();
    QVERIFY(FHome->IsValid() && FFiles->IsValid());
    // Nothing of the real home is read or written; set before the first lookup reads them.
    qputenv("XDG_CACHE_HOME", FHome->Abs("cache"));
    qputenv("XDG_DATA_HOME", FHome->Abs("data"));
    // The system folders stay last: they hold the MIME database. Entries found earlier win.
    const QByteArray systemData = qEnvironmentVariableIsEmpty("XDG_DATA_DIRS")
                                      ? QByteArray("/usr/local/share:/usr/share")
                                      : qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", FHome->Abs("sys1") + ':' + FHome->Abs("sys2") + ':' + systemData);
    QVERIFY(FHome->MakeDir("bin"));

    QVERIFY(FHome->MakeFile("green.png", Encode(Filled(200, 150, kGreen), "png")));
    QVERIFY(FHome->MakeFile("red.png", Encode(Filled(200, 150, kRed), "png")));
    // The first entry found for a type wins; an entry whose program is missing does not count.
    QVERIFY(AddThumbnailer("data", "absent", "application/pdf", "exit 1", "/nonexistent/tool"));
    QVERIFY(AddThumbnailer(
        "sys1", "pdf", "application/pdf;",
        "echo \"$@\" > " + FHome->Abs("pdf-args") + "\ncp " + FHome->Abs("green.png") + " \"$2\""));
    QVERIFY(AddThumbnailer("sys2", "pdf-late", "application/pdf",
                           "cp " + FHome->Abs("red.png") + " \"$2\""));
    QVERIFY(AddThumbnailer("sys1", "sleeper", "video/mp4",
                           "sleep 1000 &\necho $! > " + FHome->Abs("sleeper-pid") + "\nwait"));
    QVERIFY(AddThumbnailer("sys1", "failing", "application/vnd.oasis.opendocument.text", "exit 3"));
    QVERIFY(AddThumbnailer("sys1", "lying", "application/x-troff-man",
                           "echo 'not a picture' > \"$2\""));
    QVERIFY(AddThumbnailer("sys1", "fifo", "text/x-csrc", "mkfifo \"$2\""));
    // Starts a process it does not wait for; fails for a file whose name says so.
    QVERIFY(AddThumbnailer("sys1", "leaver", "application/postscript",
                           "sleep 100 &\necho $! > " + FHome->Abs("leaver-pid") +
                               "\ncase \"$1\" in *fail*) exit 3;; esac\ncp " +
                               FHome->Abs("green.png") + " \"$2\""));
    // Starts a process in a session of its own, out of the thumbnailer's process group; then
    // hangs for a file whose name says so, or writes its picture.
    QVERIFY(AddThumbnailer("sys1", "escaper", "text/csv",
                           "setsid sleep 1000 &\necho $! > " + FHome->Abs("escaper-pid") +
                               "\ncase \"$1\" in *hang*) exec sleep 1000;; esac\ncp " +
                               FHome->Abs("green.png") + " \"$2\""));
    // Never ends; counts its starts.
    QVERIFY(AddThumbnailer("sys1", "stuck", "application/json",
                           "echo started >> " + FHome->Abs("stuck-starts") + "\nexec sleep 1000"));
    // Writes down what it was started with: environment, standard input, limits.
    QVERIFY(AddThumbnailer("sys1", "inspector", "application/rtf",
                           "tr '\\0' '\\n' < /proc/$$/environ > " + FHome->Abs("inspector-env") +
                               "\nreadlink /proc/$$/fd/0 > " + FHome->Abs("inspector-stdin") +
                               "\ncat /proc/$$/limits > " + FHome->Abs("inspector-limits") +
                               "\ncp " + FHome->Abs("green.png") + " \"$2\""));

    const QByteArray wide = Encode(Filled(1600, 1200, kBlue), "jpeg");
    QVERIFY(FFiles->MakeFile("wide.jpg", wide));
    QVERIFY(FFiles->MakeFile("tall.jpeg", Encode(Filled(900, 1800, kRed), "jpeg")));
    QVERIFY(FFiles->MakeFile("small.png", Encode(Filled(64, 48, kGreen), "png")));
    QImage alpha = Filled(300, 200, Qt::transparent, QImage::Format_ARGB32);
    for (int y = 0; y < 200; ++y)
      for (int x = 150; x < 300; ++x) alpha.setPixelColor(x, y, QColor(0, 0, 0, 128));
    QVERIFY(FFiles->MakeFile("alpha.png", Encode(alpha, "png")));
    QVERIFY(FFiles->MakeFile("no-extension", wide));
    // A phone's "motion photo": the JPEG, then a video after its end marker.
    QVERIFY(FFiles->MakeFile("motion.jpg", wide + QByteArray(100000, '\x42')));
    QVERIFY(FFiles->MakeFile("cut.jpg", wide.left(wide.size() / 2)));
    QVERIFY(FFiles->MakeFile("text.jpg", "Dear diary, this is not a picture.\n"));
    QVERIFY(FFiles->MakeFile("huge.png", PngClaiming(30000, 30000)));
    // More pixels than a whole decode may have, fewer than a reduced one may.
    QVERIFY(FFiles->MakeFile("panorama.png", BlackPng(10240, 6600)));
    QVERIFY(FFiles->MakeFile("empty.jpg"));
    QVERIFY(FFiles->MakeFile("data.bin", QByteArray(5000, '\x07')));
    QVERIFY(FFiles->MakeFile("doc.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n"));
    QVERIFY(FFiles->MakeFile("film.mp4", QByteArray("\0\0\0\x18"
                                                    "ftypmp42",
                                                    12) +
                                             QByteArray(2000, '\0')));
    QVERIFY(FFiles->MakeFile("letter.odt", "PK not really"));
    QVERIFY(FFiles->MakeFile("page.1", ".TH PAGE 1\n.SH NAME\npage\n"));
    QVERIFY(FFiles->MakeFile("prog.c", "int main(void) { return 0; }\n"));
    QVERIFY(FFiles->MakeFile("left.ps", "%!PS-Adobe-3.0\n"));
    QVERIFY(FFiles->MakeFile("left-fail.ps", "%!PS-Adobe-3.0\n"));
    QVERIFY(FFiles->MakeFile("note.rtf", "{\\rtf1 note}\n"));
    QVERIFY(FFiles->MakeFifo("pipe.jpg"));
    const QByteArray drawing = Svg("<rect width='200' height='100' fill='#1e3cc8'/>");
    QVERIFY(FFiles->MakeFile("drawing.svg", drawing));
    QVERIFY(FFiles->MakeFile("drawing.svgz", Gzip(drawing)));
    QVERIFY(FFiles->MakeFile("image-elsewhere.svg", Svg("<image width='9' height='9' xlink:href='" +
                                                        File("wide.jpg") + "'/>")));
    if (FFiles->MakeFile("bad-\xff.jpg", wide)) QVERIFY(FFiles->MakeFile("bad-\xfe.pdf", "%PDF"));
  }

  // Every source and every bad input, through the two routines the workers call.
  void sources_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("size");     // invalid: no thumbnail
    QTest::addColumn<QColor>("centre");  // invalid: not checked
    QTest::addColumn<bool>("chosen");    // GetExtractImage's answer
    QTest::addColumn<QString>("debug");  // the one diagnostic line expected, as a pattern

    const QSize box(1024, 1024);
    QTest::newRow("wide jpeg") << QByteArray("wide.jpg") << box << QSize(1024, 768) << kBlue << true
                               << QString();
    QTest::newRow("tall jpeg, other box") << QByteArray("tall.jpeg") << QSize(300, 200)
                                          << QSize(100, 200) << kRed << true << QString();
    QTest::newRow("small png kept small")
        << QByteArray("small.png") << box << QSize(64, 48) << kGreen << true << QString();
    QTest::newRow("jpeg known by content")
        << QByteArray("no-extension") << box << QSize(1024, 768) << kBlue << true << QString();
    QTest::newRow("jpeg with data after its end")
        << QByteArray("motion.jpg") << box << QSize(1024, 768) << kBlue << true << QString();
    QTest::newRow("non-UTF-8 name")
        << QByteArray("bad-\xff.jpg") << box << QSize(1024, 768) << kBlue << true << QString();
    QTest::newRow("png decoded at the reduced size")
        << QByteArray("panorama.png") << box << QSize(1024, 660) << QColor(Qt::black) << true
        << QString();
    QTest::newRow("svg, drawn from memory")
        << QByteArray("drawing.svg") << box << QSize(200, 100) << kBlue << true << QString();
    QTest::newRow("thumbnailer") << QByteArray("doc.pdf") << box << QSize(200, 150) << kGreen
                                 << true << QString();
    QTest::newRow("thumbnailer, non-UTF-8 name") << QByteArray("bad-\xfe.pdf") << QSize(100, 100)
                                                 << QSize(100, 75) << kGreen << true << QString();

    QTest::newRow("cut-off jpeg") << QByteArray("cut.jpg") << box << QSize() << QColor() << true
                                  << "^EShellSysError: the JPEG file is cut off$";
    QTest::newRow("text named .jpg") << QByteArray("text.jpg") << box << QSize() << QColor() << true
                                     << "^EShellSysError: not a picture: ";
    QTest::newRow("png claiming 30000 x 30000")
        << QByteArray("huge.png") << box << QSize() << QColor() << true
        << "^EShellSysError: picture too large: 30000 x 30000$";
    QTest::newRow("thumbnailer fails")
        << QByteArray("letter.odt") << box << QSize() << QColor() << true
        << "^EShellSysError: thumbnailer failed with exit code 3: ";
    QTest::newRow("thumbnailer leaves a FIFO, never opened")
        << QByteArray("prog.c") << box << QSize() << QColor() << true
        << "^EShellSysError: the thumbnailer wrote no picture: ";
    QTest::newRow("thumbnailer writes no png")
        << QByteArray("page.1") << box << QSize() << QColor() << true
        << "^EShellSysError: the thumbnailer wrote no PNG picture: ";

    QTest::newRow("svg showing another file")
        << QByteArray("image-elsewhere.svg") << box << QSize() << QColor() << true
        << "^EShellSysError: SVG refused: malformed, or it refers to something outside itself$";
    QTest::newRow("compressed svg, not looked into")
        << QByteArray("drawing.svgz") << box << QSize() << QColor() << true
        << "^EShellSysError: compressed SVG is not drawn$";

    QTest::newRow("empty file") << QByteArray("empty.jpg") << box << QSize() << QColor() << false
                                << QString();
    QTest::newRow("no source for the type")
        << QByteArray("data.bin") << box << QSize() << QColor() << false << QString();
    QTest::newRow("fifo, never opened")
        << QByteArray("pipe.jpg") << box << QSize() << QColor() << false << QString();
  }
  void sources() {
    QFETCH(QByteArray, name);
    QFETCH(QSize, box);
    QFETCH(QSize, size);
    QFETCH(QColor, centre);
    QFETCH(bool, chosen);
    QFETCH(QString, debug);
    struct stat st;
    if (::lstat(File(name).constData(), &st) != 0) QSKIP("the file system refused the fixture");
    if (!debug.isEmpty()) QTest::ignoreMessage(QtDebugMsg, QRegularExpression(debug));

    const TResult result = Thumbnail(File(name), box.width(), box.height());
    QCOMPARE(result.Chosen, chosen);
    QCOMPARE(result.Extracted, size.isValid());
    if (!size.isValid()) {
      QVERIFY(result.Bitmap.isNull());
      return;
    }
    QCOMPARE(result.Bitmap.size(), size);
    QCOMPARE(result.Bitmap.format(), QImage::Format_RGB888);
    if (centre.isValid())
      QVERIFY2(Near(CentreOf(result.Bitmap), centre), qPrintable(CentreOf(result.Bitmap).name()));
  }

  // A two-colour picture of fine detail reduced to grey where the detail is too fine to keep,
  // not dithered into black-and-white noise; in each format that stores 1-bit pictures.
  void oneBitPicturesKeepTheirGreys_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << QByteArray("png");
    QTest::newRow("tiff") << QByteArray("tiff");
    QTest::newRow("bmp") << QByteArray("bmp");
  }
  void oneBitPicturesKeepTheirGreys() {
    QFETCH(QByteArray, format);
    if (!QImageWriter::supportedImageFormats().contains(format))
      QSKIP("no writer for the format here");
    // Left half a checkerboard of single pixels, right half black.
    QImage page(800, 600, QImage::Format_Mono);
    page.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        page.setPixel(x, y, x < page.width() / 2 ? (x + y) & 1 : 0);
    const QByteArray name = "two-colour." + format;
    QVERIFY(FFiles->MakeFile(name, Encode(page, format)));
    QImageReader probe(QFile::decodeName(File(name)));
    QCOMPARE(probe.imageFormat(), QImage::Format_Mono);  // stored in 1 bit

    const TResult result = Thumbnail(File(name), 200, 200);
    QVERIFY(result.Extracted);
    QCOMPARE(result.Bitmap.size(), QSize(200, 150));
    for (int y = 10; y < 140; y += 10) {
      for (int x = 5; x < 95; ++x) {
        const int grey = qGray(result.Bitmap.pixel(x, y));
        QVERIFY2(std::abs(grey - 128) < 40,
                 qPrintable(QStringLiteral("%1 at %2,%3").arg(grey).arg(x).arg(y)));
      }
      for (int x = 105; x < 195; ++x) QVERIFY(qGray(result.Bitmap.pixel(x, y)) < 24);
    }
  }

  void transparentPartsOnWhite() {
    const TResult result = Thumbnail(File("alpha.png"));
    QVERIFY(result.Extracted);
    QCOMPARE(result.Bitmap.format(), QImage::Format_RGB888);
    QCOMPARE(result.Bitmap.pixelColor(10, 100), QColor(Qt::white));
    QVERIFY(Near(result.Bitmap.pixelColor(250, 100), QColor(127, 127, 127)));
  }

  // What may lead the SVG decoder to a file other than the one asked for, and what may not.
  void svgSelfContained_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("selfContained");
    const QByteArray png = Encode(Filled(4, 4, kRed), "png").toBase64();
    const QByteArray inner = Svg("<image width='9' height='9' xlink:href='/tmp/x.png'/>");
    const QByteArray dtd =
        "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' "
        "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd'>";
    QTest::newRow("shapes, gradient, use, links to fragments")
        << Svg("<defs><linearGradient id='g'/><rect id='r' width='5' height='5'/></defs>"
               "<rect width='9' height='9' style='fill: url( \"#g\" )'/><use xlink:href='#r'/>"
               "<a href='#r'><circle r='3' fill='url(#g)'/></a>")
        << true;
    QTest::newRow("picture in a data: URI")
        << Svg("<image width='9' height='9' xlink:href='data:image/png;base64," + png + "'/>")
        << true;
    QTest::newRow("data: URI without base64, never decoded")
        << Svg("<image width='9' height='9' xlink:href='data:,/tmp/x.png'/>") << true;
    QTest::newRow("public DTD, never read") << Svg("<rect width='9' height='9'/>", dtd) << true;
    QTest::newRow("style sheet with fragments")
        << Svg("<style>rect { fill: url(#g) }</style><rect width='9' height='9'/>") << true;
    QTest::newRow("clean SVG inside a data: URI")
        << Svg("<image width='9' height='9' xlink:href='data:image/svg+xml;base64," +
               Svg("<rect width='9' height='9'/>").toBase64() + "'/>")
        << true;

    QTest::newRow("picture: absolute path")
        << Svg("<image width='9' height='9' xlink:href='/tmp/x.png'/>") << false;
    QTest::newRow("picture: file URL")
        << Svg("<image width='9' height='9' xlink:href='file:///tmp/x.png'/>") << false;
    QTest::newRow("picture: \"#name\" is a file name to the decoder")
        << Svg("<image width='9' height='9' xlink:href='#x'/>") << false;
    QTest::newRow("picture: plain href, other prefix")
        << Svg("<image width='9' height='9' href='x.png'/><image k:href='y.png' "
               "xmlns:k='http://www.w3.org/1999/xlink'/>")
        << false;
    QTest::newRow("picture: upper-case DATA: is a file name")
        << Svg("<image width='9' height='9' xlink:href='DATA:image/png;base64," + png + "'/>")
        << false;
    QTest::newRow("picture: path behind an entity")
        << Svg("<image width='9' height='9' xlink:href='&p;'/>",
               "<!DOCTYPE svg [<!ENTITY p '/tmp/x.png'>]>")
        << false;
    QTest::newRow("SVG inside a data: URI showing a file")
        << Svg("<image width='9' height='9' xlink:href='data:image/png;base64," + inner.toBase64() +
               "'/>")
        << false;
    QTest::newRow("use of another file") << Svg("<use xlink:href='other.svg#r'/>") << false;
    QTest::newRow("url() to another file")
        << Svg("<rect width='9' height='9' fill='url(other.svg#g)'/>") << false;
    QTest::newRow("style sheet: @import") << Svg("<style>@import 'other.css';</style>") << false;
    QTest::newRow("style sheet: url() to a file")
        << Svg("<style><![CDATA[rect { fill: url(/tmp/x.png) }]]></style>") << false;
    QTest::newRow("xml-stylesheet instruction")
        << Svg("", "<?xml version='1.0'?><?xml-stylesheet type=\"text/css\" href=\"x.css\"?>")
        << false;
    QTest::newRow("external entity")
        << Svg("<text>&e;</text>", "<!DOCTYPE svg [<!ENTITY e SYSTEM '/tmp/x.txt'>]>") << false;
    QTest::newRow("malformed") << Svg("<rect width='9'") << false;
    QTest::newRow("compressed") << Gzip(Svg("<rect width='9' height='9'/>")) << false;
  }
  void svgSelfContained() {
    QFETCH(QByteArray, document);
    QFETCH(bool, selfContained);
    QCOMPARE(SvgIsSelfContained(document), selfContained);
  }

  // An SVG that leads the decoder to a FIFO. Were the FIFO opened, the extraction would wait for
  // a writer: a watchdog plays that writer after a generous time, so that the fault fails the
  // test rather than hanging it. The next picture comes at once.
  void svgLeadingToAFifoOpensNothing_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("prolog");
    const QByteArray fifo = File("svg-target.fifo");
    QTest::newRow("picture") << "<image width='9' height='9' xlink:href='" + fifo + "'/>"
                             << QByteArray();
    QTest::newRow("style sheet") << QByteArray("<rect width='9' height='9'/>")
                                 << "<?xml-stylesheet type=\"text/css\" href=\"" + fifo + "\"?>";
    QTest::newRow("SVG inside a data: URI")
        << "<image width='9' height='9' xlink:href='data:image/svg+xml;base64," +
               Svg("<image width='9' height='9' xlink:href='" + fifo + "'/>").toBase64() + "'/>"
        << QByteArray();
  }
  void svgLeadingToAFifoOpensNothing() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, prolog);
    const QByteArray fifo = File("svg-target.fifo");
    if (::access(fifo.constData(), F_OK) != 0 && !FFiles->MakeFifo("svg-target.fifo"))
      QSKIP("the file system refused the FIFO");
    QVERIFY(FFiles->MakeFile("to-fifo.svg", Svg(body, prolog)));

    std::mutex lock;
    std::condition_variable changed;
    bool returned = false;
    bool released = false;
    std::thread watchdog([&] {
      std::unique_lock held(lock);
      if (changed.wait_for(held, std::chrono::seconds(30), [&] { return returned; })) return;
      released = true;
      // Until the extraction returns: the decoder may not have reached the FIFO yet.
      while (!changed.wait_for(held, std::chrono::milliseconds(50), [&] { return returned; })) {
        const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
      }
    });
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^EShellSysError: SVG refused: "));
    const TResult result = Thumbnail(File("to-fifo.svg"));
    {
      std::lock_guard held(lock);
      returned = true;
    }
    changed.notify_all();
    watchdog.join();
    QVERIFY2(!released, "the decoder opened the FIFO");
    QVERIFY(result.Chosen);
    QVERIFY(!result.Extracted);
    QVERIFY(result.Bitmap.isNull());
    QCOMPARE(Thumbnail(File("drawing.svg")).Bitmap.size(), QSize(200, 100));
  }

  // Stored 1600 x 1200, red left and blue right, shown turned: red on top, 1200 x 1600. The
  // box turns with it, or the fit would come out 450 x 600.
  void appliesOrientation() {
    QImage stored = Filled(1600, 1200, kBlue);
    for (int y = 0; y < 1200; ++y)
      for (int x = 0; x < 800; ++x) stored.setPixelColor(x, y, kRed);
    QVERIFY(FFiles->MakeFile("turned.jpg", WithOrientation6(Encode(stored, "jpeg"))));
    const TResult result = Thumbnail(File("turned.jpg"), 600, 1000);
    QVERIFY(result.Extracted);
    QCOMPARE(result.Bitmap.size(), QSize(600, 800));
    QVERIFY(Near(result.Bitmap.pixelColor(300, 100), kRed));
    QVERIFY(Near(result.Bitmap.pixelColor(300, 700), kBlue));
  }

  void thumbnailerGetsTheDocumentedArguments() {
    QVERIFY(FFiles->MakeFile("args.pdf", "%PDF-1.4\n"));  // not cached yet
    const TResult result = Thumbnail(File("args.pdf"), 512, 300);
    QVERIFY(result.Extracted);
    QCOMPARE(result.Bitmap.size(), QSize(200, 150));
    const QList<QByteArray> arguments = ContentOf(FHome->Abs("pdf-args")).trimmed().split(' ');
    QCOMPARE(arguments.size(), 3);
    QCOMPARE(arguments[0], File("args.pdf"));
    QVERIFY(arguments[1].endsWith("/thumbnail.png"));
    QCOMPARE(arguments[2], QByteArray("512"));
  }

  // A thumbnailer that never ends is killed, with what it started, at its limit or as soon as
  // the caller's stop flag turns true, whichever comes first.
  void runawayThumbnailerIsKilled_data() {
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("debug");
    QTest::newRow("time limit") << 500 << false << "^EShellSysError: thumbnailer timed out";
    QTest::newRow("stop flag") << 600000 << true << "^EShellSysError: thumbnailer stopped";
  }
  void runawayThumbnailerIsKilled() {
    QFETCH(int, limitMs);
    QFETCH(bool, stop);
    QFETCH(QString, debug);
    // A file of its own each: the time limit is remembered as the file's failure.
    const QByteArray name =
        "runaway-" + QByteArray(QTest::currentDataTag()).replace(' ', '-') + ".mp4";
    QVERIFY(FFiles->MakeFile(name, ContentOf(File("film.mp4"))));
    FHome->Remove("sleeper-pid");
    SetThumbnailerTimeLimit(std::chrono::milliseconds(limitMs));
    std::atomic<bool> terminated{false};
    std::atomic<bool> returned{false};
    std::thread stopper([&] {
      if (!stop) return;
      // Once the thumbnailer runs.
      while (!returned && ::access(FHome->Abs("sleeper-pid").constData(), F_OK) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      terminated = true;
    });
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(debug));
    const TResult result =
        Thumbnail(File(name), 1024, 1024, TThumbnailCacheUse::Consult, &terminated);
    returned = true;
    stopper.join();
    SetThumbnailerTimeLimit(std::chrono::seconds(10));
    QVERIFY(result.Chosen);
    QVERIFY(!result.Extracted);
    QVERIFY(result.Bitmap.isNull());
    // Being told to stop is no failure of the file's.
    QCOMPARE(QFile::exists(QFile::decodeName(FailureEntry(File(name)))), !stop);
    const QByteArray pid = ContentOf(FHome->Abs("sleeper-pid"));
    QVERIFY(pid != "<unreadable>");
    QTRY_VERIFY(ProcessEnded(pid));
  }

  // What a thumbnailer starts and leaves running ends with it, whether it succeeds or fails.
  void childLeftBehindIsKilled_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("extracted");
    QTest::newRow("picture written") << QByteArray("left.ps") << true;
    QTest::newRow("failed") << QByteArray("left-fail.ps") << false;
  }
  void childLeftBehindIsKilled() {
    QFETCH(QByteArray, name);
    QFETCH(bool, extracted);
    FHome->Remove("leaver-pid");
    if (!extracted)
      QTest::ignoreMessage(
          QtDebugMsg, QRegularExpression("^EShellSysError: thumbnailer failed with exit code 3"));
    QCOMPARE(Thumbnail(File(name)).Extracted, extracted);
    const QByteArray pid = ContentOf(FHome->Abs("leaver-pid"));
    QVERIFY(pid != "<unreadable>");
    QTRY_VERIFY_WITH_TIMEOUT(ProcessEnded(pid), 2000);
  }

  // Nor does a process that left the thumbnailer's process group and session: it ends, and is
  // collected, with the thumbnailer, whether that ran past its time limit or ended by itself.
  void escapedChildIsKilled_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("extracted");
    QTest::newRow("time limit") << QByteArray("escape-hang.csv") << false;
    QTest::newRow("picture written") << QByteArray("escape.csv") << true;
  }
  void escapedChildIsKilled() {
    QFETCH(QByteArray, name);
    QFETCH(bool, extracted);
    QVERIFY(FFiles->MakeFile(name, "a,b\n1,2\n"));
    FHome->Remove("escaper-pid");
    SetThumbnailerTimeLimit(std::chrono::milliseconds(500));
    if (!extracted)
      QTest::ignoreMessage(QtDebugMsg,
                           QRegularExpression("^EShellSysError: thumbnailer timed out"));
    const TResult result = Thumbnail(File(name));
    SetThumbnailerTimeLimit(std::chrono::seconds(10));
    QVERIFY(result.Chosen);
    QCOMPARE(result.Extracted, extracted);
    bool ok = false;
    const pid_t pid = ContentOf(FHome->Abs("escaper-pid")).trimmed().toInt(&ok);
    QVERIFY(ok && pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0 && errno == ESRCH, 3000);
  }

  // A thumbnailer sees only the allowed variables of ours, however many others we have, reads
  // from /dev/null and runs under the address space and CPU time limits.
  void thumbnailerRunsContained() {
    const char* const kept[] = {
        "PATH",          "HOME",           "LANG",           "XDG_CONFIG_HOME",
        "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_CONFIG_DIRS",
        "XDG_DATA_DIRS"};
    const char* const dropped[] = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY",         "WAYLAND_DISPLAY",
                                   "XDG_RUNTIME_DIR",          "LD_LIBRARY_PATH", "VESKORA_SECRET"};
    std::vector<std::pair<const char*, QByteArray>> saved;  // null: was not set
    for (const char* name : dropped) {
      saved.emplace_back(name, qgetenv(name));
      qputenv(name, FHome->Abs("session"));  // a path of ours, harmless if passed on
    }
    const QByteArray lang = qgetenv("LANG");
    qputenv("LANG", "C.UTF-8");
    const TResult result = Thumbnail(File("note.rtf"));
    qputenv("LANG", lang);
    if (lang.isNull()) qunsetenv("LANG");
    for (const auto& [name, value] : saved)
      if (value.isNull())
        qunsetenv(name);
      else
        qputenv(name, value);
    QVERIFY(result.Extracted);

    QByteArrayList expected;
    for (const char* name : kept)
      if (name == QByteArrayView("LANG"))
        expected += "LANG=C.UTF-8";
      else if (qEnvironmentVariableIsSet(name))
        expected += name + ('=' + qgetenv(name));
    QByteArrayList seen = ContentOf(FHome->Abs("inspector-env")).split('\n');
    seen.removeAll(QByteArray());
    std::sort(expected.begin(), expected.end());
    std::sort(seen.begin(), seen.end());
    QCOMPARE(seen, expected);
    QCOMPARE(ContentOf(FHome->Abs("inspector-stdin")).trimmed(), QByteArray("/dev/null"));
    const QString limits = QString::fromLatin1(ContentOf(FHome->Abs("inspector-limits")));
    QVERIFY2(limits.contains(QRegularExpression("^Max address space +2147483648 +2147483648 +bytes",
                                                QRegularExpression::MultilineOption)),
             qPrintable(limits));
    // The default time limit of 10 s.
    QVERIFY2(limits.contains(QRegularExpression("^Max cpu time +10 +10 +seconds",
                                                QRegularExpression::MultilineOption)),
             qPrintable(limits));
  }

  void unreadableFileHasNoThumbnailAndNoCacheUse() {
    QVERIFY(FFiles->MakeFile("secret.jpg", Encode(Filled(400, 300, kBlue), "jpeg"), 0000));
    const struct stat st = StatOf(File("secret.jpg"));
    // Even a current entry for it stays unread.
    QVERIFY(WriteCacheEntry(File("secret.jpg"), "large", Filled(40, 30, kMarker),
                            QString::number(st.st_mtim.tv_sec), QString()));
    bool chosen = true;
    QVERIFY(RunWithoutPermissionOverride([&] {
      std::unique_ptr<TExtractImage> extractor;
      chosen = GetExtractImage(File("secret.jpg"), extractor);
    }));
    QVERIFY(!chosen);
  }

  void missingFilesAndFoldersRaise_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << QByteArray("gone.jpg") << "cannot find the file";
    QTest::newRow("missing folder") << QByteArray("nowhere/x.jpg") << "cannot open the folder";
    QTest::newRow("file as folder") << QByteArray("wide.jpg/x.jpg") << "Not a directory";
    QTest::newRow("file in the root") << QByteArray("/veskora-no-such-file.jpg")
                                      << "cannot find the file \"/veskora-no-such-file.jpg\"";
    QTest::newRow("not a full path") << QByteArray("relative.jpg") << "not a full path";
  }
  void missingFilesAndFoldersRaise() {
    QFETCH(QByteArray, path);
    QFETCH(QString, message);
    const QByteArray full = path.startsWith('/') || path == "relative.jpg" ? path : File(path);
    std::unique_ptr<TExtractImage> extractor;
    try {
      GetExtractImage(full, extractor);
      QFAIL("no error raised");
    } catch (const EShellSysError&) {
      QFAIL("a missing file is not a failing source");
    } catch (const EShellError& error) {
      QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
    }
    QVERIFY(!extractor);
  }

  void shellFolder() {
    QCOMPARE(GetShellFolder("/")->Path(), QByteArray("/"));
    QVERIFY(FFiles->MakeDir("closed", 0000));
    QString message;
    QVERIFY(RunWithoutPermissionOverride([&] {
      try {
        GetShellFolder(File("closed"));
      } catch (const EShellError& error) {
        message = QString::fromUtf8(error.what());
      }
    }));
    QVERIFY2(message.contains(QString::fromUtf8(File("closed"))) &&
                 message.contains(QStringLiteral("Permission denied")),
             qPrintable(message));
  }

  // What the cache holds decides, as long as it is current, holds the size asked for and the
  // caller allows it. The marked entry is the one under test; `others` are current entries of
  // other sizes, each of its own colour, so that whichever answers shows.
  void cacheEntries_data() {
    QTest::addColumn<QByteArray>("tier");
    QTest::addColumn<qint64>("mtimeShift");  // added to the file's real time in the entry
    QTest::addColumn<QString>("size");       // "real", "wrong" or no key
    QTest::addColumn<QByteArray>("entry");   // "png", "cut off" (keys intact) or "FIFO"
    QTest::addColumn<bool>("useCache");      // else the cache is bypassed
    QTest::addColumn<int>("side");           // the size asked for
    QTest::addColumn<QByteArrayList>("others");
    QTest::addColumn<bool>("ownSource");  // false: the original is nothing any source reads
    QTest::addColumn<bool>("fromCache");  // else the original's own picture, or none
    const QByteArrayList none;
    QTest::newRow("current") << QByteArray("xx-large") << qint64(0) << "real" << QByteArray("png")
                             << true << 1024 << none << true << true;
    QTest::newRow("current, no size key, small tier")
        << QByteArray("normal") << qint64(0) << QString() << QByteArray("png") << true << 128
        << none << true << true;
    QTest::newRow("older time") << QByteArray("xx-large") << qint64(-1) << "real"
                                << QByteArray("png") << true << 1024 << none << true << false;
    QTest::newRow("newer time") << QByteArray("large") << qint64(1) << "real" << QByteArray("png")
                                << true << 256 << none << true << false;
    QTest::newRow("other size") << QByteArray("x-large") << qint64(0) << "wrong"
                                << QByteArray("png") << true << 512 << none << true << false;
    QTest::newRow("damaged entry, the original instead")
        << QByteArray("x-large") << qint64(0) << "real" << QByteArray("cut off") << true << 512
        << none << true << false;
    // The only tier for the size: a blocking open would wait for the writer.
    QTest::newRow("FIFO as the entry, never opened")
        << QByteArray("xx-large") << qint64(0) << "real" << QByteArray("FIFO") << true << 1024
        << none << true << false;
    QTest::newRow("cache not asked") << QByteArray("xx-large") << qint64(0) << "real"
                                     << QByteArray("png") << false << 1024 << none << true << false;

    const QByteArrayList all = {"normal", "large", "x-large", "xx-large"};
    const auto allBut = [&](const char* tier) {
      QByteArrayList others = all;
      others.removeAll(tier);
      return others;
    };
    QTest::newRow("every size: the smallest that holds the size asked")
        << QByteArray("large") << qint64(0) << "real" << QByteArray("png") << true << 200
        << allBut("large") << true << true;
    QTest::newRow("every size, the smallest asked for")
        << QByteArray("normal") << qint64(0) << "real" << QByteArray("png") << true << 128
        << allBut("normal") << true << true;
    QTest::newRow("the size asked for missing: the next larger")
        << QByteArray("xx-large") << qint64(0) << "real" << QByteArray("png") << true << 300
        << QByteArrayList{"normal", "large"} << true << true;
    QTest::newRow("only smaller ones: the original")
        << QByteArray("x-large") << qint64(0) << "real" << QByteArray("png") << true << 1024
        << QByteArrayList{"normal", "large"} << true << false;
    QTest::newRow("only smaller ones, no other source: the largest of them")
        << QByteArray("large") << qint64(0) << "real" << QByteArray("png") << true << 1024
        << QByteArrayList{"normal"} << false << true;
    QTest::newRow("no other source, cache not asked")
        << QByteArray("xx-large") << qint64(0) << "real" << QByteArray("png") << false << 1024
        << none << false << false;
  }
  void cacheEntries() {
    QFETCH(QByteArray, tier);
    QFETCH(qint64, mtimeShift);
    QFETCH(QString, size);
    QFETCH(QByteArray, entry);
    QFETCH(bool, useCache);
    QFETCH(int, side);
    QFETCH(QByteArrayList, others);
    QFETCH(bool, ownSource);
    QFETCH(bool, fromCache);
    const QByteArray name = "cached-" + QByteArray(QTest::currentDataTag()).replace(' ', '-') +
                            (ownSource ? ".jpg" : ".bin");
    QVERIFY(FFiles->MakeFile(
        name, ownSource ? Encode(Filled(120, 90, kBlue), "jpeg") : QByteArray(5000, '\x07')));
    QVERIFY(FFiles->SetTimes(name, 1700000000, 700000000));
    const struct stat st = StatOf(File(name));
    const QString sizeKey = size == "real"    ? QString::number(st.st_size)
                            : size == "wrong" ? QString::number(st.st_size + 1)
                                              : QString();
    const QByteArray entryPath = ThumbnailCacheRoot() + '/' + tier + '/' +
                                 ThumbnailCacheFileName(ThumbnailFileUri(File(name)));
    std::unique_ptr<TFifoWithWaitingWriter> fifo;
    if (entry == "FIFO") {
      QVERIFY(QDir().mkpath(QFile::decodeName(ThumbnailCacheRoot() + '/' + tier)));
      fifo = std::make_unique<TFifoWithWaitingWriter>(entryPath);
      if (!fifo->Made()) QSKIP("the file system refused the FIFO or its watch");
    } else {
      QVERIFY(WriteCacheEntry(File(name), tier, Filled(100, 50, kMarker),
                              QString::number(1700000000 + mtimeShift), sizeKey));
    }
    if (entry == "cut off")
      QVERIFY(::truncate(entryPath.constData(), StatOf(entryPath).st_size - 20) == 0);
    for (const QByteArray& other : others)
      QVERIFY(WriteCacheEntry(File(name), other, Filled(100, 50, kGreen),
                              QString::number(1700000000), QString()));
    const TResult result =
        Thumbnail(File(name), side, side,
                  useCache ? TThumbnailCacheUse::Consult : TThumbnailCacheUse::Bypass);
    if (fifo) QVERIFY2(!fifo->Opened(), "the FIFO standing as the entry was opened");
    QVERIFY(result.Chosen);
    QCOMPARE(result.Extracted, fromCache || ownSource);
    if (!result.Extracted) return;
    QCOMPARE(result.Bitmap.format(), QImage::Format_RGB888);
    QCOMPARE(result.Bitmap.size(), fromCache ? QSize(100, 50) : QSize(120, 90));
    QVERIFY2(Near(CentreOf(result.Bitmap), fromCache ? kMarker : kBlue),
             qPrintable(CentreOf(result.Bitmap).name()));
  }

  // What other programs write: Qt alone makes tEXt, zTXt (long) and iTXt (not Latin-1) chunks.
  void readsTextKeysOfEveryKind() {
    QImage image = Filled(10, 10, kRed);
    const QString longUri = "file:///" + QString(300, u'u');
    const QString unicode = QString::fromUtf8("na\xC3\xAFve \xE2\x9C\x93");
    image.setText(QStringLiteral("Thumb::URI"), longUri);
    image.setText(QStringLiteral("Thumb::MTime"), QStringLiteral("123"));
    image.setText(QStringLiteral("Description"), unicode);
    QBuffer png;
    png.setData(Encode(image, "png"));
    QVERIFY(png.open(QIODevice::ReadOnly));
    const QHash<QByteArray, QString> keys = ReadPngTextKeys(png);
    QCOMPARE(keys.value("Thumb::URI"), longUri);
    QCOMPARE(keys.value("Thumb::MTime"), QStringLiteral("123"));
    QCOMPARE(keys.value("Description"), unicode);
    QBuffer notPng;
    notPng.setData(Encode(image, "jpeg"));
    QVERIFY(notPng.open(QIODevice::ReadOnly));
    QVERIFY(ReadPngTextKeys(notPng).isEmpty());
  }

  // Four workers at once on the same files: every one gets its picture while they race to
  // store the same cache entries.
  void concurrentExtractions() {
    QList<QByteArray> paths;
    for (int i = 0; i < 3; ++i) {
      const QByteArray name = "race" + QByteArray::number(i) + ".jpg";
      QVERIFY(FFiles->MakeFile(name, Encode(Filled(800 + 100 * i, 600, kGreen), "jpeg")));
      paths += File(name);
    }
    std::atomic<int> pictures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
      workers.emplace_back([&] {
        for (int round = 0; round < 3; ++round)
          for (const QByteArray& path : paths) {
            const TResult result = Thumbnail(path, 512, 512);
            if (result.Extracted && result.Bitmap.width() == 512 &&
                Near(CentreOf(result.Bitmap), kGreen))
              ++pictures;
          }
      });
    for (std::thread& worker : workers) worker.join();
    QCOMPARE(pictures.load(), 4 * 3 * 3);
  }

  // A decoded picture is stored where other programs look for it, with the keys that make it
  // current, and is what the next request gets.
  void writesCacheEntries() {
    QVERIFY(
        FFiles->MakeFile("fresh \xC3\xA9t\xC3\xA9.jpg", Encode(Filled(2000, 1000, kRed), "jpeg")));
    const QByteArray path = File("fresh \xC3\xA9t\xC3\xA9.jpg");
    const struct stat st = StatOf(path);
    QVERIFY(Thumbnail(path).Extracted);

    const QByteArray uri = ThumbnailFileUri(path);
    QVERIFY(uri.contains("fresh%20%C3%A9t%C3%A9.jpg"));
    const QByteArray entry = ThumbnailCacheRoot() + "/x-large/" + ThumbnailCacheFileName(uri);
    QFile file(QFile::decodeName(entry));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QHash<QByteArray, QString> keys = ReadPngTextKeys(file);
    QCOMPARE(keys.value("Thumb::URI"), QString::fromLatin1(uri));
    QCOMPARE(keys.value("Thumb::MTime"), QString::number(st.st_mtim.tv_sec));
    QCOMPARE(keys.value("Thumb::Size"), QString::number(st.st_size));
    QCOMPARE(keys.value("Thumb::Image::Width"), QStringLiteral("2000"));
    QCOMPARE(keys.value("Software"), QStringLiteral("Veskora"));
    QVERIFY(uri.size() >= 40);  // what Qt's own writer would have compressed
    const QString fault = TextChunkFault(entry, {"Thumb::URI", "Thumb::MTime", "Thumb::Size",
                                                 "Thumb::Image::Width", "Thumb::Image::Height"});
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    const QImage stored(QFile::decodeName(entry));
    QCOMPARE(stored.size(), QSize(512, 256));  // stored no larger than 512 pixels a side
    QVERIFY(stored.hasAlphaChannel());         // 8-bit RGBA, as the standard asks
    QCOMPARE(StatOf(entry).st_mode & 07777, mode_t(0600));
    QCOMPARE(StatOf(ThumbnailCacheRoot()).st_mode & 07777, mode_t(0700));
    QCOMPARE(StatOf(ThumbnailCacheRoot() + "/x-large").st_mode & 07777, mode_t(0700));
    QCOMPARE(QDir(QFile::decodeName(ThumbnailCacheRoot() + "/x-large"))
                 .entryList(QDir::Files | QDir::Hidden)
                 .filter(QStringLiteral(".png."))
                 .size(),
             0);  // no temporary left behind

    // The entry answers the next request its size holds: marked, it shows through. A larger
    // request passes it over for the original.
    QImage marked = stored;
    marked.fill(kMarker);
    QVERIFY(WriteCacheEntry(path, "x-large", marked, QString::number(st.st_mtim.tv_sec),
                            QString::number(st.st_size)));
    QVERIFY(Near(CentreOf(Thumbnail(path, 512, 512).Bitmap), kMarker));
    QVERIFY(Near(CentreOf(Thumbnail(path, 1024, 1024).Bitmap), kRed));

    // The cache's own files are never thumbnailed.
    std::unique_ptr<TExtractImage> extractor;
    QVERIFY(!GetExtractImage(entry, extractor));
  }

  // A file whose thumbnail could not be made is not tried again, whatever the size asked for,
  // until it changes. The failure is kept on disk, in this version's own folder, so the next
  // run of the program skips it too.
  void failedThumbnailerNotRunAgain() {
    QCOMPARE(ThumbnailFailureFolder(),
             ThumbnailCacheRoot() + "/fail/veskora-" + QByteArray(kVeskoraVersion));
    QVERIFY(FFiles->MakeFile("stuck.json", "{}\n"));
    QVERIFY(FFiles->SetTimes("stuck.json", 1700000000));
    const QByteArray path = File("stuck.json");
    const QByteArray starts = FHome->Abs("stuck-starts");
    SetThumbnailerTimeLimit(std::chrono::milliseconds(300));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^EShellSysError: thumbnailer timed out"));
    for (const int side : {1024, 256}) {  // two listings
      const TResult result = Thumbnail(path, side, side);
      QVERIFY(result.Chosen);
      QVERIFY(!result.Extracted);
    }
    QCOMPARE(ContentOf(starts), QByteArray("started\n"));

    QFile entry(QFile::decodeName(FailureEntry(path)));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QHash<QByteArray, QString> keys = ReadPngTextKeys(entry);
    QCOMPARE(keys.value("Thumb::URI"), QString::fromLatin1(ThumbnailFileUri(path)));
    QCOMPARE(keys.value("Thumb::MTime"), QStringLiteral("1700000000"));
    QCOMPARE(keys.value("Thumb::Size"), QStringLiteral("3"));
    const QString fault =
        TextChunkFault(FailureEntry(path), {"Thumb::URI", "Thumb::MTime", "Thumb::Size"});
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(!QImage(QFile::decodeName(FailureEntry(path))).isNull());
    QCOMPARE(StatOf(FailureEntry(path)).st_mode & 07777, mode_t(0600));

    // Changed since: tried again.
    QVERIFY(FFiles->SetTimes("stuck.json", 1700000001));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^EShellSysError: thumbnailer timed out"));
    QVERIFY(!Thumbnail(path).Extracted);
    SetThumbnailerTimeLimit(std::chrono::seconds(10));
    QCOMPARE(ContentOf(starts), QByteArray("started\nstarted\n"));
  }

  // A picture that does not decode is not read again while the failure stands: a good picture
  // slipped in under the same time and size stays unseen. Once the file is newer, it is decoded,
  // and the failure entry goes.
  void failedPictureNotDecodedAgain() {
    const QByteArray good = Encode(Filled(300, 200, kGreen), "png");
    QVERIFY(FFiles->MakeFile("garbled.png", QByteArray(good.size(), 'x')));
    QVERIFY(FFiles->SetTimes("garbled.png", 1700000000));
    const QByteArray path = File("garbled.png");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^EShellSysError: not a picture"));
    QVERIFY(!Thumbnail(path).Extracted);
    QVERIFY(QFile::exists(QFile::decodeName(FailureEntry(path))));

    QVERIFY(FFiles->MakeFile("garbled.png", good));
    QVERIFY(FFiles->SetTimes("garbled.png", 1700000000));
    QVERIFY(!Thumbnail(path).Extracted);

    QVERIFY(FFiles->SetTimes("garbled.png", 1700000001));
    const TResult result = Thumbnail(path);
    QVERIFY(result.Extracted);
    QVERIFY(Near(CentreOf(result.Bitmap), kGreen));
    QVERIFY(!QFile::exists(QFile::decodeName(FailureEntry(path))));
  }

  void fileUris_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("uri");
    QTest::newRow("plain") << QByteArray("/home/jens/photos/me.png")
                           << QByteArray("file:///home/jens/photos/me.png");
    QTest::newRow("kept") << QByteArray("/a-_.!~*'()&=:@+$,z")
                          << QByteArray("file:///a-_.!~*'()&=:@+$,z");
    QTest::newRow("escaped") << QByteArray("/a b;c#d?e%f\"g[h]")
                             << QByteArray("file:///a%20b%3Bc%23d%3Fe%25f%22g%5Bh%5D");
    QTest::newRow("UTF-8 and not")
        << QByteArray("/\xC3\xBC/\xFF") << QByteArray("file:///%C3%BC/%FF");
  }
  void fileUris() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, uri);
    QCOMPARE(ThumbnailFileUri(path), uri);
  }

  void cacheFileNameIsTheUrisMd5() {
    // The standard's own example.
    QCOMPARE(ThumbnailCacheFileName("file:///home/jens/photos/me.png"),
             QByteArray("c6ee772d9e49320e97ec29a7eb5b1697.png"));
  }

  void fitSize_data() {
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("fitted");
    QTest::newRow("photo") << QSize(4000, 3000) << QSize(1024, 1024) << QSize(1024, 768);
    QTest::newRow("never enlarged") << QSize(100, 50) << QSize(1024, 1024) << QSize(100, 50);
    QTest::newRow("thin line keeps a pixel")
        << QSize(1, 10000) << QSize(1024, 1024) << QSize(1, 1024);
    QTest::newRow("box not square") << QSize(3000, 4000) << QSize(1024, 512) << QSize(384, 512);
  }
  void fitSize() {
    QFETCH(QSize, source);
    QFETCH(QSize, box);
    QFETCH(QSize, fitted);
    QCOMPARE(FitThumbnailSize(source, box.width(), box.height()), fitted);
  }

  void execLines_data() {
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("codes") << "tool -s %s %u %o"
                           << QStringList{"tool", "-s", "256", "file:///in%20put", "/out.png"};
    QTest::newRow("quoted path with spaces kept whole")
        << "\"/opt/my tool\" --in=%i \"%o\""
        << QStringList{"/opt/my tool", "--in=/in put", "/out.png"};
    QTest::newRow("escapes in quotes")
        << "tool \"a \\\"b\\\" \\$c \\\\d\"" << QStringList{"tool", "a \"b\" $c \\d"};
    QTest::newRow("other codes dropped, percent kept")
        << "tool %f 100%% %i" << QStringList{"tool", "100%", "/in put"};
    QTest::newRow("broken quoting") << "tool \"unclosed" << QStringList();
  }
  void execLines() {
    QFETCH(QString, exec);
    QFETCH(QStringList, arguments);
    const TThumbnailerRequest request{QStringLiteral("/in put"), QStringLiteral("file:///in%20put"),
                                      QStringLiteral("/out.png"), 256};
    QCOMPARE(ExpandThumbnailerArguments(SplitExecLine(exec), request), arguments);
  }

  void cleanupTestCase() {
    FFiles.reset();
    FHome.reset();
  }
};

QTEST_GUILESS_MAIN(TExtractImageTest)
#include "tst_extractimage.moc"
