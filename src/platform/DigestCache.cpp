#include "platform/DigestCache.h"

#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A lookup sweeps a file system's entries in the rows' range of inodes while they number at
// most this many per row: stepping over an entry costs far less than looking one up.
constexpr sqlite3_int64 kSweepFactor = 8;

// The layout of the database; a file of another layout is emptied and laid out anew.
constexpr int kSchemaVersion = 1;

// One prepared statement, finalized however the caller leaves.
class TStatement {
 public:
  TStatement(sqlite3* db, const char* sql) {
    FCode = sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr);
  }
  ~TStatement() { sqlite3_finalize(FStmt); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  // SQLITE_OK once prepared; otherwise the failure.
  int Code() const { return FCode; }
  sqlite3_stmt* operator*() const { return FStmt; }
  // Runs the statement to its next row or its end.
  int Step() { return sqlite3_step(FStmt); }
  // Ready for new values.
  void Reset() {
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
  }

 private:
  sqlite3_stmt* FStmt = nullptr;
  int FCode = SQLITE_OK;
};

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Binds the file's key and state to the first five parameters.
void BindFile(sqlite3_stmt* stmt, const QByteArray& fileSystem, const TFileState& state) {
  // The key outlives the statement's use of it.
  sqlite3_bind_text(stmt, 1, fileSystem.constData(), int(fileSystem.size()), SQLITE_STATIC);
  sqlite3_bind_int64(stmt, 2, sqlite3_int64(state.Identity.Inode));
  sqlite3_bind_int64(stmt, 3, state.Size);
  sqlite3_bind_int64(stmt, 4, state.ModifiedNs);
  sqlite3_bind_int64(stmt, 5, state.ChangedNs);
}

QByteArray ReadMountInfo() {
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  // /proc files report size 0, so read until the end rather than by size.
  return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
}

// The name in `byUuid` of the block device `device`; empty when none is listed.
QByteArray UuidOfBlockDevice(std::uint64_t device, const QByteArray& byUuid) {
  const QDir folder(QFile::decodeName(byUuid));
  for (const QString& name :
       folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    struct stat st;
    const QByteArray path = byUuid + '/' + QFile::encodeName(name);
    if (::stat(path.constData(), &st) == 0 && S_ISBLK(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_rdev) == device)
      return QFile::encodeName(name);
  }
  return {};
}

}  // namespace

QByteArray FileSystemKeyOf(std::uint64_t device, QByteArrayView mountInfo,
                           const QByteArray& byUuid) {
  if (const QByteArray uuid = UuidOfBlockDevice(device, byUuid); !uuid.isEmpty())
    return "uuid:" + uuid;
  // A file system whose files carry a device number of their own: the block device it is
  // mounted from, and the part of it that is mounted (the shortest root among its mounts).
  std::optional<TMountEntry> mount;
  for (TMountEntry& entry : ParseMountInfo(mountInfo))
    if (entry.Device == device && (!mount || entry.Root.size() < mount->Root.size()))
      mount = std::move(entry);
  struct stat st;
  if (mount && mount->Source.startsWith('/') && ::stat(mount->Source.constData(), &st) == 0 &&
      S_ISBLK(st.st_mode)) {
    if (const QByteArray uuid = UuidOfBlockDevice(st.st_rdev, byUuid); !uuid.isEmpty())
      return "uuid:" + uuid + ':' + mount->Root;
  }
  return "dev:" + QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
}

TDigestCache::TDigestCache(std::int64_t maxEntries, std::int64_t useMarkAgeNs)
    : FMaxEntries(maxEntries), FUseMarkAgeNs(useMarkAgeNs) {}

TDigestCache::~TDigestCache() { Close(); }

QByteArray TDigestCache::DefaultPath() {
  return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)) +
         "/veskora/digests.sqlite";
}

bool TDigestCache::Open(const QByteArray& path) {
  Close();
  FPath = path;
  FTrouble = TTrouble::None;
  const qsizetype slash = path.lastIndexOf('/');
  if (slash > 0 && !QDir().mkpath(QFile::decodeName(path.left(slash)))) {
    FTrouble = TTrouble::ReadOnly;
    return false;
  }
  return OpenFile();
}

bool TDigestCache::OpenFile() {
  const int code =
      sqlite3_open_v2(FPath.constData(), &FDb,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) return Failed(code);
  sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
  // A cache: a crash of the system may lose the last batches, never damage what is there.
  Exec(FDb, "PRAGMA synchronous=NORMAL");
  return Prepare();
}

