/*
 * Decides the copy commands over rows that were already read and reports on the result.
 * DecideCopies sends DupeFolders to FindDuplicateFolders, after marking the rows inside reference
 * folders, and sends Dupes and Unique through a TKeepChooser fed every row in list order. Both
 * paths end in a TCopyDecision whose group marks are sorted by row. RowsToRead tells beforehand
 * which rows need a digest. SummaryOf reads RowsInReference by the index of
 * options.Keep.ReferenceFolders, so it must get the same options that DecideCopies got.
 */
#include "core/CopyDecision.h"

#include "core/DuplicateFolders.h"

#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <utility>

namespace {

// Rows numbered past INT32_MAX cannot be listed: the list's rows are ints.
std::int32_t RowNumber(std::size_t row) { return static_cast<std::int32_t>(row); }

// The rows whose path lies inside one of `folders` (each without a final "/" or with one).
std::vector<bool> RowsInside(const std::vector<TKeepRow>& rows,
                             const std::vector<QByteArray>& folders,
                             std::vector<std::int32_t>& rowsInFolder) {
  // A trailing "/" is added so that "/a/b" does not match "/a/bc/x". An empty folder stays empty
  // and is skipped below, so it matches no row.
  std::vector<QByteArray> prefixes;
  for (QByteArray folder : folders) {
    if (!folder.isEmpty() && !folder.endsWith('/')) folder.append('/');
    prefixes.push_back(std::move(folder));
  }
  rowsInFolder.assign(prefixes.size(), 0);
  std::vector<bool> inside(rows.size(), false);
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
      const QByteArray& prefix = prefixes[i];
      // Only paths strictly inside count: a row whose path equals the folder plus "/" is not
      // counted. A row inside nested reference folders counts toward each of them.
      if (prefix.isEmpty() || rows[row].Path.size() <= prefix.size() ||
          !rows[row].Path.startsWith(prefix))
        continue;
      inside[row] = true;
      ++rowsInFolder[i];
    }
  }
  return inside;
}

// What the keep rule prefers among equal folders: the rule's order on the folders' files
// (their oldest or newest time) or on the folders' own paths, after the copy names.
TDupeFolderPreference FolderPreference(const std::vector<TKeepRow>& rows,
                                       const TKeepOptions& keep) {
  // An empty preference also spares FindDuplicateFolders from collecting each folder's Rows, since
  // it gathers them only when a preference is given.
  if (keep.Rule == TKeepRule::LastInList && !keep.AvoidCopyNames) return {};
  // Under Oldest a folder's time is the minimum ModifiedNs of its rows, and under Newest the
  // maximum. A folder without rows keeps the starting extreme.
  const auto timeOf = [&rows, &keep](const TDupeFolder& folder) {
    std::int64_t time = keep.Rule == TKeepRule::Newest ? std::numeric_limits<std::int64_t>::min()
                                                       : std::numeric_limits<std::int64_t>::max();
    for (const std::int32_t row : folder.Rows) {
      const std::int64_t modified = rows[static_cast<std::size_t>(row)].ModifiedNs;
      time = keep.Rule == TKeepRule::Newest ? std::max(time, modified) : std::min(time, modified);
    }
    return time;
  };
  return [&keep, timeOf](const TDupeFolder& a, const TDupeFolder& b) {
    // A folder whose own last path component carries a copy marker loses to one without. Only when
    // both are marked or both are unmarked does the rule decide.
    if (keep.AvoidCopyNames) {
      const auto marked = [](const TDupeFolder& folder) {
        return HasCopyMarker(QByteArrayView(folder.Path).sliced(folder.Path.lastIndexOf('/') + 1));
      };
      const bool markedA = marked(a);
      if (markedA != marked(b)) return !markedA;
    }
    switch (keep.Rule) {
      case TKeepRule::LastInList:
        // Returning false both ways leaves the choice to FindDuplicateFolders' tie-break, which
        // keeps the folder with the larger FirstRow.
        return false;
      case TKeepRule::Oldest:
        return timeOf(a) < timeOf(b);
      case TKeepRule::Newest:
        return timeOf(a) > timeOf(b);
      case TKeepRule::ShortestPath:
        return a.Path.size() < b.Path.size();
    }
    return false;
  };
}

