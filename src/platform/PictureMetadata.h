#pragma once

#include <QByteArray>

#include <optional>

// The text of the date a picture was taken (or a video recorded), as its own metadata writes
// it: "YYYY:MM:DD hh:mm:ss" or a variant of it (see TakenFromMetadataText). Looked for in order:
// the EXIF date the picture was taken (DateTimeOriginal), then the one it was stored
// (DateTimeDigitized, known as CreateDate), each also in XMP, then a video container's creation
// time (kept in UTC by the container, given as such).
//
// Reads through exiv2, from a copy of the first 64 KiB of the file in memory, then, when those
// held no date, of at most the first MiB, so that a
// huge or endless file is never read through and a block that claims more than that is cut off:
// pictures keep their metadata near the start. A QuickTime or MP4 video whose movie header
// lies further on gets that header (when that is at most 16 MiB) read from where it lies.
// Only a regular file is opened (see TRegularFile). A file that is cut off, damaged or not a
// format exiv2 knows gives none; no failure escapes. Safe on any thread.
std::optional<QByteArray> ReadMetadataDateText(const QByteArray& path);
