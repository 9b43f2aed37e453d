#pragma once

#include "core/Duplicates.h"
#include "core/FileRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// Which copy of each group of identical files stays, and which files have no copy: the whole
// pass decided at once over rows fed in list order, with no window involved.
//
// A group is a content (digest) that at least two different files among the rows hold; rows
// that are one file on disk (hard links, a link and its target) are one file, never each
// other's copy, and a row without a known identity is a file of its own. Groups are numbered
// 0, 1, 2, ... in the list order of their first row.
//
// Of each group one row is kept. The candidates are the group's rows inside the reference
// folders when it has any there, all its rows otherwise; with AvoidCopyNames the candidates
// whose name carries no copy marker, unless every candidate carries one. Among the candidates
// the rule decides, and where it sees no difference the later row in list order wins, so that
// every rule agrees with LastInList on files it cannot tell apart.
//
// "Select Dupes" selects every row of a group except the kept row, rows inside a reference
// folder (when the group has a copy there) and rows that are one file with the kept row.
// "Select Unique" selects, of each content that has no copy inside the reference folders (with
// none holding a row: that no other file among the rows holds), one row outside them: the row
// the rule would keep. One row, because the command exists to copy what is missing into the
// archive, and two copies of one content, or two names of one file, would land there as two
// files.
//
// A row is one of four things: left out (an empty file while empty files are not included),
// digested (its content is known), without a twin by size (not read, because no file of
// another identity among the rows has its size, so its content has no copy; the rows of one
// such file count as one content), or unreadable (none of these: it could not be looked at or
// read, or is no regular file). Unreadable rows are never selected, never kept and never
// unique; they are counted.
//
// Budget: one hash-map lookup per digested row and a prefix test per row and reference folder;
// each group keeps its best candidates as rows arrive, so nothing is sorted.

enum class TKeepRule : std::uint8_t { LastInList, Oldest, Newest, ShortestPath };

struct TKeepOptions {
  TKeepRule Rule = TKeepRule::LastInList;
  bool AvoidCopyNames = false;
  bool IncludeEmpty = false;
  // Folders as raw path bytes; a missing final '/' is supplied, an empty path is ignored (and
  // holds no row).
  std::vector<QByteArray> ReferenceFolders;
};

struct TKeepRow {
  std::optional<TDigest> Digest;  // none: not read (see NoTwinBySize) or unreadable
  std::optional<TFileIdentity> Identity;
  QByteArray Path;              // the full path as raw bytes
  std::int64_t Size = -1;       // bytes, -1 when unknown; tells empty files apart
  std::int64_t ModifiedNs = 0;  // since 1970
  // Not read because no file of another identity among the rows has this size. Off by default:
  // a row without a digest counts as unreadable unless the caller knows it has no twin.
  bool NoTwinBySize = false;
};

// How the rows fall into groups; the same for both commands.
struct TCopyGroups {
  std::vector<std::int32_t> GroupOfRow;   // per row in list order; -1 for a row in no group
  std::vector<std::int32_t> KeptOfGroup;  // per group number: the kept row
  std::int32_t Unreadable = 0;            // rows left out because they could not be read
  // Per reference folder (in the order given): the rows inside it. Zero marks a folder that
  // holds no listed file, which the caller reports and which changes nothing.
  std::vector<std::int32_t> RowsInReference;
};

struct TDupesOutcome {
  std::vector<TDuplicateChoice> Selected;  // ascending by row, each with its kept twin
  std::int32_t SelectedGroups = 0;         // groups with at least one selected row
  TCopyGroups Groups;
};

struct TUniqueOutcome {
  std::vector<std::int32_t> Selected;  // ascending
  TCopyGroups Groups;
};

class TKeepChooser {
 public:
  explicit TKeepChooser(TKeepOptions options);
  ~TKeepChooser();
  TKeepChooser(const TKeepChooser&) = delete;
  TKeepChooser& operator=(const TKeepChooser&) = delete;

  // Feeds the next row in list order; returns its number.
  std::int32_t AddRow(const TKeepRow& row);
  std::int32_t RowCount() const { return static_cast<std::int32_t>(FRows.size()); }

  TDupesOutcome ChooseDupes() const;
  TUniqueOutcome ChooseUnique() const;