TCopyDecision DecideDupeFolders(const std::vector<TKeepRow>& rows,
                                const TCopyCommandOptions& options) {
  TCopyDecision decision;
  const std::vector<bool> inReference =
      RowsInside(rows, options.Keep.ReferenceFolders, decision.RowsInReference);
  std::vector<TDupeFolderRow> folderRows;
  folderRows.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TKeepRow& row = rows[i];
    folderRows.push_back({row.Path, row.Size, row.Digest, row.Identity, inReference[i]});
    // A row without a digest counts as unreadable unless its size already ruled out a twin.
    if (!row.Digest && !row.NoTwinBySize) ++decision.Unreadable;
  }
  const TDupeFolderResult result =
      FindDuplicateFolders(folderRows, FolderPreference(rows, options.Keep));
  decision.Chosen = result.Choices;
  // A row kept by one group may be the twin of a row of a folder nested in another group; it
  // shows the first group that named it.
  std::vector<std::int32_t> groupOf(rows.size(), -1);
  std::vector<bool> kept(rows.size(), false);
  for (std::size_t group = 0; group < result.Groups.size(); ++group) {
    const TDupeFolderGroup& found = result.Groups[group];
    // This counts selected folders, not groups, across every group.
    for (const TDupeFolder& folder : found.Folders) decision.SelectedGroups += folder.Selected;
    for (const TDuplicateChoice& choice : found.Choices) {
      // The selected row is marked before its kept twin, and a row keeps the first mark it gets.
      // For example, if row 7 is kept in group 0 and selected in group 2, it shows group 0 as
      // kept.
      const std::initializer_list<std::pair<std::int32_t, bool>> both = {{choice.Row, false},
                                                                         {choice.Kept, true}};
      for (const auto& [row, isKept] : both) {
        std::int32_t& mark = groupOf[static_cast<std::size_t>(row)];
        if (mark >= 0) continue;
        mark = RowNumber(group);
        kept[static_cast<std::size_t>(row)] = isKept;
      }
    }
  }
  // Walking rows in order yields Marks ascending by row, as TCopyDecision promises.
  for (std::size_t row = 0; row < rows.size(); ++row)
    if (groupOf[row] >= 0) decision.Marks.push_back({RowNumber(row), groupOf[row], kept[row]});
  return decision;
}

std::vector<TCopyGroupMark> MarksOf(const TCopyGroups& groups) {
  std::vector<TCopyGroupMark> marks;
  for (std::size_t row = 0; row < groups.GroupOfRow.size(); ++row) {
    const std::int32_t group = groups.GroupOfRow[row];
    if (group < 0) continue;
    // A row is Kept only when it is the one row its group keeps.
    marks.push_back({RowNumber(row), group,
                     groups.KeptOfGroup[static_cast<std::size_t>(group)] == RowNumber(row)});
  }
  return marks;
}

}  // namespace

TCopyDecision DecideCopies(const std::vector<TKeepRow>& rows, const TCopyCommandOptions& options) {
  if (options.Command == TCopyCommand::DupeFolders) return DecideDupeFolders(rows, options);
  TKeepChooser chooser(options.Keep);
  for (const TKeepRow& row : rows) chooser.AddRow(row);
  TCopyDecision decision;
  TCopyGroups groups;
  // Dupes fills Chosen and SelectedGroups, while Unique fills only Alone, leaving SelectedGroups
  // at zero.
  if (options.Command == TCopyCommand::Dupes) {
    TDupesOutcome outcome = chooser.ChooseDupes();
    decision.Chosen = std::move(outcome.Selected);
    decision.SelectedGroups = outcome.SelectedGroups;
    groups = std::move(outcome.Groups);
  } else {
    TUniqueOutcome outcome = chooser.ChooseUnique();
    decision.Alone = std::move(outcome.Selected);
    groups = std::move(outcome.Groups);
  }
  decision.Marks = MarksOf(groups);
  decision.RowsInReference = std::move(groups.RowsInReference);
  decision.Unreadable = groups.Unreadable;
  return decision;
}

std::vector<bool> RowsToRead(const std::vector<QByteArray>& paths,
                             const std::vector<std::optional<TFileState>>& states,
                             const TCopyCommandOptions& options) {
  // The other commands judge need from the states alone, with empty files included only on
  // request.
  if (options.Command != TCopyCommand::DupeFolders)
    return RowsThatMayHaveTwins(states, options.Keep.IncludeEmpty);
  std::vector<TDupeFolderRow> rows;
  rows.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::optional<TFileState>& state = states[i];
    TDupeFolderRow& row = rows.emplace_back();
    row.Path = paths[i];
    // Only a regular file has content to compare; anything else counts as unreadable.
    row.Size = state && state->IsRegular ? state->Size : -1;
  }
  return RowsThatMayLieInDupeFolders(rows);
}

TDupesSummary SummaryOf(const TCopyDecision& decision, const TCopyCommandOptions& options) {
  TDupesSummary summary;
  summary.Command = options.Command;
  // Unique counts the rows it selected alone; the other commands count the rows chosen with a
  // twin.
  summary.Copies = RowNumber(options.Command == TCopyCommand::Unique ? decision.Alone.size()
                                                                     : decision.Chosen.size());
  summary.Groups = decision.SelectedGroups;
  summary.Unreadable = decision.Unreadable;
  QByteArray listed = options.ListedFolder;
  // The slash keeps "/data" from claiming "/database/x".
  if (!listed.endsWith('/')) listed.append('/');
  for (std::size_t i = 0; i < decision.RowsInReference.size(); ++i) {
    if (decision.RowsInReference[i] > 0) {
      ++summary.ReferenceFolders;
      continue;
    }
    QByteArray folder = options.Keep.ReferenceFolders[i];
    if (folder.isEmpty()) continue;
    struct stat info {};
    TReferenceProblem problem = TReferenceProblem::NoListedFile;
    // The folder is looked at now, so a folder removed since the pass reports Missing. A folder
    // that exists inside the listing but held no row keeps NoListedFile.
    if (::stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
      problem = TReferenceProblem::Missing;
    else if (!(folder.endsWith('/') ? folder : folder + '/').startsWith(listed))
      problem = TReferenceProblem::NotListed;
    summary.Ignored.push_back({std::move(folder), problem});
  }
  return summary;
}
