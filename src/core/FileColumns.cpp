#include "core/FileColumns.h"

#include <QByteArray>
#include <QFile>

QString DisplayTextOf(QByteArrayView bytes) {
  // fromRawData wraps the bytes without copying them; decodeName only reads them.
  return QFile::decodeName(QByteArray::fromRawData(bytes.data(), bytes.size()));
}

QByteArrayView CopyGroupText(std::int32_t group, bool kept, QByteArray& scratch) {
  if (group < 0) return {};
  scratch.setNum(std::int64_t(group) + 1);  // 64 bits: the last group still counts up by one
  if (kept) scratch += " kept";
  return scratch;
}

QString TakenSourceText(TTakenSource source) {
  switch (source) {
    case tkExif:
      return QStringLiteral("from the picture's EXIF data");
    case tkFileName:
      return QStringLiteral("from the file name");
    default:
      return {};
  }
}
