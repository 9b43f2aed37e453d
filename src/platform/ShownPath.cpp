/*
 * Turns Qt's text back into a folder's raw path. A path without U+FFFD is encoded whole. Otherwise
 * it is rebuilt part by part: each clean part is encoded as it stands, and each part holding
 * U+FFFD is replaced by the single folder in its parent that decodes to it. The result must still
 * name a folder, so a missing or non-folder path gives empty.
 */
#include "platform/ShownPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>

namespace {

bool IsFolder(const QByteArray& path) {
  struct stat st {};
  return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The name of the folder in `parent` ("" for the root) that reads as `shown`; empty when none
// does, or when several do (then `ambiguous` is set).
QByteArray FolderShownAs(const QByteArray& parent, const QString& shown, bool& ambiguous) {
  DIR* dir = ::opendir(parent.isEmpty() ? "/" : parent.constData());
  if (dir == nullptr) return {};
  QByteArray found;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name == "." || name == ".." || QFile::decodeName(name) != shown) continue;
    if (!IsFolder(parent + '/' + name)) continue;
    // A second matching folder ends the search with nothing found rather than keeping either
    // match.
    if (!found.isEmpty()) {
      ambiguous = true;
      found.clear();
      break;
    }
    found = name;
  }
  ::closedir(dir);
  return found;
}

}  // namespace

QByteArray RawFolderPathOf(const QString& shownPath, bool* ambiguous) {
  bool several = false;
  if (ambiguous) *ambiguous = false;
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
      // raw is still empty at the first part, and FolderShownAs reads that as the root.
      const QByteArray name = FolderShownAs(raw, part, several);
      if (ambiguous) *ambiguous = several;
      if (name.isEmpty()) return {};
      raw += '/' + name;
    }
  }
  while (raw.size() > 1 && raw.endsWith('/')) raw.chop(1);
  if (raw.isEmpty()) raw = "/";
  return IsFolder(raw) ? raw : QByteArray();
}
