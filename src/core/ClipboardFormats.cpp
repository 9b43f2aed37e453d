#include "core/ClipboardFormats.h"

#include <QDate>
#include <QThreadPool>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "core/FileColumns.h"
#include "core/FileRecord.h"
#include "core/FileTime.h"
#include "platform/LargeBuffers.h"

namespace {

// Column width in the RTF table, in twips (1/1440 inch): about 2.2 cm, wide enough to read.
constexpr int kRtfColumnWidth = 1250;

constexpr std::int64_t kMsPerDay = 86400000;

// How far ahead of the row being rendered its cells' data are fetched into the cache.
constexpr qsizetype kPrefetchRows = 8;

bool IsAscii(QByteArrayView text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::uint64_t any = 0;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    any |= word;
  }
  for (; p < end; ++p) any |= static_cast<unsigned char>(*p);
  return (any & 0x8080808080808080u) == 0;
}

// Whether the bytes are UTF-8 that reads the same through any decoder: well-formed (no overlong
// forms, no surrogates, nothing past U+10FFFF) and free of what a decoder might treat apart
// (noncharacters, the byte order mark). Such a name shows as its own bytes; any other goes
// through the list's decoding.
bool IsPlainUtf8(QByteArrayView text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080u) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    int length;
    char32_t cp;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      cp = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      cp = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end - p < length || p[1] < low || p[1] > high) return false;
    for (int i = 1; i < length; ++i) {
      if (i > 1 && (p[i] < 0x80 || p[i] > 0xBF)) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp == 0xFEFF || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return false;
    p += length;
  }
  return true;
}

// A table of QStrings as cells.
class TTableCells final : public TClipboardCells {
 public:
  explicit TTableCells(TClipboardTable table) : FTable(std::move(table)) {
    for (const QString& caption : FTable.Captions) FCaptions.push_back(caption.toUtf8());
  }
  int ColumnCount() const override { return int(FCaptions.size()); }
  qsizetype RowCount() const override { return FTable.Rows.size(); }
  QByteArrayView Caption(int column) const override { return FCaptions[std::size_t(column)]; }
  QByteArrayView Cell(qsizetype row, int column, QByteArray& scratch) const override {
    const QStringList& cells = FTable.Rows.at(row);
    scratch = column < cells.size() ? cells.at(column).toUtf8() : QByteArray();
    return scratch;
  }

 private:
  TClipboardTable FTable;
  std::vector<QByteArray> FCaptions;
};

// Appends to a QByteArray through a plain pointer: a rendering is tens of millions of small
// pieces, and QByteArray's own append checks sharing and room for every one of them. The
// array is sized ahead (its new bytes are not written until used) and cut to what was written
// when it is taken.
class TWriter {
 public:
  explicit TWriter(QByteArray& bytes)
      : FBytes(bytes), FData(bytes.data()), FUsed(bytes.size()), FCapacity(bytes.size()) {}
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;

  qsizetype Size() const { return FUsed; }
  QByteArray Take() {
    FBytes.resize(FUsed);
    FData = nullptr;
    FUsed = FCapacity = 0;
    return std::move(FBytes);
  }
  void Truncate(qsizetype size) { FUsed = std::min(FUsed, size); }
  void Reserve(qsizetype capacity) {
    if (capacity > FCapacity) Resize(capacity);
  }
  TWriter& operator+=(QByteArrayView text) {
    if (FCapacity - FUsed < text.size()) Grow(text.size());
    if (!text.isEmpty()) std::memcpy(FData + FUsed, text.data(), std::size_t(text.size()));
    FUsed += text.size();
    return *this;
  }
  template <std::size_t N>
  TWriter& operator+=(const char (&literal)[N]) {
    if (FCapacity - FUsed < qsizetype(N - 1)) Grow(N - 1);
    std::memcpy(FData + FUsed, literal, N - 1);
    FUsed += qsizetype(N - 1);
    return *this;
  }
  TWriter& operator+=(char c) {
    if (FCapacity == FUsed) Grow(1);
    FData[FUsed++] = c;
    return *this;
  }

