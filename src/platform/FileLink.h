#pragma once

#include "platform/FileDigest.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <cstdint>

class TTrash;

// Giving a copy's space back while its path stays: the copy is replaced by a link to the file
// kept in its stead, by raw byte paths.
//
// Both ways act only on the files that were compared: the copy and the kept file are opened
// and must still have the states recorded when their digests were compared (TFileState: a
// write, a truncation or a file put in their place shows). At every moment the copy's path
// holds either its old file or the same bytes.
//
// - Sharing data (FIDEDUPERANGE): the copy stays a file of its own (name, owner, permissions,
//   times; later writes stay its own) and its blocks become the kept file's. The kernel
//   compares the bytes under a lock and shares only ranges that are equal, so a file that
//   differs is left as it is. Only file systems with shared extents (XFS with reflink, Btrfs)
//   can; elsewhere nothing changes and it is reported.
// - Hard link: the bytes of both files are compared here, then a new name of the kept file is
//   made in the copy's folder (a hidden temporary name) and exchanged with the copy's name
//   (renameat2 RENAME_EXCHANGE; a plain rename after the same checks where the file system has
//   no exchange). What the exchange took away must be the compared copy, still unchanged, or it
//   is exchanged back; then its last name goes. Refused: a copy on another file system, a kept
//   file with another owner, group or permission bits (the copy's path would lose its own), a
//   copy that is a symbolic link or has other names (its other names would not follow).
//
// A kill between the steps of a hard link can leave the temporary name: either a second name
// of the kept file, or the replaced copy. RemoveLinkLeftovers sweeps them.

enum TLinkResult : std::uint8_t {
  lkLinked,           // done: the copy's path now shares the kept file's data
  lkCopyUnreadable,   // the copy is missing or cannot be opened
  lkKeptUnreadable,   // the kept file is missing or cannot be opened
  lkCopyChanged,      // the copy no longer has the recorded state (or is not a regular file)
  lkKeptChanged,      // the kept file no longer has the recorded state
  lkCopyIsLink,       // the copy's path is a symbolic link
  lkCopyHasNames,     // the copy has other names (hard links) as well
  lkOtherFileSystem,  // the copy and the kept file are on different file systems
  lkOtherOwner,       // hard link: the kept file's owner, group or permissions differ
  lkBytesDiffer,      // their bytes differ: nothing was linked
  lkNotSupported,     // share data: the file system cannot share blocks
  lkFailed,           // a step failed (Error)
  lkCancelled,        // cancelled while comparing; nothing changed
};

struct TLinkRequest {
  QByteArray CopyPath;
  QByteArray KeptPath;
  TFileState CopyState;                          // as recorded; the copy must still have it
  TFileState KeptState;                          // as recorded; the kept file must still have it
  const std::atomic<bool>* Cancelled = nullptr;  // checked between compared chunks
  // Hard link: where the leftovers swept from the copy's folder go (RemoveLinkLeftovers);
  // without a trash none is swept.
  TTrash* LeftoversInto = nullptr;
};

struct TLinkOutcome {
  TLinkResult Result = lkLinked;
  int Error = 0;  // the errno of the failed step (lkFailed, the unreadable results)
  // When linked: the state of the file now under the copy's path, and the kept file's state
  // after the link (a new name moves its change time).
  TFileState CopyNow;
  TFileState KeptNow;
  std::int64_t Freed = 0;  // the bytes the copy no longer takes on its own (an estimate)
};

TLinkOutcome ReplaceByHardLink(const TLinkRequest& request);
TLinkOutcome ShareDataWith(const TLinkRequest& request);

// Whether the file system holding the regular file `path` can share blocks between files: a
// one-byte sharing of the file with itself is refused with "not supported" by every file system
// that cannot (ext4, tmpfs, XFS without reflink), and by no other. False when it cannot be
// opened.
bool CanShareData(const QByteArray& path);

// Sweeps the temporary names that killed hard links left in `folder`: a name of exactly our
// pattern, a regular file owned by this user, unchanged (status change time) for
// `unchangedFor`. One that is a further name of a file is removed (the file stays under its
// other name, nothing is lost); one that is the file's only name (a replaced copy) goes to
// `trash`, where it can be restored. Returns how many went. A hard link into a folder calls it
// with ten minutes, at most once per ten minutes and folder.
int RemoveLinkLeftovers(const QByteArray& folder, std::chrono::seconds unchangedFor, TTrash& trash);
