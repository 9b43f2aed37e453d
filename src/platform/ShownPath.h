#pragma once

#include <QByteArray>
#include <QString>

// Qt shows file names as text, decoded from UTF-8, and turns every byte that is not valid
// UTF-8 into U+FFFD: a folder tree or a file dialog hands back text whose bytes name another,
// missing folder. This finds the folder the text was made from.
//
// Each part of the path that holds U+FFFD is looked up in its parent folder among the entries
// that read as it; the others are taken as they are. When several folders read the same (their
// names differ only in bytes that are not UTF-8, so Qt shows them as one), the text cannot tell
// which one was meant, and none is taken: a guess could copy files into the wrong folder.
//
// Returns the folder's raw path (no trailing "/" except for the root), or empty when no folder
// reads as `shownPath`, several do (then `*ambiguous` is set, when given) or it is not absolute.
QByteArray RawFolderPathOf(const QString& shownPath, bool* ambiguous = nullptr);
