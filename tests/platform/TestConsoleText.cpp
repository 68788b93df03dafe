// Outside text on a console line: escaped so it can neither fake lines nor drive the terminal, and cut
// so one line stays a line.

#include "platform/ConsoleText.h"

#include <QtTest>

class TestConsoleText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void escapedAndCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("printed");
        const qsizetype max = 1000; // characters of outside text a console line carries
        QTest::newRow("plain") << "서버 공지: 안내 <b>" << "서버 공지: 안내 <b>";
        QTest::newRow("ESC") << "a\x1b[2Jb" << "a\\x1b[2Jb";
        QTest::newRow("OSC title") << "a\x1b]0;title\ab" << "a\\x1b]0;title\\x07b";
        QTest::newRow("CR, LF") << "a\r\nforged" << "a\\x0d\\x0aforged";
        QTest::newRow("C1 CSI") << QString::fromUtf16(u"a\u009b31mb") << "a\\x9b31mb";
        QTest::newRow("bidi override and isolate") << QString::fromUtf16(u"a\u202eb\u2066c") << "a\\u202eb\\u2066c";
        QTest::newRow("line and paragraph separators") << QString::fromUtf16(u"a\u2028b\u2029c") << "a\\u2028b\\u2029c";
        QTest::newRow("format character beyond the BMP") << QString::fromUtf16(u"a\U000E0001b") << "a\\U000e0001b";
        QTest::newRow("emoji kept") << QString::fromUtf16(u"a\U0001F600b") << QString::fromUtf16(u"a\U0001F600b");
        // Exactly 1000 UTF-16 units pass whole, with no ellipsis.
        QTest::newRow("at the bound") << QString(max, u'x') << QString(max, u'x');
        // The ellipsis is added past the bound, so the printed line is max + 1 units long.
        QTest::newRow("a megabyte") << QString(1 << 20, u'x') << QString(max, u'x') + u'…';
        // Each ESC prints as four units, so 1000 / 4 = 250 escapes fill the bound, and the bound
        // counts printed text rather than input.
        QTest::newRow("a megabyte of ESC") << QString(1 << 20, QChar(0x1b)) << QStringLiteral("\\x1b").repeated(max / 4) + u'…';
        const QString emoji = QString::fromUtf16(u"\U0001F600");
        // 999 units plus a two-unit surrogate pair makes 1001, so the whole pair is dropped and
        // never left as a lone surrogate.
        QTest::newRow("a pair is never split") << QString(max - 1, u'x') + emoji << QString(max - 1, u'x') + u'…';
        // 998 units plus the four-unit "\x1b" makes 1002, so the escape is dropped whole.
        QTest::newRow("an escape is never split") << QString(max - 2, u'x') + QChar(0x1b) << QString(max - 2, u'x') + u'…';
    }
    void escapedAndCut()
    {
        QFETCH(QString, text);
        QTEST(ConsoleText::escaped(text), "printed");
    }
};

QTEST_GUILESS_MAIN(TestConsoleText)
#include "TestConsoleText.moc"
