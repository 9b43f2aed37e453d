/*
 * Unit tests for the file list model and the record and sort helpers it uses, run without a
 * window. Records are made from paths under "/data/" by MakeRecord and MakeBatch, handed to a
 * TFileListModel with AppendRows, and each test reads back cell text, roles, row order or the
 * signals the model sends. QAbstractItemModelTester watches most models, so every insertion,
 * removal, reset and reorder must also satisfy Qt's model contract. Sorting is checked both
 * through the model's SortBy and directly through FileListSortOrder, and the expected order is
 * built independently with a stable sort over a QCollator.
 */
#include "core/FileListSort.h"
#include "core/FileRecord.h"
#include "explorer/FileListModel.h"
#include "explorer/ImageList.h"

#include <QAbstractItemModelTester>
#include <QCollator>
#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace {

// One row of test input: a name below "/data/", a size, a time used for all three date columns,
// and the copy group and kept mark given to the record.
struct TRow {
  const char* Name;
  qint64 Size = 0;
  qint64 Created = 0;
  int Group = -1;  // the copy group; -1: none
  bool Kept = false;
};

// Created, Modified and Accessed all get the one time, so any date column sorts the same rows in
// the same way.
std::unique_ptr<TFileRecord> MakeRecord(const QByteArray& name, qint64 size = 0,
                                        qint64 created = 0) {
  auto record = MakeFileRecord("/data/" + name);
  record->Size = size;
  record->Created = created;
  record->Modified = created;
  record->Accessed = created;
  return record;
}

// Builds records in the given order and sets their copy-group fields directly, without running any
// command that would compute groups.
std::vector<std::unique_ptr<TFileRecord>> MakeBatch(const QList<TRow>& rows) {
  std::vector<std::unique_ptr<TFileRecord>> batch;
  for (const TRow& row : rows) {
    batch.push_back(MakeRecord(row.Name, row.Size, row.Created));
    batch.back()->CopyGroup = row.Group;
    batch.back()->KeptInGroup = row.Kept;
  }
  return batch;
}

// Two groups of copies and two files in none, in list order; each group's kept copy is not
// its first row.
const QList<TRow> kGrouped = {{"a", 0, 0, 0},       {"b"}, {"c", 0, 0, 1}, {"d", 0, 0, 0, true},
                              {"e", 0, 0, 1, true}, {"f"}, {"g", 0, 0, 0}};

// Row order of the model as names, so a test can compare a whole order in one step.
QStringList NamesInOrder(const TFileListModel& model) {
  QStringList names;
  for (int row = 0; row < model.rowCount(); ++row)
    names << QString::fromUtf8(model.Record(row)->Name());
  return names;
}

}  // namespace

// Declared before the first data table uses it: a later declaration is an error in optimised
// builds.
Q_DECLARE_METATYPE(TRow)

class TFileListModelTest : public QObject {
  Q_OBJECT

