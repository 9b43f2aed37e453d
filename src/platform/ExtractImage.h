#pragma once

#include <QByteArray>
#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

// Thumbnails of files, for the thumbnail workers. Given a file's full path (the raw bytes the
// file system gave), the routines here deliver either no thumbnail or a 24-bit picture
// (QImage::Format_RGB888) of at most the requested size that keeps the picture's proportions.
//
// Sources, in this order of preference:
//   1. the freedesktop.org thumbnail cache ($XDG_CACHE_HOME/thumbnails), when it holds a
//      current entry for the file (Thumb::MTime and, when present, Thumb::Size match) in the
//      smallest size folder that holds the size asked for, else in a larger one; an entry of a
//      smaller folder only for a file that has no other source;
//   2. images that Qt decodes, recognised by content: decoded straight at the reduced size
//      where the format's decoder can (here JPEG, PNG and SVG), others whole and then scaled;
//      pictures whose header announces more pixels than a limit (ThumbnailPicture.h) are
//      refused before anything is allocated; an SVG is drawn only when it refers to no other
//      file, so decoding reads the file asked for and nothing else;
//   3. the installed freedesktop thumbnailers (*.thumbnailer entries, for videos, PDF and
//      other types), run as a child process in a temporary folder with a time limit.
// A file for which none of them applies has no thumbnail; that is not an error. What sources 2
// and 3 make is stored in the cache for the next time (ThumbnailCache.h), and so is their
// failure: a file whose picture could not be made is not tried again until it changes.
//
// Everything runs on the calling thread; the objects returned are used only by the thread
// that made them. The only state kept between calls is the list of thumbnailers, read once.

// A failure that is more than "this file has no thumbnail": the folder or the file cannot be
// reached or named. The thumbnail workers catch it and mark the record done without a picture.
class EShellError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of the extraction itself (a picture that does not decode, a thumbnailer that
// fails, crashes or runs past its time limit). ExtractThumbnail reports it as one line on the
// debug output and answers "no thumbnail"; it never reaches the workers. It is the file's own
// failure and is remembered in the cache (ThumbnailCache.h), so that the file is not tried again
// until it changes, unless it is `transient`: what went wrong around the file (no temporary
// folder, no memory, a thumbnailer that could not be started or was stopped) says nothing about
// the next try.
class EShellSysError : public EShellError {
 public:
  explicit EShellSysError(const std::string& what, bool transient = false)
      : EShellError(what), FTransient(transient) {}
  bool Transient() const { return FTransient; }

 private:
  bool FTransient;
};

// Whether ExtractThumbnail may take the picture from the thumbnail cache.
enum class TThumbnailCacheUse : std::uint8_t {
  Consult,  // a current cache entry answers, and so does a failure remembered there
  Bypass,   // the file's own source makes the picture; the cache is only written
};

// An opened folder: where the files whose thumbnails are asked for live.
class TShellFolder {
 public:
  explicit TShellFolder(QByteArray path) : FPath(std::move(path)) {}
  const QByteArray& Path() const { return FPath; }

 private:
  QByteArray FPath;
};

// The folder at `folderPath` (without a trailing slash; "/" for the root). Raises EShellError
// when it does not exist, is not a folder or cannot be entered.
std::unique_ptr<TShellFolder> GetShellFolder(const QByteArray& folderPath);

// How one file's thumbnail will be made; chosen by GetExtractImage and used once.
class TExtractImage {
 public:
  virtual ~TExtractImage() = default;
  // Makes the picture, at most `width` x `height`, proportions kept. Raises EShellSysError
  // when the source fails, EShellError for anything else.
  virtual QImage Extract(int width, int height) = 0;
};

// Chooses the source of the file's thumbnail. False, and no extractor, when the file has none
// (a type no source handles, an empty file, a file the user cannot read, anything but a regular
// file, a file inside the thumbnail cache itself); such a file is never opened blocking. Raises
// EShellError when the file's folder cannot be had or the file is not there. `terminated`, when
// given, is watched during a long extraction (a running thumbnailer is killed when it turns
// true), so that closing the window never waits for a thumbnailer's whole time limit.
bool GetExtractImage(const QByteArray& path, std::unique_ptr<TExtractImage>& extractor,
                     const std::atomic<bool>* terminated = nullptr);

// Makes the picture, opaque, 24 bits per pixel (QImage::Format_RGB888). True with the picture in
// `bitmap`; false, with `bitmap` null, when the source refused or failed (one debug line says
// why) or failed before and the file has not changed since (no line: nothing is tried, whatever
// the size asked for). Errors other than a failing source are passed on. The cache entry that
// serves is chosen for `width` x `height` here; with TThumbnailCacheUse::Bypass, the cache (and a
// failure remembered there) is passed over for the file's own source, and what that source makes
// or fails to make is still recorded.
bool ExtractThumbnail(TExtractImage& extractor, int width, int height, TThumbnailCacheUse cache,
                      QImage& bitmap);

// How long a thumbnailer may run before it is killed (default 10 s). Setting it is for tests.
void SetThumbnailerTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds ThumbnailerTimeLimit();
