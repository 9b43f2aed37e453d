#pragma once

#include <QByteArray>

class QUrl;

// Opens a file with the desktop's default application for its type. The path is the file's
// raw bytes. Returns whether the desktop accepted the request; callers may ignore it, since a
// file that cannot be opened is not reported.
bool ShellOpen(const QByteArray& path);

// The file URL of an absolute path, with every byte of the path kept (percent-encoded where it
// must be, also when the name is not UTF-8); an invalid URL for a relative or empty path.
QUrl FileUrlOf(const QByteArray& path);