bool TDigestCache::Prepare() {
  int version = 0;
  {
    TStatement read(FDb, "PRAGMA user_version");
    int code = read.Code();
    if (code == SQLITE_OK) {
      code = read.Step();
      if (code == SQLITE_ROW) {
        version = sqlite3_column_int(*read, 0);
        code = SQLITE_OK;
      }
    }
    if (code != SQLITE_OK) return Failed(code);
  }
  if (version != kSchemaVersion) {
    // New, or laid out by another version of the program: it holds nothing this one can use.
    const int code = Exec(FDb,
                          "BEGIN IMMEDIATE;"
                          "DROP TABLE IF EXISTS digests;"
                          "CREATE TABLE digests(fs TEXT NOT NULL, inode INTEGER NOT NULL,"
                          " size INTEGER NOT NULL, mtime INTEGER NOT NULL, ctime INTEGER NOT NULL,"
                          " digest BLOB NOT NULL, read_at INTEGER NOT NULL, used INTEGER NOT NULL,"
                          " UNIQUE(fs, inode));"
                          "CREATE INDEX digests_by_use ON digests(used);"
                          "PRAGMA user_version=1;"
                          "COMMIT;");
    static_assert(kSchemaVersion == 1, "the statement above writes the version");
    if (code != SQLITE_OK) {
      Exec(FDb, "ROLLBACK");
      return Failed(code);
    }
  }
  FCountBound = -1;
  return true;
}

void TDigestCache::Close() {
  if (FDb == nullptr) return;
  sqlite3_close_v2(FDb);
  FDb = nullptr;
}

bool TDigestCache::Failed(int code) {
  const int primary = code & 0xff;
  TTrouble trouble = TTrouble::Unavailable;
  switch (primary) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      trouble = TTrouble::Damaged;
      break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      trouble = TTrouble::Busy;
      break;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      trouble = TTrouble::ReadOnly;
      break;
    case SQLITE_FULL:
      trouble = TTrouble::Full;
      break;
    default:
      break;
  }
  // A file damaged a second time, or one that cannot be set aside, is not tried again.
  const bool setAsideBefore = FTrouble == TTrouble::Damaged;
  if (FTrouble == TTrouble::None) FTrouble = trouble;
  Close();
  if (trouble != TTrouble::Damaged || setAsideBefore) return false;
  return SetAside() && OpenFile();
}

bool TDigestCache::SetAside() {
  const QByteArray damaged = FPath + ".damaged";
  if (::rename(FPath.constData(), damaged.constData()) != 0) return false;
  // A journal left by the damaged file must not be played into the new one.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((FPath + suffix).constData());
  return true;
}

