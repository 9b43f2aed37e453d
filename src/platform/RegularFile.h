#pragma once

#include <QByteArray>

#include <sys/stat.h>

class QFile;

// Opening a file's content for reading, by its raw byte path, only when the path leads to a
// regular file. What the path leads to (following links, as the listing does) is looked at
// first, and nothing else is opened at all: opening a FIFO, even without blocking, releases a
// writer waiting on it, and opening a device node can have effects of its own. The open never
// blocks, does not update the access time where the system permits that (the list shows access
// times), and the descriptor is checked again, since the path may have been given to another
// file in between. Safe on any thread.
class TRegularFile {
 public:
  TRegularFile() = default;
  explicit TRegularFile(const QByteArray& path);
  ~TRegularFile();
  TRegularFile(TRegularFile&& other) noexcept;
  TRegularFile& operator=(TRegularFile&&) = delete;
  TRegularFile(const TRegularFile&) = delete;
  TRegularFile& operator=(const TRegularFile&) = delete;

  bool IsOpen() const { return FFd >= 0; }
  int Fd() const { return FFd; }
  // The caller takes the descriptor over.
  int Release();
  // Of the open descriptor.
  const struct stat& Stat() const { return FStat; }
  // Why it is not open: the path leads to something other than a regular file, or errno.
  bool NotRegular() const { return FNotRegular; }
  int Error() const { return FError; }

 private:
  int FFd = -1;
  int FError = 0;
  bool FNotRegular = false;
  struct stat FStat {};
};

// The same, handed to `file`, which then owns the descriptor; false when nothing was opened.
bool OpenRegularFile(const QByteArray& path, QFile& file);
