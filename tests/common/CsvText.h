#pragma once

// Reads CSV text back as a spreadsheet would split it, so tests can check the clipboard's CSV
// field by field rather than byte by byte.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The rows of CSV text as the clipboard holds it: CR LF line ends, fields in double quotes
// where they hold the separator, a quote or a line break, inner quotes doubled.
inline QList<QStringList> ParseCsv(const QByteArray& csv, QChar separator) {
  const QString text = QString::fromUtf8(csv);
  QList<QStringList> rows;
  QStringList row;
  QString field;
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c != u'"')
        field += c;
      else if (i + 1 < text.size() && text[i + 1] == u'"')
        field += text[++i];
      else
        quoted = false;
    } else if (c == u'"') {
      quoted = true;
    } else if (c == separator) {
      row << std::exchange(field, QString());
    } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      row << std::exchange(field, QString());
      rows << std::exchange(row, QStringList());
      ++i;
    } else {
      field += c;
    }
  }
  return rows;
}
