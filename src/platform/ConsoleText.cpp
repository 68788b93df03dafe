/*
 * Walks the text one code point at a time. Each control, format, line-separator or
 * paragraph-separator character becomes a hex escape, and every other character is copied as it
 * stands. The walk stops with an ellipsis before the output would pass MaxLength.
 */
#include "platform/ConsoleText.h"

#include <algorithm>

namespace ConsoleText {
namespace {

bool drivesTheTerminal(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString escape(char32_t c)
{
    if (c < 0x100)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    if (c < 0x10000)
        return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    return QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
}

} // namespace

QString escaped(QStringView text)
{
    QString out;
    // One more than the cap leaves room for the closing ellipsis.
    out.reserve(std::min(text.size(), MaxLength) + 1);
    for (qsizetype at = 0; at < text.size();) {
        // A character is printed whole (a surrogate pair never split) or not at all.
        const bool pair = text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const char32_t c = pair ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1)) : text.at(at).unicode();
        const QString piece = drivesTheTerminal(c) ? escape(c) : text.mid(at, length).toString();
        // A piece that would cross the cap is dropped whole, so an escape is never cut; the result
        // can then be MaxLength + 1 long.
        if (out.size() + piece.size() > MaxLength) {
            out += u'…';
            break;
        }
        out += piece;
        at += length;
    }
    return out;
}

} // namespace ConsoleText
