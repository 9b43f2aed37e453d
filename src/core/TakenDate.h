#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

struct TFileRecord;

// Where a record's "Taken" date came from. Kept in one byte of the record; the date itself
// lives in a side table (see TFileRecord::Taken) that only dated rows pay for.
enum TTakenSource : std::uint8_t {
  tkUnread = 0,    // not looked for yet (or the file is neither a picture nor a video)
  tkNone = 1,      // looked for: the file holds none and its name gives none
  tkExif = 2,      // from the picture's (or video's) own metadata
  tkFileName = 3,  // from a date in the file name
};

// A Taken date is the wall-clock time the camera wrote, without a zone. It is kept as
// milliseconds since 1970 counted as if that wall-clock time were UTC: the list shows every time
// as UTC, so the cell reads exactly what the camera wrote, whatever the zone of the viewer.

// The moment a file name tells, or none. The patterns are those that cameras, phones and
// messengers write (IMG_20240212_101500.jpg, 2024-02-12 10.15.00.jpg, Screenshot_2024-02-12-...,
// IMG-20240212-WA0001.jpg); a date without a time gives noon of that day, so that it sits in the
// middle of its day whatever the viewer assumes. Digits that only look like a date (an invalid
// month, day or time, a date run into more digits) give none.
std::optional<std::int64_t> TakenFromFileName(QByteArrayView name);

// The moment of a metadata date text "YYYY:MM:DD hh:mm:ss" (dashes in the date and anything after
// the seconds are accepted: sub-seconds, a zone); none for a blank, zeroed or invalid text.
std::optional<std::int64_t> TakenFromMetadataText(QByteArrayView text);

// What a look-up found for one file: a source with its date, or tkNone.
struct TTakenFound {
  TTakenSource Source = tkNone;
  std::optional<std::int64_t> WallClockMs;
};

// The Taken date of a picture or video: its metadata's date (ReadMetadataDateText), else a date in
// its name, else none. Reads the file (bounded, regular files only); safe on any thread.
TTakenFound FindTaken(const QByteArray& path, QByteArrayView name);

// The date a record sits at on a timeline ordered by when pictures were taken: its Taken date
// where known, else its last write.
std::int64_t TimelineTakenDate(const TFileRecord& record);
