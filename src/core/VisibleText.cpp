/*
 * Makes control, line-separator and bidirectional-formatting characters visible. Text with none of
 * them comes back unchanged. Otherwise newline, return and tab become backslash escapes, and the
 * other marked characters become <U+XXXX>.
 */
#include "core/VisibleText.h"

namespace {

bool NeedsMark(char16_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
         c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString VisibleText(const QString& text) {
  qsizetype first = 0;
  while (first < text.size() && !NeedsMark(text[first].unicode())) ++first;
  // This pre-scan returns the common case without building a new string.
  if (first == text.size()) return text;

  QString shown = text.left(first);
  shown.reserve(text.size() + 16);
  for (qsizetype i = first; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (!NeedsMark(c)) {
      shown.append(QChar(c));
    } else if (c == u'\n') {
      shown.append(u"\\n");
    } else if (c == u'\r') {
      shown.append(u"\\r");
    } else if (c == u'\t') {
      shown.append(u"\\t");
    } else {
      // toUpper applies to the whole tag, so 0x202e gives <U+202E>.
      shown.append(QStringLiteral("<U+%1>").arg(int(c), 4, 16, QLatin1Char('0')).toUpper());
    }
  }
  return shown;
}
