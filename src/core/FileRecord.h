#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "core/TakenDate.h"
#include "platform/FileDigest.h"

class QImage;

// A record's place in the thumbnail pipeline.
enum TThumbState : std::uint8_t { tsNone = 0, tsQueued = 1, tsFetching = 2, tsFinished = 3 };

// "Unknown" for a time the file system does not report (a missing birth time). Its cell is
// empty and it sorts before every real time; it is never replaced by a made-up time.
inline constexpr std::int64_t kUnknownTime = std::numeric_limits<std::int64_t>::min();

// A file's digest and the state of the file it was computed from.
struct TDigestInfo {
  TDigest Digest{};
  TFileState State;
  std::int64_t ReadAtNs = 0;  // when the read began, on the clock of file times (since 1970)
  friend bool operator==(const TDigestInfo&, const TDigestInfo&) = default;

  // Whether the digest may stand for the file while the file keeps this state. File times tick
  // coarsely on many systems, so a write in the same tick as the one before the read would
  // leave the state unchanged: a digest read less than kQuietNs after its file's last change
  // is trusted for nothing later.
  static constexpr std::int64_t kQuietNs = 1'000'000'000;
  bool StandsFor(const TFileState& now) const {
    return State == now && ReadAtNs - State.ChangedNs >= kQuietNs;
  }
};

// The digest of a file and the state it stands for, read now; none when it cannot be read or
// the cancel cut the read short.
std::optional<TDigestInfo> ReadDigestInfo(const QByteArray& path,
                                          const std::atomic<bool>* cancelled);

// The record behind one row of the file list: everything the program knows about a listed
// file. The list model owns every record; a record's address stays the same for its whole
// life (sorting permutes pointers, not records), so the thumbnail queue and the search may
// hold on to it until the list frees it.
//
// Memory: a scan of a million files holds a million records, so a record keeps its path once,
// as the bytes the file system gave (a name that is not valid UTF-8 still reaches its file;
// only the display converts), and the name and the extension are offsets into it. A listed
// record costs two allocations: itself and its path. A digest, kept as its 16 bytes with the
// state of the file it was read from, is a third allocation that only digested rows pay; it
// becomes hexadecimal text only when shown.
//
// Threads: the scan fills a record before it is handed to the list; afterwards only the
// interface thread touches the plain fields, the digest included: the digest passes read files
// and hand their digests over in batches, which the interface thread writes into the records.
// ThumbState is written by the thumbnail workers as well, under their queue's lock, and is
// atomic so that painters and workers never race; the picture itself is set and freed on the
// interface thread only.
struct TFileRecord {
  // The full path; set only through SetPath, which keeps NameStart and ExtStart in step.
  // Paths of listed records do not change after the scan.
  QByteArray Path;
  std::int64_t Modified = 0;           // ms since 1970-01-01 UTC
  std::int64_t Created = 0;            // ms since 1970-01-01 UTC, or kUnknownTime
  std::int64_t Accessed = 0;           // ms since 1970-01-01 UTC
  std::int64_t Size = 0;               // bytes
  QImage* Thumbnail = nullptr;         // owned; interface thread only
  TFileRecord* NextInQueue = nullptr;  // guarded by the thumbnail queue's lock
  std::int32_t ImageIndex = 0;
  // The record's row in the file list, kept by the list model (interface thread only) so that
  // finding a record's row does not walk the list. -1 while the record is not listed.
  std::int32_t ListRow = -1;
  // The file as the listing found it (links followed): a command that changes files acts on a
  // path only while it still names this file.
  TFileIdentity Listed;
  // The MD5 of the content and the state of the file it was read from; null without a digest.
  std::unique_ptr<const TDigestInfo> DigestInfo;
  // Offsets into Path. A listed path has at most 65535 bytes, so 16 bits hold them;
  // ExtStart == Path.size() when the name has no extension.
  std::uint16_t NameStart = 0;
  std::uint16_t ExtStart = 0;
  bool IsHidden = false;
  bool IsSystem = false;
  bool IsReadOnly = false;
  bool IsProtected = false;
  std::atomic<std::uint8_t> ThumbState{tsNone};
  // The copy group the last duplicate command put the file in: groups are numbered 0, 1, 2,
  // ... in list order; -1 for none. KeptInGroup marks the group's kept copy. Interface thread
  // only, like the digest. The flag comes first so that both fit in the padding after
  // ThumbState.
  bool KeptInGroup = false;
  // Where the Taken date came from, and whether one was looked for; set only through SetTaken.
  // One byte of padding: a row without a date pays nothing more.
  TTakenSource TakenSource = tkUnread;
  std::int32_t CopyGroup = -1;

  TFileRecord() = default;
  TFileRecord(const TFileRecord&) = delete;
  TFileRecord& operator=(const TFileRecord&) = delete;
  ~TFileRecord();

  // The file name without its folder, and its extension (see ExtOfName); views into Path.
  QByteArrayView Name() const;
  QByteArrayView Ext() const;
  // Takes the path and the offset where its name starts, and finds the extension. A path longer
  // than 65535 bytes is a programming error (std::length_error), and so is a name start outside
  // the path (std::out_of_range); the record is unchanged then.
  void SetPath(QByteArray path, qsizetype nameStart);

  // The digest as 32 upper-case hexadecimal digits; empty without a digest.
  QByteArray Hash() const;
  bool HasDigest() const { return DigestInfo != nullptr; }
  // The digest's bytes; all zero without a digest.
  const TDigest& Digest() const;
  // A digest and the state of the file it stands for (an unknown state never matches a file).
  void SetDigest(const TDigest& digest, const TFileState& state = {});
  void ClearHash();
  // Takes a digest from 32 hexadecimal digits of either case. Anything else is refused: false,
  // and the record keeps what it had.
  bool SetHashText(QByteArrayView hex32);

  // When the picture was taken, as its wall-clock time (see TakenDate.h); none while unread or
  // when the file gives none. The dates of all records live in one side table keyed by record,
  // so that only dated rows pay for eight bytes and an entry; the record removes its entry when
  // it is freed (its address is fixed for its life). Set on the interface thread, like the
  // digest; the table has its own lock because records are freed on other threads too.
  std::optional<std::int64_t> Taken() const;
  // Records a look-up's outcome: a dated source with its date, or tkNone/tkUnread without one
  // (a dated source without a date counts as tkNone).
  void SetTaken(TTakenSource source, std::optional<std::int64_t> wallClockMs = std::nullopt);
};

// The extension of a name: the text from its last "." on when that dot belongs to the name
// itself (comes after any "/"), letter case as on disk; empty when the name has no dot. A name
// that starts with its only dot is all extension.
QByteArrayView ExtOfName(QByteArrayView name);

// A record that knows only its path: the name is what follows the last "/". For records made
// outside a scan; everything else keeps its default.
std::unique_ptr<TFileRecord> MakeFileRecord(QByteArray path);
