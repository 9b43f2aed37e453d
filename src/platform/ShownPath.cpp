#include "platform/ShownPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>

namespace {

bool IsFolder(const QByteArray& path) {
  struct stat st {};
  return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The name of the folder in `parent` ("" for the root) that reads as `shown`.
QByteArray FolderShownAs(const QByteArray& parent, const QString& shown) {
  DIR* dir = ::opendir(parent.isEmpty() ? "/" : parent.constData());
  if (dir == nullptr) return {};
  QByteArray found;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name == "." || name == ".." || QFile::decodeName(name) != shown) continue;
    if ((found.isEmpty() || name < found) && IsFolder(parent + '/' + name)) found = name;
  }
  ::closedir(dir);
  return found;
}

}  // namespace

QByteArray RawFolderPathOf(const QString& shownPath) {
  if (!shownPath.startsWith(QLatin1Char('/'))) return {};
  QByteArray raw;
  if (!shownPath.contains(QChar::ReplacementCharacter)) {
    raw = QFile::encodeName(shownPath);
  } else {
    for (const QString& part : shownPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
      if (!part.contains(QChar::ReplacementCharacter)) {
        raw += '/' + QFile::encodeName(part);
        continue;
      }
      const QByteArray name = FolderShownAs(raw, part);
      if (name.isEmpty()) return {};
      raw += '/' + name;
    }
  }
  while (raw.size() > 1 && raw.endsWith('/')) raw.chop(1);
  if (raw.isEmpty()) raw = "/";
  return IsFolder(raw) ? raw : QByteArray();
}
