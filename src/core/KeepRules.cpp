#include "core/KeepRules.h"

#include "core/FileColumns.h"
#include "core/VisibleText.h"

#include <cstring>
#include <utility>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool EndsWithNoCase(QByteArrayView text, QByteArrayView tail) {
  return text.size() >= tail.size() &&
         text.sliced(text.size() - tail.size()).compare(tail, Qt::CaseInsensitive) == 0;
}

bool StartsWithNoCase(QByteArrayView text, QByteArrayView head) {
  return text.size() >= head.size() &&
         text.first(head.size()).compare(head, Qt::CaseInsensitive) == 0;
}

// The length of a run of 1 to `maxDigits` digits without a leading zero that ends `text`; 0 if
// there is none.
qsizetype TrailingNumber(QByteArrayView text, qsizetype maxDigits) {
  qsizetype digits = 0;
  while (digits < text.size() && IsDigit(text[text.size() - 1 - digits])) ++digits;
  if (digits == 0 || digits > maxDigits || text[text.size() - digits] == '0') return 0;
  return digits;
}

// Whether `stem` (a name without its extension) ends with a copy marker that has something
// before it.
bool StemEndsWithMarker(QByteArrayView stem) {
  const auto endsWithAfterBase = [&stem](QByteArrayView tail) {
    return stem.size() > tail.size() && EndsWithNoCase(stem, tail);
  };
  for (const char* tail : {" - copy", " copy", "_copy", " (copy)", " (another copy)"})
    if (endsWithAfterBase(tail)) return true;
  if (stem.endsWith(')')) {
    // " (2)", or an ordinal as some file managers count further copies: " (3rd copy)".
    QByteArrayView inner = stem.chopped(1);
    if (EndsWithNoCase(inner, " copy") && inner.size() > 7) {
      const QByteArrayView suffix = inner.chopped(5).last(2);
      bool ordinal = false;
      for (const char* word : {"st", "nd", "rd", "th"})
        ordinal = ordinal || suffix.compare(QByteArrayView(word), Qt::CaseInsensitive) == 0;
      if (!ordinal) return false;
      inner = inner.chopped(7);
    }
    const qsizetype digits = TrailingNumber(inner, 3);
    const QByteArrayView before = inner.chopped(digits);
    return digits > 0 && before.size() > 2 && before.endsWith(" (");
  }
  // " copy 2": the way another desktop numbers its further copies.
  const qsizetype digits = TrailingNumber(stem, 3);
  const QByteArrayView before = stem.chopped(digits);
  return digits > 0 && before.size() > 6 && EndsWithNoCase(before, " copy ");
}

}  // namespace

bool HasCopyMarker(QByteArrayView name) {
  if (StartsWithNoCase(name, "copy of ") && name.size() > 8) return true;
  // "Copy (2) of ".
  if (StartsWithNoCase(name, "copy (")) {
    const QByteArrayView rest = name.sliced(6);
    qsizetype digits = 0;
    while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
    const QByteArrayView after = rest.sliced(digits);
    if (digits > 0 && digits <= 3 && rest[0] != '0' && after.size() > 5 &&
        StartsWithNoCase(after, ") of "))
      return true;
  }
  if (StemEndsWithMarker(name)) return true;
  // Before the extension, and before a compound extension whose inner part is a short word.
  const qsizetype lastDot = name.lastIndexOf('.');
  if (lastDot <= 0) return false;
  const QByteArrayView stem = name.first(lastDot);
  if (StemEndsWithMarker(stem)) return true;
  const qsizetype innerDot = stem.lastIndexOf('.');
  if (innerDot <= 0) return false;
  const QByteArrayView inner = stem.sliced(innerDot + 1);
  if (inner.isEmpty() || inner.size() > 4) return false;
  for (const char c : inner)
    if (!IsAlnum(c)) return false;
  return StemEndsWithMarker(stem.first(innerDot));
}

std::size_t TKeepChooser::TDigestHash::operator()(const TDigest& digest) const {
  // Digest bytes are already spread evenly; eight of them make a hash.
  std::size_t hash = 0;
  std::memcpy(&hash, digest.data(), sizeof hash);
  return hash;
}

