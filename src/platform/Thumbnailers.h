#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>

// The desktop's thumbnailers: small programs that other packages install (for videos, PDF,
// fonts, ...) and describe in *.thumbnailer key files under $XDG_DATA_HOME/thumbnailers and
// each $XDG_DATA_DIRS/thumbnailers, naming the MIME types they handle, a program that must be
// present (TryExec) and a command line (Exec) with %i (input path), %u (input URI), %o (output
// PNG) and %s (size in pixels).

struct TThumbnailerEntry {
  QString EntryFile;      // the *.thumbnailer file it came from
  QStringList Arguments;  // Exec split into the program and its arguments, codes unexpanded
};

// The thumbnailer for a MIME type (matched exactly, aliases resolved); nullptr when none. The
// entries are read on the first call, once per process (thread-safe): the user's folder first,
// then the system folders in their order, the first entry found for a type winning. Entries
// whose program is not installed are left out.
const TThumbnailerEntry* FindThumbnailer(const QString& mimeType);

// An Exec value split into arguments by the desktop entry rules: arguments are separated by
// spaces; an argument in double quotes keeps its spaces, and within it a backslash escapes
// '"', '`', '$' and '\'. Empty when the quoting is broken.
QStringList SplitExecLine(const QString& exec);

struct TThumbnailerRequest {
  QString InputPath;
  QString InputUri;
  QString OutputPath;
  int Size = 0;
};

// The arguments with %i, %u, %o, %s replaced and "%%" made "%"; an argument that is only
// another field code is dropped, another code inside an argument is removed.
QStringList ExpandThumbnailerArguments(const QStringList& arguments,
                                       const TThumbnailerRequest& request);

// Runs the thumbnailer without a shell, in `workFolder`, its own process group, with no input,
// its output thrown away, a small environment (PATH, HOME, LANG and the XDG base folders) and
// limits on its address space (2 GiB) and CPU time (`limit`), under a keeper process
// (KeptProcess.h) that nothing it starts escapes. Returns when it has exited with status 0.
// Raises EShellSysError when it cannot start, fails or crashes, and kills it with everything
// it started when `limit` passes or `terminated` turns true (looked at about every 50 ms);
// what it started and left running is killed when it exits too, also a process that left its
// process group or session.
void RunThumbnailer(const TThumbnailerEntry& entry, const TThumbnailerRequest& request,
                    const QString& workFolder, std::chrono::milliseconds limit,
                    const std::atomic<bool>* terminated);
