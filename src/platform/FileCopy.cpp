#include "platform/FileCopy.h"

#include "platform/RegularFile.h"
#include "platform/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <random>

namespace {

// Bytes per copy step: large enough that the calls cost nothing next to the data, small enough
// that a cancel inside a multi-gigabyte file takes effect within a few milliseconds.
constexpr std::size_t kCopyChunk = 4 * 1024 * 1024;
// Numbered names tried before giving up; only a folder stuffed with one name gets near it.
constexpr int kMaxNumberedNames = 10000;

struct TFd {
  int Fd = -1;
  TFd() = default;
  explicit TFd(int fd) : Fd(fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { Close(); }
  bool Close() {
    if (Fd < 0) return true;
    const bool ok = ::close(Fd) == 0;
    Fd = -1;
    return ok;
  }
};


// A fresh, exclusively created file in `folder`; its path in `tempPath`. The name is short and
// fixed-length, so it fits wherever the target's name fits, and starts with "." so a file
// manager showing the folder meanwhile hides it.
int CreateTempFile(const QByteArray& folder, QByteArray& tempPath) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::minstd_rand random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    QByteArray name(".veskora-copy-XXXXXXXX");
    for (qsizetype i = name.size() - 8; i < name.size(); ++i)
      name[i] = kAlphabet[random() % (sizeof(kAlphabet) - 1)];
    tempPath = folder + name;
    const int fd = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

enum TContentResult { ctOk, ctReadFailed, ctWriteFailed, ctCancelled };

bool IsCancelled(const TCopyRequest& request) {
  return request.Cancelled && request.Cancelled->load(std::memory_order_relaxed);
}

// In-kernel copy while the file systems allow it, read and write otherwise. `error` receives
// the errno of a failed step.
TContentResult CopyContent(int from, int to, const TCopyRequest& request, int& error) {
  std::int64_t copied = 0;
  bool inKernel = true;
  std::unique_ptr<char[]> buffer;
  for (;;) {
    if (IsCancelled(request)) return ctCancelled;
    ssize_t got = -1;
    if (inKernel) {
      got = ::copy_file_range(from, nullptr, to, nullptr, kCopyChunk, 0);
      if (got < 0 && copied == 0 &&
          (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
           errno == EPERM)) {
        inKernel = false;
        continue;
      }
      if (got < 0) {
        if (errno == EINTR) continue;
        error = errno;
        // copy_file_range does not say which side failed: an I/O error is taken as the
        // source's, anything else (no space, quota, permission) as the destination's.
        return error == EIO ? ctReadFailed : ctWriteFailed;
      }
    } else {
      if (!buffer) buffer.reset(new char[kCopyChunk]);
      got = ::read(from, buffer.get(), kCopyChunk);
      if (got < 0) {
        if (errno == EINTR) continue;
        error = errno;
        return ctReadFailed;
      }
      if (got > 0 && !WriteAll(to, buffer.get(), static_cast<std::size_t>(got))) {
        error = errno;
        return ctWriteFailed;
      }
    }
    if (got == 0) return ctOk;
    copied += got;
    if (request.OnBytes) request.OnBytes(copied);
  }
}

// Gives the finished temporary file its name without replacing anything: Name (after moving
// a file standing there to the trash, when asked) or the first free numbered name.
TCopyOutcome Place(const QByteArray& tempPath, const QByteArray& folderPath,
                   const TCopyRequest& request, const struct stat& sourceStat) {
  TCopyOutcome outcome;
  for (int n = request.KeepBoth ? 2 : 1; n <= kMaxNumberedNames; ++n) {
    const QByteArray target = folderPath + (n == 1 ? request.Name : NumberedName(request.Name, n));
    struct stat targetStat;
    const bool exists = ::lstat(target.constData(), &targetStat) == 0;
    if (exists && n == 1 && request.ReplaceInto) {
      // A folder is never made way for: the copy would not stand in for what it holds.
      if (S_ISDIR(targetStat.st_mode)) return {cprTargetFailed, EISDIR, 0, {}};
      struct stat followed;
      if (::stat(target.constData(), &followed) == 0 && followed.st_dev == sourceStat.st_dev &&
          followed.st_ino == sourceStat.st_ino)
        return {cprSameFile, 0, 0, {}};
      if (request.ReplaceInto->MoveToTrash(target) == trNoTrash) return {cprNoTrash, 0, 0, {}};
    } else if (exists) {
      continue;
    }
    if (::renameat2(AT_FDCWD, tempPath.constData(), AT_FDCWD, target.constData(),
                    RENAME_NOREPLACE) == 0) {
      outcome.TargetPath = target;
      return outcome;
    }
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without a rename that refuses a target: a hard link refuses one too.
      if (::link(tempPath.constData(), target.constData()) == 0) {
        ::unlink(tempPath.constData());
        outcome.TargetPath = target;
        return outcome;
      }
    }
    if (errno != EEXIST) return {cprTargetFailed, errno, 0, {}};
    // Taken meanwhile: the next numbered name.
  }
  return {cprTargetFailed, EEXIST, 0, {}};
}

}  // namespace