std::int64_t TDigestCache::Now() const {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QByteArray TDigestCache::FileSystemKey(std::uint64_t device) {
  const auto found = FFileSystemKeys.find(device);
  if (found != FFileSystemKeys.end()) return found->second;
  QByteArray key = FileSystemKeyOf(device, ReadMountInfo());
  FFileSystemKeys.emplace(device, key);
  return key;
}

std::vector<std::optional<TDigestCache::TEntry>> TDigestCache::Lookup(
    const std::vector<std::optional<TFileState>>& states) {
  std::vector<std::optional<TEntry>> found(states.size());
  if (FDb == nullptr) return found;
  // In the order of the key, so that neighbouring lookups walk neighbouring pages.
  std::vector<std::size_t> order;
  order.reserve(states.size());
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i] && states[i]->IsRegular) order.push_back(i);
  const auto identityAt = [&](std::size_t k) -> const TFileIdentity& {
    return states[order[k]]->Identity;
  };
  // Inodes in the order the database keeps them: as signed 64-bit numbers.
  std::sort(order.begin(), order.end(), [&states](std::size_t a, std::size_t b) {
    const TFileIdentity& x = states[a]->Identity;
    const TFileIdentity& y = states[b]->Identity;
    return x.Device != y.Device ? x.Device < y.Device
                                : sqlite3_int64(x.Inode) < sqlite3_int64(y.Inode);
  });
  std::vector<sqlite3_int64> used;
  const std::int64_t now = Now();
  // Takes the entry in the statement's current row (digest, read_at, rowid, used, from column
  // `first` on) for state i.
  const auto take = [&](sqlite3_stmt* stmt, int first, std::size_t i) {
    if (sqlite3_column_bytes(stmt, first) != int(sizeof(TDigest))) return;
    TEntry entry;
    entry.State = *states[i];
    std::memcpy(entry.Digest.data(), sqlite3_column_blob(stmt, first), sizeof(TDigest));
    entry.ReadAtNs = sqlite3_column_int64(stmt, first + 1);
    found[i] = entry;
    if (now - sqlite3_column_int64(stmt, first + 3) >= FUseMarkAgeNs)
      used.push_back(sqlite3_column_int64(stmt, first + 2));
  };
  int code = Exec(FDb, "BEGIN");
  if (code == SQLITE_OK) {
    TStatement select(FDb,
                      "SELECT digest, read_at, rowid, used FROM digests"
                      " WHERE fs=?1 AND inode=?2 AND size=?3 AND mtime=?4 AND ctime=?5");
    TStatement count(FDb, "SELECT count(*) FROM digests WHERE fs=?1 AND inode BETWEEN ?2 AND ?3");
    TStatement range(FDb,
                     "SELECT inode, size, mtime, ctime, digest, read_at, rowid, used"
                     " FROM digests WHERE fs=?1 AND inode BETWEEN ?2 AND ?3 ORDER BY inode");
    code = select.Code() != SQLITE_OK  ? select.Code()
           : count.Code() != SQLITE_OK ? count.Code()
                                       : range.Code();
    const auto inodeAt = [&](std::size_t k) { return sqlite3_int64(identityAt(k).Inode); };
    // One device at a time: its entries in the rows' range of inodes are read in one
    // sweep when they are few enough against the rows (a sweep costs a fraction of a lookup
    // per entry), else each row is looked up.
    for (std::size_t first = 0; first < order.size() && code == SQLITE_OK;) {
      std::size_t end = first;
      while (end < order.size() && identityAt(end).Device == identityAt(first).Device) ++end;
      const QByteArray fileSystem = FileSystemKey(identityAt(first).Device);
      for (TStatement* statement : {&count, &range}) {
        sqlite3_bind_text(**statement, 1, fileSystem.constData(), int(fileSystem.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int64(**statement, 2, inodeAt(first));
        sqlite3_bind_int64(**statement, 3, inodeAt(end - 1));
      }
      code = count.Step();
      const sqlite3_int64 entries = code == SQLITE_ROW ? sqlite3_column_int64(*count, 0) : 0;
      if (code == SQLITE_ROW) code = SQLITE_OK;
      count.Reset();
      if (code == SQLITE_OK && entries <= kSweepFactor * sqlite3_int64(end - first)) {
        std::size_t k = first;
        while (code == SQLITE_OK && (code = range.Step()) == SQLITE_ROW) {
          code = SQLITE_OK;
          const sqlite3_int64 inode = sqlite3_column_int64(*range, 0);
          while (k < end && inodeAt(k) < inode) ++k;
          for (std::size_t same = k; same < end && inodeAt(same) == inode; ++same) {
            const TFileState& state = *states[order[same]];
            if (sqlite3_column_int64(*range, 1) == state.Size &&
                sqlite3_column_int64(*range, 2) == state.ModifiedNs &&
                sqlite3_column_int64(*range, 3) == state.ChangedNs)
              take(*range, 4, order[same]);
          }
        }
        if (code == SQLITE_DONE) code = SQLITE_OK;
      } else {
        for (std::size_t k = first; k < end && code == SQLITE_OK; ++k) {
          BindFile(*select, fileSystem, *states[order[k]]);
          code = select.Step();
          if (code == SQLITE_ROW) take(*select, 0, order[k]);
          if (code == SQLITE_ROW || code == SQLITE_DONE) code = SQLITE_OK;
          select.Reset();
        }
      }
      range.Reset();
      first = end;
    }
  }
  if (code == SQLITE_OK) code = Exec(FDb, "COMMIT");
  if (code != SQLITE_OK) {
    Exec(FDb, "ROLLBACK");
    Failed(code);
    return std::vector<std::optional<TEntry>>(states.size());
  }
  if (used.empty()) return found;

  // What was found counts as used now, in one write; a cache that cannot take it still gave
  // what it found.
  code = Exec(FDb, "BEGIN IMMEDIATE");
  if (code == SQLITE_OK) {
    TStatement touch(FDb, "UPDATE digests SET used=?1 WHERE rowid=?2");
    code = touch.Code();
    for (std::size_t i = 0; i < used.size() && code == SQLITE_OK; ++i) {
      sqlite3_bind_int64(*touch, 1, now);
      sqlite3_bind_int64(*touch, 2, used[i]);
      code = touch.Step();
      if (code == SQLITE_DONE) code = SQLITE_OK;
      touch.Reset();
    }
  }
  if (code == SQLITE_OK) code = Exec(FDb, "COMMIT");
  if (code != SQLITE_OK) {
    Exec(FDb, "ROLLBACK");
    if (Failed(code)) return std::vector<std::optional<TEntry>>(states.size());
  }
  return found;
}

bool TDigestCache::Store(const std::vector<TEntry>& entries) {
  if (FDb == nullptr) return false;
  if (entries.empty()) return true;
  int code = Exec(FDb, "BEGIN IMMEDIATE");
  if (code == SQLITE_OK) {
    TStatement insert(FDb,
                      "INSERT INTO digests(fs, inode, size, mtime, ctime, digest, read_at, used)"
                      " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(fs, inode) DO UPDATE"
                      " SET size=excluded.size, mtime=excluded.mtime, ctime=excluded.ctime,"
                      " digest=excluded.digest, read_at=excluded.read_at, used=excluded.used");
    code = insert.Code();
    const std::int64_t now = Now();
    for (std::size_t i = 0; i < entries.size() && code == SQLITE_OK; ++i) {
      const TEntry& entry = entries[i];
      const QByteArray fileSystem = FileSystemKey(entry.State.Identity.Device);
      BindFile(*insert, fileSystem, entry.State);
      sqlite3_bind_blob(*insert, 6, entry.Digest.data(), int(entry.Digest.size()),
                        SQLITE_TRANSIENT);
      sqlite3_bind_int64(*insert, 7, entry.ReadAtNs);
      sqlite3_bind_int64(*insert, 8, now);
      code = insert.Step();
      if (code == SQLITE_DONE) code = SQLITE_OK;
      insert.Reset();
    }
  }
  if (code == SQLITE_OK) code = DropBeyondBound(std::int64_t(entries.size()));
  if (code == SQLITE_OK) code = Exec(FDb, "COMMIT");
  if (code != SQLITE_OK) {
    Exec(FDb, "ROLLBACK");
    FCountBound = -1;
    Failed(code);
    return false;
  }
  return true;
}

int TDigestCache::DropBeyondBound(std::int64_t added) {
  // The entries are counted only when the known bound says they might be too many.
  if (FCountBound >= 0) FCountBound += added;
  if (FCountBound >= 0 && FCountBound <= FMaxEntries) return SQLITE_OK;
  std::int64_t entries = 0;
  {
    TStatement select(FDb, "SELECT count(*) FROM digests");
    int code = select.Code();
    if (code == SQLITE_OK) code = select.Step();
    if (code != SQLITE_ROW) return code;
    entries = sqlite3_column_int64(*select, 0);
  }
  if (entries > FMaxEntries) {
    TStatement drop(FDb,
                    "DELETE FROM digests WHERE rowid IN"
                    " (SELECT rowid FROM digests ORDER BY used, rowid LIMIT ?1)");
    int code = drop.Code();
    if (code != SQLITE_OK) return code;
    sqlite3_bind_int64(*drop, 1, entries - FMaxEntries);
    code = drop.Step();
    if (code != SQLITE_DONE) return code;
    entries = FMaxEntries;
  }
  FCountBound = entries;
  return SQLITE_OK;
}

bool TDigestCache::ForgetAll() {
  if (FDb == nullptr) return false;
  int code = Exec(FDb, "DELETE FROM digests");
  // Gives the space back to the file system; a cache that cannot is still empty.
  if (code == SQLITE_OK) Exec(FDb, "VACUUM");
  if (code != SQLITE_OK) {
    Failed(code);
    return false;
  }
  FCountBound = 0;
  return true;
}

std::int64_t TDigestCache::EntryCount() {
  if (FDb == nullptr) return -1;
  TStatement select(FDb, "SELECT count(*) FROM digests");
  int code = select.Code();
  if (code == SQLITE_OK) code = select.Step();
  if (code == SQLITE_ROW) return sqlite3_column_int64(*select, 0);
  Failed(code);
  return -1;
}

QString TDigestCache::Note() const {
  switch (FTrouble) {
    case TTrouble::None:
      return {};
    case TTrouble::Damaged:
      return QStringLiteral("The remembered digests were damaged and are set aside as %1.")
          .arg(QFile::decodeName(FPath.mid(FPath.lastIndexOf('/') + 1) + ".damaged"));
    case TTrouble::Busy:
      return QStringLiteral("Remembered digests left alone: another Veskora holds them.");
    case TTrouble::ReadOnly:
      return QStringLiteral("Digests not remembered: the cache folder cannot be written.");
    case TTrouble::Full:
      return QStringLiteral("Digests not remembered: the disk is full.");
    case TTrouble::Unavailable:
      break;
  }
  return QStringLiteral("Digests not remembered: the cache cannot be used.");
}