 private:
  enum class TKind : std::uint8_t { LeftOut, Digested, NoTwin, Unreadable };
  struct TRowInfo {
    std::optional<TFileIdentity> Identity;
    std::int64_t Key = 0;     // what the rule compares: modified time or path length
    std::int32_t Group = -1;  // index into FGroups; -1 for a row in none
    TKind Kind = TKind::Unreadable;
    bool InReference = false;
    bool Marked = false;
  };
  struct TGroup {
    std::optional<TFileIdentity> FirstIdentity;
    bool SeveralFiles = false;
    bool HasReferenceCopy = false;
    // Best candidate so far by [inside a reference folder][carries a copy marker]; -1 if none.
    std::int32_t Best[2][2] = {{-1, -1}, {-1, -1}};
  };
  struct TDigestHash {
    std::size_t operator()(const TDigest& digest) const;
  };
  struct TIdentityHash {
    std::size_t operator()(const TFileIdentity& identity) const;
  };

  bool Prefers(std::int32_t a, std::int32_t b) const;
  std::int32_t KeptOf(const TGroup& group) const;
  TCopyGroups NumberGroups() const;

  TKeepOptions FOptions;
  std::vector<TRowInfo> FRows;
  std::vector<TGroup> FGroups;  // in the list order of their first row
  std::unordered_map<TDigest, std::int32_t, TDigestHash> FGroupOfDigest;
  // Rows not read because nothing shares their size, by file: one content each.
  std::unordered_map<TFileIdentity, std::int32_t, TIdentityHash> FGroupOfFile;
  std::vector<std::int32_t> FRowsInReference;
};

// A listed file as a pass over the files sees it: `state` is the file as it is now (none when
// it could not be looked at), `digest` its content where it was read, and `mayHaveTwin` whether
// the pass had to read it (RowsThatMayHaveTwins). A regular file the pass did not need to read
// has no twin by size; anything else without a digest is unreadable.
TKeepRow KeepRowOf(const QByteArray& path, const std::optional<TFileState>& state,
                   const std::optional<TDigestInfo>& digest, bool mayHaveTwin);

// One whole pass over `rows` in list order.
TDupesOutcome ChooseDupes(const std::vector<TKeepRow>& rows, const TKeepOptions& options);
TUniqueOutcome ChooseUnique(const std::vector<TKeepRow>& rows, const TKeepOptions& options);

// Which files a pass over the rows selects.
enum class TCopyCommand : std::uint8_t {
  Dupes,        // every copy but the kept one of each group
  Unique,       // of each content that has no copy (in the reference folders), the kept row
  DupeFolders,  // every file of each folder that equals another folder, but one folder's
};

// Why a reference folder was ignored: it holds no listed file, and this is the reason.
enum class TReferenceProblem : std::uint8_t { Missing, NotListed, NoListedFile };

struct TIgnoredReference {
  QByteArray Path;
  TReferenceProblem Problem = TReferenceProblem::NoListedFile;
};

// What a whole pass found, for the status text: the files it selected, the groups (or, for
// duplicate folders, the folders) they fall in, the files it could not read (never counted as
// copies or as unique), and the reference folders it used and ignored.
struct TDupesSummary {
  TCopyCommand Command = TCopyCommand::Dupes;
  std::int32_t Copies = 0;
  std::int32_t Groups = 0;
  std::int32_t Unreadable = 0;
  std::int32_t ReferenceFolders = 0;
  std::vector<TIgnoredReference> Ignored;
};

// The status text after a pass ran to its end, naming the rule the copies were kept by:
// "Selected 3,073 copies in 1,145 groups (kept: oldest; reference folders: 1)."
QString DupesStatusText(const TDupesSummary& summary, TKeepRule rule, bool avoidCopyNames);

// Whether a file name (no folder) carries a copy marker that file managers, browsers and
// people add to a copy: " (1)" up to " (999)" (no leading zero; four digits read as a year),
// " - Copy", " copy", " copy 2", "_copy", " (copy)", " (another copy)", " (3rd copy)" at the end
// of the name before its extension, or "Copy of " / "Copy (2) of " at its start. Letter case
// is ignored. The extension is the text after the last dot, or after the last two when the one
// between is a short word such as "tar" ("a (1).tar.gz"); a name's leading dot starts no
// extension. Something must stand before a marker: "_copy.txt" and "(1).jpg" carry none.
bool HasCopyMarker(QByteArrayView fileName);
