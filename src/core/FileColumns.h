#pragma once

#include <QByteArrayView>
#include <QString>

#include "core/TakenDate.h"

#include <cstdint>

// Columns of the file list, by model index; a column keeps its index when the user drags it.
enum TFileColumn : int {
  fcName = 0,
  fcType,
  fcSize,
  fcCreated,
  fcModified,
  fcAccessed,
  fcTaken,  // when the picture was taken (see TakenDate.h); empty when unknown
  fcHash,
  fcGroup,  // the copy group of the last duplicate command
  fcPath,
  fcThumbnail,
  fcColumnCount
};

// The text of a name or path: the file system's bytes decoded as file names are. Copies and
// sort keys use it as it is; the list shows it through VisibleText, which marks control,
// line-break and direction characters.
QString DisplayTextOf(QByteArrayView bytes);

// The Group cell: the group counted from 1 for people, with " kept" for the group's kept copy
// ("12", "12 kept"); empty for a file in no group (a negative group). Written into `scratch`,
// which the view points into.
QByteArrayView CopyGroupText(std::int32_t group, bool kept, QByteArray& scratch);

// The Taken cell's tooltip: where its date came from; empty without a date.
QString TakenSourceText(TTakenSource source);
