/*
 * Splits a link text by hand. parse cleans the text, checks the scheme up to the first colon, then
 * cuts from the right: the fragment after the first "#", then the query after the first "?". When
 * "//" follows, the authority runs up to the next "/", with userinfo before its last "@" and the
 * port after its last ":", or after "]" for a bracketed host. What remains is the path.
 * percentDecoded turns the UTF-8 escapes of the path, query items and fragment into text.
 */
#include "platform/AppLink.h"

#include "platform/ConsoleText.h"
#include "platform/HexDigit.h"

namespace {

bool isSchemeStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isSchemeChar(QChar c)
{
    return isSchemeStart(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

// Browsers drop leading and trailing C0 controls and spaces, and every tab and line break inside.
QString cleaned(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every code unit up to 0x20 counts, so " \tzarnapp:x\n" becomes "zarnapp:x".
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    QString result = text.mid(begin, end - begin);
    result.remove(u'\t');
    result.remove(u'\n');
    result.remove(u'\r');
    return result;
}

// "" → no port; digits up to 65535 → that port; anything else makes the link unusable.
bool readPort(QStringView text, std::optional<int> *port)
{
    if (text.isEmpty())
        return true;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        // The limit is checked after each digit, so the value cannot overflow: "65536" fails at
        // its last digit, and "08443" reads as 8443.
        value = value * 10 + (c.unicode() - u'0');
        if (value > 65535)
            return false;
    }
    *port = value;
    return true;
}

} // namespace

QString AppLink::percentDecoded(QStringView text)
{
    if (!text.contains(u'%'))
        return text.toString();
    // Decoding works on UTF-8 bytes, so "%C3%A9" joins into one character.
    const QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // Both hex digits must exist; a "%" among the last two bytes is copied as written.
        if (c == '%' && i + 2 < bytes.size()) {
            const int high = hexDigitValue(bytes.at(i + 1));
            const int low = hexDigitValue(bytes.at(i + 2));
            if (high >= 0 && low >= 0) {
                decoded.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.append(c);
    }
    return QString::fromUtf8(decoded);
}

std::optional<AppLink> AppLink::parse(const QString &input)
{
    const QString text = cleaned(input);
    const qsizetype colon = text.indexOf(u':');
    // ":x" (colon at 0), a first character that is not a letter, and no colon at all ("/out?id",
    // index -1) all give nothing.
    if (colon <= 0 || !isSchemeStart(text.at(0)))
        return std::nullopt;
    for (qsizetype i = 1; i < colon; ++i) {
        if (!isSchemeChar(text.at(i)))
            return std::nullopt;
    }

    AppLink link;
    link.scheme = text.left(colon);
    QStringView rest = QStringView(text).mid(colon + 1);

    // The fragment is cut first, so a "?" inside it, as in "a:#x?y", stays in the fragment.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        link.fragment = percentDecoded(rest.mid(hash + 1));
        rest = rest.left(hash);
    }
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        const QStringView query = rest.mid(question + 1);
        link.query = query.toString();
        for (QStringView piece : query.split(u'&')) {
            if (piece.isEmpty())
                continue;
            const qsizetype equals = piece.indexOf(u'=');
            // A piece without "=" gets no value, which keeps "?id" apart from "?id=".
            if (equals < 0)
                link.queryItems.append({percentDecoded(piece), std::nullopt});
            else
                link.queryItems.append({percentDecoded(piece.left(equals)), percentDecoded(piece.mid(equals + 1))});
        }
        rest = rest.left(question);
    }

    if (rest.startsWith(u"//")) {
        rest = rest.mid(2);
        const qsizetype slash = rest.indexOf(u'/');
        QStringView authority = slash < 0 ? rest : rest.left(slash);
        rest = slash < 0 ? QStringView() : rest.mid(slash);
        // The last "@" splits, so "a@b@host" gives userinfo "a@b" and host "host".
        if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
            link.userInfo = authority.left(at).toString();
            authority = authority.mid(at + 1);
        }
        QStringView portText;
        if (authority.startsWith(u'[')) {
            // An IPv6 literal: its colons are not the port's.
            const qsizetype close = authority.indexOf(u']');
            if (close < 0)
                return std::nullopt;
            const QStringView after = authority.mid(close + 1);
            if (!after.isEmpty() && !after.startsWith(u':'))
                return std::nullopt;
            // After the "]" there is either nothing or a ":", so skipping at most one character
            // leaves the port text: "[::1]" gives none, "[::1]:8443" gives "8443".
            portText = after.mid(qMin<qsizetype>(1, after.size()));
            authority = authority.left(close + 1);
        } else if (const qsizetype portColon = authority.lastIndexOf(u':'); portColon >= 0) {
            // "host:80" gives host "host" and port 80; "host:" leaves an empty port text and so no
            // port.
            portText = authority.mid(portColon + 1);
            authority = authority.left(portColon);
        }
        if (!readPort(portText, &link.port))
            return std::nullopt;
        link.host = authority.toString();
    }
    // The path is decoded only after the query and fragment are cut off, so an escaped "%3F" stays
    // in the path as "?".
    link.path = percentDecoded(rest);
    return link;
}

QString AppLink::hostAndPort() const
{
    const QString name = host.value_or(QString());
    return port ? name + u':' + QString::number(*port) : name;
}

std::optional<AppLink::QueryItem> AppLink::queryItem(const QString &name) const
{
    for (const QueryItem &item : queryItems) {
        if (item.name == name)
            return item;
    }
    return std::nullopt;
}

QString AppLink::forConsole(const QString &text) { return ConsoleText::escaped(text); }
