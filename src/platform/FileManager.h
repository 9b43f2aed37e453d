#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QString>

#include <functional>
#include <vector>

class QObject;

enum class TShowInFolderOutcome {
  ShownInFileManager,  // the file manager took the files
  FolderOpened,        // no file manager took them: the first file's folder was opened instead
  Failed,              // neither: nothing was shown
};

// Shows files (absolute raw byte paths) in the desktop's file manager, each selected in its
// folder, with the org.freedesktop.FileManager1 ShowItems call on the session bus (Nautilus,
// Dolphin, Nemo, Caja, Thunar and others answer it; the bus starts one when none runs). When
// the call fails, or nothing answers to that name, the first file's folder is opened with the
// desktop's default application for folders instead.
//
// The call does not wait for the file manager, which may take seconds to start: `done` (may be
// empty) is called with the outcome on this thread, later, unless `context` is gone by then,
// or at once when there is no bus to ask. Interface thread only. The connection is looked up
// by name (QDBusConnection::name()).
void ShowInFileManager(const std::vector<QByteArray>& paths, QObject* context,
                       std::function<void(TShowInFolderOutcome)> done,
                       const QString& connectionName = QDBusConnection::sessionBus().name());

// The folder of a path, with its trailing "/": "/a/b.txt" -> "/a/".
QByteArray FolderOfPath(const QByteArray& path);