 private:
  void Grow(qsizetype more) {
    Resize(std::max({FUsed + more, FCapacity + FCapacity / 2, qsizetype(4096)}));
  }
  void Resize(qsizetype capacity) {
    FBytes.resize(FUsed);
    FBytes.reserve(capacity);
    FBytes.resize(capacity);
    FData = FBytes.data();
    AdviseLargeBuffer(FData + FUsed, std::size_t(capacity - FUsed));
    FCapacity = capacity;
  }

  QByteArray& FBytes;
  char* FData;
  qsizetype FUsed;
  qsizetype FCapacity;
};

// Whether a spreadsheet reading the cell could take it for a formula: its first character,
// past any spaces and control characters (an HTML reader drops them, so " =1+2" turns into a
// live formula there), is "=", "+", "-" or "@", or it starts with a tab or a carriage return.
// Such a cell goes out with a leading apostrophe, the mark spreadsheets know for "this is
// text", so a file name can never run as a formula. The list's numbers and dates (sizes,
// digits, times as the locale writes them) and digests never start so: they stay numbers.
bool ReadsAsFormula(QByteArrayView text) {
  if (text.isEmpty()) return false;
  if (text[0] == '\t' || text[0] == '\r') return true;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) <= ' ') continue;
    return c == '=' || c == '+' || c == '-' || c == '@';
  }
  return false;
}

bool NeedsCsvQuotes(QByteArrayView text, QByteArrayView separator) {
  if (separator.size() != 1) {
    return text.contains(separator) || text.contains('"') || text.contains('\r') ||
           text.contains('\n');
  }
  const char sep = separator[0];
  for (const char c : text)
    if (c == sep || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

void AppendCsvField(TWriter& csv, QByteArrayView text, QByteArrayView separator) {
  const bool formula = ReadsAsFormula(text);
  if (!NeedsCsvQuotes(text, separator)) {
    if (formula) csv += '\'';
    csv += text;
    return;
  }
  csv += '"';
  if (formula) csv += '\'';
  qsizetype from = 0;
  for (qsizetype quote = text.indexOf('"'); quote >= 0; quote = text.indexOf('"', from)) {
    csv += text.sliced(from, quote + 1 - from);
    csv += '"';
    from = quote + 1;
  }
  csv += text.sliced(from);
  csv += '"';
}

// What QString::toHtmlEscaped escapes (& < > "), and the apostrophe.
void AppendHtmlText(TWriter& html, QByteArrayView text) {
  if (ReadsAsFormula(text)) html += "&#39;";
  qsizetype from = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    QByteArrayView entity;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '\'':
        entity = "&#39;";
        break;
      default:
        continue;
    }
    html += text.sliced(from, i - from);
    html += entity;
    from = i + 1;
  }
  html += text.sliced(from);
}

// RTF text in 7-bit form: the three control characters escaped, line breaks and tabs as their
// control words, everything else outside printable ASCII as \uN? (N a signed 16-bit UTF-16
// unit, "?" the fallback for readers without Unicode; surrogate pairs give two escapes).
void AppendRtfUnit(TWriter& rtf, char16_t unit) {
  if (unit == u'\\' || unit == u'{' || unit == u'}') {
    rtf += '\\';
    rtf += static_cast<char>(unit);
  } else if (unit == u'\t') {
    rtf += "\\tab ";
  } else if (unit == u'\n') {
    rtf += "\\line ";
  } else if (unit >= 0x20 && unit < 0x7F) {
    rtf += static_cast<char>(unit);
  } else {
    char number[8];
    const auto end =
        std::to_chars(number, number + sizeof number, int(static_cast<std::int16_t>(unit))).ptr;
    rtf += "\\u";
    rtf += QByteArrayView(number, end - number);
    rtf += '?';
  }
}

