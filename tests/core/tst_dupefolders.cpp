#include "core/DuplicateFolders.h"

#include <QtTest>

#include <map>
#include <random>
#include <set>

namespace {

// A listing written as "path=content", one file a line, in list order. Content: a letter (the
// files with one letter are equal), "0" for an empty file, "-" for a file that could not be
// read. "#n" after it gives the file's inode (one file listed twice shares it), "!" marks a
// file in a reference folder.
std::vector<TDupeFolderRow> Listing(const QStringList& lines) {
  std::vector<TDupeFolderRow> rows;
  for (const QString& line : lines) {
    const qsizetype equals = line.lastIndexOf('=');
    QString content = line.mid(equals + 1);
    TDupeFolderRow& row = rows.emplace_back();
    row.Path = line.left(equals).toUtf8();
    if (content.endsWith('!')) {
      row.InReference = true;
      content.chop(1);
    }
    const qsizetype hash = content.indexOf('#');
    if (hash >= 0) {
      row.Identity = TFileIdentity{1, content.mid(hash + 1).toULongLong()};
      content.truncate(hash);
    }
    if (content != "-") row.Digest = TDigest{static_cast<std::uint8_t>(content[0].unicode())};
    row.Size = content == "0" ? 0 : 1;
  }
  return rows;
}

// Choices as "row path>kept twin path".
QStringList Texts(const std::vector<TDupeFolderRow>& rows, const TDupeFolderResult& result) {
  QStringList texts;
  for (const TDuplicateChoice& choice : result.Choices)
    texts << QString::fromUtf8(rows[choice.Row].Path + '>' + rows[choice.Kept].Path);
  return texts;
}

QStringList KeptFolders(const TDupeFolderResult& result) {
  QStringList kept;
  for (const TDupeFolderGroup& group : result.Groups)
    kept << QString::fromUtf8(group.Folders[group.Kept].Path);
  return kept;
}

// Whether `path` is `folder` or lies inside it.
bool IsAtOrBelow(const QByteArray& path, const QByteArray& folder) {
  return path == folder || path.startsWith(folder + '/');
}

}  // namespace

class TDupeFoldersTest : public QObject {
  Q_OBJECT

