#pragma once

#include <QString>

// The text of a file name or path as it is shown, so that what is seen is what the name holds:
// characters that would be invisible, would break the line or would reorder the text around
// them are replaced by a visible mark. Line feed, carriage return and tab show as "\n", "\r"
// and "\t"; the other control characters (C0, DEL, C1), the line and paragraph separators and
// the bidirectional formatting characters (embeddings, overrides, isolates, the direction
// marks) show as "<U+XXXX>". Everything else, a backslash included, is kept as it is.
//
// For display only: file operations and copies of the text keep the real name. A text with
// nothing to replace comes back as it is, without a copy.
QString VisibleText(const QString& text);