void AppendRtfText(TWriter& rtf, QByteArrayView utf8) {
  if (ReadsAsFormula(utf8)) rtf += '\'';
  if (IsAscii(utf8)) {
    // Runs of printable characters go in as they are, in one piece.
    qsizetype from = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
      const char c = utf8[i];
      if (c >= 0x20 && c < 0x7F && c != '\\' && c != '{' && c != '}') continue;
      rtf += utf8.sliced(from, i - from);
      AppendRtfUnit(rtf, char16_t(c));
      from = i + 1;
    }
    rtf += utf8.sliced(from);
    return;
  }
  // Cell texts are UTF-8 as QString::toUtf8 writes it or as IsPlainUtf8 accepts it: decode it
  // straight to UTF-16 units.
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* const end = p + utf8.size();
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      AppendRtfUnit(rtf, lead);
      ++p;
      continue;
    }
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (end - p < length) break;
    char32_t cp = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    p += length;
    if (cp >= 0x10000) {
      AppendRtfUnit(rtf, char16_t(0xD800 + ((cp - 0x10000) >> 10)));
      AppendRtfUnit(rtf, char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      AppendRtfUnit(rtf, char16_t(cp));
    }
  }
}

// As TFileRecord::Hash writes it.
QByteArrayView Hex(const std::array<std::uint8_t, 16>& digest, QByteArray& scratch) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  scratch.resize(32);
  char* out = scratch.data();
  for (const std::uint8_t byte : digest) {
    *out++ = kDigits[byte >> 4];
    *out++ = kDigits[byte & 0x0F];
  }
  return scratch;
}