std::size_t TKeepChooser::TIdentityHash::operator()(const TFileIdentity& identity) const {
  return std::hash<std::uint64_t>()(identity.Device) * 0x9E3779B97F4A7C15ull +
         std::hash<std::uint64_t>()(identity.Inode);
}

TKeepChooser::TKeepChooser(TKeepOptions options) : FOptions(std::move(options)) {
  for (QByteArray& folder : FOptions.ReferenceFolders)
    if (!folder.isEmpty() && !folder.endsWith('/')) folder.append('/');
  FRowsInReference.assign(FOptions.ReferenceFolders.size(), 0);
}

TKeepChooser::~TKeepChooser() = default;

std::int32_t TKeepChooser::AddRow(const TKeepRow& row) {
  const auto number = static_cast<std::int32_t>(FRows.size());
  TRowInfo& info = FRows.emplace_back();
  info.Identity = row.Identity;
  for (std::size_t i = 0; i < FOptions.ReferenceFolders.size(); ++i) {
    const QByteArray& folder = FOptions.ReferenceFolders[i];
    if (folder.isEmpty() || !row.Path.startsWith(folder) || row.Path.size() == folder.size())
      continue;
    info.InReference = true;
    ++FRowsInReference[i];
  }
  if (row.Size == 0 && !FOptions.IncludeEmpty) {
    info.Kind = TKind::LeftOut;
    return number;
  }
  if (!row.Digest && !row.NoTwinBySize) {
    info.Kind = TKind::Unreadable;
    return number;
  }
  info.Kind = row.Digest ? TKind::Digested : TKind::NoTwin;
  // A row without a twin by size and without an identity is all there is of its content.
  if (!row.Digest && !row.Identity) return number;
  switch (FOptions.Rule) {
    case TKeepRule::LastInList:
      break;
    case TKeepRule::Oldest:
    case TKeepRule::Newest:
      info.Key = row.ModifiedNs;
      break;
    case TKeepRule::ShortestPath:
      info.Key = row.Path.size();
      break;
  }
  if (FOptions.AvoidCopyNames)
    info.Marked = HasCopyMarker(QByteArrayView(row.Path).sliced(row.Path.lastIndexOf('/') + 1));

  // Rows without a twin by size are grouped by their file: one file listed under several names
  // is still one content, of which "Select Unique" takes one row.
  const auto newGroup = static_cast<std::int32_t>(FGroups.size());
  info.Group = row.Digest ? FGroupOfDigest.try_emplace(*row.Digest, newGroup).first->second
                          : FGroupOfFile.try_emplace(*row.Identity, newGroup).first->second;
  const bool added = info.Group == newGroup;
  if (added) FGroups.emplace_back().FirstIdentity = row.Identity;
  TGroup& group = FGroups[static_cast<std::size_t>(info.Group)];
  // A row without an identity is a file of its own, and so is the first row when it had none.
  if (!added && (!row.Identity || !group.FirstIdentity || *group.FirstIdentity != *row.Identity))
    group.SeveralFiles = true;
  group.HasReferenceCopy = group.HasReferenceCopy || info.InReference;
  std::int32_t& best = group.Best[info.InReference][info.Marked];
  if (best < 0 || Prefers(number, best)) best = number;
  return number;
}

// Whether row `a` is kept rather than row `b`: the rule's order, and the later row in list
// order where the rule sees no difference.
bool TKeepChooser::Prefers(std::int32_t a, std::int32_t b) const {
  const std::int64_t keyA = FRows[static_cast<std::size_t>(a)].Key;
  const std::int64_t keyB = FRows[static_cast<std::size_t>(b)].Key;
  if (keyA != keyB) return FOptions.Rule == TKeepRule::Newest ? keyA > keyB : keyA < keyB;
  return a > b;
}

std::int32_t TKeepChooser::KeptOf(const TGroup& group) const {
  const std::int32_t(&best)[2] = group.Best[group.HasReferenceCopy];
  const std::int32_t plain = best[0];
  const std::int32_t marked = best[1];
  if (plain < 0) return marked;
  if (marked < 0 || FOptions.AvoidCopyNames) return plain;
  return Prefers(plain, marked) ? plain : marked;
}

