#include "core/FileColumns.h"

#include <QByteArray>
#include <QFile>

QString DisplayTextOf(QByteArrayView bytes) {
  // fromRawData wraps the bytes without copying them; decodeName only reads them.
  return QFile::decodeName(QByteArray::fromRawData(bytes.data(), bytes.size()));
}
