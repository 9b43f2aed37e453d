#pragma once

#include "core/Duplicates.h"
#include "platform/FileDigest.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Whole folders that are copies of other folders, found among the rows of the list.
//
// Rows are given in list order and numbered 0, 1, 2, ... in that order. A row's path is the raw
// "/"-separated bytes the listing gave; its folder is the text before its last "/". The folders
// that take part are the listed folders: every folder that holds a listed file somewhere below it,
// strictly inside the listing's root (the deepest folder that holds every listed file). The
// root and the folders above it can never equal another listed folder, since every other one
// lies inside them, so leaving them out loses nothing.
//
// Two folders are equal when the listed files below them are the same set of relative paths
// and each path has the same content (equal digests) in both. Only listed files are known: a
// file the listing left out (filtered, hidden) does not count. A folder is never equal to
// anything when a file below it has no digest (it could not be read) or when it lists one
// relative path twice. A folder whose files are all empty is left alone: it holds nothing that
// a copy would waste, and its empty files may be markers that matter where they are.
//
// Of each group of equal folders one is kept and the others are selected: every row below a
// selected folder is chosen, with its kept twin, the row at the same relative path in the kept
// folder. A folder inside a selected folder is not reported again, and a folder inside a kept
// folder (or inside one that stays for another reason) is never selected, so no chosen row is
// ever the kept twin of another chosen row. Groups are therefore decided from the tallest
// folders down. A row that is the same file (same identity) as its twin is never chosen:
// deleting it would delete the kept copy. Rows marked InReference are never chosen either; a
// folder holding one stays, and is preferred as the kept folder of its group.
//
// Which folder of a group is kept, in this order: a folder that stays anyway (it lies inside a
// kept folder or holds a reference row); a folder holding a reference row; the caller's
// preference, when given; the folder whose first row comes last in list order (the rule of
// "keep the last" for single files).
//
// Limit: a folder that lies inside a kept folder is never selected, even when it equals a
// folder elsewhere that is kept too; both copies stay. Selecting one would make it the kept
// twin of one group and a chosen row of another.
//
// Budget: near-linear in the total length of the paths. Each row finds its folder with one
// hash-map lookup of the folder's path; equal folders are found bottom-up by interning each
// folder's sorted entries (file name and digest, subfolder name and its class) in a hash table,
// so two folders are compared only when their entries hash alike, and then entry by entry over
// their direct entries alone; no pair of folders is ever compared as a whole. The one step
// that walks every row below a folder for each group it is in is collecting the rows for the
// caller's preference, done only when a preference is given.
struct TDupeFolderRow {
  QByteArray Path;
  std::int64_t Size = 0;                  // bytes; negative: the file cannot be looked at
  std::optional<TDigest> Digest;          // none: the file could not be read
  std::optional<TFileIdentity> Identity;  // none: unknown, the file counts as one of its own
  bool InReference = false;               // in a reference folder: never chosen
};

// A folder of a group as the preference sees it and as the result reports it.
struct TDupeFolder {
  QByteArray Path;            // no trailing "/"
  std::int32_t FirstRow = 0;  // the first listed file below it, in list order
  // Every listed file below it, in list order; filled for the preference only.
  std::vector<std::int32_t> Rows;
  bool HoldsReference = false;  // a row below it is InReference
  bool Selected = false;        // in the result: its rows are chosen
};

// True when `a` should rather be kept than `b`. A strict weak order; folders it leaves tied
// are ranked by list order.
using TDupeFolderPreference = std::function<bool(const TDupeFolder& a, const TDupeFolder& b)>;

struct TDupeFolderGroup {
  std::vector<TDupeFolder> Folders;  // the folders taking part, by their first row
  std::size_t Kept = 0;              // index into Folders
  // The rows this group chooses with their kept twins, in ascending row order.
  std::vector<TDuplicateChoice> Choices;
};

struct TDupeFolderResult {
  // Groups that choose at least one row, ordered by the first row of their first folder.
  std::vector<TDupeFolderGroup> Groups;
  // Every chosen row with its kept twin, in ascending row order: the groups' choices together.
  std::vector<TDuplicateChoice> Choices;
};

TDupeFolderResult FindDuplicateFolders(const std::vector<TDupeFolderRow>& rows,
                                       const TDupeFolderPreference& prefer = {});

// Which rows can lie in a duplicate folder at all, judged by sizes alone (digests are not
// looked at): the rows below listed folders that equal another listed folder by relative
// paths and sizes. Equal content needs equal sizes, so only these rows need a digest before
// FindDuplicateFolders; every other row may be passed to it without one. A row with a negative
// size counts as unreadable here, as a row without a digest does there.
std::vector<bool> RowsThatMayLieInDupeFolders(const std::vector<TDupeFolderRow>& rows);
