#pragma once

#include <QByteArrayView>
#include <QString>

// Columns of the file list, by model index; a column keeps its index when the user drags it.
enum TFileColumn : int {
  fcName = 0,
  fcType,
  fcSize,
  fcCreated,
  fcModified,
  fcAccessed,
  fcHash,
  fcPath,
  fcThumbnail,
  fcColumnCount
};

// The text of a name or path: the file system's bytes decoded as file names are. Copies and
// sort keys use it as it is; the list shows it through VisibleText, which marks control,
// line-break and direction characters.
QString DisplayTextOf(QByteArrayView bytes);
