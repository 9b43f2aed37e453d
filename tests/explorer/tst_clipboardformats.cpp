/*
 * Checks how the file list is copied to the clipboard as CSV, HTML and RTF, built either from a
 * plain TClipboardTable or from records through TClipboardRows and MakeClipboardData. Local
 * helpers read the output back: RtfCellsOfRow undoes the RTF escapes, HtmlRows resolves the HTML
 * entities, and SheetRows reads the flat OpenDocument file that LibreOffice writes. AwkwardRecords
 * and HostileNames supply difficult input, and ClipboardOf builds the clipboard object from
 * records in the same way the list command does. Tests that change the default locale put it back
 * with a scope guard, so a failed comparison cannot leave the locale changed for later tests.
 */
#include "common/CsvText.h"
#include "core/ClipboardFormats.h"
#include "core/FileRecord.h"
#include "explorer/FileListModel.h"

#include <QDateTime>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Gives one caption per cell, named C0, C1 and so on, and a single data row. For example,
// {"a.txt", "12"} gets the captions C0 and C1, which is why csvFields expects its first line to be
// "C0,C1".
TClipboardTable TableOf(const QStringList& row) {
  TClipboardTable table;
  for (qsizetype i = 0; i < row.size(); ++i) table.Captions << QStringLiteral("C%1").arg(i);
  table.Rows << row;
  return table;
}

// The text an RTF reader shows for a document made of our escapes: \uN? as the UTF-16 unit N,
// \\ \{ \} as the character, \tab and \line as tab and line break; cells separated by "|".
QString RtfCellsOfRow(const QByteArray& rtf, int row) {
  // Every line of the RTF ends in "\r\n", so after splitting on '\n' each piece still ends in
  // '\r'. The chop further down has to remove that '\r' together with the \cell word.
  const QList<QByteArray> rows = rtf.split('\n');
  QList<QByteArray> cells;
  for (const QByteArray& line : rows)
    if (line.startsWith("\\pard\\intbl")) cells << line;
  QString text;
  // Two columns give four cell paragraphs, so columns is 2 and row 1 starts at index 2. This is
  // correct only when the RTF holds exactly one data row.
  const int columns = cells.size() / 2;  // header row and one data row in these tests
  for (int c = 0; c < columns; ++c) {
    QByteArray cell = cells[row * columns + c];
    // Control words contain no spaces, so the first space is the one that ends the leading control
    // words. For "\pard\intbl\b Name\b0\cell\r" this leaves "Name\b0\cell\r".
    cell = cell.mid(cell.indexOf(' ') + 1);
    // Removes the six bytes of "\cell" and the trailing carriage return.
    cell.chop(QByteArray("\\cell\r").size());
    // Header cells are bold, so once \cell is gone they still end in the \b0 that turns bold off.
    if (cell.endsWith("\\b0")) cell.chop(3);
    if (c > 0) text += u'|';
    // Reads the cell byte by byte. htmlAndRtfShowTheText first checks that the RTF holds only
    // ASCII bytes, so each plain byte is a whole character.
    for (qsizetype i = 0; i < cell.size(); ++i) {
      if (cell[i] != '\\') {
        text += QChar(cell[i]);
      } else if (cell.mid(i + 1, 1) == "u") {
        const qsizetype end = cell.indexOf('?', i);
        text += QChar(static_cast<char16_t>(cell.mid(i + 2, end - i - 2).toShort()));
        // Moves to the '?', and the loop's increment then steps past it, so the fallback character
        // is not added as text.
        i = end;
      } else if (cell.mid(i, 5) == "\\tab ") {
        text += u'\t';
        i += 4;
      } else if (cell.mid(i, 6) == "\\line ") {
        text += u'\n';
        i += 5;
      } else {
        text += QChar(cell[++i]);
      }
    }
  }
  return text;
}

