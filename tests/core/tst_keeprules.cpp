/*
 * Tests the keep rules that decide which row of each group of identical files is kept by the
 * "Select Dupes" and "Select Unique" commands, along with the status text and copy-name detection.
 * Rows are built either from short text specs by Row or from real files on disk. They are fed to
 * ChooseDupes and ChooseUnique, and Tokens turns the two outcomes into one token per row. Decide
 * recomputes the same tokens from scratch with a plain per-group algorithm. Each table case and
 * each seeded random listing is therefore checked against written expectations and against that
 * independent reference.
 */
#include "core/KeepRules.h"

#include "common/TestDir.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QtTest>

#include <map>

namespace {

using TRows = std::vector<std::int32_t>;

// A made-up row: "<content><inode> <path>[ @<modified>]". Content is a letter; 'e' is an empty
// file, '-' a file that could not be read, '=' one not read because nothing shares its size.
// Inode 0 is an unknown identity.
TKeepRow Row(const QString& text) {
  // The first space ends the "<content><inode>" prefix; "a12 /t/x @5" gives space 3, inode text
  // "12" and path "/t/x @5".
  const qsizetype space = text.indexOf(' ');
  TKeepRow row;
  const char content = text[0].toLatin1();
  // 'e' still gets a digest, so counted empty files group with each other. '-' gets neither a
  // digest nor NoTwinBySize, which is how an unreadable row looks.
  if (content != '-' && content != '=') row.Digest = TDigest{static_cast<std::uint8_t>(content)};
  row.NoTwinBySize = content == '=';
  // Every non-empty row has size 1, so only the digest tells contents apart.
  row.Size = content == 'e' ? 0 : 1;
  // A zero or unparsable inode leaves Identity unset. The device is always 1, so equal inodes mean
  // the same file.
  if (const std::uint64_t inode = text.mid(1, space - 1).toULongLong(); inode != 0)
    row.Identity = TFileIdentity{1, inode};
  QString path = text.mid(space + 1);
  // Only the last " @" is read as a time; without one, ModifiedNs keeps its default.
  if (const qsizetype at = path.lastIndexOf(" @"); at >= 0) {
    row.ModifiedNs = path.mid(at + 2).toLongLong();
    path.truncate(at);
  }
  row.Path = path.toUtf8();
  return row;
}

// The rules decided from scratch, one group at a time: the outcome of both commands as one
// token per row. "k<g>": kept row of group g; "s<g>": selected by "Select Dupes", in group g;
// "g<g>": in group g, not selected; "-": in no group. "u" / ".": selected by "Select Unique" or
// not.
struct TReference {
  // One token per row in row order; joined with spaces they are the expected strings of the table
  // cases.
  QStringList Dupes;
  QStringList Unique;
  // Counted rows that have neither a digest nor NoTwinBySize; empty rows drop out of this count
  // when empty files are excluded.
  int Unreadable = 0;
};

// True when path lies strictly below one of the folders. A missing trailing slash is added, so
// "/ref" matches "/ref/x" but not "/reference/x", and a path equal to the folder is not inside it.
// Empty entries match nothing.
bool Inside(const QByteArray& path, const QList<QByteArray>& folders) {
  for (QByteArray folder : folders) {
    if (folder.isEmpty()) continue;
    if (!folder.endsWith('/')) folder += '/';
    if (path.startsWith(folder) && path.size() > folder.size()) return true;
  }
  return false;
}

// Counted rows are grouped by digest, or by inode when they were not read for want of a twin. In
// each group one row is kept, and the others are marked selected unless they are the kept file or
// lie inside a reference folder.
TReference Decide(const std::vector<TKeepRow>& rows, const QList<QByteArray>& folders,
                  TKeepRule rule, bool avoidCopyNames, bool includeEmpty) {
  const std::size_t n = rows.size();
  TReference out;
  out.Dupes = QStringList(qsizetype(n), "-");
  out.Unique = QStringList(qsizetype(n), ".");
  // Empty rows take part only with includeEmpty; otherwise they are neither grouped, unique nor
  // unreadable.
  const auto counted = [&](std::size_t i) { return includeEmpty || rows[i].Size != 0; };
  bool anyReference = false;
  // Any row inside a reference folder, counted or not, makes Select Unique mean "not in the
  // reference folders" instead of "no other copy".
  for (std::size_t i = 0; i < n; ++i) anyReference = anyReference || Inside(rows[i].Path, folders);
  // By content, not in list order; a row not read for want of a twin is its file's content.
  std::map<QByteArray, std::vector<std::size_t>> byContent;
  for (std::size_t i = 0; i < n; ++i) {
    if (!counted(i)) continue;
    // The "digest" and "inode" prefixes keep the two kinds of key from colliding. The map's own
    // order does not matter, because the groups are re-sorted by their first row below.
    if (rows[i].Digest)
      byContent["digest " + QByteArray::number(rows[i].Digest->front())].push_back(i);
    else if (!rows[i].NoTwinBySize)
      ++out.Unreadable;
    else if (rows[i].Identity)
      byContent["inode " + QByteArray::number(rows[i].Identity->Inode)].push_back(i);
    else if (!Inside(rows[i].Path, folders))
      out.Unique[qsizetype(i)] = "u";
  }
  // Groups in the order of their first row.
  std::vector<std::vector<std::size_t>> groups;
  // Members were pushed in ascending row index, so members[0] is each group's first row.
  for (auto& [digest, members] : byContent) groups.push_back(members);
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
  // Numbers go only to groups with more than one file, so a group made only of hard links leaves
  // no gap in the numbering.
  int number = 0;
  for (const std::vector<std::size_t>& members : groups) {
    // Two distinct rows are one file only when both have a known identity and the identities are
    // equal; two rows without identity are always different files.
    const auto sameFile = [&](std::size_t a, std::size_t b) {
      return a == b || (rows[a].Identity && rows[a].Identity == rows[b].Identity);
    };
    bool severalFiles = false;
    // A group whose members are all links to its first row is one file listed several times, not a
    // set of duplicates.
    for (const std::size_t i : members) severalFiles = severalFiles || !sameFile(i, members[0]);
    std::vector<std::size_t> candidates;
    for (const std::size_t i : members)
      if (Inside(rows[i].Path, folders)) candidates.push_back(i);
    const bool hasReference = !candidates.empty();
    // Rows inside reference folders are the only candidates when any exist; otherwise every member
    // may be kept.
    if (!hasReference) candidates = members;
    if (avoidCopyNames) {
      std::vector<std::size_t> plain;
      for (const std::size_t i : candidates) {
        const QByteArray& path = rows[i].Path;
        // The marker is tested on the base name after the last slash.
        if (!HasCopyMarker(path.mid(path.lastIndexOf('/') + 1))) plain.push_back(i);
      }
      // Copy-named rows are dropped only if some other candidate remains, so a group where every
      // candidate carries a marker still keeps one.
      if (!plain.empty()) candidates = plain;
    }
    // The best by the rule; among equals, the last in list order.
    const auto score = [&](std::size_t i) -> std::int64_t {
      // Higher scores win. Oldest negates the time and ShortestPath negates the length. LastInList
      // scores every row 0, so the tie rule picks the last candidate.
      switch (rule) {
        case TKeepRule::Oldest:
          return -rows[i].ModifiedNs;
        case TKeepRule::Newest:
          return rows[i].ModifiedNs;
        case TKeepRule::ShortestPath:
          return -rows[i].Path.size();
        case TKeepRule::LastInList:
          break;
      }
      return 0;
    };
    // With >= a later candidate replaces an equal one. Oldest with times 5, 3, 3, 9 scores -5, -3,
    // -3, -9 and ends on the third row, as in "oldest, ties by list order".
    std::size_t kept = candidates[0];
    for (const std::size_t i : candidates)
      if (score(i) >= score(kept)) kept = i;
    // With reference folders in use, a content is missing when no member lies in one; without
    // them, when the group is a single file. Select Unique picks the kept row of each missing
    // content.
    const bool missing = anyReference ? !hasReference : !severalFiles;
    if (missing && !Inside(rows[kept].Path, folders)) out.Unique[qsizetype(kept)] = "u";
    // Single-file groups stay "-" in Dupes and take no number.
    if (!severalFiles) continue;
    for (const std::size_t i : members) {
      // Links to the kept file and rows inside reference folders stay in the group unselected, as
      // "g".
      const bool selected = !sameFile(i, kept) && !Inside(rows[i].Path, folders);
      out.Dupes[qsizetype(i)] = QString(i == kept ? "k%1" : selected ? "s%1" : "g%1").arg(number);
    }
    ++number;
  }
  return out;
}

// The chooser's outcome in the same tokens, after checking that it is consistent in itself.
TReference Tokens(const TDupesOutcome& dupes, const TUniqueOutcome& unique, std::size_t n) {
  TReference out;
  out.Dupes = QStringList(qsizetype(n), "-");
  out.Unique = QStringList(qsizetype(n), ".");
  out.Unreadable = dupes.Groups.Unreadable;
  const TCopyGroups& groups = dupes.Groups;
  // Any inconsistency returns an empty TReference, whose empty lists then fail every comparison in
  // the caller. Both outcomes must agree on row grouping and on each group's kept row.
  if (groups.GroupOfRow.size() != n || unique.Groups.GroupOfRow != groups.GroupOfRow ||
      unique.Groups.KeptOfGroup != groups.KeptOfGroup)
    return {};
  for (std::size_t i = 0; i < n; ++i)
    if (groups.GroupOfRow[i] >= 0)
      out.Dupes[qsizetype(i)] = QString("g%1").arg(groups.GroupOfRow[i]);
  // Kept tokens overwrite group tokens, and the selection tokens below overwrite both.
  for (std::size_t g = 0; g < groups.KeptOfGroup.size(); ++g)
    out.Dupes[groups.KeptOfGroup[g]] = QString("k%1").arg(g);
  std::vector<bool> selects(groups.KeptOfGroup.size(), false);
  for (const TDuplicateChoice& choice : dupes.Selected) {
    const std::int32_t group = groups.GroupOfRow[static_cast<std::size_t>(choice.Row)];
    // Each selection must lie in a group and name that group's kept row.
    if (group < 0 || choice.Kept != groups.KeptOfGroup[static_cast<std::size_t>(group)]) return {};
    selects[static_cast<std::size_t>(group)] = true;
    out.Dupes[choice.Row] = QString("s%1").arg(group);
  }
  // SelectedGroups must equal the number of distinct groups with at least one selected row.
  if (std::count(selects.begin(), selects.end(), true) != dupes.SelectedGroups) return {};
  for (const std::int32_t row : unique.Selected) out.Unique[row] = "u";
  return out;
}

}  // namespace