QByteArray NumberedName(const QByteArray& name, int n) {
  qsizetype dot = name.lastIndexOf('.');
  if (dot <= 0) dot = name.size();
  const QByteArray number = " (" + QByteArray::number(n) + ")";
  QByteArray stem = name.left(dot);
  const QByteArray ext = name.mid(dot);
  const qsizetype room = NAME_MAX - number.size() - ext.size();
  if (room > 0 && stem.size() > room) stem.truncate(room);
  return stem + number + ext;
}

TCopyOutcome CopyFileToFolder(const TCopyRequest& request) {
  if (request.Name.isEmpty() || request.Name.contains('/')) return {cprTargetFailed, EINVAL, 0, {}};
  const QByteArray folderPath = request.Folder.endsWith('/') ? request.Folder : request.Folder + '/';

  // Only a regular file is opened at all.
  const TRegularFile source(request.SourcePath);
  if (!source.IsOpen())
    return source.NotRegular() ? TCopyOutcome{cprNotRegularFile, 0, 0, {}}
                               : TCopyOutcome{cprSourceUnreadable, source.Error(), 0, {}};
  const struct stat& sourceStat = source.Stat();
  ::posix_fadvise(source.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);

  QByteArray tempPath;
  TFd temp(CreateTempFile(folderPath, tempPath));
  if (temp.Fd < 0) return {cprTargetFailed, errno, 0, {}};

  TCopyOutcome outcome;
  int error = 0;
  switch (CopyContent(source.Fd(), temp.Fd, request, error)) {
    case ctOk:
      break;
    case ctCancelled:
      outcome = {cprCancelled, 0, 0, {}};
      break;
    case ctReadFailed:
      outcome = {cprSourceUnreadable, error, 0, {}};
      break;
    case ctWriteFailed:
      outcome = {cprTargetFailed, error, 0, {}};
      break;
  }
  if (outcome.Result == cprCopied) {
    // Some file systems (network shares among them) refuse permissions or times: the copy is
    // still a good copy, and the caller reports what it lacks.
    const timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    int attributesError = 0;
    if (::fchmod(temp.Fd, sourceStat.st_mode & 0777) != 0) attributesError = errno;
    if (::futimens(temp.Fd, times) != 0 && attributesError == 0) attributesError = errno;
    if (!temp.Close()) {
      outcome = {cprTargetFailed, errno, 0, {}};
    } else {
      outcome = Place(tempPath, folderPath, request, sourceStat);
      if (outcome.Result == cprCopied) outcome.AttributesError = attributesError;
    }
  }
  if (outcome.Result != cprCopied) {
    temp.Close();
    ::unlink(tempPath.constData());
  }
  return outcome;
}

int SyncFileSystemOf(const QByteArray& folder) {
  const TFd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Fd < 0) return errno;
  return ::syncfs(fd.Fd) == 0 ? 0 : errno;
}