// Renders `rows` rows into one buffer that is allocated about once: the size of the whole is
// guessed from rows spread over the table (a sorted list puts alike names together), rendered
// and then taken back, so a rendering of hundreds of megabytes is not copied as it grows.
template <class TAppendRow>
void AppendRows(TWriter& out, qsizetype rows, TAppendRow&& appendRow) {
  constexpr qsizetype kSampleRows = 1024;
  if (rows > 4 * kSampleRows) {
    const qsizetype start = out.Size();
    for (qsizetype i = 0; i < kSampleRows; ++i) appendRow(i * (rows / kSampleRows));
    const double perRow = double(out.Size() - start) / double(kSampleRows);
    out.Truncate(start);
    out.Reserve(start + qsizetype(perRow * double(rows) * 1.1) + 65536);
  }
  for (qsizetype row = 0; row < rows; ++row) appendRow(row);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

// The date cells of a rendering, as DateTimeText writes them but without asking the locale a
// million times: a date's text depends on its day only, and the time's on its second when the
// time format shows no fraction of a second. Both are kept in tables of short texts held in
// place, so that a lookup touches one cache line.
class TClipboardRows::TTimeTexts {
 public:
  explicit TTimeTexts(const QLocale& locale)
      : FLocale(locale),
        FDateFormat(DateFormatWithFullYear(locale)),
        FTimeFormat(TimeFormatWithoutZone(locale)),
        FBySecond(!FTimeFormat.contains(u'z')) {
    if (FBySecond) {
      FDays.resize(kDaySlots);
      FSeconds.resize(86400);
    }
  }

  QByteArrayView Text(std::int64_t ms, QByteArray& scratch) {
    if (ms == kUnknownTime) return {};
    if (!FBySecond) return Slow(ms, scratch);
    const std::int64_t day = FloorDiv(ms, kMsPerDay);
    const std::int64_t msOfDay = ms - day * kMsPerDay;
    TDay& slot = DaySlot(day);
    if (slot.Text.Size == kUnset || slot.Day != day) {
      slot.Text.Set(FLocale.toString(QDate(1970, 1, 1).addDays(day), FDateFormat).toUtf8());
      slot.Day = day;
    }
    if (slot.Text.Size == kTooLong) return Slow(ms, scratch);
    if (msOfDay == 0) return slot.Text.View();
    TShortText& time = FSeconds[std::size_t(msOfDay / 1000)];
    if (time.Size == kUnset)
      time.Set(
          FLocale.toString(QTime::fromMSecsSinceStartOfDay(int(msOfDay)), FTimeFormat).toUtf8());
    if (time.Size == kTooLong) return Slow(ms, scratch);
    scratch.resize(slot.Text.Size + 1 + time.Size);
    char* out = scratch.data();
    std::memcpy(out, slot.Text.Bytes, slot.Text.Size);
    out[slot.Text.Size] = ' ';
    std::memcpy(out + slot.Text.Size + 1, time.Bytes, time.Size);
    return scratch;
  }

  // The two tables are too large to stay in the cache, and a sorted list visits them at random.
  void Prefetch(std::int64_t ms) {
    if (!FBySecond || ms == kUnknownTime) return;
    const std::int64_t day = FloorDiv(ms, kMsPerDay);
    __builtin_prefetch(&DaySlot(day));
    __builtin_prefetch(&FSeconds[std::size_t((ms - day * kMsPerDay) / 1000)]);
  }

 private:
  static constexpr std::uint8_t kUnset = 0xFF;
  static constexpr std::uint8_t kTooLong = 0xFE;
  // Direct-mapped by the day's low 16 bits: no two days less than 179 years apart share a
  // slot, so a list's dates are looked up in the locale about once each.
  static constexpr std::size_t kDaySlots = std::size_t(1) << 16;
  struct TShortText {
    std::uint8_t Size = kUnset;
    char Bytes[31];
    void Set(const QByteArray& text) {
      if (text.size() > qsizetype(sizeof Bytes)) {
        Size = kTooLong;
        return;
      }
      std::memcpy(Bytes, text.constData(), std::size_t(text.size()));
      Size = std::uint8_t(text.size());
    }
    QByteArrayView View() const { return QByteArrayView(Bytes, Size); }
  };
  struct TDay {
    std::int64_t Day = 0;
    TShortText Text;
  };

  TDay& DaySlot(std::int64_t day) { return FDays[std::size_t(day) & (kDaySlots - 1)]; }
  QByteArrayView Slow(std::int64_t ms, QByteArray& scratch) const {
    scratch = DateTimeText(ms, FLocale).toUtf8();
    return scratch;
  }

  QLocale FLocale;
  QString FDateFormat;
  QString FTimeFormat;
  bool FBySecond;
  std::vector<TDay> FDays;
  std::vector<TShortText> FSeconds;  // by second of the day
};

TClipboardRows::TClipboardRows(std::span<const TFileRecord* const> records,
                               std::vector<int> columns, const QStringList& captions,
                               const QLocale& locale)
    : FRowCount(qsizetype(records.size())), FColumns(std::move(columns)), FLocale(locale) {
  for (std::size_t i = 0; i < FColumns.size(); ++i)
    FCaptions.push_back(qsizetype(i) < captions.size() ? captions[qsizetype(i)].toUtf8()
                                                       : QByteArray());
  auto shown = [this](int column) {
    return std::find(FColumns.begin(), FColumns.end(), column) != FColumns.end();
  };
  const bool nameOrType = shown(fcName) || shown(fcType);
  const bool path = nameOrType || shown(fcPath);
  const bool size = shown(fcSize);
  const std::array<bool, 4> times = {shown(fcCreated), shown(fcModified), shown(fcAccessed),
                                     shown(fcTaken)};
  const bool hash = shown(fcHash);
  const bool group = shown(fcGroup);
  const std::size_t count = records.size();
  auto reserve = [count](auto& values) {
    values.reserve(count);
    AdviseLargeBuffer(values.data(), values.capacity() * sizeof(values[0]));
  };
  if (path) reserve(FPaths);
  if (nameOrType) reserve(FNameExtStarts);
  if (size) reserve(FSizes);
  if (group) {
    reserve(FCopyGroups);
    FKeptInGroup.reserve(count);
  }
  for (std::size_t t = 0; t < times.size(); ++t)
    if (times[t]) reserve(FTimes[t]);
  // One pass over the records, which lie scattered in memory once the list is sorted: fetch a
  // record a few rows ahead of its use.
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(records[i + kAhead]);
    // Sharing a path writes its reference count: fetch that too, once the record is in.
    if (path && i + kAhead / 2 < count)
      __builtin_prefetch(records[i + kAhead / 2]->Path.constData(), 1);
    const TFileRecord& record = *records[i];
    if (path) FPaths.push_back(record.Path);
    if (nameOrType)
      FNameExtStarts.push_back(std::uint32_t(record.NameStart) | std::uint32_t(record.ExtStart)
                                                                     << 16);
    if (size) FSizes.push_back(record.Size);
    if (times[0]) FTimes[0].push_back(record.Created);
    if (times[1]) FTimes[1].push_back(record.Modified);
    if (times[2]) FTimes[2].push_back(record.Accessed);
    if (times[3]) FTimes[3].push_back(record.Taken().value_or(kUnknownTime));
    if (group) {
      FCopyGroups.push_back(record.CopyGroup);
      FKeptInGroup.push_back(record.KeptInGroup);
    }
    if (hash && record.HasDigest()) {
      FDigestRows.push_back(std::uint32_t(i));
      FDigests.push_back(record.Digest());
    }
  }
}