 private slots:
  void groups_data() {
    QTest::addColumn<QStringList>("listing");
    QTest::addColumn<QStringList>("expected");  // choices, "row>twin", by row
    QTest::addColumn<QStringList>("kept");      // the kept folder of each group

    QTest::newRow("two equal, the later one kept")
        << QStringList{"A/x=a", "A/y=b", "B/x=a", "B/y=b"} << QStringList{"A/x>B/x", "A/y>B/y"}
        << QStringList{"B"};
    QTest::newRow("two equal, listed the other way round")
        << QStringList{"B/x=a", "A/x=a", "B/y=b", "A/y=b"} << QStringList{"B/x>A/x", "B/y>A/y"}
        << QStringList{"A"};
    QTest::newRow("three equal") << QStringList{"A/x=a", "B/x=a", "C/x=a"}
                                 << QStringList{"A/x>C/x", "B/x>C/x"} << QStringList{"C"};
    QTest::newRow("below the listing's root")
        << QStringList{"/home/u/P/A/x=a", "/home/u/P/B/x=a"}
        << QStringList{"/home/u/P/A/x>/home/u/P/B/x"} << QStringList{"/home/u/P/B"};
    QTest::newRow("one folder: its root is never compared")
        << QStringList{"R/x=a", "R/S/x=b"} << QStringList{} << QStringList{};
    // The equal subfolders of equal folders are not reported again.
    QTest::newRow("nested, only the outer pair")
        << QStringList{"A/s/x=a", "A/y=b", "B/s/x=a", "B/y=b"}
        << QStringList{"A/s/x>B/s/x", "A/y>B/y"} << QStringList{"B"};
    // C equals A/s and B/s; A/s goes with A, and B/s, kept with B, must stay.
    QTest::newRow("nested, and an equal folder elsewhere")
        << QStringList{"A/s/x=a", "A/y=b", "B/s/x=a", "B/y=b", "C/x=a"}
        << QStringList{"A/s/x>B/s/x", "A/y>B/y", "C/x>B/s/x"} << QStringList{"B", "B/s"};
    QTest::newRow("one extra file") << QStringList{"A/x=a", "A/y=b", "B/x=a", "B/y=b", "B/z=c"}
                                    << QStringList{} << QStringList{};
    QTest::newRow("one file changed")
        << QStringList{"A/x=a", "A/y=b", "B/x=a", "B/y=c"} << QStringList{} << QStringList{};
    QTest::newRow("same contents under swapped names")
        << QStringList{"A/x=a", "A/y=b", "B/x=b", "B/y=a"} << QStringList{} << QStringList{};
    // A and B differ by the name of a subfolder; the subfolders themselves are equal.
    QTest::newRow("same files under other subfolder names")
        << QStringList{"A/s/x=a", "A/y=b", "B/t/x=a", "B/y=b"} << QStringList{"A/s/x>B/t/x"}
        << QStringList{"B/t"};
    QTest::newRow("all files empty: left alone")
        << QStringList{"A/e=0", "A/s/f=0", "B/e=0", "B/s/f=0"} << QStringList{} << QStringList{};
    QTest::newRow("empty files go with their folder")
        << QStringList{"A/e=0", "A/x=a", "B/e=0", "B/x=a"} << QStringList{"A/e>B/e", "A/x>B/x"}
        << QStringList{"B"};
    QTest::newRow("an unreadable file on one side")
        << QStringList{"A/x=a", "A/u=-", "B/x=a", "B/u=b"} << QStringList{} << QStringList{};
    QTest::newRow("an unreadable file on both sides")
        << QStringList{"A/x=a", "A/s/u=-", "B/x=a", "B/s/u=-"} << QStringList{} << QStringList{};
    QTest::newRow("a path listed twice")
        << QStringList{"A/x=a", "A/x=a", "B/x=a", "B/x=a"} << QStringList{} << QStringList{};
    // A hard link between the twins is one file: deleting it would delete the kept copy.
    QTest::newRow("hard-linked twins") << QStringList{"A/x=a#1", "A/y=b#2", "B/x=a#1", "B/y=b#3"}
                                       << QStringList{"A/y>B/y"} << QStringList{"B"};
    QTest::newRow("one folder reached twice")
        << QStringList{"A/x=a#1", "B/x=a#1"} << QStringList{} << QStringList{};
    QTest::newRow("the folder with a reference file is kept")
        << QStringList{"A/x=a!", "A/y=b", "B/x=a", "B/y=b"} << QStringList{"B/x>A/x", "B/y>A/y"}
        << QStringList{"A"};
    QTest::newRow("nothing chosen within reference folders")
        << QStringList{"A/x=a!", "B/x=a!", "C/x=a"} << QStringList{"C/x>B/x"} << QStringList{"B"};
  }
  void groups() {
    QFETCH(QStringList, listing);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, kept);
    const std::vector<TDupeFolderRow> rows = Listing(listing);
    const TDupeFolderResult result = FindDuplicateFolders(rows);
    QCOMPARE(Texts(rows, result), expected);
    QCOMPARE(KeptFolders(result), kept);
    // Each group's own choices together are the whole.
    std::vector<TDuplicateChoice> together;
    for (const TDupeFolderGroup& group : result.Groups)
      together.insert(together.end(), group.Choices.begin(), group.Choices.end());
    std::sort(together.begin(), together.end(),
              [](const auto& a, const auto& b) { return a.Row < b.Row; });
    QCOMPARE(together, result.Choices);
  }

  // The caller's preference decides the kept folder; reference folders still come first.
  void preference() {
    const std::vector<TDupeFolderRow> rows =
        Listing({"long/x=a", "B/x=a", "long/y=b", "B/y=b", "C/x=a", "C/y=b"});
    const auto shortest = [](const TDupeFolder& a, const TDupeFolder& b) {
      return a.Path.size() < b.Path.size();
    };
    // B and C tie on length: the later one in list order is kept.
    TDupeFolderResult result = FindDuplicateFolders(rows, shortest);
    QCOMPARE(KeptFolders(result), QStringList{"C"});
    QCOMPARE(result.Groups.front().Folders.size(), std::size_t(3));
    QCOMPARE(result.Groups.front().Folders.front().Path, QByteArray("long"));
    QVERIFY(result.Groups.front().Folders.front().Selected);
    QCOMPARE(result.Groups.front().Folders.front().Rows, (std::vector<std::int32_t>{0, 2}));

    std::vector<TDupeFolderRow> withReference = rows;
    withReference[2].InReference = true;
    result = FindDuplicateFolders(withReference, shortest);
    QCOMPARE(KeptFolders(result), QStringList{"long"});
    QCOMPARE(Texts(withReference, result),
             (QStringList{"B/x>long/x", "B/y>long/y", "C/x>long/x", "C/y>long/y"}));
  }

  // Sizes alone name the rows that need a digest.
  void rowsBySize() {
    std::vector<TDupeFolderRow> rows =
        Listing({"A/x=-", "B/x=-", "C/x=-", "D/y=-", "E/e=0", "F/e=0", "G/s/x=-", "G/z=-",
                 "H/s/x=-", "I/x=-", "I/y=-", "J/x=-", "J/y=-"});
    rows[2].Size = 2;    // C/x differs from A/x and B/x by size; D/y by name
    rows[12].Size = -1;  // J/y could not be looked at
    QCOMPARE(RowsThatMayLieInDupeFolders(rows),
             (std::vector<bool>{true, true, false, false, false, false, true, false, true, false,
                                false, false, false}));
  }

  // Generated trees: copies of folders, some with a file changed, added or unreadable, and
  // copies inside copies. Every choice is checked against plain per-folder content maps;
  // every pair of equal folders must be dealt with; and digesting only the rows that sizes
  // point at gives the same result.
  void generatedTrees() {
    std::mt19937 random(26);
    for (int round = 0; round < 200; ++round) {
      // A pool of small folders, each a map of relative path to content letter.
      using TContent = std::map<QByteArray, char>;
      std::vector<TContent> pool;
      for (int i = 0; i < 4; ++i) {
        TContent content;
        const int files = 1 + int(random() % 3);
        for (int f = 0; f < files; ++f)
          content[(random() % 3 ? "" : "d/") + QByteArray(1, char('p' + random() % 4))] =
              char('a' + random() % 3);
        pool.push_back(content);
      }
      std::vector<TDupeFolderRow> rows;
      const auto place = [&](const QByteArray& folder, const TContent& content) {
        for (const auto& [relative, letter] : content) {
          TDupeFolderRow& row = rows.emplace_back();
          row.Path = folder + '/' + relative;
          row.Size = letter == 'c' ? 2 : 1;
          char shown = letter;
          if (random() % 20 == 0) shown = 'z';  // one file changed
          if (random() % 30 != 0) row.Digest = TDigest{static_cast<std::uint8_t>(shown)};
        }
        if (random() % 10 == 0) {
          TDupeFolderRow& extra = rows.emplace_back();
          extra.Path = folder + "/extra";
          extra.Size = 1;
          extra.Digest = TDigest{'a'};
        }
      };
      const int folders = 3 + int(random() % 5);
      for (int i = 0; i < folders; ++i) {
        const QByteArray name = "T/F" + QByteArray::number(i);
        place(name, pool[random() % pool.size()]);
        if (random() % 2) place(name + "/in", pool[random() % pool.size()]);
      }
      std::shuffle(rows.begin(), rows.end(), random);

      const TDupeFolderResult result = FindDuplicateFolders(rows);

      // Every listed folder's content, from scratch (a folder with an unreadable file has
      // none); folders whose files are all empty never occur here.
      std::map<QByteArray, std::map<QByteArray, std::optional<TDigest>>> contents;
      for (const TDupeFolderRow& row : rows)
        for (qsizetype slash = row.Path.indexOf('/', 2); slash >= 0;
             slash = row.Path.indexOf('/', slash + 1))
          contents[row.Path.left(slash)][row.Path.mid(slash + 1)] = row.Digest;
      const auto comparable = [&](const QByteArray& folder) {
        for (const auto& [relative, digest] : contents[folder])
          if (!digest) return false;
        return true;
      };
      const auto equal = [&](const QByteArray& a, const QByteArray& b) {
        return a != b && comparable(a) && contents[a] == contents[b];
      };

      std::set<std::int32_t> chosen, twins;
      std::vector<QByteArray> selected, staying;
      for (const TDupeFolderGroup& group : result.Groups) {
        const QByteArray& kept = group.Folders[group.Kept].Path;
        QVERIFY(!group.Folders[group.Kept].Selected);
        std::size_t rowsOfSelected = 0;
        for (const TDupeFolder& folder : group.Folders) {
          QVERIFY(folder.Path == kept || equal(folder.Path, kept));
          (folder.Selected ? selected : staying).push_back(folder.Path);
          if (folder.Selected) rowsOfSelected += contents[folder.Path].size();
        }
        // Every file of the selected folders, each against the file at the same relative path
        // in the kept folder.
        QCOMPARE(group.Choices.size(), rowsOfSelected);
        for (const TDuplicateChoice& choice : group.Choices) {
          const QByteArray& path = rows[choice.Row].Path;
          const QByteArray& twin = rows[choice.Kept].Path;
          QVERIFY(chosen.insert(choice.Row).second);
          twins.insert(choice.Kept);
          bool paired = false;
          for (const TDupeFolder& folder : group.Folders)
            paired = paired || (folder.Selected && IsAtOrBelow(path, folder.Path) &&
                                twin == kept + path.mid(folder.Path.size()));
          QVERIFY2(paired, (path + " > " + twin).constData());
        }
      }
      for (const std::int32_t twin : twins) QVERIFY(!chosen.count(twin));

      // Each pair of equal folders: one of them goes with a selected folder, or both stay
      // inside folders that stay.
      const auto inside = [](const QByteArray& path, const std::vector<QByteArray>& around) {
        for (const QByteArray& folder : around)
          if (IsAtOrBelow(path, folder)) return true;
        return false;
      };
      for (const auto& [a, content] : contents)
        for (const auto& [b, other] : contents)
          if (a < b && a != "T" && b != "T" && equal(a, b))
            QVERIFY2(inside(a, selected) || inside(b, selected) ||
                         (inside(a, staying) && inside(b, staying)),
                     (a + " = " + b).constData());

      // Digests only where sizes say they are needed: the same outcome.
      std::vector<TDupeFolderRow> fewer = rows;
      const std::vector<bool> needed = RowsThatMayLieInDupeFolders(rows);
      for (std::size_t i = 0; i < fewer.size(); ++i)
        if (!needed[i]) fewer[i].Digest.reset();
      QCOMPARE(Texts(fewer, FindDuplicateFolders(fewer)), Texts(rows, result));
    }
  }
};

QTEST_APPLESS_MAIN(TDupeFoldersTest)
#include "tst_dupefolders.moc"
