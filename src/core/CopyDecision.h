#pragma once

#include "core/Duplicates.h"
#include "core/KeepRules.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

// The three commands that pick files by their copies, decided over the rows of one pass at
// once: which rows they select, with the kept twin each selection rests on, which group every
// row fell in, and what the status text reports. No file is read here; the pass hands in what
// it read (KeepRowOf), so every command is tested on made-up rows.

struct TCopyCommandOptions {
  TCopyCommand Command = TCopyCommand::Dupes;
  TKeepOptions Keep;
  // The folder that was listed, as raw bytes: a reference folder outside it is not listed.
  QByteArray ListedFolder;
};

// A row's place in the groups the command saw, as the Group column shows it.
struct TCopyGroupMark {
  std::int32_t Row = 0;
  std::int32_t Group = 0;  // numbered 0, 1, 2, ... in list order
  bool Kept = false;       // the copy of its group that stays
};

struct TCopyDecision {
  // Rows selected with the row whose file stays in their stead (Dupes, DupeFolders), in
  // ascending row order.
  std::vector<TDuplicateChoice> Chosen;
  // Rows selected that have no copy to rest on (Unique), ascending.
  std::vector<std::int32_t> Alone;
  // Every row in a group, ascending by row.
  std::vector<TCopyGroupMark> Marks;
  // Per reference folder (in the order given): the rows inside it.
  std::vector<std::int32_t> RowsInReference;
  std::int32_t Unreadable = 0;
  // Groups (Dupes) or folders (DupeFolders) with at least one selected row.
  std::int32_t SelectedGroups = 0;
};

// Decides `options.Command` over `rows` in list order. For DupeFolders a row needs a digest
// only when RowsThatMayLieInDupeFolders says so; a row without one counts as unreadable only
// where it mattered (see KeepRowOf's mayHaveTwin).
TCopyDecision DecideCopies(const std::vector<TKeepRow>& rows, const TCopyCommandOptions& options);

// The rows DecideCopies needs a digest of, judged by the files' states alone (none: the file
// could not be looked at). Rows outside it may be handed in without one.
std::vector<bool> RowsToRead(const std::vector<QByteArray>& paths,
                             const std::vector<std::optional<TFileState>>& states,
                             const TCopyCommandOptions& options);

// The summary for the status text of a decision that ran to its end. A reference folder that
// holds no row is ignored and said why: it no longer exists (looked at now), it lies outside
// the listed folder, or it holds no listed file.
TDupesSummary SummaryOf(const TCopyDecision& decision, const TCopyCommandOptions& options);