TClipboardRows::~TClipboardRows() = default;

QByteArrayView TClipboardRows::Caption(int column) const { return FCaptions[std::size_t(column)]; }

QByteArrayView TClipboardRows::Cell(qsizetype row, int column, QByteArray& scratch) const {
  const std::size_t r = std::size_t(row);
  // File names are kept as the bytes the file system gave; the cell shows them as the list
  // does. ASCII needs no decoding.
  auto display = [&scratch](QByteArrayView bytes) -> QByteArrayView {
    if (IsPlainUtf8(bytes)) return bytes;
    scratch = DisplayTextOf(bytes).toUtf8();
    return scratch;
  };
  auto timeText = [&](int which) {
    if (!FTimeTexts) FTimeTexts = std::make_unique<TTimeTexts>(FLocale);
    return FTimeTexts->Text(FTimes[std::size_t(which)][r], scratch);
  };
  switch (FColumns[std::size_t(column)]) {
    case fcName: {
      const QByteArray& path = FPaths[r];
      const qsizetype start = qsizetype(FNameExtStarts[r] & 0xFFFF);
      return display(QByteArrayView(path).sliced(start));
    }
    case fcType: {
      const QByteArray& path = FPaths[r];
      const qsizetype start = qsizetype(FNameExtStarts[r] >> 16);
      return display(QByteArrayView(path).sliced(start));
    }
    case fcSize: {
      scratch.resize(24);
      const auto end =
          std::to_chars(scratch.data(), scratch.data() + scratch.size(), FSizes[r]).ptr;
      return QByteArrayView(scratch.constData(), end - scratch.constData());
    }
    case fcCreated:
      return timeText(0);
    case fcModified:
      return timeText(1);
    case fcAccessed:
      return timeText(2);
    case fcTaken:
      return timeText(3);
    case fcHash:
      if (const auto* digest = DigestOf(r)) return Hex(*digest, scratch);
      return {};
    case fcGroup:
      return CopyGroupText(FCopyGroups[r], FKeptInGroup[r], scratch);
    case fcPath:
      return display(FPaths[r]);
    default:
      return {};
  }
}

const std::array<std::uint8_t, 16>* TClipboardRows::DigestOf(std::size_t row) const {
  // The renderings ask row after row: walk on from the last answer, search only when sent back.
  std::size_t k = FDigestCursor;
  if (k > FDigestRows.size() || (k > 0 && FDigestRows[k - 1] >= row)) {
    k = std::size_t(std::lower_bound(FDigestRows.begin(), FDigestRows.end(), row) -
                    FDigestRows.begin());
  } else {
    while (k < FDigestRows.size() && FDigestRows[k] < row) ++k;
  }
  FDigestCursor = k;
  return k < FDigestRows.size() && FDigestRows[k] == row ? &FDigests[k] : nullptr;
}

