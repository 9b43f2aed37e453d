/*
 * Checks that VisibleText marks the characters that could hide or disguise part of a file name.
 * Line feed, carriage return and tab become backslash escapes. Other C0 and C1 controls, DEL,
 * bidirectional embeddings, overrides, isolates, direction marks and line or paragraph separators
 * become <U+XXXX>. All other text stays as it is, and text that needs no change comes back without
 * a copy.
 */
#include "core/VisibleText.h"

#include <QtTest>

class TVisibleTextTest : public QObject {
  Q_OBJECT

 private slots:
  void marksWhatWouldHide_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    auto row = [](const char* tag, const char16_t* name, const char16_t* shown) {
      QTest::newRow(tag) << QString::fromUtf16(name) << QString::fromUtf16(shown);
    };
    row("plain", u"photo.png", u"photo.png");
    // The override would show the rest reversed, so the name could pass for another file type;
    // marking it shows the true order.
    row("right-to-left override posing as a picture", u"\u202Egnp.exe", u"<U+202E>gnp.exe");
    row("line feed", u"first\nsecond.txt", u"first\\nsecond.txt");
    row("carriage return and tab", u"a\rb\tc", u"a\\rb\\tc");
    // Only the escape character is marked; the [31m after it is plain text and stays.
    row("other C0 characters", u"\x01x\x1b[31m", u"<U+0001>x<U+001B>[31m");
    row("DEL and C1", u"a\x7f\x85\x9b", u"a<U+007F><U+0085><U+009B>");
    row("embeddings and their end", u"\u202Aa\u202Bb\u202C\u202D",
        u"<U+202A>a<U+202B>b<U+202C><U+202D>");
    row("isolates", u"\u2066\u2067\u2068\u2069", u"<U+2066><U+2067><U+2068><U+2069>");
    row("direction marks", u"\u200E\u200F\u061C.txt", u"<U+200E><U+200F><U+061C>.txt");
    row("line and paragraph separators", u"a\u2028b\u2029", u"a<U+2028>b<U+2029>");
    row("at the end", u"report.pdf\n", u"report.pdf\\n");
    // Letters of right-to-left scripts, other scripts, emoji and the neighbours of the marked
    // ranges are text and stay.
    row("kept",
        u"\u05E9\u05DC\u05D5\u05DD caf\u00E9 \u65E5\u672C \U0001F600 \u00A0\u202F\u206A a\\nb",
        u"\u05E9\u05DC\u05D5\u05DD caf\u00E9 \u65E5\u672C \U0001F600 \u00A0\u202F\u206A a\\nb");
    // Empty input gives empty output.
    row("empty", u"", u"");
  }
  void marksWhatWouldHide() {
    QFETCH(QString, name);
    // QTEST fetches the "shown" column itself and compares it with the result.
    QTEST(VisibleText(name), "shown");
  }

  void unchangedTextIsNotCopied() {
    const QString name = QStringLiteral("holiday 2024.jpg").repeated(3);
    // Equal data pointers prove the result shares the input's storage.
    QCOMPARE(VisibleText(name).constData(), name.constData());
  }
};

// The functions tested need no application object.
QTEST_APPLESS_MAIN(TVisibleTextTest)
#include "tst_visibletext.moc"
