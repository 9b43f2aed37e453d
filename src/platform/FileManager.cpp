/*
 * Asks the session bus's org.freedesktop.FileManager1 ShowItems to select the given files, and
 * opens the first file's folder when no valid URL, no bus or an error answer leaves no other way.
 * The outcome reaches `done` either at once or from the watcher's finished signal.
 */
#include "platform/FileManager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QUrl>

#include <utility>

#include "platform/ShellOpen.h"

// A path with no "/" gives an empty folder, so the fallback for it reports Failed rather than
// opening anything.
QByteArray FolderOfPath(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? QByteArray() : path.left(slash + 1);
}

void ShowInFileManager(const std::vector<QByteArray>& paths, QObject* context,
                       std::function<void(TShowInFolderOutcome)> done,
                       const QString& connectionName) {
  const QByteArray folder = paths.empty() ? QByteArray() : FolderOfPath(paths.front());
  auto openFolder = [folder, done] {
    const bool opened = !folder.isEmpty() && ShellOpen(folder);
    if (done) done(opened ? TShowInFolderOutcome::FolderOpened : TShowInFolderOutcome::Failed);
  };

  QStringList uris;
  for (const QByteArray& path : paths) {
    const QUrl url = FileUrlOf(path);
    // Paths with no valid file URL are dropped; if every one is dropped, the folder fallback runs
    // instead of the call.
    if (url.isValid()) uris += QString::fromLatin1(url.toEncoded());
  }
  QDBusConnection bus(connectionName);
  // Here `done` runs synchronously, before ShowInFileManager returns.
  if (uris.isEmpty() || !bus.isConnected()) {
    openFolder();
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << uris << QString();  // no startup notification id
  // The watcher goes with the context: an answer after it is gone is dropped.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [openFolder = std::move(openFolder),
                    done = std::move(done)](QDBusPendingCallWatcher* finished) {
                     // Deleted after this slot returns, so the watcher stays usable while it runs.
                     finished->deleteLater();
                     // An error: a name nobody owns or can start, a file manager that
                     // refused, or no answer in time.
                     if (finished->isError())
                       openFolder();
                     else if (done)
                       done(TShowInFolderOutcome::ShownInFileManager);
                   });
}