void TClipboardRows::Prefetch(qsizetype row) const {
  if (row >= FRowCount) return;
  const std::size_t r = std::size_t(row);
  if (!FPaths.empty()) __builtin_prefetch(FPaths[r].constData());
  if (!FTimeTexts) return;
  for (const auto& times : FTimes)
    if (!times.empty()) FTimeTexts->Prefetch(times[r]);
}

void TClipboardRows::DropCaches() const {
  FTimeTexts.reset();
  FDigestCursor = 0;
}

std::size_t TClipboardRows::SnapshotBytes() const {
  std::size_t bytes =
      FPaths.capacity() * sizeof(QByteArray) + FNameExtStarts.capacity() * sizeof(std::uint32_t) +
      FSizes.capacity() * sizeof(std::int64_t) + FDigests.capacity() * sizeof(FDigests[0]) +
      FDigestRows.capacity() * sizeof(std::uint32_t) +
      FCopyGroups.capacity() * sizeof(std::int32_t) + FKeptInGroup.capacity() / 8;
  for (const auto& times : FTimes) bytes += times.capacity() * sizeof(std::int64_t);
  return bytes;
}

QChar CsvSeparatorFor(const QLocale& locale) {
  return locale.decimalPoint() == QStringLiteral(",") ? u';' : u',';
}

QByteArray MakeCsv(const TClipboardCells& cells, QChar separator) {
  const QByteArray sep = QString(separator).toUtf8();
  const int columns = cells.ColumnCount();
  QByteArray bytes;
  TWriter csv(bytes);
  for (int c = 0; c < columns; ++c) {
    if (c > 0) csv += sep;
    AppendCsvField(csv, cells.Caption(c), sep);
  }
  csv += "\r\n";
  QByteArray scratch;
  AppendRows(csv, cells.RowCount(), [&](qsizetype row) {
    cells.Prefetch(row + kPrefetchRows);
    for (int c = 0; c < columns; ++c) {
      if (c > 0) csv += sep;
      AppendCsvField(csv, cells.Cell(row, c, scratch), sep);
    }
    csv += "\r\n";
  });
  cells.DropCaches();
  return csv.Take();
}

QByteArray MakeHtml(const TClipboardCells& cells) {
  const int columns = cells.ColumnCount();
  QByteArray bytes;
  TWriter html(bytes);
  html +=
      "<html><head><meta charset=\"utf-8\"></head><body>\r\n"
      "<table border=\"1\" style=\"border-collapse:collapse;white-space:pre\">\r\n<tr>";
  for (int c = 0; c < columns; ++c) {
    html += "<th>";
    AppendHtmlText(html, cells.Caption(c));
    html += "</th>";
  }
  html += "</tr>\r\n";
  QByteArray scratch;
  AppendRows(html, cells.RowCount(), [&](qsizetype row) {
    cells.Prefetch(row + kPrefetchRows);
    html += "<tr>";
    for (int c = 0; c < columns; ++c) {
      html += "<td>";
      AppendHtmlText(html, cells.Cell(row, c, scratch));
      html += "</td>";
    }
    html += "</tr>\r\n";
  });
  html += "</table>\r\n</body></html>\r\n";
  cells.DropCaches();
  return html.Take();
}

