#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include "core/FileTypeIndex.h"

// What the window remembers between runs, kept in one INI file in the user's configuration
// folder ($XDG_CONFIG_HOME/veskora/veskora.conf). Every value has a default: a value missing
// from the file, or one that does not make sense (wrong kind, out of range), is the default,
// and a file that cannot be read or parsed gives the defaults throughout. The list's header and
// sort column always name today's columns: those of a file written before the Group column
// are fitted to them as the file is read.
struct TWindowSettings {
  QByteArray Geometry;       // QWidget::saveGeometry; empty: centred at the classic size
  QByteArray WindowState;    // QMainWindow::saveState; empty: as built
  int FolderPaneWidth = -1;  // the splitter's position; -1: as built
  QByteArray ListHeader;     // QHeaderView::saveState: column widths, order and visibility
  int SortColumn = -1;       // -1: the list in scan order
  bool SortDescending = false;
  int Page = 0;  // the toolbar page shown
  bool FlatView = false;
  bool HiddenOrSystem = false;
  bool ProtectedFiles = false;
  bool OSFolders = false;
  TTypeFilter FileTypes = kAllFileTypes;  // the Filter menu's marks, in category order
  bool ShowThumbs = false;
  bool IncludeEmptyFiles = false;  // "Select Dupes" counts empty files as copies
  int KeepRule = 0;                // "Select Dupes" keeps by this rule (TKeepRule's order)
  bool AvoidCopyNames = false;     // and keeps a copy named like one only when all are
  bool RememberDigests = true;     // the passes keep digests between runs (TDigestCache)
  // Folders whose files the duplicate commands never select (raw bytes, absolute).
  std::vector<QByteArray> ReferenceFolders;
  QByteArray LastFolder;  // raw bytes, ending with "/"; empty: none listed yet
};

enum class TSettingsRead {
  Read,     // from the file, each value checked
  Missing,  // no file yet: the defaults
  Damaged,  // the file could not be read or parsed: the defaults
};

// The default location: $XDG_CONFIG_HOME/veskora/veskora.conf (~/.config when unset).
QString DefaultSettingsPath();

// Reads `path` into `settings` (left at the defaults unless Read). What was wrong with a
// damaged file or a value, and that the defaults are used instead, goes to the debug output.
// A damaged file is moved aside to "<path>.damaged", so that saving does not write over it.
TSettingsRead ReadWindowSettings(const QString& path, TWindowSettings& settings);

// Writes every value to `path`, creating its folder. The file is replaced in one step, and only
// when `path`, followed through symbolic links, is a regular file or nothing yet: the link
// stays a link, and a FIFO, device node, socket or folder it leads to is left as it is. False
// when nothing was saved, which one line on standard error (the warning output) explains.
bool WriteWindowSettings(const QString& path, const TWindowSettings& settings);
