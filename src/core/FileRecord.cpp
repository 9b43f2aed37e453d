/*
 * Implements the record's members: the path with its name and extension kept as 16-bit offsets,
 * the digest kept as 16 raw bytes and turned into hexadecimal only when asked for, and the Taken
 * dates kept in one locked side table keyed by record address. SetTaken, Taken and the destructor
 * each check TakenSource first, so a record without a date never takes the table's lock. The
 * destructor removes the record's entry, so a later record at the same address does not inherit
 * the date.
 */
#include "core/FileRecord.h"

#include <QImage>

#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include <time.h>

namespace {

// A million records are held at once: at 120 bytes a record still takes one 128-byte heap
// chunk. A field added without care for the padding shows here first.
static_assert(sizeof(TFileRecord) <= 120);

// SetPath refuses longer paths, which keeps every offset it stores within the uint16 fields.
constexpr qsizetype kMaxPathBytes = std::numeric_limits<std::uint16_t>::max();

// Gives -1 for any character that is not a hexadecimal digit, so SetHashText can refuse the whole
// text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The Taken dates of every record that has one (see TFileRecord::Taken). A node of the map is
// about 32 bytes of heap and a bucket 8: some 40 bytes per dated row, and nothing for the rest.
struct TTakenTable {
  std::mutex Lock;
  std::unordered_map<const TFileRecord*, std::int64_t> Dates;
};

TTakenTable& TakenTable() {
  static TTakenTable table;
  return table;
}

bool IsDated(TTakenSource source) { return source == tkExif || source == tkFileName; }

}  // namespace

TFileRecord::~TFileRecord() {
  delete Thumbnail;
  // Only a dated source can have an entry, so undated records skip the lock on their way out.
  if (IsDated(TakenSource)) {
    TTakenTable& table = TakenTable();
    const std::lock_guard lock(table.Lock);
    table.Dates.erase(this);
  }
}

std::optional<std::int64_t> TFileRecord::Taken() const {
  if (!IsDated(TakenSource)) return std::nullopt;
  TTakenTable& table = TakenTable();
  const std::lock_guard lock(table.Lock);
  const auto found = table.Dates.find(this);
  if (found == table.Dates.end()) return std::nullopt;
  return found->second;
}

void TFileRecord::SetTaken(TTakenSource source, std::optional<std::int64_t> wallClockMs) {
  // Trace: (tkExif, none) becomes tkNone, so a dated source without a date never leaves a table
  // entry.
  if (IsDated(source) && !wallClockMs) source = tkNone;
  // Undated before and after: there is no entry to add or remove, so only the field changes,
  // without the lock.
  if (!IsDated(source) && !IsDated(TakenSource)) {
    TakenSource = source;
    return;
  }
  TTakenTable& table = TakenTable();
  const std::lock_guard lock(table.Lock);
  if (IsDated(source))
    table.Dates.insert_or_assign(this, wallClockMs.value_or(0));
  else
    table.Dates.erase(this);
  TakenSource = source;
}

QByteArrayView TFileRecord::Name() const { return QByteArrayView(Path).sliced(NameStart); }

QByteArrayView TFileRecord::Ext() const { return QByteArrayView(Path).sliced(ExtStart); }

void TFileRecord::SetPath(QByteArray path, qsizetype nameStart) {
  // Both checks run before any field changes, so a throw leaves the record as it was.
  if (path.size() > kMaxPathBytes) throw std::length_error("file record: path too long");
  if (nameStart < 0 || nameStart > path.size())
    throw std::out_of_range("file record: name start outside the path");
  const QByteArrayView name = QByteArrayView(path).sliced(nameStart);
  // Example: "/a/b.txt" (8 bytes) with nameStart 3 gives the name "b.txt" and the extension
  // ".txt", so ExtStart = 8 - 4 = 4. With no extension, ExtStart is the path's size.
  ExtStart = static_cast<std::uint16_t>(path.size() - ExtOfName(name).size());
  NameStart = static_cast<std::uint16_t>(nameStart);
  Path = std::move(path);
}

QByteArray TFileRecord::Hash() const {
  if (!DigestInfo) return {};
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Two characters per byte. Example: the byte 0xAB becomes kDigits[0xA] and kDigits[0xB], giving
  // "AB".
  QByteArray text(2 * qsizetype(DigestInfo->Digest.size()), Qt::Uninitialized);
  char* out = text.data();
  for (const std::uint8_t byte : DigestInfo->Digest) {
    *out++ = kDigits[byte >> 4];
    *out++ = kDigits[byte & 0x0F];
  }
  return text;
}

const TDigest& TFileRecord::Digest() const {
  static constexpr TDigest kNone{};
  return DigestInfo ? DigestInfo->Digest : kNone;
}

void TFileRecord::SetDigest(const TDigest& digest, const TFileState& state) {
  DigestInfo = std::make_unique<const TDigestInfo>(TDigestInfo{digest, state});
}

void TFileRecord::ClearHash() { DigestInfo.reset(); }

// The record is left alone until every pair has parsed, so a bad digit or a wrong length returns
// false with the old digest still in place.
bool TFileRecord::SetHashText(QByteArrayView hex32) {
  std::array<std::uint8_t, 16> digest{};
  if (hex32.size() != 2 * qsizetype(digest.size())) return false;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = HexValue(hex32[qsizetype(2 * i)]);
    const int low = HexValue(hex32[qsizetype(2 * i + 1)]);
    if (high < 0 || low < 0) return false;
    digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  // No file state is given, so the default one is used; this digest therefore stands for no file
  // on disk.
  SetDigest(digest);
  return true;
}

QByteArrayView ExtOfName(QByteArrayView name) {
  // Scans backwards and stops at a "/", so a dot in a folder name is never taken. Examples:
  // "a.tar.gz" gives ".gz", and ".bashrc" gives ".bashrc".
  for (qsizetype i = name.size() - 1; i >= 0; --i) {
    if (name[i] == '/') break;
    if (name[i] == '.') return name.sliced(i);
  }
  return {};
}

std::optional<TDigestInfo> ReadDigestInfo(const QByteArray& path,
                                          const std::atomic<bool>* cancelled) {
  // The clock is read before the file, so ReadAtNs marks when the read began. StandsFor compares
  // it with the file's last change.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  TDigestInfo info;
  info.ReadAtNs = std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
  const std::optional<TDigest> digest = GetFileMD5(path, cancelled, kDigestReadSize, &info.State);
  if (!digest) return std::nullopt;
  info.Digest = *digest;
  return info;
}

std::unique_ptr<TFileRecord> MakeFileRecord(QByteArray path) {
  auto record = std::make_unique<TFileRecord>();
  // lastIndexOf gives -1 when there is no "/", so the whole path becomes the name (offset 0).
  const qsizetype nameStart = path.lastIndexOf('/') + 1;
  record->SetPath(std::move(path), nameStart);
  return record;
}