QByteArray MakeRtf(const TClipboardCells& cells) {
  const int columns = cells.ColumnCount();
  // Every row, the header's too, starts with the same table row definition.
  QByteArray rowStart = "\\trowd\\trgaph60";
  for (int c = 1; c <= columns; ++c)
    rowStart += "\\cellx" + QByteArray::number(c * kRtfColumnWidth);
  rowStart += "\r\n";
  QByteArray bytes;
  TWriter rtf(bytes);
  rtf += "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\uc1\\fs18\r\n";
  rtf += rowStart;
  for (int c = 0; c < columns; ++c) {
    rtf += "\\pard\\intbl\\b ";
    AppendRtfText(rtf, cells.Caption(c));
    rtf += "\\b0\\cell\r\n";
  }
  rtf += "\\row\r\n";
  QByteArray scratch;
  AppendRows(rtf, cells.RowCount(), [&](qsizetype row) {
    cells.Prefetch(row + kPrefetchRows);
    rtf += rowStart;
    for (int c = 0; c < columns; ++c) {
      rtf += "\\pard\\intbl ";
      AppendRtfText(rtf, cells.Cell(row, c, scratch));
      rtf += "\\cell\r\n";
    }
    rtf += "\\row\r\n";
  });
  rtf += "}\r\n";
  cells.DropCaches();
  return rtf.Take();
}

QByteArray MakeCsv(const TClipboardTable& table, QChar separator) {
  return MakeCsv(TTableCells(table), separator);
}
QByteArray MakeHtml(const TClipboardTable& table) { return MakeHtml(TTableCells(table)); }
QByteArray MakeRtf(const TClipboardTable& table) { return MakeRtf(TTableCells(table)); }

TClipboardMimeData::TClipboardMimeData(std::unique_ptr<const TClipboardCells> cells,
                                       QChar separator)
    : FCells(std::move(cells)), FSeparator(separator) {}

TClipboardMimeData::~TClipboardMimeData() {
  // The clipboard drops its old object inside the next copy: letting go of a million rows
  // (a reference per shared path, a rendering of hundreds of megabytes) would stall that
  // command, so a large one is freed on a pool thread. The cells are no longer read by anyone,
  // and the paths they share with the list count their references atomically.
  constexpr qsizetype kFreeInlineRows = 100000;
  QThreadPool* pool = QThreadPool::globalInstance();
  if (pool == nullptr || !FCells || FCells->RowCount() < kFreeInlineRows) return;
  const TClipboardCells* cells = FCells.release();
  pool->start([cells, held = std::exchange(FHeld, QByteArray())] { delete cells; });
}

QStringList TClipboardMimeData::formats() const {
  return {QStringLiteral("text/csv"), QStringLiteral("text/html"), QStringLiteral("text/rtf"),
          QStringLiteral("application/rtf"), QStringLiteral("text/plain")};
}

bool TClipboardMimeData::hasFormat(const QString& mimeType) const {
  return formats().contains(mimeType);
}

QVariant TClipboardMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
  TRendering kind = crNone;
  if (mimeType == u"text/csv" || mimeType == u"text/plain")
    kind = crCsv;
  else if (mimeType == u"text/html")
    kind = crHtml;
  else if (mimeType == u"text/rtf" || mimeType == u"application/rtf")
    kind = crRtf;
  if (kind == crNone) return QMimeData::retrieveData(mimeType, type);
  if (kind != FHeldKind) {
    // Let go of the last rendering before making the next: a million rows in two renderings
    // at once would double the memory for nothing.
    FHeld = QByteArray();
    FHeldKind = crNone;
    switch (kind) {
      case crCsv:
        FHeld = MakeCsv(*FCells, FSeparator);
        break;
      case crHtml:
        FHeld = MakeHtml(*FCells);
        break;
      case crRtf:
        FHeld = MakeRtf(*FCells);
        break;
      case crNone:
        break;
    }
    FHeldKind = kind;
  }
  return FHeld;
}

std::unique_ptr<QMimeData> MakeClipboardData(std::unique_ptr<const TClipboardCells> cells,
                                             const QLocale& locale) {
  if (!cells || cells->RowCount() == 0) return nullptr;
  return std::make_unique<TClipboardMimeData>(std::move(cells), CsvSeparatorFor(locale));
}

std::unique_ptr<QMimeData> MakeClipboardData(const TClipboardTable& table, const QLocale& locale) {
  if (table.Rows.isEmpty()) return nullptr;
  return MakeClipboardData(std::make_unique<TTableCells>(table), locale);
}
