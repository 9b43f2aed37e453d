/*
 * Computes MD5 digests of whole files through OpenSSL's EVP interface and turns file status
 * records into TFileState values. GetFileMD5 opens the path through TRegularFile, reads it in
 * chunks until end of file, and reports the state from the status taken at opening.
 */
#include "platform/FileDigest.h"

#include "platform/RegularFile.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

TFileState StateOfStat(const struct stat& st) {
  TFileState state;
  state.Identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  state.Size = st.st_size;
  // The seconds are widened to 64 bits before the multiplication. For example, 2 s and 5 ns give
  // 2000000005.
  state.ModifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  state.ChangedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  state.IsRegular = S_ISREG(st.st_mode);
  return state;
}

namespace {

struct TMdCtxFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::optional<TDigest> GetFileMD5(const QByteArray& path, const std::atomic<bool>* cancelled,
                                  std::size_t readSize, TFileState* state) {
  const TRegularFile file(path);
  if (!file.IsOpen()) return std::nullopt;
  // This is the status of the open descriptor, taken before any read, so the state reported at the
  // end describes the file as reading began.
  const struct stat& st = file.Stat();
  ::posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);

  const std::unique_ptr<EVP_MD_CTX, TMdCtxFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return std::nullopt;

  // A zero size would make read return 0 at once, ending the loop with the digest of an empty
  // file, so it falls back to the default.
  if (readSize == 0) readSize = kDigestReadSize;
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[readSize]);
  for (;;) {
    if (cancelled && cancelled->load(std::memory_order_relaxed)) return std::nullopt;
    const ssize_t got = ::read(file.Fd(), buffer.get(), readSize);
    if (got == 0) break;
    if (got < 0) {
      // An interrupted read is retried; any other read error gives no digest.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (EVP_DigestUpdate(context.get(), buffer.get(), static_cast<std::size_t>(got)) != 1)
      return std::nullopt;
  }

  TDigest digest;
  unsigned int length = 0;
  // A digest of any length other than 16 bytes is refused rather than partly filled.
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size())
    return std::nullopt;
  // The state is written only when a digest is returned.
  if (state) *state = StateOfStat(st);
  return digest;
}

QByteArray DigestHex(const TDigest& digest) {
  return QByteArray(reinterpret_cast<const char*>(digest.data()), digest.size()).toHex().toUpper();
}

std::optional<TFileState> FileStateOf(const QByteArray& path) {
  struct stat st;
  if (::stat(path.constData(), &st) != 0) return std::nullopt;
  return StateOfStat(st);
}