// The texts of the data cells of an HTML rendering, row by row, entities resolved.
QList<QStringList> HtmlRows(const QByteArray& html) {
  // Returns one string list per data row and leaves the header out.
  QList<QStringList> rows;
  // The pattern needs "<tr><td>", so the header row, made of <th> cells, never matches. The lazy
  // .*? stops each row at its own </tr>. DotMatchesEverything is needed because names with line
  // breaks spread a cell over several lines.
  static const QRegularExpression kRow(QStringLiteral("<tr>(<td>.*?)</tr>"),
                                       QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression kCell(QStringLiteral("<td>(.*?)</td>"),
                                        QRegularExpression::DotMatchesEverythingOption);
  for (const auto& row : kRow.globalMatch(QString::fromUtf8(html))) {
    QStringList cells;
    for (const auto& cell : kCell.globalMatch(row.captured(1))) {
      QString text = cell.captured(1);
      // Entities are replaced in this order with &amp; last. That way "&amp;lt;" becomes "&lt;"
      // and not "<", and the awkward name's "&amp;amp;" becomes "&amp;" again.
      text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
          .replace(QStringLiteral("&gt;"), QStringLiteral(">"));
      text.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
          .replace(QStringLiteral("&#39;"), QStringLiteral("'"));
      cells << text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }
    rows << cells;
  }
  return rows;
}

// A cell of a spreadsheet as LibreOffice wrote it to a flat OpenDocument file.
struct TSheetCell {
  QString ValueType;  // "string", "float", "date", ...
  QString Value;      // the number of a float cell
  // Set when the cell has a table:formula attribute, which means the reader turned the text into a
  // formula.
  bool Formula = false;
  QString Text;
};

// The cells of the first table of a flat OpenDocument spreadsheet, row by row.
QList<QList<TSheetCell>> SheetRows(const QString& fodsPath) {
  // An unreadable file gives an empty list, so the caller's row count check fails and nothing is
  // read out of range.
  QFile file(fodsPath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QList<QList<TSheetCell>> rows;
  QXmlStreamReader xml(&file);
  // Only the first table is read. Its end element stops the loop, so later tables are never seen.
  bool inTable = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isEndElement() && xml.name() == u"table") {
      if (inTable) break;
    } else if (!xml.isStartElement()) {
      continue;
    } else if (xml.name() == u"table") {
      inTable = true;
    } else if (inTable && xml.name() == u"table-row") {
      // Each row element starts a new row. A cell that appears before any row is skipped by the
      // check on the next branch.
      rows.append(QList<TSheetCell>());
    } else if (inTable && xml.name() == u"table-cell" && !rows.isEmpty()) {
      const QXmlStreamAttributes attributes = xml.attributes();
      TSheetCell cell;
      // The attributes are looked up by their prefixed names, exactly as LibreOffice writes them.
      cell.ValueType = attributes.value(QLatin1String("office:value-type")).toString();
      cell.Value = attributes.value(QLatin1String("office:value")).toString();
      cell.Formula = attributes.hasAttribute(QLatin1String("table:formula"));
      // Empty cells past the last filled one come as one repeated cell: not a cell of ours.
      if (attributes.hasAttribute(QLatin1String("table:number-columns-repeated")) &&
          cell.ValueType.isEmpty())
        continue;
      // The file is laid out with indents around the paragraphs of a cell.
      cell.Text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
      // Cells are kept in document order, so index 0 is the name, 1 the size and 2 the date, as
      // the caller expects.
      rows.last() << cell;
    }
  }
  while (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();
  return rows;
}

// Awkward records as the list holds them: quotes, separators, line breaks and tabs, markup and
// RTF characters, text beyond ASCII (a surrogate pair too), a name that is not UTF-8, control
// characters, an unknown birth time, a time at midnight and one with milliseconds, a digest.
std::vector<std::unique_ptr<TFileRecord>> AwkwardRecords() {
  // The expected texts in recordsRenderExactly_data are tied to these six records and their order,
  // so changing a record here means changing all five expected outputs.
  std::vector<std::unique_ptr<TFileRecord>> records;
  // Returns a reference to the record it stored so a hash can be set in the same statement. The
  // reference stays valid when the vector grows, because the vector holds unique pointers and the
  // record itself does not move.
  auto add = [&records](const QByteArray& path, qint64 size, qint64 modified, qint64 created,
                        qint64 accessed) -> TFileRecord& {
    auto record = MakeFileRecord(path);
    record->Size = size;
    record->Modified = modified;
    record->Created = created;
    record->Accessed = accessed;
    records.push_back(std::move(record));
    return *records.back();
  };
  // The unknown Created time comes out as an empty cell. Accessed 0 is midnight and shows as
  // "1/1/1970" with no time part, while the Modified value shows as "7/4/1960 12:00:00 PM".
  add("/data/say \"hi\", ok.txt", 0, -299592000000, kUnknownTime, 0);
  add("/data/two\nlines\tand\rtab <b>&amp;.html", 12345, 1718454896789, 1718409600000,
      1718454896000);
  // The size is 2^53 + 1, which a double cannot hold, and the expected outputs keep every digit.
  // Created is exactly midnight and shows only the date, while Accessed is one millisecond later
  // and shows "12:00:00 AM". The lowercase hash comes out in uppercase.
  add("/data/Gr\xc3\xbc\xc3\x9f"
      "e {x} \\par\\ \xf0\x9f\x98\x80.rtf",
      9007199254740993, 4102444799000, 946684800000, 946684800001)
      .SetHashText("00112233445566778899aabbccddeeff");
  // These three bytes are not valid UTF-8, and each becomes one replacement character in every
  // rendering.
  add("/data/bad\xff\xfe\xc3name.bin", 7, 1000, 1000, 1000);
  // -1 ms shows as 12/31/1969 11:59:59 PM and 86400000 as 1/2/1970 with no time part. The type
  // column shows only the last extension, ".gz".
  add("/data/semi;colon 'apos'\x01\x7f.tar.gz", 42, 86399999, -1, 86400000)
      .SetHashText("FFEEDDCCBBAA99887766554433221100");
  // A name that begins with a dot shows the whole name as its type.
  add("/data/.hidden", 1, 0, 0, 0);
  return records;
}

// Names that a spreadsheet would take for formulas, or that begin with what some spreadsheet
// drops or evaluates (a tab, a carriage return; spaces and control characters an HTML reader
// strips before an "=").
QList<QByteArray> HostileNames() {
  // Each name begins with a character a spreadsheet may treat as the start of a formula, on its
  // own or after a tab, carriage return, space, line break or control byte. The last two also
  // carry separators and a quote that CSV must quote correctly.
  return {"=1+2.txt",      "=HYPERLINK(\"http:example.com\";\"click\").txt",
          "+1+2.txt",      "-1+2.txt",
          "@SUM(1+1).txt", "\t=1+2.txt",
          "\r=1+2.txt",    "\tnotes.txt",
          " =1+2.txt",     "\n=1+2.txt",
          "\x01=1+2.txt",  "=1,2;3\".txt"};
}

// formulasStayText and spreadsheetReadsNamesAsText both use this time, so the date cell beside
// each hostile name can be checked as well.
const qint64 kHostileModified = 1718454896000;  // 6/15/2024 12:34:56 PM UTC

// The columns in an order that differs from the model's, the thumbnail column among them.
const std::vector<int> kAwkwardColumns = {fcName,    fcSize,     fcThumbnail, fcType, fcModified,
                                          fcCreated, fcAccessed, fcHash,      fcPath};

// The clipboard object for records and columns as "List to Clipboard" makes it.
std::unique_ptr<QMimeData> ClipboardOf(const std::vector<std::unique_ptr<TFileRecord>>& records,
                                       const std::vector<int>& columns, const QLocale& locale) {
  // Builds the captions from the model's own headers, in the order the columns are given, so they
  // match what the list shows.
  QStringList captions;
  TFileListModel model;
  // A default model is enough here, because only its header texts are read.
  for (const int column : columns) captions += model.headerData(column, Qt::Horizontal).toString();
  // The rows are raw pointers into records. Several tests free the records right after this call
  // and still expect the full output.
  std::vector<const TFileRecord*> rows;
  for (const auto& record : records) rows.push_back(record.get());
  return MakeClipboardData(std::make_unique<TClipboardRows>(rows, columns, captions, locale),
                           locale);
}

}  // namespace

// Each test builds its own input. The locale tests set the default locale and restore it before
// they return.
class TClipboardFormatsTest : public QObject {
  Q_OBJECT