TCopyGroups TKeepChooser::NumberGroups() const {
  TCopyGroups groups;
  groups.RowsInReference = FRowsInReference;
  // Groups were made in the list order of their first row, so numbering them in that order
  // numbers them as the list shows them.
  std::vector<std::int32_t> numberOf(FGroups.size(), -1);
  for (std::size_t i = 0; i < FGroups.size(); ++i) {
    if (!FGroups[i].SeveralFiles) continue;
    numberOf[i] = static_cast<std::int32_t>(groups.KeptOfGroup.size());
    groups.KeptOfGroup.push_back(KeptOf(FGroups[i]));
  }
  groups.GroupOfRow.reserve(FRows.size());
  for (const TRowInfo& row : FRows) {
    groups.GroupOfRow.push_back(row.Group < 0 ? -1 : numberOf[static_cast<std::size_t>(row.Group)]);
    if (row.Kind == TKind::Unreadable) ++groups.Unreadable;
  }
  return groups;
}

TDupesOutcome TKeepChooser::ChooseDupes() const {
  TDupesOutcome outcome;
  outcome.Groups = NumberGroups();
  std::vector<bool> groupSelects(outcome.Groups.KeptOfGroup.size(), false);
  for (std::size_t i = 0; i < FRows.size(); ++i) {
    const std::int32_t number = outcome.Groups.GroupOfRow[i];
    if (number < 0) continue;
    const TRowInfo& row = FRows[i];
    const std::int32_t kept = outcome.Groups.KeptOfGroup[static_cast<std::size_t>(number)];
    const TRowInfo& keptRow = FRows[static_cast<std::size_t>(kept)];
    // A row inside a reference folder puts its group there: the group keeps a row inside.
    const bool sameFileAsKept = row.Identity && row.Identity == keptRow.Identity;
    if (static_cast<std::int32_t>(i) == kept || row.InReference || sameFileAsKept) continue;
    outcome.Selected.push_back({static_cast<std::int32_t>(i), kept});
    if (!groupSelects[static_cast<std::size_t>(number)]) {
      groupSelects[static_cast<std::size_t>(number)] = true;
      ++outcome.SelectedGroups;
    }
  }
  return outcome;
}

TUniqueOutcome TKeepChooser::ChooseUnique() const {
  TUniqueOutcome outcome;
  outcome.Groups = NumberGroups();
  // A reference folder that holds no row changes nothing; with none left, a content is
  // unique when no other file among the rows holds it.
  bool anyReference = false;
  for (const std::int32_t rows : FRowsInReference) anyReference = anyReference || rows > 0;
  for (std::size_t i = 0; i < FRows.size(); ++i) {
    const TRowInfo& row = FRows[i];
    if (row.InReference) continue;
    if (row.Kind == TKind::NoTwin && row.Group < 0) {
      outcome.Selected.push_back(static_cast<std::int32_t>(i));
      continue;
    }
    if (row.Group < 0) continue;
    const TGroup& group = FGroups[static_cast<std::size_t>(row.Group)];
    const bool missing = anyReference ? !group.HasReferenceCopy : !group.SeveralFiles;
    if (missing && KeptOf(group) == static_cast<std::int32_t>(i))
      outcome.Selected.push_back(static_cast<std::int32_t>(i));
  }
  return outcome;
}

TDupesOutcome ChooseDupes(const std::vector<TKeepRow>& rows, const TKeepOptions& options) {
  TKeepChooser chooser(options);
  for (const TKeepRow& row : rows) chooser.AddRow(row);
  return chooser.ChooseDupes();
}

TUniqueOutcome ChooseUnique(const std::vector<TKeepRow>& rows, const TKeepOptions& options) {
  TKeepChooser chooser(options);
  for (const TKeepRow& row : rows) chooser.AddRow(row);
  return chooser.ChooseUnique();
}

