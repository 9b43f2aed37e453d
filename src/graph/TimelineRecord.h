#pragma once

#include "core/FileRecord.h"
#include "core/VisibleText.h"

#include <QImage>
#include <QString>

#include <cstdint>

// The only place where the timeline reads a file record, so a change of the record's layout
// touches these few lines alone. The timeline reads the last-write time, the type's icon index,
// the thumbnail, the name and the path; it never writes a record.

inline std::int64_t RecordModified(const TFileRecord& record) { return record.Modified; }

inline int RecordImageIndex(const TFileRecord& record) { return record.ImageIndex; }

// Published complete by a thumbnail worker: a painter sees no picture or the whole one.
inline const QImage* RecordThumbnail(const TFileRecord& record) { return record.Thumbnail; }

// Names and paths are the file system's bytes; only the display converts them, with control,
// line-break and direction characters shown as marks so that a tile shows what the name holds.
inline QString RecordNameText(const TFileRecord& record) {
  return VisibleText(QString::fromUtf8(record.Name()));
}

inline QString RecordPathText(const TFileRecord& record) {
  return VisibleText(QString::fromUtf8(record.Path));
}
