#include "core/TakenDate.h"

#include "core/FileRecord.h"
#include "platform/PictureMetadata.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QString>

#include <array>

namespace {

// Wall-clock fields as the "as if UTC" milliseconds; none when they name no real moment.
std::optional<std::int64_t> WallClockMs(int year, int month, int day, int hour, int minute,
                                        int second) {
  // Years outside this range in a name are counters or serial numbers, not dates.
  if (year < 1900 || year > 2099) return std::nullopt;
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
}

struct TNamePattern {
  const char* Example;
  const char* Expression;  // captures year, month, day and, when HasTime, hour, minute, second
  bool HasTime;
};

// Tried in order: the patterns with a time before those with a date alone, so that a name with
// both gives its time. A date is never read out of a longer run of digits.
constexpr std::array<TNamePattern, 4> kNamePatterns = {{
    // IMG_20240212_101500.jpg, VID_20240212_101500.mp4, PXL_20240212_101500123.jpg,
    // 20240212_101500.jpg: digits of the date, then of the time (a Pixel adds milliseconds).
    {"IMG_20240212_101500.jpg",
     R"((?<!\d)(\d{4})(\d{2})(\d{2})[_-](\d{2})(\d{2})(\d{2})\d{0,3}(?!\d))", true},
    // 2024-02-12 10.15.00.jpg, Screenshot_2024-02-12-10-15-00.png,
    // Screenshot 2024-02-12 at 10.15.00.png, 2024-02-12T10:15:00.
    {"2024-02-12 10.15.00.jpg",
     R"((?<!\d)(\d{4})-(\d{2})-(\d{2})(?:[ _T-]|\s+at\s+)(\d{2})[.:-](\d{2})[.:-](\d{2})(?!\d))",
     true},
    // IMG-20240212-WA0001.jpg (a messenger keeps the day only), scan_20240212.png.
    {"IMG-20240212-WA0001.jpg", R"((?<!\d)(\d{4})(\d{2})(\d{2})(?!\d))", false},
    // 2024-02-12.jpg, Holiday 2024_02_12.png.
    {"2024-02-12.jpg", R"((?<!\d)(\d{4})([-_.])(\d{2})\2(\d{2})(?!\d))", false},
}};

}  // namespace

std::optional<std::int64_t> TakenFromFileName(QByteArrayView name) {
  static const auto expressions = [] {
    std::array<QRegularExpression, kNamePatterns.size()> compiled;
    for (std::size_t i = 0; i < kNamePatterns.size(); ++i) {
      compiled[i] = QRegularExpression(QString::fromLatin1(kNamePatterns[i].Expression),
                                       QRegularExpression::CaseInsensitiveOption);
      compiled[i].optimize();
    }
    return compiled;
  }();
  // Only ASCII digits and separators matter: Latin-1 keeps every byte as one character.
  const QString text = QString::fromLatin1(name);
  for (std::size_t i = 0; i < kNamePatterns.size(); ++i) {
    QRegularExpressionMatchIterator matches = expressions[i].globalMatch(text);
    while (matches.hasNext()) {
      const QRegularExpressionMatch m = matches.next();
      // The last pattern captures its separator as group 2.
      const bool separatorCaptured = i == 3;
      const int year = m.captured(1).toInt();
      const int month = m.captured(2 + separatorCaptured).toInt();
      const int day = m.captured(3 + separatorCaptured).toInt();
      const bool hasTime = kNamePatterns[i].HasTime;
      const auto ms =
          WallClockMs(year, month, day, hasTime ? m.captured(4).toInt() : 12,
                      hasTime ? m.captured(5).toInt() : 0, hasTime ? m.captured(6).toInt() : 0);
      if (ms) return ms;
    }
  }
  return std::nullopt;
}

std::optional<std::int64_t> TakenFromMetadataText(QByteArrayView text) {
  text = text.trimmed();
  // "YYYY:MM:DD hh:mm:ss" is 19 characters; whatever follows (sub-seconds, a zone) is ignored:
  // the time stays as the camera wrote it.
  if (text.size() < 19) return std::nullopt;
  const auto digits = [&](qsizetype from, qsizetype count) -> int {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') return -1;
      value = value * 10 + (c - '0');
    }
    return value;
  };
  const auto dateSeparator = [&](qsizetype at) { return text[at] == ':' || text[at] == '-'; };
  if (!dateSeparator(4) || !dateSeparator(7) || (text[10] != ' ' && text[10] != 'T') ||
      text[13] != ':' || text[16] != ':')
    return std::nullopt;
  const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  const int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  return WallClockMs(year, month, day, hour, minute, second);
}

std::int64_t TimelineTakenDate(const TFileRecord& record) {
  return record.Taken().value_or(record.Modified);
}

TTakenFound FindTaken(const QByteArray& path, QByteArrayView name) {
  if (const auto text = ReadMetadataDateText(path))
    if (const auto ms = TakenFromMetadataText(*text)) return {tkExif, ms};
  if (const auto ms = TakenFromFileName(name)) return {tkFileName, ms};
  return {};
}