 private slots:
  void csvFields_data() {
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QByteArray>("line");
    // Plain fields are written bare, with the separator between them and no quotes.
    QTest::newRow("plain") << QStringList{"a.txt", "12"} << QChar(u',') << QByteArray("a.txt,12");
    QTest::newRow("separator quoted")
        << QStringList{"a,b.txt", "1"} << QChar(u',') << QByteArray("\"a,b.txt\",1");
    // A comma is quoted only when it is the separator in use, so with ';' the name "a,b.txt" stays
    // bare.
    QTest::newRow("other separator plain")
        << QStringList{"a,b.txt", "1"} << QChar(u';') << QByteArray("a,b.txt;1");
    // An empty last field leaves the line ending right after the separator.
    QTest::newRow("semicolon quoted")
        << QStringList{"a;b", ""} << QChar(u';') << QByteArray("\"a;b\";");
    QTest::newRow("quotes doubled")
        << QStringList{"say \"hi\"", "x"} << QChar(u',') << QByteArray("\"say \"\"hi\"\"\",x");
    // A line break inside a name must not split the row.
    QTest::newRow("line break quoted")
        << QStringList{"two\nlines", "x"} << QChar(u',') << QByteArray("\"two\nlines\",x");
    // Non-ASCII text is written as raw UTF-8 bytes and is not quoted.
    QTest::newRow("non-ASCII as UTF-8")
        << QStringList{QStringLiteral("café ✓.txt"), "x"} << QChar(u',')
        << QByteArray("caf\xc3\xa9 \xe2\x9c\x93.txt,x");
  }
  void csvFields() {
    QFETCH(QStringList, row);
    QFETCH(QChar, separator);
    QFETCH(QByteArray, line);
    TClipboardTable table = TableOf(row);
    // Every line, the last one included, ends in "\r\n", and the header line uses the same
    // separator as the data.
    QCOMPARE(MakeCsv(table, separator),
             "C0" + QByteArray(1, char(separator.unicode())) + "C1\r\n" + line + "\r\n");
  }

  void separatorFollowsTheLocale() {
    // German gets a semicolon, while US English and the C locale get a comma.
    QCOMPARE(CsvSeparatorFor(QLocale(QLocale::German, QLocale::Germany)), QChar(u';'));
    QCOMPARE(CsvSeparatorFor(QLocale(QLocale::English, QLocale::UnitedStates)), QChar(u','));
    QCOMPARE(CsvSeparatorFor(QLocale::c()), QChar(u','));
  }

