#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <string>

// Gives a small file of the user's (the settings) new content in one step: the content goes to
// a temporary file in the folder of the file it replaces, which is then renamed over it, so a
// reader sees the old content or the new one, never a half-written file.
//
// The path is followed through symbolic links, and what the last link leads to is replaced,
// so the link itself stays a link (a dotfiles manager's link into its own folder keeps
// working). Only a regular file is replaced, or a file that does not exist yet (also the
// missing target of a dangling link, in a folder that exists). Anything else the path leads
// to — a FIFO, a device node, a socket, a folder — is left exactly as it is: it is never
// opened (opening a FIFO for writing waits for a reader), never renamed over, and never
// removed. The permission bits of a replaced file are kept; a new one gets the usual ones of
// the user's umask.
struct TFileReplaceResult {
  bool Replaced = false;
  // When not replaced: why, as a sentence part in English that follows the path, such as
  // "leads to /dev/zero, a character device, not a regular file" or "could not be written
  // (Permission denied)".
  std::string Problem;
};

TFileReplaceResult ReplaceFileContent(const QByteArray& path, const QByteArray& content);

// Writes the whole of `content` to `fd`, going on after short writes and interrupted calls;
// false on the first failure (errno tells which).
bool WriteAll(int fd, QByteArrayView content);
