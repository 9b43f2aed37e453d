#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSize>

#include <cstdint>

class QIODevice;

// The freedesktop.org thumbnail cache, $XDG_CACHE_HOME/thumbnails, shared with every other
// program of the desktop. An entry is a PNG named by the MD5 of its original's file:// URI, in
// the folder of its size (normal 128, large 256, x-large 512, xx-large 1024), carrying the
// original's URI, modification time and size as text keys; it is current only while both still
// match the original. A failure entry, in fail/veskora-<version>, says the same of an original
// whose picture this version of the program could not make: while it is current, the original
// is not tried again. The folder is per version so that a later version, which may decode what
// this one could not, tries every file afresh.
//
// The caller is responsible for the standard's two prohibitions: no entry is read or written
// for an original the user cannot read, nor for a file inside the cache itself.

// What ties an entry to its original.
struct TThumbnailKeys {
  QByteArray Uri;        // file:// URI, percent-encoded
  std::int64_t MTime{};  // modification time, whole seconds since 1970
  std::int64_t Size{};   // bytes
};

// The file:// URI of an absolute path given as raw bytes, minimally percent-encoded (what GLib
// makes, so that entries written by other programs are found): letters, digits and
// "-_.!~*'()/&=:@+$," stay as they are, every other byte (including non-UTF-8 ones) becomes
// %XX with upper-case hexadecimal digits.
QByteArray ThumbnailFileUri(const QByteArray& path);

// The entry's file name for an original's URI: lower-case hexadecimal MD5 plus ".png".
QByteArray ThumbnailCacheFileName(const QByteArray& uri);

// $XDG_CACHE_HOME/thumbnails (default ~/.cache/thumbnails), no trailing slash. Read once.
QByteArray ThumbnailCacheRoot();

// Whether `folder` (absolute, raw bytes) is the cache or lies inside it, also through links.
bool IsInThumbnailCache(const QByteArray& folder);

// The size folder an entry of `size` belongs to.
QByteArray ThumbnailTierFor(QSize size);

// The path of the current entry for the original that best serves a picture of `side` pixels
// (its larger side): the one in the smallest size folder of at least `side`, else in the next
// larger one; empty when there is none. An entry smaller than asked for would be drawn blurred,
// so it is taken only with `orSmaller` (for an original that has no other source), the largest
// first. `side` 0 takes any entry, the smallest first. Only regular files are opened to read
// their keys: anything else standing under an entry's name is passed over without being opened.
QByteArray FindCachedThumbnail(const TThumbnailKeys& keys, int side, bool orSmaller = false);

// The text keys of a PNG (tEXt, and iTXt and zTXt, wherever they stand in the file), Latin-1
// or UTF-8 values as the chunk says, without decoding the picture. Empty when the device does
// not hold a PNG. QImageReader::text cannot serve: it takes the first ':' as the end of a key,
// and the cache's keys are "Thumb::...".
QHash<QByteArray, QString> ReadPngTextKeys(QIODevice& device);

// Stores `picture`, reduced to at most 512 pixels a side (encoding cost and disk space; see
// the .cpp), as the original's entry in the folder of its size: 8-bit RGBA PNG with the
// keys in uncompressed tEXt chunks (the only kind GLib reads), folders made 0700 and the file
// 0600, written under a temporary name and renamed into
// place so that no reader ever sees half an entry. `originalSize`, when valid, is recorded as
// Thumb::Image::Width/Height. Failures leave the cache as it was and are not reported.
void StoreCachedThumbnail(const QImage& picture, const TThumbnailKeys& keys,
                          QSize originalSize = {});

// The folder of this program's failure entries: <root>/fail/veskora-<version>, the version being
// the project's, given by the build.
QByteArray ThumbnailFailureFolder();

// Whether the failure entry for the original is current (Thumb::MTime and, when present,
// Thumb::Size match). Only a regular file standing under its name is opened.
bool HasCurrentThumbnailFailure(const TThumbnailKeys& keys);

// Records that the original's picture could not be made: a 1 x 1 PNG with the keys, written
// like the other entries (0700 folders, 0600 file, renamed into place), replacing a stale one.
// Failures to write leave the cache as it was and are not reported.
void StoreThumbnailFailure(const TThumbnailKeys& keys);

// Removes the original's failure entry, if there is one: its picture has been made after all.
void RemoveThumbnailFailure(const TThumbnailKeys& keys);
