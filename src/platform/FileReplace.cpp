#include "platform/FileReplace.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

namespace {

// The kernel's own limit on links followed in one lookup; a longer chain is a loop.
constexpr int kMostLinks = 40;

QByteArray FolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  if (slash == 0) return QByteArrayLiteral("/");
  return path.left(slash);
}

std::string SystemText(int error) { return std::strerror(error); }

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something";
}

// What the path leads to, through any symbolic links: the file to replace, with its status
// when it exists. Links are read one by one rather than with realpath(), which refuses a
// dangling link whose target is simply not made yet.
struct TTarget {
  QByteArray Path;
  std::optional<struct stat> Status;  // none: nothing there yet
};

std::optional<TTarget> ResolveTarget(const QByteArray& path, std::string& problem) {
  TTarget target{path, std::nullopt};
  for (int links = 0;; ++links) {
    struct stat status {};
    if (::lstat(target.Path.constData(), &status) != 0) {
      if (errno == ENOENT) return target;
      problem = "could not be looked at (" + SystemText(errno) + ")";
      return std::nullopt;
    }
    if (!S_ISLNK(status.st_mode)) {
      target.Status = status;
      return target;
    }
    if (links == kMostLinks) {
      problem = "leads through too many symbolic links";
      return std::nullopt;
    }
    QByteArray text(PATH_MAX, '\0');
    const ssize_t length =
        ::readlink(target.Path.constData(), text.data(), static_cast<std::size_t>(text.size()));
    if (length < 0 || length >= text.size()) {
      problem = "is a symbolic link that could not be read (" +
                SystemText(length < 0 ? errno : ENAMETOOLONG) + ")";
      return std::nullopt;
    }
    text.truncate(length);
    target.Path = text.startsWith('/') ? text : FolderOf(target.Path) + '/' + text;
  }
}

std::string NotRegularProblem(const QByteArray& path, const QByteArray& target, mode_t mode) {
  const std::string kind = KindOf(mode);
  if (target == path) return "is " + kind + ", not a regular file";
  return "leads to " + target.toStdString() + ", " + kind + ", not a regular file";
}

// A new file of our own beside `target`, named so that it reads as a leftover of it. Created
// with the usual permission bits (the kernel applies the umask, which a multi-threaded program
// cannot read safely).
int CreateBeside(const QByteArray& target, QByteArray& tempPath) {
  const QByteArray folder = FolderOf(target);
  const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath =
        folder + "/." + name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
    const int fd = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

TFileReplaceResult ReplaceFileContent(const QByteArray& path, const QByteArray& content) {
  TFileReplaceResult result;
  const std::optional<TTarget> target = ResolveTarget(path, result.Problem);
  if (!target) return result;
  if (target->Status && !S_ISREG(target->Status->st_mode)) {
    result.Problem = NotRegularProblem(path, target->Path, target->Status->st_mode);
    return result;
  }

  QByteArray tempPath;
  const int fd = CreateBeside(target->Path, tempPath);
  if (fd < 0) {
    result.Problem = "could not be written (" + SystemText(errno) + ")";
    return result;
  }
  bool written = WriteAll(fd, content);
  if (written && target->Status) {
    // The replacement keeps what the replaced file had; the owner can only be kept by a
    // process allowed to give files away, so a failure there is no failure of the save.
    written = ::fchmod(fd, target->Status->st_mode & 07777) == 0;
    if (target->Status->st_uid != ::geteuid() || target->Status->st_gid != ::getegid()) {
      [[maybe_unused]] const int ownerKept =
          ::fchown(fd, target->Status->st_uid, target->Status->st_gid);
    }
  }
  written = written && ::fsync(fd) == 0;
  int error = written ? 0 : errno;
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }

  // The path may have been given to something else since it was looked at.
  if (written) {
    struct stat now {};
    if (::lstat(target->Path.constData(), &now) == 0 && !S_ISREG(now.st_mode)) {
      ::unlink(tempPath.constData());
      result.Problem = NotRegularProblem(path, target->Path, now.st_mode);
      return result;
    }
  }
  if (written && ::rename(tempPath.constData(), target->Path.constData()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlink(tempPath.constData());
    result.Problem = "could not be written (" + SystemText(error) + ")";
    return result;
  }
  result.Replaced = true;
  return result;
}

bool WriteAll(int fd, QByteArrayView content) {
  const char* data = content.constData();
  std::size_t left = static_cast<std::size_t>(content.size());
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}
