#pragma once

#include "containers/StringIndex.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct TScanBatch;

// The icon theme's names for a file type, found from the extension alone (not from the first
// file that has it), so an extension's icon does not depend on which file a scan met first.
struct TTypeIconNames {
  QString IconName;         // the MIME type's own icon
  QString GenericIconName;  // its family's, when the theme lacks the first
};
TTypeIconNames IconNamesOfExt(const QByteArray& ext);

// Gives scanned rows their image indexes. A scan numbers the file types it meets (each
// extension, letter case kept) and hands each type's number over before the first row of that
// type; this turns the numbers into indexes of the window's image list, appending an icon for
// every extension never met before over the program's run. Interface thread only: the index
// and the image list are never touched by a worker, so a scan that fails half-way leaves no
// index handed out without its icon.
class TScanIcons {
 public:
  // Appends the icon of an extension's type to the image list and returns its index.
  using TAddIcon = std::function<std::int32_t(const QByteArray& ext)>;
  explicit TScanIcons(TAddIcon addIcon);

  // A new scan numbers its types from 0 again.
  void BeginScan();
  // Each row's ImageIndex holds its scan's type number; afterwards it holds the image index.
  void Apply(TScanBatch& batch);

  // The image index of an extension, or -1 when no scan has met it.
  std::int32_t ImageIndexOf(const QByteArray& ext) const;

 private:
  TAddIcon FAddIcon;
  TStringIntIndex FIndex;                  // extension -> image index, over the program's run
  std::vector<std::int32_t> FImageOfType;  // by the running scan's type number; -1: not yet
};
