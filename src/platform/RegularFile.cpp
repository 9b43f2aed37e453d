/*
 * Opening a path for reading takes two checks. First, stat follows the path and refuses anything
 * but a regular file before any open is tried. Then fstat on the new descriptor must show the same
 * device and inode as before; otherwise the descriptor is closed and the path counts as not
 * regular. OpenRegularFile releases the descriptor only after QFile has taken it, so when QFile's
 * open fails, the destructor still closes it.
 */
#include "platform/RegularFile.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

TRegularFile::TRegularFile(const QByteArray& path) {
  struct stat before;
  if (::stat(path.constData(), &before) != 0) {
    FError = errno;
    return;
  }
  if (!S_ISREG(before.st_mode)) {
    FNotRegular = true;
    return;
  }
  // O_NOATIME is refused (EPERM) on files the caller does not own unless it holds CAP_FOWNER;
  // such files are read without it.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(path.constData(), kFlags | O_NOATIME);
  // Only EPERM is retried; any other failure keeps its errno in FError.
  if (fd < 0 && errno == EPERM) fd = ::open(path.constData(), kFlags);
  if (fd < 0) {
    FError = errno;
    return;
  }
  if (::fstat(fd, &FStat) != 0) {
    FError = errno;
    ::close(fd);
    return;
  }
  if (!S_ISREG(FStat.st_mode) || FStat.st_dev != before.st_dev || FStat.st_ino != before.st_ino) {
    FNotRegular = true;
    ::close(fd);
    return;
  }
  FFd = fd;
}

TRegularFile::~TRegularFile() {
  if (FFd >= 0) ::close(FFd);
}

TRegularFile::TRegularFile(TRegularFile&& other) noexcept
    : FFd(std::exchange(other.FFd, -1)),
      FError(other.FError),
      FNotRegular(other.FNotRegular),
      FStat(other.FStat) {}

int TRegularFile::Release() { return std::exchange(FFd, -1); }

bool OpenRegularFile(const QByteArray& path, QFile& file) {
  TRegularFile opened(path);
  if (!opened.IsOpen() ||
      !file.open(opened.Fd(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
    return false;
  opened.Release();
  return true;
}