 private slots:
  // The extension runs from the last dot of the last path part to the end and keeps its case; a
  // name with only a leading dot is all extension, and a dot inside a folder name does not count.
  void extOfName_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("ext");
    QTest::newRow("no dot") << QByteArray("README") << QByteArray();
    QTest::newRow("only a leading dot") << QByteArray(".bashrc") << QByteArray(".bashrc");
    QTest::newRow("several dots") << QByteArray("a.tar.gz") << QByteArray(".gz");
    QTest::newRow("case kept") << QByteArray("IMG.JPG") << QByteArray(".JPG");
    QTest::newRow("trailing dot") << QByteArray("name.") << QByteArray(".");
    QTest::newRow("dot in a folder only") << QByteArray("dir.d/file") << QByteArray();
  }
  void extOfName() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, ext);
    QCOMPARE(ExtOfName(name).toByteArray(), ext);
  }

  // Name and extension are found once, from the path; the views must match the rule above.
  void recordPathOffsets_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("ext");
    // Each row checks that the name and extension views taken from a full path match what
    // ExtOfName gives for the name alone, including bytes that are not UTF-8.
    QTest::newRow("plain") << QByteArray("/data/a.tar.gz") << QByteArray("a.tar.gz")
                           << QByteArray(".gz");
    QTest::newRow("dot only in the folder")
        << QByteArray("/dir.d/README") << QByteArray("README") << QByteArray();
    QTest::newRow("hidden file") << QByteArray("/home/.bashrc") << QByteArray(".bashrc")
                                 << QByteArray(".bashrc");
    QTest::newRow("not UTF-8") << QByteArray("/x/\xff\xfe.TXT") << QByteArray("\xff\xfe.TXT")
                               << QByteArray(".TXT");
    QTest::newRow("no folder") << QByteArray("name.") << QByteArray("name.") << QByteArray(".");
  }
  void recordPathOffsets() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, ext);
    const auto record = MakeFileRecord(path);
    QCOMPARE(record->Path, path);
    QCOMPARE(record->Name().toByteArray(), name);
    QCOMPARE(record->Ext().toByteArray(), ext);
  }

  void recordRefusesPathsPastItsOffsets() {
    TFileRecord record;
    // The second argument is where the name starts: "/a/" is 3 bytes, so the name is "b.c".
    record.SetPath("/a/b.c", 3);
    const QByteArray longest(65535, 'x');
    // 65535 is the largest path length accepted; the name starts at the very end, so both views
    // are empty.
    record.SetPath(longest, 65535);  // the whole path as folder: an empty name still fits
    QCOMPARE(record.Name().size(), 0);
    QCOMPARE(record.Ext().size(), 0);
    // One byte longer, 65536, is refused whatever the offset; an offset past the end (3 on a
    // 2-byte path) or below zero is refused too.
    QVERIFY_THROWS_EXCEPTION(std::length_error, record.SetPath(longest + 'x', 1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, record.SetPath("/a", 3));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, record.SetPath("/a", -1));
    QCOMPARE(record.Path, longest);  // a refused path leaves the record as it was
  }

  void recordDigestText() {
    TFileRecord record;
    QCOMPARE(record.Hash(), QByteArray());
    // 32 hex digits make the 16-byte digest; either case is accepted, and Hash() always gives it
    // back in upper case.
    QVERIFY(record.SetHashText("00ff10Ab9c8d7e6f5a4b3c2d1e0f9A8B"));
    QCOMPARE(record.Hash(), QByteArray("00FF10AB9C8D7E6F5A4B3C2D1E0F9A8B"));
    QCOMPARE(record.Digest()[0], 0x00);
    QCOMPARE(record.Digest()[1], 0xFF);
    const QByteArray kept = record.Hash();
    // Empty, too short, one digit too many, a non-hex letter and a trailing space are each
    // refused, and each refusal keeps the earlier digest.
    for (const char* bad :
         {"", "00FF", "00FF10AB9C8D7E6F5A4B3C2D1E0F9A8B0", "G0FF10AB9C8D7E6F5A4B3C2D1E0F9A8B",
          "00FF10AB9C8D7E6F5A4B3C2D1E0F9A8 "}) {
      QVERIFY2(!record.SetHashText(bad), bad);
      QCOMPARE(record.Hash(), kept);
    }
    record.ClearHash();
    QVERIFY(!record.HasDigest());
    QCOMPARE(record.Hash(), QByteArray());
  }

  // The Hash column sorts by the digest bytes; that must be the order its text would have
  // under the collation, with rows without a digest first and ties in their old order.
  void hashSortMatchesTextCollation() {
    std::vector<std::unique_ptr<TFileRecord>> batch;
    std::uint32_t seed = 12345;
    // A fixed seed makes the same 300 records on every run, so a failure can be repeated.
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 300; ++i) {
      auto record = MakeFileRecord("/d/f" + QByteArray::number(i));
      // Every seventh record keeps no digest, so rows without one appear among the rest.
      if (i % 7 != 0) {
        std::array<std::uint8_t, 16> digest{};
        // Few distinct leading bytes, so that long common prefixes and equal digests occur.
        for (std::uint8_t& byte : digest) byte = std::uint8_t(next() >> 24);
        // The first byte is only 0x00, 0x5A or 0xB4, so many digests share a leading byte.
        digest[0] = std::uint8_t(next() % 3 * 0x5A);
        // Every eleventh record takes the previous record's digest, giving ties that must stay in
        // list order.
        if (i % 11 == 0) digest = batch[std::size_t(i - 1)]->Digest();
        record->SetDigest(digest);
      }
      batch.push_back(std::move(record));
    }
    QCollator collator(CollationLocale(QLocale()));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      std::vector<int> expected(batch.size());
      std::iota(expected.begin(), expected.end(), 0);
      // Swapping the arguments for the descending case keeps std::stable_sort leaving ties in
      // their old order rather than reversing them.
      std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        if (order == Qt::DescendingOrder) std::swap(a, b);
        return collator.compare(QString::fromLatin1(batch[std::size_t(a)]->Hash()),
                                QString::fromLatin1(batch[std::size_t(b)]->Hash())) < 0;
      });
      // FileListSortOrder gives the old indexes in their new order, so it compares directly with
      // the index list sorted here.
      QVERIFY(FileListSortOrder(batch, fcHash, order) == expected);
    }
  }

  void cellTexts() {
    TFileListModel model;
    QAbstractItemModelTester tester(&model);
    // 4294967296 is 2^32, so the size must be shown without any 32-bit cut; the unknown time must
    // show as an empty cell.
    auto batch = MakeBatch({{"README", 4294967296, kUnknownTime}, {"caf\xc3\xa9.txt", 1048576, 0}});
    QVERIFY(batch[1]->SetHashText("d41d8cd98f00b204e9800998ecf8427E"));
    model.AppendRows(std::move(batch));

    auto text = [&model](int row, int column) {
      return model.data(model.index(row, column)).toString();
    };
    QCOMPARE(text(0, fcName), QString("README"));
    QCOMPARE(text(0, fcType), QString());
    QCOMPARE(text(0, fcSize), QString("4294967296"));
    QCOMPARE(text(0, fcCreated), QString());  // unknown time
    QCOMPARE(text(0, fcHash), QString());
    QCOMPARE(text(0, fcPath), QString("/data/README"));
    QCOMPARE(text(0, fcThumbnail), QString());
    QCOMPARE(text(1, fcName), QString::fromUtf8("caf\xc3\xa9.txt"));
    QCOMPARE(text(1, fcType), QString(".txt"));
    QCOMPARE(text(1, fcSize), QString("1048576"));
    QVERIFY(!text(1, fcModified).isEmpty());
    QCOMPARE(text(1, fcHash), QString("D41D8CD98F00B204E9800998ECF8427E"));

    const QStringList captions = {"Name",  "Type", "Size",  "Created", "Modified", "Accessed",
                                  "Taken", "Hash", "Group", "Path",    "Thumbnail"};
    // Eleven columns, in the order of the captions listed above.
    QCOMPARE(model.columnCount(), int(captions.size()));
    for (int column = 0; column < model.columnCount(); ++column)
      QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), captions[column]);
  }

  // A name that would hide its line break or reverse its extension is shown with visible marks;
  // the copied text and the record keep the real name.
  void namesShownVisibly() {
    TFileListModel model;
    QAbstractItemModelTester tester(&model);
    // U+202E turns the text after it right to left, which would make the name look like it ends
    // differently.
    const QByteArray reversed = "\xe2\x80\xaegnp.exe";  // U+202E, then "gnp.exe"
    model.AppendRows(MakeBatch({{reversed.constData()}, {"first\nsecond.txt"}}));

    auto shown = [&model](int row, int column) {
      return model.data(model.index(row, column)).toString();
    };
    // The display role shows the control characters as visible marks, while CellText and the
    // record keep the real bytes for copying.
    QCOMPARE(shown(0, fcName), QString("<U+202E>gnp.exe"));
    QCOMPARE(shown(0, fcPath), QString("/data/<U+202E>gnp.exe"));
    QCOMPARE(shown(1, fcName), QString("first\\nsecond.txt"));
    QCOMPARE(shown(1, fcPath), QString("/data/first\\nsecond.txt"));
    QCOMPARE(TFileListModel::CellText(*model.Record(0), fcName), QString::fromUtf8(reversed));
    QCOMPARE(TFileListModel::CellText(*model.Record(1), fcPath),
             QString("/data/first\nsecond.txt"));
    QCOMPARE(model.Record(1)->Name(), QByteArray("first\nsecond.txt"));
  }

  void iconOnlyInNameColumn() {
    TImageList images;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    images.Add(QIcon(red));
    QCOMPARE(images.Count(), 1);
    // One icon was added, so index 1 and index -1 are both out of range and give a null icon.
    QVERIFY(images.Icon(1).isNull());
    QVERIFY(images.Icon(-1).isNull());

    TFileListModel model;
    QAbstractItemModelTester tester(&model);
    model.AppendRows(MakeBatch({{"a.png"}, {"b.png"}}));
    // Index 7 is past the one icon in the list; the row must simply have no decoration.
    model.Record(1)->ImageIndex = 7;  // not in the list: no icon, no crash
    // Before an image list is set, no row has an icon.
    QVERIFY(!model.data(model.index(0, fcName), Qt::DecorationRole).isValid());
    model.SetImageList(&images);
    QVERIFY(model.data(model.index(0, fcName), Qt::DecorationRole).value<QIcon>().cacheKey() ==
            images.Icon(0).cacheKey());
    QVERIFY(!model.data(model.index(0, fcType), Qt::DecorationRole).isValid());
    QVERIFY(!model.data(model.index(1, fcName), Qt::DecorationRole).isValid());
  }

  void sortOrder_data() {
    QTest::addColumn<QList<TRow>>("rows");
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("expected");
    const QList<TRow> fruit = {{"cherry"}, {"Banana"}, {"apple"}};
    // Case is ignored, so "Banana" sits between "apple" and "cherry".
    QTest::newRow("name ignores case")
        << fruit << int(fcName) << Qt::AscendingOrder << QStringList{"apple", "Banana", "cherry"};
    QTest::newRow("name descending")
        << fruit << int(fcName) << Qt::DescendingOrder << QStringList{"cherry", "Banana", "apple"};
    // Names without an extension have an empty type and come first, keeping their list order,
    // before ".c" and ".txt".
    QTest::newRow("no extension first by type")
        << QList<TRow>{{"b.txt"}, {"README"}, {"a.c"}, {"Makefile"}} << int(fcType)
        << Qt::AscendingOrder << QStringList{"README", "Makefile", "a.c", "b.txt"};
    // 4294967295 and 4294967296 differ only past 32 bits, so a cut key would put them in the wrong
    // order.
    QTest::newRow("sizes past 32 bits")
        << QList<TRow>{{"big", 4294967296}, {"small", 4294967295}, {"zero", 0}} << int(fcSize)
        << Qt::AscendingOrder << QStringList{"zero", "small", "big"};
    QTest::newRow("sizes descending")
        << QList<TRow>{{"small", 4294967295}, {"big", 4294967296}} << int(fcSize)
        << Qt::DescendingOrder << QStringList{"big", "small"};
    // The unknown time sorts before every known time, even -1000, which is a moment before 1970.
    QTest::newRow("unknown time first, then before 1970")
        << QList<TRow>{{"now", 0, 1700000000000}, {"old", 0, -1000}, {"unknown", 0, kUnknownTime}}
        << int(fcCreated) << Qt::AscendingOrder << QStringList{"unknown", "old", "now"};
    QTest::newRow("equal sizes keep order ascending")
        << QList<TRow>{{"x", 5}, {"y", 1}, {"z", 5}, {"w", 5}} << int(fcSize) << Qt::AscendingOrder
        << QStringList{"y", "x", "z", "w"};
    // Descending puts the three size-5 rows first, still as x, z, w, then y.
    QTest::newRow("equal sizes keep order descending")
        << QList<TRow>{{"x", 5}, {"y", 1}, {"z", 5}, {"w", 5}} << int(fcSize) << Qt::DescendingOrder
        << QStringList{"x", "z", "w", "y"};
    QTest::newRow("names equal but for case keep order descending")
        << QList<TRow>{{"A"}, {"b"}, {"a"}} << int(fcName) << Qt::DescendingOrder
        << QStringList{"b", "A", "a"};
    // Group 0 first: its kept copy "d", then "a" and "g" in list order; then group 1: kept "e",
    // then "c"; rows without a group, "b" and "f", last.
    QTest::newRow("groups together, kept copy first, no group last")
        << kGrouped << int(fcGroup) << Qt::AscendingOrder
        << QStringList{"d", "a", "g", "e", "c", "b", "f"};
    // Descending reverses the groups and puts the ungrouped rows first, but each group still
    // starts with its kept copy.
    QTest::newRow("groups descending, kept copy still first, no group first")
        << kGrouped << int(fcGroup) << Qt::DescendingOrder
        << QStringList{"b", "f", "e", "c", "d", "a", "g"};
    // The thumbnail column has no key, so even descending leaves the rows as they are.
    QTest::newRow("thumbnail column keeps order")
        << fruit << int(fcThumbnail) << Qt::DescendingOrder
        << QStringList{"cherry", "Banana", "apple"};
  }
  void sortOrder() {
    QFETCH(QList<TRow>, rows);
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, expected);
    TFileListModel model;
    QAbstractItemModelTester tester(&model);
    model.AppendRows(MakeBatch(rows));
    model.SortBy(column, order);
    QCOMPARE(NamesInOrder(model), expected);
    QCOMPARE(model.SortColumn(), column);
    QCOMPARE(model.SortDirection(), order);
    // RowOf must agree with the new row of each record after the sort.
    for (int row = 0; row < model.rowCount(); ++row) QCOMPARE(model.RowOf(model.Record(row)), row);
  }

  // Date columns sort by the time, not by the text, and the text under the user's locale
  // carries the full year, so the column reads in order whichever century a file is from.
  void datesSortByTimeShowingFullYears() {
    // The default locale is set for the whole process; the scope guard puts it back even when a
    // QCOMPARE returns early.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    // Milliseconds since the epoch at noon UTC; 1960 gives a negative value, and 29 February 2024
    // is a leap day.
    const auto at = [](int year, int month, int day) {
      return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    };
    TFileListModel model;
    QAbstractItemModelTester tester(&model);
    model.AppendRows(MakeBatch({{"y2099", 0, at(2099, 12, 31)},
                                {"y1960", 0, at(1960, 6, 15)},
                                {"y2026", 0, at(2026, 1, 2)},
                                {"y1970", 0, at(1970, 1, 1)},
                                {"y2024", 0, at(2024, 2, 29)}}));
    // Under the US English locale, the four-digit years mean the text order matches the time order
    // only because the sort uses the time.
    const QStringList ascending = {"6/15/1960 12:00:00 PM", "1/1/1970 12:00:00 PM",
                                   "2/29/2024 12:00:00 PM", "1/2/2026 12:00:00 PM",
                                   "12/31/2099 12:00:00 PM"};
    for (const int column : {int(fcCreated), int(fcModified), int(fcAccessed)}) {
      for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        model.SortBy(column, order);
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
          shown << model.data(model.index(row, column)).toString();
        QStringList expected = ascending;
        if (order == Qt::DescendingOrder) std::reverse(expected.begin(), expected.end());
        QCOMPARE(shown, expected);
      }
    }
  }

  // The C locale has no collation: accented names must still sort among their letters, and
  // the text keys must ignore case there too.
  void cLocaleCollation() {
    auto batch = MakeBatch({{"zed"}, {"\xc3\x89mile"}, {"Apple"}, {"apple"}, {"emile"}});
    // Under the C locale the order is Apple, apple (equal but for case, so in list order), emile,
    // Émile, zed: the accented name sorts among the e's.
    const std::vector<int> order =
        FileListSortOrder(batch, fcName, Qt::AscendingOrder, QLocale::c());
    QCOMPARE(order, (std::vector<int>{2, 3, 4, 1, 0}));
  }

  // Enough rows for the key work to be split over threads: the order must be the one a plain
  // comparison sort gives, with ties in their old order.
  void largeSortMatchesComparisonSort() {
    const char* const prefixes[] = {"File", "file", "\xc3\xa9lan", "Zeta", "alpha"};
    std::vector<std::unique_ptr<TFileRecord>> batch;
    for (int i = 0; i < 30000; ++i)
      batch.push_back(MakeRecord(prefixes[i % 5] + QByteArray::number((i * 7919) % 3001)));
    const std::vector<int> order = FileListSortOrder(batch, fcName, Qt::DescendingOrder);

    QCollator collator(CollationLocale(QLocale()));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QString> folded;
    for (const auto& record : batch)
      folded.push_back(QString::fromUtf8(record->Name()).toCaseFolded());
    std::vector<int> expected(batch.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
      // b against a gives the descending order while the stable sort keeps tied rows in their old
      // order.
      return collator.compare(folded[std::size_t(b)], folded[std::size_t(a)]) < 0;
    });
    QVERIFY(order == expected);
  }

  void sortColumnBackground() {
    TFileListModel model;
    QAbstractItemModelTester tester(&model);
    model.AppendRows(MakeBatch({{"a", 2}, {"b", 1}}));
    // -1: no sort column yet, so no cell has a background.
    QCOMPARE(model.SortColumn(), -1);
    QVERIFY(!model.data(model.index(0, fcSize), Qt::BackgroundRole).isValid());
    model.SortBy(fcSize, Qt::AscendingOrder);
    // Only the low 24 bits are compared, so the alpha of the colour does not matter.
    QCOMPARE(
        model.data(model.index(0, fcSize), Qt::BackgroundRole).value<QColor>().rgb() & 0xFFFFFF,
        QRgb(0xF7F7F7));
    QVERIFY(!model.data(model.index(0, fcName), Qt::BackgroundRole).isValid());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.SortBy(fcName, Qt::AscendingOrder);
    QVERIFY(!model.data(model.index(0, fcSize), Qt::BackgroundRole).isValid());
    QVERIFY(model.data(model.index(0, fcName), Qt::BackgroundRole).isValid());
    // When the sort column changes, the old column must be repainted too, or it would keep its
    // background on screen.
    const bool sizeRepainted = std::any_of(changed.begin(), changed.end(), [](const auto& args) {
      return args[0].template value<QModelIndex>().column() == fcSize;
    });
    QVERIFY(sizeRepainted);
  }

  void persistentIndexesFollowRecords() {
    TFileListModel model;
    QAbstractItemModelTester tester(&model);
    model.AppendRows(MakeBatch({{"c", 3}, {"a", 1}, {"d", 4}, {"b", 2}}));
    TFileRecord* c = model.Record(0);
    TFileRecord* b = model.Record(3);
    const QPersistentModelIndex cIndex = model.index(0, fcPath);
    const QPersistentModelIndex bIndex = model.index(3, fcName);
    // After the sort, each persistent index must point at the same record and keep its column.
    model.SortBy(fcSize, Qt::AscendingOrder);
    QCOMPARE(model.Record(cIndex.row()), c);
    QCOMPARE(cIndex.column(), int(fcPath));
    QCOMPARE(model.Record(bIndex.row()), b);
    QCOMPARE(NamesInOrder(model), (QStringList{"a", "b", "c", "d"}));
  }

  void appendIsOneInsertionWithoutReset() {
    TFileListModel model;
    QAbstractItemModelTester tester(&model);
    model.AppendRows(MakeBatch({{"a"}}));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    auto batch = MakeBatch({{"b"}, {"c"}});
    // The null entry is dropped, so two rows are inserted.
    batch.insert(batch.begin() + 1, nullptr);  // holes in a batch are dropped
    model.AppendRows(std::move(batch));
    // An empty batch must send no insertion at all.
    model.AppendRows({});
    QCOMPARE(reset.count(), 0);
    QCOMPARE(inserted.count(), 1);
    // One insertion for the whole batch: rows 1 to 2, after the existing "a".
    QCOMPARE(inserted[0][1].toInt(), 1);
    QCOMPARE(inserted[0][2].toInt(), 2);
    QCOMPARE(NamesInOrder(model), (QStringList{"a", "b", "c"}));
  }

  void removeAndClearFreeRecords() {
    TFileListModel model;
    QAbstractItemModelTester tester(&model);
    model.AppendRows(MakeBatch({{"a"}, {"b"}, {"c"}}));
    // A thumbnail belongs to its record and goes with it (the leak checker watches this).
    model.Record(0)->Thumbnail = new QImage(8, 8, QImage::Format_RGB888);
    TFileRecord* c = model.Record(2);
    model.RemoveRow(0);
    QCOMPARE(NamesInOrder(model), (QStringList{"b", "c"}));
    QCOMPARE(model.RowOf(c), 1);
    // Rows -1 and 2 are both out of range for two rows: nothing is removed.
    model.RemoveRow(-1);
    model.RemoveRow(2);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.Record(2), nullptr);
    QCOMPARE(model.Record(-1), nullptr);

    TFileListModel other;
    other.AppendRows(MakeBatch({{"x"}, {"y"}}));
    // A record from another model, or null, is not found: -1.
    QCOMPARE(model.RowOf(other.Record(1)), -1);  // a record of another list
    QCOMPARE(model.RowOf(nullptr), -1);

    model.Record(1)->Thumbnail = new QImage(8, 8, QImage::Format_RGB888);
    model.Clear();
    QCOMPARE(model.rowCount(), 0);
    model.SortBy(fcName, Qt::AscendingOrder);  // sorting nothing is fine
  }

  // Many records at once: one notice of all of them first, then one removal per run of
  // neighbouring rows, whatever order they come in; the rows after them are numbered anew.
  void removeRecordsByRuns() {
    TFileListModel model;
    QAbstractItemModelTester tester(&model);
    model.AppendRows(MakeBatch({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}, {"f", 6}}));
    // Descending by size gives f e d c b a.
    model.SortBy(fcSize, Qt::DescendingOrder);  // f e d c b a, records not yet renumbered
    TFileRecord* a = model.Record(5);
    // b (row 4), f, e and d (rows 0 to 2) plus a null: two runs, rows 0 to 2 and row 4.
    const std::vector<TFileRecord*> gone{model.Record(4), model.Record(0), model.Record(1),
                                         model.Record(2), nullptr};
    std::vector<TRecordRelease> told;
    connect(&model, &TFileListModel::RecordsAboutToBeFreed, this,
            [&told](const TRecordRelease& release) { told.push_back(release); });
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.RemoveRecords(gone);
    // One notice before any row goes, listing the four real records and not marked as all of them.
    QCOMPARE(told.size(), std::size_t{1});
    QVERIFY(!told[0].All);
    QCOMPARE(told[0].Records.size(), std::size_t{4});
    QCOMPARE(removed.count(), 2);
    // Removing the later run first keeps the earlier run's row numbers valid.
    QCOMPARE(removed[0][1].toInt(), 4);  // the last run first
    QCOMPARE(removed[1][1].toInt(), 0);
    QCOMPARE(removed[1][2].toInt(), 2);
    QCOMPARE(NamesInOrder(model), (QStringList{"c", "a"}));
    QCOMPARE(model.RowOf(a), 1);
    // The same record twice is removed once.
    model.RemoveRecords({a, a});
    QCOMPARE(NamesInOrder(model), QStringList{"c"});
    // An empty fault text means every record's stored row number matches its row.
    QVERIFY(model.RowNumbersFault().isEmpty());

    // A clear frees every record with one announcement of them all; an empty list frees none.
    told.clear();
    model.Clear();
    // The second clear finds no rows and sends no notice, so only one is counted.
    model.Clear();
    QCOMPARE(told.size(), std::size_t{1});
    QVERIFY(told[0].All);
  }

  // The Group cell counts groups from 1 and marks the kept copy; the commands set the groups
  // of many rows at once and then repaint the column in one go, sorting it again when the list
  // is sorted by it; clearing empties every cell.
  void copyGroups() {
    TFileListModel model;
    QAbstractItemModelTester tester(&model);
    model.AppendRows(MakeBatch(kGrouped));
    const auto groupCells = [&model] {
      QStringList cells;
      for (int row = 0; row < model.rowCount(); ++row)
        cells << model.data(model.index(row, fcGroup)).toString();
      return cells;
    };
    // Groups 0 and 1 show as "1" and "2"; rows with group -1 show nothing.
    QCOMPARE(groupCells(), (QStringList{"1", "", "2", "1 kept", "2 kept", "", "1"}));
    TFileRecord& last = *model.Record(6);
    last.CopyGroup = std::numeric_limits<std::int32_t>::max();
    // The largest 32-bit group, 2147483647, shows as 2147483648, one more, without overflowing.
    QCOMPARE(TFileListModel::CellText(last, fcGroup), QString("2147483648"));

    // Sorted by name, new groups repaint the column but move no row.
    model.SortBy(fcName, Qt::AscendingOrder);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy moved(&model, &QAbstractItemModel::layoutChanged);
    // After sorting by name, row 1 is "b".
    model.Record(1)->CopyGroup = 0;  // "b" joins the first group
    model.CopyGroupsChanged();
    QCOMPARE(moved.count(), 0);
    // One dataChanged for the Group column, from the first row to the last, and no reorder, since
    // the list is not sorted by group.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].value<QModelIndex>(), model.index(0, fcGroup));
    QCOMPARE(changed[0][1].value<QModelIndex>(), model.index(6, fcGroup));

    // Sorted by group, the rows follow their groups and the current row its file.
    model.SortBy(fcGroup, Qt::AscendingOrder);
    // "g" now has group 2147483647, so it follows group 1 and comes before the ungrouped "f".
    QCOMPARE(NamesInOrder(model), (QStringList{"d", "a", "b", "e", "c", "g", "f"}));
    const QPersistentModelIndex current = model.index(6, fcName);  // "f"
    model.Record(6)->CopyGroup = 1;
    model.CopyGroupsChanged();
    QCOMPARE(NamesInOrder(model), (QStringList{"d", "a", "b", "e", "c", "f", "g"}));
    // "f" joins group 1 and moves up to row 5; the persistent index follows it.
    QCOMPARE(current.row(), 5);
    model.Record(6)->CopyGroup = 0;  // "g" from the last group to the first
    model.CopyGroupsChanged();
    QCOMPARE(NamesInOrder(model), (QStringList{"d", "a", "b", "g", "e", "c", "f"}));
    // With "g" in group 0, "f" is pushed back to row 6.
    QCOMPARE(current.row(), 6);
    QVERIFY(model.RowNumbersFault().isEmpty());

    changed.clear();
    model.ClearCopyGroups();
    QCOMPARE(groupCells(), QStringList(7, QString()));
    QVERIFY(!model.Record(0)->KeptInGroup);
    QCOMPARE(changed.count(), 1);
    // No row has a group left, so the second clear sends no dataChanged.
    model.ClearCopyGroups();  // nothing left to clear: nothing to repaint
    QCOMPARE(changed.count(), 1);
  }

  void recordChangedSignalsTheRow() {
    TFileListModel model;
    QAbstractItemModelTester tester(&model);
    model.AppendRows(MakeBatch({{"a"}, {"b"}}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Without a column, the whole row from column 0 to the last is repainted; with fcHash, only
    // that cell.
    model.RecordChanged(1);
    model.RecordChanged(0, fcHash);
    // Row 5 does not exist: no signal, so only two are counted.
    model.RecordChanged(5);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed[0][0].value<QModelIndex>(), model.index(1, 0));
    QCOMPARE(changed[0][1].value<QModelIndex>(), model.index(1, fcColumnCount - 1));
    QCOMPARE(changed[1][0].value<QModelIndex>(), model.index(0, fcHash));
    QCOMPARE(changed[1][1].value<QModelIndex>(), model.index(0, fcHash));
  }
};

QTEST_MAIN(TFileListModelTest)
#include "tst_filelistmodel.moc"