  // Markup characters and non-ASCII text come out as exactly the text, in HTML and RTF alike.
  void htmlAndRtfShowTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("markup") << QStringLiteral("<b>&{\\par}");
    QTest::newRow("quotes") << QStringLiteral("it's \"x\"");
    QTest::newRow("non-ASCII") << QStringLiteral("Grüße – 日本 😀");
    QTest::newRow("spaces and tab") << QStringLiteral("a  b\tc");
  }
  // Each text is checked in two ways: by what a reader would show for it, and by how its raw bytes
  // must look.
  void htmlAndRtfShowTheText() {
    QFETCH(QString, text);
    const TClipboardTable table = TableOf({text, QStringLiteral("tail")});

    QTextDocument document;
    // QTextDocument parses the HTML, so the entities it must resolve are checked against a real
    // HTML reader and not only against the helper above.
    document.setHtml(QString::fromUtf8(MakeHtml(table)));
    QVERIFY2(document.toPlainText().contains(text), qPrintable(document.toPlainText()));
    // If the raw "<b>&" is missing from the HTML, the markup was escaped and not passed through.
    QVERIFY(!MakeHtml(table).contains("<b>&"));

    const QByteArray rtf = MakeRtf(table);
    for (const char c : rtf) QVERIFY(static_cast<unsigned char>(c) < 0x80);
    // Row 1 holds the data and row 0 holds the captions, which are the header cells.
    QCOMPARE(RtfCellsOfRow(rtf, 1), text + u'|' + QStringLiteral("tail"));
    QCOMPARE(RtfCellsOfRow(rtf, 0), QStringLiteral("C0|C1"));
    // Braces that are not escaped must balance, or an RTF reader would lose its place in the
    // groups.
    QCOMPARE(rtf.count('{') - rtf.count("\\{"), rtf.count('}') - rtf.count("\\}"));
  }

  // Builds the clipboard object straight from a table, with a French locale.
  void mimeDataOffersEveryFormat() {
    TClipboardTable table;
    table.Captions = {QStringLiteral("Name"), QStringLiteral("Size")};
    table.Rows = {{QStringLiteral("a,b"), QStringLiteral("1")},
                  {QStringLiteral("é"), QStringLiteral("2")}};
    // The French locale gives ';' as the separator, so "a,b" goes out unquoted.
    const auto data = MakeClipboardData(table, QLocale(QLocale::French, QLocale::France));
    QVERIFY(data);
    const QByteArray csv = "Name;Size\r\na,b;1\r\n\xc3\xa9;2\r\n";
    QCOMPARE(data->data(QStringLiteral("text/csv")), csv);
    // The plain text offered is the CSV itself, decoded from UTF-8.
    QCOMPARE(data->text(), QString::fromUtf8(csv));
    QCOMPARE(data->data(QStringLiteral("text/rtf")), MakeRtf(table));
    // Both RTF MIME types carry the same bytes.
    QCOMPARE(data->data(QStringLiteral("application/rtf")), MakeRtf(table));
    QVERIFY(data->html().contains(QStringLiteral("<td>é</td>")));
  }

  // The list's date cells go into every rendering as the list shows them, years in full (a
  // spreadsheet reads "15.06.60" as 2060).
  void datesKeepTheirFullYear() {
    // Saves the current default locale so the guard below can restore it.
    const QLocale saved;
    const QLocale de(QLocale::German, QLocale::Germany);
    QLocale::setDefault(de);
    // QCOMPARE returns from the test as soon as a check fails, and the guard still restores the
    // locale in that case.
    const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    auto record = MakeFileRecord("/data/old.txt");
    // 1960 and 2099 are both cases a two-digit year would get wrong. The cell text must keep all
    // four digits.
    record->Modified = QDateTime(QDate(1960, 6, 15), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    record->Created =
        QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59), Qt::UTC).toMSecsSinceEpoch();
    TClipboardTable table;
    table.Captions = {QStringLiteral("Created"), QStringLiteral("Modified")};
    // The cells are taken from the list's own cell texts, so each rendering must show them exactly
    // as the list does.
    table.Rows = {{TFileListModel::CellText(*record, fcCreated),
                   TFileListModel::CellText(*record, fcModified)}};
    const auto data = MakeClipboardData(table, de);
    QVERIFY(data);
    // Under the German locale the separator is ';' and the dates are written day first, in 24-hour
    // time.
    QCOMPARE(data->data(QStringLiteral("text/csv")),
             QByteArray("Created;Modified\r\n31.12.2099 23:59:59;15.06.1960 12:00:00\r\n"));
    QVERIFY(data->html().contains(QStringLiteral("<td>31.12.2099 23:59:59</td>")));
    QVERIFY(data->html().contains(QStringLiteral("<td>15.06.1960 12:00:00</td>")));
    QCOMPARE(RtfCellsOfRow(data->data(QStringLiteral("text/rtf")), 1),
             QStringLiteral("31.12.2099 23:59:59|15.06.1960 12:00:00"));
  }

  // Every format of awkward rows, byte for byte, rendered after the records are gone (a new
  // listing frees them while the clipboard still offers the rows). Asking for another format
  // in between changes nothing.
  void recordsRenderExactly_data() {
    // Each row pairs a locale, a set of columns and a MIME type with the full bytes expected for
    // that format.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<std::vector<int>>("columns");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("expected");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    // The thumbnail column is always empty. Names with quotes, commas or line breaks are quoted,
    // with inner quotes doubled, but the name with ';' stays bare under a comma separator. A time
    // at exactly midnight shows only the date.
    QTest::newRow("CSV")
        << us << kAwkwardColumns << "text/csv"
        << QByteArray(
               "Name,Size,Thumbnail,Type,Modified,Created,Accessed,Hash,Path\r\n"
               "\"say \"\"hi\"\", ok.txt\",0,,.txt,7/4/1960 12:00:00 PM,,1/1/1970,,\"/data/say "
               "\"\"hi\"\", ok.txt\"\r\n"
               "\"two\n"
               "lines\tand\rtab <b>&amp;.html\",12345,,.html,6/15/2024 12:34:56 "
               "PM,6/15/2024,6/15/2024 12:34:56 PM,,\"/data/two\n"
               "lines\tand\rtab <b>&amp;.html\"\r\n"
               "Gr\303\274\303\237e {x} \\par\\ "
               "\360\237\230\200.rtf,9007199254740993,,.rtf,12/31/2099 11:59:59 "
               "PM,1/1/2000,1/1/2000 12:00:00 "
               "AM,00112233445566778899AABBCCDDEEFF,/data/Gr\303\274\303\237e {x} \\par\\ "
               "\360\237\230\200.rtf\r\n"
               "bad\357\277\275\357\277\275\357\277\275name.bin,7,,.bin,1/1/1970 12:00:01 "
               "AM,1/1/1970 12:00:01 AM,1/1/1970 12:00:01 "
               "AM,,/data/bad\357\277\275\357\277\275\357\277\275name.bin\r\n"
               "semi;colon 'apos'\001\177.tar.gz,42,,.gz,1/1/1970 11:59:59 PM,12/31/1969 11:59:59 "
               "PM,1/2/1970,FFEEDDCCBBAA99887766554433221100,/data/semi;colon "
               "'apos'\001\177.tar.gz\r\n"
               ".hidden,1,,.hidden,1/1/1970,1/1/1970,1/1/1970,,/data/.hidden\r\n");
    // HTML escapes <, >, &, " and ' as entities, and the already escaped "&amp;" in a name becomes
    // "&amp;amp;". The white-space:pre style keeps the tabs and line breaks. The header uses <th>
    // cells, so HtmlRows skips it.
    QTest::newRow("HTML")
        << us << kAwkwardColumns << "text/html"
        << QByteArray(
               "<html><head><meta charset=\"utf-8\"></head><body>\r\n"
               "<table border=\"1\" style=\"border-collapse:collapse;white-space:pre\">\r\n"
               "<tr><th>Name</th><th>Size</th><th>Thumbnail</th><th>Type</th><th>Modified</"
               "th><th>Created</th><th>Accessed</th><th>Hash</th><th>Path</th></tr>\r\n"
               "<tr><td>say &quot;hi&quot;, "
               "ok.txt</td><td>0</td><td></td><td>.txt</td><td>7/4/1960 12:00:00 "
               "PM</td><td></td><td>1/1/1970</td><td></td><td>/data/say &quot;hi&quot;, "
               "ok.txt</td></tr>\r\n"
               "<tr><td>two\n"
               "lines\tand\rtab "
               "&lt;b&gt;&amp;amp;.html</td><td>12345</td><td></td><td>.html</td><td>6/15/2024 "
               "12:34:56 PM</td><td>6/15/2024</td><td>6/15/2024 12:34:56 "
               "PM</td><td></td><td>/data/two\n"
               "lines\tand\rtab &lt;b&gt;&amp;amp;.html</td></tr>\r\n"
               "<tr><td>Gr\303\274\303\237e {x} \\par\\ "
               "\360\237\230\200.rtf</td><td>9007199254740993</td><td></td><td>.rtf</td><td>12/31/"
               "2099 11:59:59 PM</td><td>1/1/2000</td><td>1/1/2000 12:00:00 "
               "AM</td><td>00112233445566778899AABBCCDDEEFF</td><td>/data/Gr\303\274\303\237e {x} "
               "\\par\\ \360\237\230\200.rtf</td></tr>\r\n"
               "<tr><td>bad\357\277\275\357\277\275\357\277\275name.bin</td><td>7</td><td></"
               "td><td>.bin</td><td>1/1/1970 12:00:01 AM</td><td>1/1/1970 12:00:01 "
               "AM</td><td>1/1/1970 12:00:01 "
               "AM</td><td></td><td>/data/bad\357\277\275\357\277\275\357\277\275name.bin</td></"
               "tr>\r\n"
               "<tr><td>semi;colon "
               "&#39;apos&#39;\001\177.tar.gz</td><td>42</td><td></td><td>.gz</td><td>1/1/1970 "
               "11:59:59 PM</td><td>12/31/1969 11:59:59 "
               "PM</td><td>1/2/1970</td><td>FFEEDDCCBBAA99887766554433221100</td><td>/data/"
               "semi;colon &#39;apos&#39;\001\177.tar.gz</td></tr>\r\n"
               "<tr><td>.hidden</td><td>1</td><td></td><td>.hidden</td><td>1/1/1970</td><td>1/1/"
               "1970</td><td>1/1/1970</td><td></td><td>/data/.hidden</td></tr>\r\n"
               "</table>\r\n"
               "</body></html>\r\n");
    QTest::newRow("RTF")
        << us << kAwkwardColumns << "text/rtf"
        << QByteArray(
               "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\uc1\\fs18\r\n"
               "\\trowd\\trgaph60\\cellx1250\\cellx2500\\cellx3750\\cellx5000\\cellx6250\\cellx7500"
               "\\cellx8750\\cellx10000\\cellx11250\r\n"
               "\\pard\\intbl\\b Name\\b0\\cell\r\n"
               "\\pard\\intbl\\b Size\\b0\\cell\r\n"
               "\\pard\\intbl\\b Thumbnail\\b0\\cell\r\n"
               "\\pard\\intbl\\b Type\\b0\\cell\r\n"
               "\\pard\\intbl\\b Modified\\b0\\cell\r\n"
               "\\pard\\intbl\\b Created\\b0\\cell\r\n"
               "\\pard\\intbl\\b Accessed\\b0\\cell\r\n"
               "\\pard\\intbl\\b Hash\\b0\\cell\r\n"
               "\\pard\\intbl\\b Path\\b0\\cell\r\n"
               "\\row\r\n"
               "\\trowd\\trgaph60\\cellx1250\\cellx2500\\cellx3750\\cellx5000\\cellx6250\\cellx7500"
               "\\cellx8750\\cellx10000\\cellx11250\r\n"
               "\\pard\\intbl say \"hi\", ok.txt\\cell\r\n"
               "\\pard\\intbl 0\\cell\r\n"
               "\\pard\\intbl \\cell\r\n"
               "\\pard\\intbl .txt\\cell\r\n"
               "\\pard\\intbl 7/4/1960 12:00:00 PM\\cell\r\n"
               "\\pard\\intbl \\cell\r\n"
               "\\pard\\intbl 1/1/1970\\cell\r\n"
               "\\pard\\intbl \\cell\r\n"
               "\\pard\\intbl /data/say \"hi\", ok.txt\\cell\r\n"
               "\\row\r\n"
               "\\trowd\\trgaph60\\cellx1250\\cellx2500\\cellx3750\\cellx5000\\cellx6250\\cellx7500"
               "\\cellx8750\\cellx10000\\cellx11250\r\n"
               "\\pard\\intbl two\\line lines\\tab and\\u13?tab <b>&amp;.html\\cell\r\n"
               "\\pard\\intbl 12345\\cell\r\n"
               "\\pard\\intbl \\cell\r\n"
               "\\pard\\intbl .html\\cell\r\n"
               "\\pard\\intbl 6/15/2024 12:34:56 PM\\cell\r\n"
               "\\pard\\intbl 6/15/2024\\cell\r\n"
               "\\pard\\intbl 6/15/2024 12:34:56 PM\\cell\r\n"
               "\\pard\\intbl \\cell\r\n"
               "\\pard\\intbl /data/two\\line lines\\tab and\\u13?tab <b>&amp;.html\\cell\r\n"
               "\\row\r\n"
               "\\trowd\\trgaph60\\cellx1250\\cellx2500\\cellx3750\\cellx5000\\cellx6250\\cellx7500"
               "\\cellx8750\\cellx10000\\cellx11250\r\n"
               "\\pard\\intbl Gr\\u252?\\u223?e \\{x\\} \\\\par\\\\ "
               "\\u-10179?\\u-8704?.rtf\\cell\r\n"
               "\\pard\\intbl 9007199254740993\\cell\r\n"
               "\\pard\\intbl \\cell\r\n"
               "\\pard\\intbl .rtf\\cell\r\n"
               "\\pard\\intbl 12/31/2099 11:59:59 PM\\cell\r\n"
               "\\pard\\intbl 1/1/2000\\cell\r\n"
               "\\pard\\intbl 1/1/2000 12:00:00 AM\\cell\r\n"
               "\\pard\\intbl 00112233445566778899AABBCCDDEEFF\\cell\r\n"
               "\\pard\\intbl /data/Gr\\u252?\\u223?e \\{x\\} \\\\par\\\\ "
               "\\u-10179?\\u-8704?.rtf\\cell\r\n"
               "\\row\r\n"
               "\\trowd\\trgaph60\\cellx1250\\cellx2500\\cellx3750\\cellx5000\\cellx6250\\cellx7500"
               "\\cellx8750\\cellx10000\\cellx11250\r\n"
               "\\pard\\intbl bad\\u-3?\\u-3?\\u-3?name.bin\\cell\r\n"
               "\\pard\\intbl 7\\cell\r\n"
               "\\pard\\intbl \\cell\r\n"
               "\\pard\\intbl .bin\\cell\r\n"
               "\\pard\\intbl 1/1/1970 12:00:01 AM\\cell\r\n"
               "\\pard\\intbl 1/1/1970 12:00:01 AM\\cell\r\n"
               "\\pard\\intbl 1/1/1970 12:00:01 AM\\cell\r\n"
               "\\pard\\intbl \\cell\r\n"
               "\\pard\\intbl /data/bad\\u-3?\\u-3?\\u-3?name.bin\\cell\r\n"
               "\\row\r\n"
               "\\trowd\\trgaph60\\cellx1250\\cellx2500\\cellx3750\\cellx5000\\cellx6250\\cellx7500"
               "\\cellx8750\\cellx10000\\cellx11250\r\n"
               "\\pard\\intbl semi;colon 'apos'\\u1?\\u127?.tar.gz\\cell\r\n"
               "\\pard\\intbl 42\\cell\r\n"
               "\\pard\\intbl \\cell\r\n"
               "\\pard\\intbl .gz\\cell\r\n"
               "\\pard\\intbl 1/1/1970 11:59:59 PM\\cell\r\n"
               "\\pard\\intbl 12/31/1969 11:59:59 PM\\cell\r\n"
               "\\pard\\intbl 1/2/1970\\cell\r\n"
               "\\pard\\intbl FFEEDDCCBBAA99887766554433221100\\cell\r\n"
               "\\pard\\intbl /data/semi;colon 'apos'\\u1?\\u127?.tar.gz\\cell\r\n"
               "\\row\r\n"
               "\\trowd\\trgaph60\\cellx1250\\cellx2500\\cellx3750\\cellx5000\\cellx6250\\cellx7500"
               "\\cellx8750\\cellx10000\\cellx11250\r\n"
               "\\pard\\intbl .hidden\\cell\r\n"
               "\\pard\\intbl 1\\cell\r\n"
               "\\pard\\intbl \\cell\r\n"
               "\\pard\\intbl .hidden\\cell\r\n"
               "\\pard\\intbl 1/1/1970\\cell\r\n"
               "\\pard\\intbl 1/1/1970\\cell\r\n"
               "\\pard\\intbl 1/1/1970\\cell\r\n"
               "\\pard\\intbl \\cell\r\n"
               "\\pard\\intbl /data/.hidden\\cell\r\n"
               "\\row\r\n"
               "}\r\n");
    // With ';' as the separator, the semicolon name is now quoted while the comma name stays
    // quoted because of its quotes. Dates use the day.month.year form with 24-hour time.
    QTest::newRow("CSV, comma decimals")
        << de << kAwkwardColumns << "text/csv"
        << QByteArray(
               "Name;Size;Thumbnail;Type;Modified;Created;Accessed;Hash;Path\r\n"
               "\"say \"\"hi\"\", ok.txt\";0;;.txt;04.07.1960 12:00:00;;01.01.1970;;\"/data/say "
               "\"\"hi\"\", ok.txt\"\r\n"
               "\"two\n"
               "lines\tand\rtab <b>&amp;.html\";12345;;.html;15.06.2024 "
               "12:34:56;15.06.2024;15.06.2024 12:34:56;;\"/data/two\n"
               "lines\tand\rtab <b>&amp;.html\"\r\n"
               "Gr\303\274\303\237e {x} \\par\\ "
               "\360\237\230\200.rtf;9007199254740993;;.rtf;31.12.2099 "
               "23:59:59;01.01.2000;01.01.2000 "
               "00:00:00;00112233445566778899AABBCCDDEEFF;/data/Gr\303\274\303\237e {x} \\par\\ "
               "\360\237\230\200.rtf\r\n"
               "bad\357\277\275\357\277\275\357\277\275name.bin;7;;.bin;01.01.1970 "
               "00:00:01;01.01.1970 00:00:01;01.01.1970 "
               "00:00:01;;/data/bad\357\277\275\357\277\275\357\277\275name.bin\r\n"
               "\"semi;colon 'apos'\001\177.tar.gz\";42;;.gz;01.01.1970 23:59:59;31.12.1969 "
               "23:59:59;02.01.1970;FFEEDDCCBBAA99887766554433221100;\"/data/semi;colon "
               "'apos'\001\177.tar.gz\"\r\n"
               ".hidden;1;;.hidden;01.01.1970;01.01.1970;01.01.1970;;/data/.hidden\r\n");
    // Only the two chosen columns are written. Records without a hash give an empty last field.
    QTest::newRow("CSV, type and hash only") << de << std::vector<int>{fcType, fcHash} << "text/csv"
                                             << QByteArray(
                                                    "Type;Hash\r\n"
                                                    ".txt;\r\n"
                                                    ".html;\r\n"
                                                    ".rtf;00112233445566778899AABBCCDDEEFF\r\n"
                                                    ".bin;\r\n"
                                                    ".gz;FFEEDDCCBBAA99887766554433221100\r\n"
                                                    ".hidden;\r\n");
  }
  // Renders one format from the rows and compares it byte for byte.
  void recordsRenderExactly() {
    QFETCH(QLocale, locale);
    QFETCH(std::vector<int>, columns);
    QFETCH(QString, format);
    QFETCH(QByteArray, expected);
    const QLocale saved;
    // Both the default locale and the locale passed in are set to the same one, since the expected
    // texts assume they agree.
    QLocale::setDefault(locale);
    const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    auto records = AwkwardRecords();
    const auto data = ClipboardOf(records, columns, locale);
    QVERIFY(data);
    // The records are freed before any format is asked for, so the output cannot depend on them
    // still existing.
    records.clear();
    // The formats offered and their order are fixed: CSV, HTML, both RTF types and plain text.
    QCOMPARE(data->formats(),
             QStringList({"text/csv", "text/html", "text/rtf", "application/rtf", "text/plain"}));
    QCOMPARE(data->data(format), expected);
    // Asks for a different format in between, then asks again for the first one, which must give
    // the same bytes.
    const QString other = format == u"text/html" ? "text/rtf" : "text/html";
    QVERIFY(!data->data(other).isEmpty());
    QCOMPARE(data->data(format), expected);
    // The plain text is the CSV, and application/rtf is the same as text/rtf.
    if (format == u"text/csv") QCOMPARE(data->data("text/plain"), expected);
    if (format == u"text/rtf") QCOMPARE(data->data("application/rtf"), expected);
  }

  // A name shows in every rendering as the list shows it, whatever its bytes: the same as the
  // texts of the list's cells would give.
  void namesAsTheListShowsThem_data() {
    // Valid UTF-8 next to malformed forms: overlong sequences, encoded surrogates, values above
    // U+10FFFF, a cut-off sequence, lone continuation bytes, noncharacters, a byte order mark and
    // Latin-1 bytes.
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("UTF-8") << QByteArray(
        "\xe6\x97\xa5\xe6\x9c\xac \xc2\x85 \xe2\x80\xa8 \xf4\x8f\xbf\xbd");
    QTest::newRow("overlong") << QByteArray("a\xc0\xaf \xe0\x80\xaf");
    QTest::newRow("surrogate") << QByteArray("a\xed\xa0\x80\xed\xbf\xbf");
    QTest::newRow("past U+10FFFF") << QByteArray("a\xf4\x90\x80\x80");
    QTest::newRow("cut short") << QByteArray("a\xe2\x82");
    QTest::newRow("lone continuation") << QByteArray("a\x80\xbf");
    QTest::newRow("noncharacters") << QByteArray("a\xef\xbf\xbe \xef\xb7\x90");
    QTest::newRow("byte order mark") << QByteArray(
        "\xef\xbb\xbf"
        "a");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9 \xfc");
  }
  // The expected output is built with MakeCsv, MakeHtml and MakeRtf from the list's own cell
  // texts. Whatever the bytes are, the rows path must give the same result as the table path.
  void namesAsTheListShowsThem() {
    QFETCH(QByteArray, name);
    std::vector<std::unique_ptr<TFileRecord>> records;
    records.push_back(MakeFileRecord("/d/" + name + ".txt"));
    const std::vector<int> columns = {fcName, fcType, fcPath};
    const auto data = ClipboardOf(records, columns, QLocale::c());
    TClipboardTable table;
    table.Captions = {"Name", "Type", "Path"};
    QStringList cells;
    for (const int column : columns) cells += TFileListModel::CellText(*records[0], column);
    table.Rows = {cells};
    QCOMPARE(data->data("text/csv"), MakeCsv(table, u','));
    QCOMPARE(data->data("text/html"), MakeHtml(table));
    QCOMPARE(data->data("text/rtf"), MakeRtf(table));
    // Checks the RTF against the decoded text as well as the bytes, so an escape that both paths
    // got wrong in the same way would still fail.
    QCOMPARE(RtfCellsOfRow(MakeRtf(table), 1), cells.join(u'|'));
  }

  // The Group cells come out as the list shows them, as they were at the copy: the next
  // duplicate command clears the records' groups while the clipboard still offers the rows.
  void copyGroupsAsTheListShowsThem() {
    // CopyGroup -1 gives an empty cell. Otherwise the cell shows CopyGroup + 1, with " kept" added
    // for the kept record: 0 shows "1" or "1 kept", and 41 shows "42".
    std::vector<std::unique_ptr<TFileRecord>> records;
    for (const auto& [group, kept] :
         std::vector<std::pair<int, bool>>{{-1, false}, {0, true}, {0, false}, {41, false}}) {
      records.push_back(MakeFileRecord("/d/f" + QByteArray::number(records.size())));
      records.back()->CopyGroup = group;
      records.back()->KeptInGroup = kept;
    }
    const std::vector<int> columns = {fcGroup, fcName};
    TClipboardTable table;
    table.Captions = {"Group", "Name"};
    for (const auto& record : records)
      table.Rows += QStringList{TFileListModel::CellText(*record, fcGroup),
                                TFileListModel::CellText(*record, fcName)};
    // Confirms that the kept record's cell reads "1 kept" before the copy is made.
    QCOMPARE(table.Rows[1][0], QString("1 kept"));
    const auto data = ClipboardOf(records, columns, QLocale::c());
    // Clears the groups after the copy. The clipboard must still give the texts as they were when
    // it was copied.
    for (const auto& record : records) record->CopyGroup = -1;
    QCOMPARE(data->data("text/csv"), MakeCsv(table, u','));
    QCOMPARE(data->data("text/csv"),
             QByteArray("Group,Name\r\n,f0\r\n1 kept,f1\r\n1,f2\r\n42,f3\r\n"));
  }

  // A long list is written into a buffer sized from sample rows spread over it; rows longer than
  // the samples (here every row between two samples) must still come out whole and in order.
  void longListsComeOutWhole() {
    // Row i with i % 4 == 0 gets a short name ending in "é", and every other row gets 300 extra
    // bytes. That makes the sampled rows shorter than the rows between them.
    constexpr int kRows = 5000;  // samples every 4th row
    std::vector<std::unique_ptr<TFileRecord>> records;
    QByteArray expected = "Name,Size\r\n";
    for (int i = 0; i < kRows; ++i) {
      const QByteArray name = QByteArray::number(i) + (i % 4 ? QByteArray(300, 'x') : "\xc3\xa9");
      records.push_back(MakeFileRecord("/d/" + name));
      records.back()->Size = i;
      expected += name + ',' + QByteArray::number(i) + "\r\n";
    }
    // The records are freed right after the copy, and both the CSV and the RTF are rendered after
    // that.
    const auto data = ClipboardOf(records, {fcName, fcSize}, QLocale::c());
    records.clear();
    QCOMPARE(data->data("text/csv"), expected);
    const QByteArray rtf = data->data("text/rtf");
    // 5001 rows: the header plus 5000 data rows.
    QCOMPARE(rtf.count("\\row\r\n"), kRows + 1);
    // The last data row must come out whole: its size cell, 4999, followed by the closing of the
    // row and the document.
    QVERIFY(rtf.endsWith("\\pard\\intbl 4999\\cell\r\n\\row\r\n}\r\n"));
  }

  // Names a spreadsheet would evaluate go out as text in every rendering, behind an apostrophe;
  // the numbers and dates beside them are untouched.
  void formulasStayText_data() {
    // Each row pairs a name with whether it must go out behind an apostrophe.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("marked");
    for (const QByteArray& name : HostileNames()) {
      QByteArray tag = name;
      // Escapes the tab, carriage return, line break and \x01 so the row names in the test output
      // are readable.
      tag.replace('\t', "\\t").replace('\r', "\\r").replace('\n', "\\n").replace('\x01', "\\x01");
      // Every hostile name must be marked.
      QTest::newRow(tag.constData()) << name << true;
    }
    // These names must stay unmarked: an equals sign that is not first, a leading apostrophe, a
    // full-width equals sign, a space before a letter, and a name of digits and dashes.
    QTest::newRow("equals inside") << QByteArray("a=1+2.txt") << false;
    QTest::newRow("apostrophe") << QByteArray("'quoted.txt") << false;
    QTest::newRow("full-width equals") << QByteArray(
                                              "\xef\xbc\x9d"
                                              "1+2.txt")
                                       << false;
    QTest::newRow("space before a letter") << QByteArray(" a.txt") << false;
    QTest::newRow("digits") << QByteArray("2024-06-15.txt") << false;
  }
  // Checks a single name, with a size and a date beside it, in all three renderings.
  void formulasStayText() {
    QFETCH(QByteArray, name);
    QFETCH(bool, marked);
    std::vector<std::unique_ptr<TFileRecord>> records;
    records.push_back(MakeFileRecord("/d/" + name));
    records.back()->Size = 12;
    records.back()->Modified = kHostileModified;
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale saved;
    QLocale::setDefault(us);
    const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    const auto data = ClipboardOf(records, {fcName, fcSize, fcModified}, us);
    // The expected name is the list's cell text, with an apostrophe in front only when it is
    // marked. The size stays "12" and the date keeps the list's text.
    const QStringList expected = {
        (marked ? QStringLiteral("'") : QString()) + TFileListModel::CellText(*records[0], fcName),
        QStringLiteral("12"), TFileListModel::CellText(*records[0], fcModified)};

    // Two lines, the header and one data row. A line break inside a name must not split the row.
    const QList<QStringList> csv = ParseCsv(data->data("text/csv"), u',');
    QCOMPARE(csv.size(), 2);
    QCOMPARE(csv[0], QStringList({"Name", "Size", "Modified"}));
    QCOMPARE(csv[1], expected);
    // HtmlRows skips the header, so exactly one row should come back.
    const QList<QStringList> html = HtmlRows(data->data("text/html"));
    QCOMPARE(html.size(), 1);
    QCOMPARE(html[0], expected);
    // Joins the cells with "|" to match the format that RtfCellsOfRow returns.
    QCOMPARE(RtfCellsOfRow(data->data("text/rtf"), 1), expected.join(u'|'));
  }

  // How a real spreadsheet reads the three renderings: LibreOffice opens the CSV with its
  // default options and the HTML and RTF with the filters its paste uses. No cell may come out
  // as a formula; sizes stay numbers, and dates stay dates where the reader detects them.
  void spreadsheetReadsNamesAsText() {
    // The test is skipped when no soffice program is found on the search path.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
      QSKIP("LibreOffice (soffice) is not installed: the spreadsheet check is skipped");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale saved;
    QLocale::setDefault(us);
    const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    std::vector<std::unique_ptr<TFileRecord>> records;
    const QList<QByteArray> names = HostileNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
      records.push_back(MakeFileRecord("/d/" + names[i]));
      // Each name gets its own size, 100 + i, so every row's number can be checked on its own.
      records.back()->Size = 100 + i;
      records.back()->Modified = kHostileModified;
    }
    const auto data = ClipboardOf(records, {fcName, fcSize, fcModified}, us);

    struct TReading {
      const char* File;
      const char* Format;
      const char* Filter;  // empty: what LibreOffice picks by itself
      bool DetectsDates;   // by default only its RTF import reads dates as dates
    };
    // The CSV is opened with LibreOffice's default choice of import filter, while HTML and RTF get
    // the filters named here. Only the RTF reading is expected to turn the date column into dates.
    const TReading readings[] = {{"list.csv", "text/csv", "", false},
                                 {"list.html", "text/html", "calc_HTML_WebQuery", false},
                                 {"list.rtf", "text/rtf", "Rich Text Format (StarCalc)", true}};
    for (const TReading& reading : readings) {
      QFile file(dir.filePath(reading.File));
      QVERIFY(file.open(QIODevice::WriteOnly));
      // Writes the format's bytes to the file and checks that all of them were written.
      QCOMPARE(file.write(data->data(reading.Format)), data->data(reading.Format).size());
      file.close();
      // Gives LibreOffice its own profile inside the temporary folder.
      QStringList arguments = {
          "-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
          "--headless", "--norestore"};
      // A filter is passed only when one is named.
      if (*reading.Filter) arguments << "--infilter=" + QString::fromLatin1(reading.Filter);
      // Converts the file to a flat OpenDocument spreadsheet in the same folder, for SheetRows to
      // read.
      arguments << "--convert-to"
                << "fods"
                << "--outdir" << dir.path() << file.fileName();
      QProcess office;
      office.setProcessChannelMode(QProcess::MergedChannels);
      office.start(soffice, arguments);
      // Waits up to three minutes and names the file if the conversion does not finish.
      QVERIFY2(office.waitForFinished(180000), reading.File);
      // On failure, shows the combined output of LibreOffice in the message.
      QVERIFY2(office.exitCode() == 0, office.readAll().constData());

      // LibreOffice names its output after the input's base name, so "list.rtf" becomes
      // "list.fods".
      const QString fods = dir.filePath(QString::fromLatin1(reading.File).section(u'.', 0, 0) +
                                        QStringLiteral(".fods"));
      const QList<QList<TSheetCell>> rows = SheetRows(fods);
      // One header row plus one row for each name.
      QCOMPARE(rows.size(), names.size() + 1);
      for (qsizetype i = 0; i < names.size(); ++i) {
        const QList<TSheetCell>& row = rows[i + 1];
        const QByteArray where = QByteArray(reading.File) + ": " + names[i];
        QVERIFY2(row.size() == 3, where);
        for (const TSheetCell& cell : row) QVERIFY2(!cell.Formula, where);
        QVERIFY2(row[0].ValueType == u"string", where);
        // The apostrophe must survive as part of the cell's text, which shows the name was read as
        // text.
        QVERIFY2(row[0].Text.startsWith(u'\''), where + " reads " + row[0].Text.toUtf8());
        // The size must come in as a number with the exact value given to the record.
        QVERIFY2(row[1].ValueType == u"float" && row[1].Value == QString::number(100 + i), where);
        // Date cells are checked only where the reader turns dates into dates, and only RTF does
        // by default.
        if (reading.DetectsDates) QVERIFY2(row[2].ValueType == u"date", where);
      }
    }
  }

  // Captions alone, with no rows, give no clipboard object.
  void nothingForNoRows() {
    TClipboardTable table;
    table.Captions = {QStringLiteral("Name")};
    QVERIFY(!MakeClipboardData(table));
  }
};

QTEST_MAIN(TClipboardFormatsTest)
#include "tst_clipboardformats.moc"
