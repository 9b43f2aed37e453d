#include "platform/ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

QUrl FileUrlOf(const QByteArray& path) {
  if (!path.startsWith('/')) return {};
  // Made from the bytes: QUrl::fromLocalFile takes text, which has lost the bytes of a name
  // that is not UTF-8. Every byte but the unreserved ones and "/" is percent-encoded, and the
  // desktop's launchers decode the URL back to the same bytes.
  return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

bool ShellOpen(const QByteArray& path) {
  const QUrl url = FileUrlOf(path);
  if (!url.isValid()) return false;
  return QDesktopServices::openUrl(url);
}