// Qt Test cases: table-driven slots with a _data partner, plus loops over seeded random listings.
class TKeepRulesTest : public QObject {
  Q_OBJECT

 private slots:
  void statusText_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("groups");
    QTest::addColumn<int>("unreadable");
    QTest::addColumn<int>("references");  // reference folders in use
    QTest::addColumn<int>("rule");
    QTest::addColumn<bool>("avoidCopyNames");
    QTest::addColumn<QString>("text");
    const int dupes = int(TCopyCommand::Dupes);
    const int unique = int(TCopyCommand::Unique);
    const int folders = int(TCopyCommand::DupeFolders);
    // Counts are expected with the US English group separator, as in 3,073, which statusText
    // forces.
    QTest::newRow("many") << dupes << 3073 << 1145 << 0 << 1 << int(TKeepRule::Oldest) << false
                          << "Selected 3,073 copies in 1,145 groups (kept: oldest; reference "
                             "folders: 1).";
    QTest::newRow("one") << dupes << 1 << 1 << 1 << 0 << int(TKeepRule::ShortestPath) << true
                         << "Selected 1 copy in 1 group (kept: shortest path, avoiding copy "
                            "names). 1 file could not be read and was left out.";
    QTest::newRow("none") << dupes << 0 << 0 << 2 << 0 << int(TKeepRule::LastInList) << false
                          << "No copies found (kept: last in list order). 2 files could not be "
                             "read and were left out.";
    QTest::newRow("unique") << unique << 12 << 0 << 0 << 0 << int(TKeepRule::Newest) << false
                            << "Selected 12 files without a copy (kept: newest).";
    QTest::newRow("no unique") << unique << 0 << 0 << 0 << 0 << int(TKeepRule::Newest) << false
                               << "No file without a copy found (kept: newest).";
    QTest::newRow("missing") << unique << 1 << 0 << 0 << 2 << int(TKeepRule::LastInList) << false
                             << "Selected 1 file missing from the reference folders (kept: last "
                                "in list order; reference folders: 2).";
    QTest::newRow("none missing")
        << unique << 0 << 0 << 0 << 1 << int(TKeepRule::LastInList) << false
        << "Nothing is missing from the reference folders (kept: last in list order; reference "
           "folders: 1).";
    QTest::newRow("folders") << folders << 40 << 3 << 0 << 0 << int(TKeepRule::Oldest) << false
                             << "Selected 40 files in 3 duplicate folders (kept: oldest).";
    QTest::newRow("no folders") << folders << 0 << 0 << 0 << 0 << int(TKeepRule::Oldest) << false
                                << "No duplicate folders found (kept: oldest).";
  }
  void statusText() {
    QFETCH(int, command);
    QFETCH(int, copies);
    QFETCH(int, groups);
    QFETCH(int, unreadable);
    QFETCH(int, references);
    QFETCH(int, rule);
    QFETCH(bool, avoidCopyNames);
    QFETCH(QString, text);
    // The default locale is forced so digit grouping is fixed. It is restored before QCOMPARE,
    // which returns early on failure and would otherwise leave the locale changed for later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TDupesSummary summary;
    summary.Command = TCopyCommand(command);
    summary.Copies = copies;
    summary.Groups = groups;
    summary.Unreadable = unreadable;
    summary.ReferenceFolders = references;
    const QString got = DupesStatusText(summary, TKeepRule(rule), avoidCopyNames);
    QLocale::setDefault(before);
    QCOMPARE(got, text);
  }

  void bothCommands_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<QByteArray>>("folders");
    QTest::addColumn<int>("rule");
    QTest::addColumn<bool>("avoidCopyNames");
    QTest::addColumn<bool>("includeEmpty");
    QTest::addColumn<QString>("dupes");
    QTest::addColumn<QString>("unique");
    QTest::addColumn<int>("unreadable");
    const int last = int(TKeepRule::LastInList);
    const int oldest = int(TKeepRule::Oldest);
    const int newest = int(TKeepRule::Newest);
    const int shortest = int(TKeepRule::ShortestPath);
    // An empty folder list means no reference folders.
    const QList<QByteArray> none;
    QTest::newRow("last in list") << QStringList{"a1 /t/x", "a2 /t/y", "a3 /t/z"} << none << last
                                  << false << false << "s0 s0 k0"
                                  << ". . ." << 0;
    QTest::newRow("hard links of the kept file") << QStringList{"a2 /t/z", "a1 /t/x", "a1 /t/y"}
                                                 << none << last << false << false << "s0 g0 k0"
                                                 << ". . ." << 0;
    // Rows 0 and 1 share inode 1, so the a group is one file with no Dupes tokens. Its last row,
    // 1, is what Select Unique picks, and b2 alone is picked too.
    QTest::newRow("one file listed twice is no group")
        << QStringList{"a1 /t/x", "a1 /t/y", "b2 /t/z"} << none << last << false << false << "- - -"
        << ". u u" << 0;
    // Inode 0 leaves Identity unset, so the two rows are different files and form a real group.
    QTest::newRow("unknown identities are files of their own")
        << QStringList{"a0 /t/x", "a0 /t/y"} << none << last << false << false << "s0 k0"
        << ". ." << 0;
    QTest::newRow("equal size, other content")
        << QStringList{"a1 /t/x", "b2 /t/y"} << none << last << false << false << "- -"
        << "u u" << 0;
    QTest::newRow("empty files left out")
        << QStringList{"e1 /t/x", "e2 /t/y", "=3 /t/z"} << none << last << false << false << "- - -"
        << ". . u" << 0;
    QTest::newRow("empty files included") << QStringList{"e1 /t/x", "e2 /t/y", "e3 /t/z"} << none
                                          << last << false << true << "s0 s0 k0"
                                          << ". . ." << 0;
    // The '-' rows are counted as unreadable and never join a group, so a2 and a4 form group 0.
    QTest::newRow("unreadable rows are counted, never chosen")
        << QStringList{"-1 /t/x", "a2 /t/y", "-3 /t/z", "a4 /t/w"} << none << last << false << false
        << "- s0 - k0"
        << ". . . ." << 2;
    QTest::newRow("oldest, ties by list order")
        << QStringList{"a1 /t/x @5", "a2 /t/y @3", "a3 /t/z @3", "a4 /t/w @9"} << none << oldest
        << false << false << "s0 s0 k0 s0"
        << ". . . ." << 0;
    QTest::newRow("newest") << QStringList{"a1 /t/x @5", "a2 /t/y @3", "a3 /t/z @5"} << none
                            << newest << false << false << "s0 s0 k0"
                            << ". . ." << 0;
    QTest::newRow("shortest path, ties by list order")
        << QStringList{"a1 /t/x", "a2 /t/sub/y", "a3 /t/z", "a4 /t/sub/w"} << none << shortest
        << false << false << "s0 s0 k0 s0"
        << ". . . ." << 0;
    // With the copy-named rows 0 and 2 filtered out, only /t/p.jpg remains and is kept.
    QTest::newRow("avoid copy names")
        << QStringList{"a1 /t/p (1).jpg", "a2 /t/p.jpg", "a3 /t/p - Copy.jpg"} << none << last
        << true << false << "s0 k0 s0"
        << ". . ." << 0;
    QTest::newRow("copy names kept when every copy has one")
        << QStringList{"a1 /t/p (1).jpg", "a2 /t/p (2).jpg"} << none << last << true << false
        << "s0 k0"
        << ". ." << 0;
    // p_copy.jpg is filtered out, and shortest path then chooses between rows 0 and 1, keeping
    // /t/p.jpg.
    QTest::newRow("copy names only filter, the rule decides")
        << QStringList{"a1 /t/long/p.jpg", "a2 /t/p.jpg", "a3 /t/p_copy.jpg"} << none << shortest
        << true << false << "s0 k0 s0"
        << ". . ." << 0;
    // Unique with a reference folder: of each content missing there, the row the rule keeps.
    QTest::newRow("reference folder")
        << QStringList{"a1 /t/x", "a2 /ref/x", "a3 /t/y",  "b4 /t/p",
                       "b5 /t/q", "=6 /t/r",   "=7 /ref/s"}
        << QList<QByteArray>{"/ref/"} << last << false << false << "s0 k0 s0 s1 k1 - -"
        << ". . . . u u ." << 0;
    // Only the /ref rows 0, 1 and 3 are candidates, even though "/ref" has no trailing slash.
    // Oldest scores them -9, -1 and -1, and the tie goes to row 3. Row 2 is older but lies
    // outside, so it is selected, while rows 0 and 1 stay unselected inside the folder.
    QTest::newRow("reference folder with several copies follows the rule")
        << QStringList{"a1 /ref/p @9", "a2 /ref/q @1", "a3 /t/r @0", "a4 /ref/s @1"}
        << QList<QByteArray>{"/ref"} << oldest << false << false << "g0 g0 s0 k0"
        << ". . . ." << 0;
    // Candidates are reference rows only, so the marker filter has no plain name to fall back to
    // and the marked /ref row is kept.
    QTest::newRow("a copy names marker inside a reference folder still keeps it")
        << QStringList{"a1 /ref/p (1).jpg", "a2 /t/p.jpg"} << QList<QByteArray>{"/ref/"} << last
        << true << false << "k0 s0"
        << ". ." << 0;
    // For x, candidates are /r1/x and /r2/x, and the last, row 1, is kept. Content z has no
    // reference row, so its kept row 6 is missing and picked by Select Unique.
    QTest::newRow("several reference folders")
        << QStringList{"a1 /r1/x", "a2 /r2/x", "a3 /t/x", "b4 /r2/y",
                       "b5 /t/y",  "c6 /t/z",  "c7 /t/w"}
        << QList<QByteArray>{"/r1/", "/r2/"} << last << false << false << "g0 k0 s0 k1 s1 s2 k2"
        << ". . . . . . u" << 0;
    // Row 1 shares inode 1 with the kept row 0, so it stays unselected though it lies outside the
    // folder.
    QTest::newRow("a link outside to the kept file in the reference folder")
        << QStringList{"a1 /ref/x", "a1 /t/x", "a2 /t/y"} << QList<QByteArray>{"/ref/"} << last
        << false << false << "k0 g0 s0"
        << ". . ." << 0;
    QTest::newRow("a reference folder is a folder, not a name prefix")
        << QStringList{"a1 /reference/x", "a2 /t/x", "b3 /t/y"} << QList<QByteArray>{"/ref"} << last
        << false << false << "s0 k0 -"
        << ". . u" << 0;
    // "/gone/" holds no row and "" is skipped, so no reference is in use and the outcome matches
    // having no folders.
    QTest::newRow("a reference folder holding nothing changes nothing")
        << QStringList{"a1 /t/x", "a2 /t/y", "b3 /t/z"} << QList<QByteArray>{"/gone/", ""} << last
        << false << false << "s0 k0 -"
        << ". . u" << 0;
  }
  // The chooser's tokens are compared with the table, and then Decide is compared with the same
  // table, so a wrong expectation and a wrong reference both show up.
  void bothCommands() {
    QFETCH(QStringList, rows);
    QFETCH(QList<QByteArray>, folders);
    QFETCH(int, rule);
    QFETCH(bool, avoidCopyNames);
    QFETCH(bool, includeEmpty);
    QFETCH(QString, dupes);
    QFETCH(QString, unique);
    QFETCH(int, unreadable);
    std::vector<TKeepRow> fed;
    for (const QString& row : rows) fed.push_back(Row(row));
    const TKeepOptions options{TKeepRule(rule), avoidCopyNames, includeEmpty,
                               std::vector<QByteArray>(folders.begin(), folders.end())};
    const TReference got =
        Tokens(ChooseDupes(fed, options), ChooseUnique(fed, options), fed.size());
    QCOMPARE(got.Dupes.join(' '), dupes);
    QCOMPARE(got.Unique.join(' '), unique);
    QCOMPARE(got.Unreadable, unreadable);
    const TReference reference =
        Decide(fed, folders, TKeepRule(rule), avoidCopyNames, includeEmpty);
    QCOMPARE(reference.Dupes.join(' '), dupes);
    QCOMPARE(reference.Unique.join(' '), unique);
  }

  // Real files read the way the duplicate pass reads them: only files whose size another file
  // shares are digested; links share their target's identity.
  void realFiles() {
    TTestDir dir;
    QVERIFY(dir.MakeDir("archive") && dir.MakeDir("phone"));
    const std::pair<const char*, const char*> files[] = {
        {"archive/a.jpg", "A"},   {"archive/b.jpg", "B"},     {"archive/b2.jpg", "B"},
        {"phone/a (1).jpg", "A"}, {"phone/a.jpg", "A"},       {"phone/c.jpg", "ccc"},
        {"phone/d.jpg", "dd"},    {"phone/d copy.jpg", "dd"}, {"phone/e.txt", ""}};
    for (const auto& [name, content] : files) QVERIFY(dir.MakeFile(name, content));
    // ::link makes a hard link, so c.jpg and c-link.jpg share an identity and count as one file.
    QVERIFY(::link(dir.Abs("phone/c.jpg").constData(), dir.Abs("phone/c-link.jpg").constData()) ==
            0);
    // soft.jpg points at archive/a.jpg and shares its identity, so it joins the A group as a link
    // of the kept row.
    QVERIFY(dir.MakeSymlink("../archive/a.jpg", "phone/soft.jpg"));
    // A FIFO yields the one unreadable row counted below.
    QVERIFY(dir.MakeFifo("phone/pipe"));
    const QList<QByteArray> order{"archive/a.jpg",    "archive/b.jpg", "archive/b2.jpg",
                                  "phone/a (1).jpg",  "phone/a.jpg",   "phone/c.jpg",
                                  "phone/c-link.jpg", "phone/d.jpg",   "phone/d copy.jpg",
                                  "phone/soft.jpg",   "phone/e.txt",   "phone/pipe"};
    std::vector<std::optional<TFileState>> states;
    for (const QByteArray& name : order) states.push_back(FileStateOf(dir.Abs(name)));
    // Only rows flagged here are digested; each row's flag is passed to KeepRowOf together with
    // its digest or nullopt.
    const std::vector<bool> mayHaveTwin = RowsThatMayHaveTwins(states, false);
    std::vector<TKeepRow> rows;
    for (std::size_t i = 0; i < states.size(); ++i) {
      const QByteArray path = dir.Abs(order[qsizetype(i)]);
      const std::optional<TDigestInfo> digest =
          mayHaveTwin[i] ? ReadDigestInfo(path, nullptr) : std::nullopt;
      rows.push_back(KeepRowOf(path, states[i], digest, mayHaveTwin[i]));
    }
    // archive is the only reference folder; the rule is last in list with copy names avoided.
    const QList<QByteArray> folders{dir.Abs("archive")};
    const TKeepOptions options{TKeepRule::LastInList, true, false, {folders[0]}};
    const TReference got =
        Tokens(ChooseDupes(rows, options), ChooseUnique(rows, options), rows.size());
    // A is group 0: archive/a.jpg is its only reference row and is kept. phone a (1) and a.jpg are
    // selected, and soft.jpg stays as a link. Both B files lie in archive, so b2 is kept and b
    // stays. dd keeps d.jpg over the copy-named row. c and its link form a single file with no
    // group.
    QCOMPARE(got.Dupes.join(' '), QString("k0 g1 k1 s0 s0 - - k2 s2 g0 - -"));
    // Row 6 is the kept row of the single-file c content, and row 7 is the kept row of dd, which
    // has no reference row; both are missing from archive.
    QCOMPARE(got.Unique.join(' '), QString(". . . . . . u u . . . ."));
    QCOMPARE(got.Unreadable, 1);  // the pipe
    const TReference want = Decide(rows, folders, TKeepRule::LastInList, true, false);
    QCOMPARE(got.Dupes, want.Dupes);
    QCOMPARE(got.Unique, want.Unique);
  }

  void referenceFolderCounts() {
    // The folders are one without a trailing slash, a nested one, an unused one and an empty
    // entry.
    TKeepChooser chooser({TKeepRule::LastInList, false, false, {"/a", "/a/b/", "/c/", ""}});
    for (const char* path : {"/a/x", "/a/b/y", "/d/z", "/a"}) {
      TKeepRow row;
      row.Path = path;
      chooser.AddRow(row);
    }
    // The expected counts match one count per folder in the given order: "/a" holds /a/x and
    // /a/b/y, "/a/b/" holds /a/b/y, and the path "/a" lies in none.
    QCOMPARE(chooser.ChooseDupes().Groups.RowsInReference, (TRows{2, 1, 0, 0}));
  }

  // Generated listings: files with a content, a time and names in several folders, some listed
  // more than once (hard links), some unreadable; every rule with and without copy names and
  // reference folders, against the reference above.
  void generatedAgainstReference() {
    // 40 seeds × 3 folder sets × 4 rules × 2 copy-name settings give 960 comparisons; includeEmpty
    // alternates with the seed's parity.
    for (quint32 seed = 1; seed <= 40; ++seed) {
      QRandomGenerator random(seed);
      const std::vector<TKeepRow> rows = Generated(random);
      const bool includeEmpty = seed % 2;
      // "/ref1" without a slash must not match the generated "/ref1x/" folder.
      for (const QList<QByteArray>& folders :
           {QList<QByteArray>{}, QList<QByteArray>{"/ref1/"}, QList<QByteArray>{"/ref1", "/ref2/"}})
        for (const TKeepRule rule :
             {TKeepRule::LastInList, TKeepRule::Oldest, TKeepRule::Newest, TKeepRule::ShortestPath})
          for (const bool avoidCopyNames : {false, true}) {
            const TKeepOptions options{rule, avoidCopyNames, includeEmpty,
                                       std::vector<QByteArray>(folders.begin(), folders.end())};
            const TReference got =
                Tokens(ChooseDupes(rows, options), ChooseUnique(rows, options), rows.size());
            const TReference want = Decide(rows, folders, rule, avoidCopyNames, includeEmpty);
            QCOMPARE(got.Dupes, want.Dupes);
            QCOMPARE(got.Unique, want.Unique);
            QCOMPARE(got.Unreadable, want.Unreadable);
          }
    }
  }

  // The default rule selects exactly what "Select Dupes" selected before there were rules.
  void lastInListIsTodaysRule() {
    // The listings include empty files and use no folders, and ChooseDuplicates receives only each
    // row's digest and identity.
    for (quint32 seed = 1; seed <= 60; ++seed) {
      QRandomGenerator random(seed);
      const std::vector<TKeepRow> rows = Generated(random);
      std::vector<TDuplicateRow> plain;
      for (const TKeepRow& row : rows) plain.push_back({row.Digest, row.Identity});
      const TKeepOptions options{TKeepRule::LastInList, false, true, {}};
      QCOMPARE(ChooseDupes(rows, options).Selected, ChooseDuplicates(plain, plain.size()));
    }
  }

  void copyMarkers_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("marked");
    const std::pair<const char*, bool> cases[] = {
        {"photo (1).jpg", true},
        {"photo (12)", true},
        {"photo (999).jpg", true},
        {"photo.jpg", false},
        {"Holiday (2019).jpg", false},  // a year, not a count
        {"photo (0).jpg", false},
        {"photo (01).jpg", false},
        {"photo(1).jpg", false},
        {"(1).jpg", false},
        {"(1999).jpg", false},
        {"photo (a).jpg", false},
        {"photo - Copy.jpg", true},
        {"photo - copy.JPG", true},
        {"photo - Copy (2).jpg", true},
        {"Copy of photo.jpg", true},
        {"copy of photo", true},
        {"Copy (2) of photo.jpg", true},
        {"Copy of ", false},
        {"photo_copy.jpg", true},
        {"photo_COPY", true},
        {"_copy.txt", false},
        {"photo copy.jpg", true},
        {"photo copy 2.jpg", true},
        {"photo (copy).jpg", true},
        {"photo (another copy).jpg", true},
        {"photo (3rd copy).jpg", true},
        {"photo (3xx copy).jpg", false},
        {"copyright.txt", false},
        {"copy.txt", false},
        {"photocopy.jpg", false},
        {"my copyright.txt", false},
        {"copy of", false},
        {"backup (1).tar.gz", true},
        {"notes (1).draft.markdown", false},  // the word before the extension is too long
        {".bashrc (1)", true},
        {"report.final (1).pdf", true},
        {"a.b.c", false},
        {"hard copy.pdf", true},  // a marker by its form: a name cannot say more
    };
    // Each file name doubles as the row name in the test report.
    for (const auto& [name, marked] : cases) QTest::newRow(name) << QByteArray(name) << marked;
  }
  void copyMarkers() {
    QFETCH(QByteArray, name);
    QFETCH(bool, marked);
    QCOMPARE(HasCopyMarker(name), marked);
  }

 private:
  // Builds a seeded random listing in which repeated files, shared contents, time ties, copy names
  // and reference folders all occur often.
  static std::vector<TKeepRow> Generated(QRandomGenerator& random) {
    struct TFile {
      char Content;
      std::int64_t Modified;
    };
    std::vector<TFile> files;
    // Files get 4 to 23 contents from 'e' to 'j', with 'e' empty, and times from 0 to 3, so time
    // ties are common.
    const int fileCount = 4 + int(random.bounded(20));
    for (int i = 0; i < fileCount; ++i)
      files.push_back({char('e' + random.bounded(6)), std::int64_t(random.bounded(4))});
    // Of the files whose content no other file has, some are not read, as when no other file
    // has their size.
    std::map<char, int> filesOf;
    for (const TFile& file : files) ++filesOf[file.Content];
    const auto unread = [&](std::size_t index) {
      // Uniqueness is counted over files, not rows, so a file listed several times or never still
      // counts once.
      return filesOf[files[index].Content] == 1 && index % 3 == 0;
    };
    const char* folders[] = {"/t/", "/t/sub/", "/ref1/", "/ref2/", "/ref1x/"};
    const char* names[] = {"p", "photo", "p (1)", "p - Copy", "pp_copy", "q.jpg", "q (2).jpg"};
    std::vector<TKeepRow> rows;
    // The listing has 0 to 39 rows, each naming a random file, so it may be empty and a file may
    // appear more than once.
    const int rowCount = int(random.bounded(40));
    for (int i = 0; i < rowCount; ++i) {
      const std::size_t index = random.bounded(quint32(files.size()));
      const TFile& file = files[index];
      TKeepRow row;
      row.Size = file.Content == 'e' ? 0 : 1;
      row.ModifiedNs = file.Modified;
      // Most files are known by identity; one listed twice is a hard link.
      if (index % 5 != 4) row.Identity = TFileIdentity{7, index + 1};
      row.Path = QByteArray(folders[random.bounded(5)]) + names[random.bounded(7)];
      // One row in ten on average is left with neither a digest nor NoTwinBySize, which makes it
      // unreadable.
      const quint32 fate = random.bounded(10);
      if (fate == 0) {
        // Could not be read.
      } else if (unread(index)) {
        row.NoTwinBySize = true;
      } else {
        // The digest is the content letter, so rows of equal content get equal digests.
        row.Digest = TDigest{static_cast<std::uint8_t>(file.Content)};
      }
      rows.push_back(row);
    }
    return rows;
  }
};

// The tests run without a GUI application object, and the moc include supplies the Q_OBJECT code
// for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TKeepRulesTest)
#include "tst_keeprules.moc"
