#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class TUniversalExplorerForm;

// The program's command line: `veskora [OPTION] [FOLDER]`.
//
//   --help, -h     print the usage and exit 0
//   --version      print the name and version and exit 0
//   FOLDER         a folder (or a file: URL of one, as desktop launchers may pass) to select in
//                  the folder tree and list at start
//
// Anything else is an error: an unknown option, a second folder, a FOLDER that does not exist
// or is not a folder, a file: URL holding a NUL byte ("%00"). The error is one line for standard
// error, its control characters shown as visible marks, and the exit code 2; no window is
// opened.
struct TCommandLine {
  enum TAction { clRun, clHelp, clVersion, clError };
  TAction Action = clRun;
  // Absolute, as raw bytes (a name that is not UTF-8 reaches its folder); empty when none given.
  QByteArray Folder;
  // What to print: the usage or the version (standard output), or the error line (standard
  // error). Ends with a newline.
  QString Text;
};

// `arguments` without the program's own name, as the raw bytes the system passed.
TCommandLine ParseCommandLine(const QList<QByteArray>& arguments);

// The exit code for an action that ends the program before any window: 0 for help and
// version, 2 for an error.
int CommandLineExitCode(const TCommandLine& commandLine);

// Selects `folder` in the window's folder tree and lists it, as a click on it would; a folder
// the tree cannot stand for (a name that is not UTF-8) is listed by its bytes all the same.
void ListFolderAtStart(TUniversalExplorerForm& window, const QByteArray& folder);