TKeepRow KeepRowOf(const QByteArray& path, const std::optional<TFileState>& state,
                   const std::optional<TDigestInfo>& digest, bool mayHaveTwin) {
  TKeepRow row;
  row.Path = path;
  // The digest's state is what was compared; the file as it is now stands in where it was not
  // read.
  const TFileState* file = digest ? &digest->State : state ? &*state : nullptr;
  if (file == nullptr) return row;
  row.Identity = file->Identity;
  row.ModifiedNs = file->ModifiedNs;
  // Only a regular file has content to compare: a FIFO or a device is no empty file.
  if (!file->IsRegular) return row;
  row.Size = file->Size;
  if (digest)
    row.Digest = digest->Digest;
  else
    row.NoTwinBySize = !mayHaveTwin;
  return row;
}

QString DupesStatusText(const TDupesSummary& summary, TKeepRule rule, bool avoidCopyNames) {
  QString kept;
  switch (rule) {
    case TKeepRule::LastInList:
      kept = QStringLiteral("last in list order");
      break;
    case TKeepRule::Oldest:
      kept = QStringLiteral("oldest");
      break;
    case TKeepRule::Newest:
      kept = QStringLiteral("newest");
      break;
    case TKeepRule::ShortestPath:
      kept = QStringLiteral("shortest path");
      break;
  }
  if (avoidCopyNames) kept += QStringLiteral(", avoiding copy names");
  if (summary.ReferenceFolders > 0)
    kept += QStringLiteral("; reference folders: %L1").arg(summary.ReferenceFolders);
  const auto plural = [](std::int32_t count, const char* one, const char* many) {
    return QString::fromLatin1(count == 1 ? one : many);
  };
  const std::int32_t selected = summary.Copies;
  QString text;
  switch (summary.Command) {
    case TCopyCommand::Dupes:
      text = selected == 0 ? QStringLiteral("No copies found (kept: %1).").arg(kept)
                           : QStringLiteral("Selected %L1 %2 in %L3 %4 (kept: %5).")
                                 .arg(selected)
                                 .arg(plural(selected, "copy", "copies"))
                                 .arg(summary.Groups)
                                 .arg(plural(summary.Groups, "group", "groups"))
                                 .arg(kept);
      break;
    case TCopyCommand::Unique:
      if (summary.ReferenceFolders > 0)
        text =
            selected == 0
                ? QStringLiteral("Nothing is missing from the reference folders (kept: %1).")
                      .arg(kept)
                : QStringLiteral("Selected %L1 %2 missing from the reference folders (kept: %3).")
                      .arg(selected)
                      .arg(plural(selected, "file", "files"))
                      .arg(kept);
      else
        text = selected == 0 ? QStringLiteral("No file without a copy found (kept: %1).").arg(kept)
                             : QStringLiteral("Selected %L1 %2 without a copy (kept: %3).")
                                   .arg(selected)
                                   .arg(plural(selected, "file", "files"))
                                   .arg(kept);
      break;
    case TCopyCommand::DupeFolders:
      text = selected == 0 ? QStringLiteral("No duplicate folders found (kept: %1).").arg(kept)
                           : QStringLiteral("Selected %L1 %2 in %L3 duplicate %4 (kept: %5).")
                                 .arg(selected)
                                 .arg(plural(selected, "file", "files"))
                                 .arg(summary.Groups)
                                 .arg(plural(summary.Groups, "folder", "folders"))
                                 .arg(kept);
      break;
  }
  if (summary.Unreadable == 1)
    text += QStringLiteral(" 1 file could not be read and was left out.");
  else if (summary.Unreadable > 1)
    text +=
        QStringLiteral(" %L1 files could not be read and were left out.").arg(summary.Unreadable);
  for (const TIgnoredReference& ignored : summary.Ignored) {
    QString why;
    switch (ignored.Problem) {
      case TReferenceProblem::Missing:
        why = QStringLiteral("it no longer exists");
        break;
      case TReferenceProblem::NotListed:
        why = QStringLiteral("it is not inside the listed folder");
        break;
      case TReferenceProblem::NoListedFile:
        why = QStringLiteral("it holds no listed file");
        break;
    }
    text += QStringLiteral(" Ignored the reference folder %1: %2.")
                .arg(VisibleText(DisplayTextOf(ignored.Path)), why);
  }
  return text;
}
