#include "explorer/CommandLine.h"

#include <QFile>
#include <QFileSystemModel>
#include <QTreeView>

#include <string>

#include "core/VisibleText.h"
#include "explorer/UniversalExplorerForm.h"
#include "explorer/Version.h"
#include "platform/FileSystem.h"

namespace {

const char kUsage[] =
    "Usage: veskora [OPTION] [FOLDER]\n"
    "Lists the files of FOLDER (or of the folder chosen in the window) and shows them on a\n"
    "timeline of their last-write times.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n";

// An argument as the error line shows it: the terminal that prints the line must not take
// control characters in it (an escape sequence could retitle or clear it) as commands.
QString Shown(const QByteArray& argument) { return VisibleText(QString::fromLocal8Bit(argument)); }

TCommandLine Error(const QString& line) {
  return {TCommandLine::clError, {}, QStringLiteral("veskora: ") + line + QLatin1Char('\n')};
}

// The argument as it names a file: a file: URL is decoded to its path bytes.
QByteArray PathOf(const QByteArray& argument) {
  if (!argument.startsWith("file://")) return argument;
  QByteArray rest = argument.mid(7);
  // file://host/path: only the local host is ours.
  const qsizetype slash = rest.indexOf('/');
  if (slash < 0) return {};
  const QByteArray host = rest.left(slash);
  if (!host.isEmpty() && host != "localhost") return {};
  return QByteArray::fromPercentEncoding(rest.mid(slash));
}

QByteArray Absolute(QByteArray path) {
  if (!path.startsWith('/')) {
    QByteArray current = QByteArray::fromStdString(CurrentFolderPath());
    if (current.isEmpty()) return {};
    if (!current.endsWith('/')) current.append('/');
    path.prepend(current);
  }
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

}  // namespace

TCommandLine ParseCommandLine(const QList<QByteArray>& arguments) {
  TCommandLine result;
  bool optionsEnd = false;
  QByteArray given;
  for (const QByteArray& argument : arguments) {
    if (!optionsEnd && argument == "--") {
      optionsEnd = true;
      continue;
    }
    if (!optionsEnd && (argument == "--help" || argument == "-h"))
      return {TCommandLine::clHelp, {}, QLatin1String(kUsage)};
    if (!optionsEnd && argument == "--version")
      return {TCommandLine::clVersion,
              {},
              QStringLiteral("veskora %1\n").arg(QLatin1String(kVeskoraVersion))};
    if (!optionsEnd && argument.startsWith('-') && argument != "-")
      return Error(QStringLiteral("unknown option '%1' (see veskora --help)").arg(Shown(argument)));
    if (!given.isEmpty()) return Error(QStringLiteral("only one folder can be given"));
    given = argument;
    if (given.isEmpty()) return Error(QStringLiteral("the folder given is empty"));
  }
  if (given.isEmpty()) return result;

  const QByteArray path = PathOf(given);
  const QString shown = Shown(given);
  if (path.isEmpty()) return Error(QStringLiteral("'%1' is not a local folder").arg(shown));
  // A file name cannot hold a NUL byte (a URL's "%00"); the system would read the path only
  // up to it and so name another folder.
  if (path.contains('\0'))
    return Error(QStringLiteral("'%1' holds a NUL byte, which no folder name can hold").arg(shown));
  std::string reason;
  switch (PathKindOf(path.constData(), &reason)) {
    case pkUnreachable:
      return Error(QStringLiteral("cannot open '%1': %2")
                       .arg(shown, QString::fromLocal8Bit(reason.c_str())));
    case pkOther:
      return Error(QStringLiteral("'%1' is not a folder").arg(shown));
    case pkFolder:
      break;
  }
  result.Folder = Absolute(path);
  if (result.Folder.isEmpty())
    return Error(
        QStringLiteral("cannot tell where '%1' is: the current folder is gone").arg(shown));
  return result;
}

int CommandLineExitCode(const TCommandLine& commandLine) {
  return commandLine.Action == TCommandLine::clError ? 2 : 0;
}

void ListFolderAtStart(TUniversalExplorerForm& window, const QByteArray& folder) {
  // The tree finds a folder by its text: a name that is not UTF-8 may be missing from it or
  // stand for another folder that reads the same, so the folder is listed by its own bytes
  // unless the tree leads back to exactly it.
  const QByteArray listed = folder.endsWith('/') ? folder : folder + '/';
  if (window.SelectFolderInTree(folder) && window.SelectedFolder() == listed)
    window.FileTreeViewClick();
  else
    window.ListFolderBesideTree(listed);
}
