#pragma once

#include "platform/FileDigest.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

class TTrash;

// Copying one file into a folder, by raw byte paths (names that are not valid UTF-8 work).
//
// What the source path leads to (following a link) is looked at before it is opened, and only a
// regular file is opened, then checked again on the open descriptor: opening a FIFO would
// release a writer blocked on it, and a device node can act on being opened. The open file is
// the one copied, and it must be the file that was listed under the path: a file put in its
// place meanwhile (by this very command too, when it replaced a namesake) is not copied.
//
// The content goes to a new file in the destination folder that has no name yet (where the file
// system offers unnamed files; elsewhere a hidden temporary one, created exclusively), mode 0600
// while it is written. It gets the source's permission bits and its access and modification
// times, and is then given its name without replacing anything (a link or rename that refuses
// an existing target). So no file is ever overwritten, a partial copy never stands under the
// final name, on any failure or cancel nothing of the copy is left, and where the file is
// unnamed not even a kill leaves anything behind. A hidden temporary file left by a killed
// copy is moved to the trash by a later copy into that folder (TrashCopyLeftovers), once it
// is certain the copy made it. Only the source's
// data is copied: holes of a sparse file stay holes. A file that must make way is moved to
// the trash first, where it can be restored.
//
// Durability is the caller's: nothing is flushed per file. A command that copies many files
// syncs the destination's file system once when it ends (SyncFileSystemOf), which costs far
// less than a flush per file and still makes the copies durable before the command reports.
//
// Not carried over: the owner (the copy belongs to whoever copies), the set-user-ID,
// set-group-ID and sticky bits (a copy made by someone else must not gain them) and extended
// attributes.

enum TCopyResult : std::uint8_t {
  cprCopied,            // a complete copy stands under TCopyOutcome::TargetPath
  cprSourceUnreadable,  // the source is missing, not permitted, or failed while being read
  cprNotListedFile,     // the source path leads to another file than the one listed
  cprNotRegularFile,    // the source is a folder, FIFO, socket or device node
  cprSameFile,          // the file to replace is the source itself (same device and inode)
  cprTargetFailed,      // the destination could not take the copy (permission, space, a folder
                        // of the same name, ...); nothing of the copy is left behind
  cprNoTrash,           // the file to replace could not be moved to the trash: left as it was
  cprCancelled,         // cancelled while copying; nothing of the copy is left behind
};

struct TCopyRequest {
  QByteArray SourcePath;
  // The identity of the file the listing found under SourcePath (a link's target for a link);
  // a zero one is not checked.
  TFileIdentity Listed;
  QByteArray Folder;  // the destination folder, with or without a trailing "/"
  QByteArray Name;    // the name wanted in Folder
  // Start with the numbered names ("name (2).ext", ...) rather than Name itself.
  bool KeepBoth = false;
  // Where a file already standing under Name goes before the copy takes its place; without a
  // trash an existing file is never replaced and the copy takes the next free numbered name.
  TTrash* ReplaceInto = nullptr;
  // Where the hidden temporary files that interrupted copies left in Folder go (see
  // TrashCopyLeftovers); without a trash they stay.
  TTrash* LeftoversInto = nullptr;
  const std::atomic<bool>* Cancelled = nullptr;  // checked between chunks
  std::function<void(std::int64_t)> OnBytes;     // bytes of this file copied so far
};

struct TCopyOutcome {
  TCopyResult Result = cprCopied;
  int Error = 0;            // the errno of the step that failed, when there is one
  int AttributesError = 0;  // cprCopied, but the permissions or times could not be set
  QByteArray TargetPath;    // where the copy stands (cprCopied)
};

TCopyOutcome CopyFileToFolder(const TCopyRequest& request);

// "name (n).ext" for n of 2 and more: the number goes before the extension, which is what
// follows the last "." that does not start the name ("archive.tar (2).gz", ".bashrc (2)").
// The part before the number is cut short where the whole would not fit in a file name (255
// bytes), never inside a UTF-8 character.
QByteArray NumberedName(const QByteArray& name, int n);

// Moves to `trash` the hidden temporary files that interrupted copies left in `folder`: a name
// of exactly our temporary pattern, a regular file with no other name, owned by this user,
// carrying the mark a copy gives its temporary file (an extended attribute naming the file;
// where the file system has none, nothing is marked and nothing is swept), unchanged (its
// status change time) for `unchangedFor`, and held open by none of this user's processes.
// Nothing else is touched, and nothing is unlinked. Returns how many went. A copy into a
// folder calls it with ten minutes, at most once per ten minutes and folder.
int TrashCopyLeftovers(const QByteArray& folder, std::chrono::seconds unchangedFor, TTrash& trash);

// Flushes the file system holding `folder` to disk (syncfs); 0 or an errno value.
int SyncFileSystemOf(const QByteArray& folder);
