#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QList>
#include <QLocale>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct TFileRecord;

// The renderings of "List to Clipboard": a table of cell texts (the captions of the visible
// columns in display order, then one row of texts per selected row, rows in list order) made
// into CSV, HTML and RTF, and the clipboard object that offers all of them.
//
// Every rendering shows each text exactly: whatever means something in a format (separators
// and quotes in CSV, markup characters in HTML, braces and backslashes in RTF) is escaped, and
// text beyond ASCII survives (UTF-8 in CSV and HTML, \uN escapes in RTF). A cell that a
// spreadsheet would take for a formula (a name such as "=1+2.txt") gets a leading apostrophe in
// every rendering, so that pasting or opening the list never runs one.
//
// Budgets: a copy of a million rows must not stall the window, so the command only takes a
// compact snapshot of the rows (TClipboardRows, tens of bytes a row) and the clipboard object
// renders a format when a program asks for it, straight into UTF-8 bytes, in about a second or
// two for a million rows. It holds one rendering at a time.

// The cells that the renderings read, one at a time, as UTF-8 text.
class TClipboardCells {
 public:
  virtual ~TClipboardCells() = default;
  virtual int ColumnCount() const = 0;
  virtual qsizetype RowCount() const = 0;
  virtual QByteArrayView Caption(int column) const = 0;
  // The text of a cell. The view may point into `scratch`, and stays valid until the next call
  // with the same scratch.
  virtual QByteArrayView Cell(qsizetype row, int column, QByteArray& scratch) const = 0;
  // Frees what was kept only to speed up one rendering.
  virtual void DropCaches() const {}
  // A hint that the row will be read soon; rows past the end are ignored.
  virtual void Prefetch(qsizetype /*row*/) const {}
};

struct TClipboardTable {
  QStringList Captions;
  QList<QStringList> Rows;  // each as long as Captions
};

// The selected rows as they are at the copy, independent of the records afterwards: a listing
// may free the records while the clipboard still offers the rows. Keeps only what the shown
// columns need: the path (shared with the record, not copied) for the name, type and path, and
// the plain values of the other columns; their texts are made while rendering.
class TClipboardRows final : public TClipboardCells {
 public:
  // `columns` are the list's columns in display order (TFileListColumn), `captions` their
  // captions; dates are written in `locale`, as the list writes them.
  TClipboardRows(std::span<const TFileRecord* const> records, std::vector<int> columns,
                 const QStringList& captions, const QLocale& locale = QLocale());
  ~TClipboardRows() override;

  int ColumnCount() const override { return int(FColumns.size()); }
  qsizetype RowCount() const override { return FRowCount; }
  QByteArrayView Caption(int column) const override;
  QByteArrayView Cell(qsizetype row, int column, QByteArray& scratch) const override;
  void DropCaches() const override;
  void Prefetch(qsizetype row) const override;
  // The bytes the snapshot holds beyond the paths it shares with the records.
  std::size_t SnapshotBytes() const;

 private:
  class TTimeTexts;
  const std::array<std::uint8_t, 16>* DigestOf(std::size_t row) const;
  qsizetype FRowCount = 0;
  std::vector<int> FColumns;
  std::vector<QByteArray> FCaptions;
  std::vector<QByteArray> FPaths;             // when the name, type or path is shown
  std::vector<std::uint32_t> FNameExtStarts;  // NameStart | ExtStart << 16, with the name or type
  std::vector<std::int64_t> FSizes;
  std::array<std::vector<std::int64_t>, 4> FTimes;  // created, modified, accessed, taken
  // The digests of the rows that have one, and those rows, ascending.
  std::vector<std::uint32_t> FDigestRows;
  std::vector<std::array<std::uint8_t, 16>> FDigests;
  mutable std::size_t FDigestCursor = 0;
  std::vector<std::int32_t> FCopyGroups;  // with the group: the record's CopyGroup
  std::vector<bool> FKeptInGroup;
  QLocale FLocale;
  mutable std::unique_ptr<TTimeTexts> FTimeTexts;
};

// The CSV field separator: ";" where the locale writes decimals with a comma (so numbers and
// fields do not clash in a spreadsheet of that locale), else ",".
QChar CsvSeparatorFor(const QLocale& locale);

// UTF-8 text: the caption line, then one line per row, each ended by CR LF. A field that holds
// the separator, a double quote, CR or LF is put in double quotes, inner quotes doubled.
QByteArray MakeCsv(const TClipboardCells& cells, QChar separator);
QByteArray MakeCsv(const TClipboardTable& table, QChar separator);
// A UTF-8 HTML document with one table: a header row, then the rows. Cells keep their spaces.
QByteArray MakeHtml(const TClipboardCells& cells);
QByteArray MakeHtml(const TClipboardTable& table);
// An RTF document (7-bit text) with one table: a bold header row, then the rows.
QByteArray MakeRtf(const TClipboardCells& cells);
QByteArray MakeRtf(const TClipboardTable& table);

// The clipboard object: text/csv, text/html, text/rtf, application/rtf, and text/plain (the CSV
// text), each rendered when asked for. It owns its cells, so it stays valid after the list and
// the window are gone, as the clipboard may keep it for as long as the program runs. Holds the
// last rendering asked for only (CSV and plain text, and the two RTF types, share one).
class TClipboardMimeData final : public QMimeData {
 public:
  TClipboardMimeData(std::unique_ptr<const TClipboardCells> cells, QChar separator);
  ~TClipboardMimeData() override;
  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  enum TRendering { crNone, crCsv, crHtml, crRtf };
  std::unique_ptr<const TClipboardCells> FCells;
  QChar FSeparator;
  mutable TRendering FHeldKind = crNone;
  mutable QByteArray FHeld;
};

// None for cells without rows: the clipboard is then left as it is.
std::unique_ptr<QMimeData> MakeClipboardData(std::unique_ptr<const TClipboardCells> cells,
                                             const QLocale& locale = QLocale());
std::unique_ptr<QMimeData> MakeClipboardData(const TClipboardTable& table,
                                             const QLocale& locale = QLocale());
