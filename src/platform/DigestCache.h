#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/FileDigest.h"

struct sqlite3;

// Digests remembered between runs of the program, in an SQLite database of the user's cache
// folder ($XDG_CACHE_HOME/veskora/digests.sqlite), so that a second look at an unchanged archive
// does not read its bytes again.
//
// An entry is keyed by the file it was read from: the file system (its UUID where one is known,
// see FileSystemKeyOf) and the inode; it holds the state of the file at the read (size,
// modification and change times to the nanosecond), the digest and when the read began. A
// lookup finds an entry only for a file in exactly the state it was read in; whether the digest
// may stand for the file is then the caller's rule, the same as within a run.
//
// Budgets: a pass looks up all its rows at once (one read transaction) and stores its new
// digests in batches, one transaction per batch, never a write per file. The database holds at
// most MaxEntries() entries: each entry carries when it was last found or stored, and when a
// store takes the count past the bound, the least recently used are dropped in one statement.
// A lookup marks what it found as used only where the mark is older than kUseMarkAgeNs, so a
// second look at the same files soon after the first writes nothing.
//
// The database is a cache: no trouble with it ever stops a pass. A damaged file is set aside as
// "<path>.damaged" and made anew; a database another program holds locked longer than a short
// wait, a folder that cannot be written and a full disk close the cache for the rest of its use.
// Each leaves a one-line Note() for the status text.
//
// One object serves one thread at a time (a pass's worker, or the interface thread for
// ForgetAll); two objects, in one process or in two, may use the same file.
class TDigestCache {
 public:
  // The bound on the entries. Two million keep the file near 250 MB, a day of reading on a
  // slow NAS, and a lookup of every entry under a few seconds.
  static constexpr std::int64_t kMaxEntries = 2'000'000;
  // How long a statement waits for another connection's lock before the cache gives up.
  static constexpr int kBusyTimeoutMs = 250;
  // How old an entry's last-use mark must be before a lookup renews it: an hour is nothing
  // against the life of a cache that holds weeks of reading.
  static constexpr std::int64_t kUseMarkAgeNs = 3600LL * 1'000'000'000;

  // A remembered digest: the state of the file it was read in, and when the read began (on the
  // clock of file times).
  struct TEntry {
    TFileState State;
    TDigest Digest{};
    std::int64_t ReadAtNs = 0;
  };

  enum class TTrouble : std::uint8_t {
    None,
    Damaged,     // set aside and made anew
    Busy,        // locked by another connection; not used further
    ReadOnly,    // the folder or the file cannot be written; not used further
    Full,        // no space left; not used further
    Unavailable  // any other failure; not used further
  };

  explicit TDigestCache(std::int64_t maxEntries = kMaxEntries,
                        std::int64_t useMarkAgeNs = kUseMarkAgeNs);
  ~TDigestCache();
  TDigestCache(const TDigestCache&) = delete;
  TDigestCache& operator=(const TDigestCache&) = delete;

  // $XDG_CACHE_HOME/veskora/digests.sqlite (~/.cache when the variable is unset), as raw bytes.
  static QByteArray DefaultPath();

  // Opens (creating the folder and the file when missing) the database at `path`. False when
  // it cannot be used; Trouble() says why.
  bool Open(const QByteArray& path);
  bool IsOpen() const { return FDb != nullptr; }
  void Close();

  // For each state, the entry of a file in exactly that state (none for none); entries found
  // are marked as used now (unless marked recently). All none when the cache is closed or fails.
  std::vector<std::optional<TEntry>> Lookup(const std::vector<std::optional<TFileState>>& states);
  // Remembers the digests, replacing what an entry of the same file held, in one transaction,
  // and drops the least recently used entries beyond the bound. False when nothing was stored.
  bool Store(const std::vector<TEntry>& entries);
  // Empties the database.
  bool ForgetAll();

  std::int64_t MaxEntries() const { return FMaxEntries; }
  // The number of entries; -1 when the cache is closed or fails.
  std::int64_t EntryCount();

  TTrouble Trouble() const { return FTrouble; }
  // One line for the status text about the trouble met, empty when there was none.
  QString Note() const;

 private:
  bool OpenFile();
  bool Prepare();
  // Classifies a failed SQLite call: sets the trouble, sets a damaged file aside (and makes a
  // new one, returning true when that worked), closes the cache otherwise.
  bool Failed(int code);
  bool SetAside();
  // Within a store's transaction that added up to `added` entries: drops the least recently
  // used beyond the bound. An SQLite result code.
  int DropBeyondBound(std::int64_t added);
  QByteArray FileSystemKey(std::uint64_t device);
  std::int64_t Now() const;

  QByteArray FPath;
  sqlite3* FDb = nullptr;
  std::int64_t FMaxEntries;
  std::int64_t FUseMarkAgeNs;
  // An upper bound of the entries, kept so that a store counts them only near the bound.
  std::int64_t FCountBound = -1;
  TTrouble FTrouble = TTrouble::None;
  std::unordered_map<std::uint64_t, QByteArray> FFileSystemKeys;
};

// What names the file system a device number belongs to across reboots, for the cache's key:
// "uuid:" and the UUID when the device is (or, for a file system such as btrfs that gives its
// files a device number of their own, is mounted from) a block device listed in `byUuid`
// (normally /dev/disk/by-uuid), followed for a file system mounted from a block device by the
// mount's root within it (a btrfs subvolume has inode numbers of its own); "dev:MAJOR:MINOR"
// otherwise (a tmpfs, a network or an overlay file system, a system without udev). A device
// number alone may name another file system after a reboot, so such entries only risk a miss
// that a file's size and times in nanoseconds make all but impossible to turn into a false hit.
QByteArray FileSystemKeyOf(std::uint64_t device, QByteArrayView mountInfo,
                           const QByteArray& byUuid = "/dev/disk/by-uuid");
