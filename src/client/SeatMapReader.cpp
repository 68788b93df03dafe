#include "client/SeatMapReader.h"

#include "platform/HexDigit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVarLengthArray>

#include <limits>
#include <utility>

namespace SeatMapReader {
namespace {

// Larger answers are left to the general reading, whose own limits then decide alone.
constexpr qsizetype LargestBody = 64 * 1024 * 1024;

// Whole numbers of at most 15 digits and fractions of at most 15 stay far from any limit of a double.
constexpr int LongestDigits = 15;

// Values nested deeper than this inside a student are left to the general reading and its own limit.
constexpr int DeepestNesting = 64;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isNonCharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// One UTF-8 sequence starting at a byte of 0x80 or above: well formed, shortest form, no surrogate, no
// noncharacter. Moves `p` past it and gives its code point, or 0 when it is none of these.
char32_t takeSequence(const char *&p, const char *end)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    const auto left = end - p;
    const uchar lead = u[0];
    int length = 0;
    char32_t c = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || u[1] < low || u[1] > high)
        return 0;
    c = (c << 6) | (u[1] & 0x3F);
    for (int i = 2; i < length; ++i) {
        if (u[i] < 0x80 || u[i] > 0xBF)
            return 0;
        c = (c << 6) | (u[i] & 0x3F);
    }
    if (isNonCharacter(c))
        return 0;
    p += length;
    return c;
}

class Reader {
public:
    explicit Reader(QByteArrayView body) : m_begin(body.data()), m_p(m_begin), m_end(m_begin + body.size()) {}

    std::optional<SeatMap> answer()
    {
        std::optional<SeatMap> found;
        bool sawData = false;
        skipSpace();
        const bool read = members([&](QByteArrayView key) {
            if (key != "data")
                return skipValue();
            // A second "data" would leave the choice between the two to the general reading.
            if (std::exchange(sawData, true) || !at('{'))
                return false;
            return members([&](QByteArrayView inner) {
                if (inner != "data")
                    return skipValue();
                if (found || !at('{'))
                    return false;
                found.emplace();
                return seatMap(*found);
            });
        });
        if (!read)
            return std::nullopt;
        return found;
    }

private:
    const char *const m_begin;
    const char *m_p;
    const char *const m_end;

    bool at(char c) const { return m_p < m_end && *m_p == c; }

    bool take(char c)
    {
        if (!at(c))
            return false;
        ++m_p;
        return true;
    }

    bool takeWord(QByteArrayView word)
    {
        if (m_end - m_p < word.size() || QByteArrayView(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    void skipSpace()
    {
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
    }

    // After a member's value: a comma and the next key, or the closing brace.
    enum class Next { Member, Closed, Broken };
    Next afterValue()
    {
        skipSpace();
        if (take(',')) {
            skipSpace();
            return at('"') ? Next::Member : Next::Broken;
        }
        return take('}') ? Next::Closed : Next::Broken;
    }

    // An object's members around the seat map: keys compared as they are written (one with an escape
    // might spell "data"), the values left to `value`, which reads from the first byte of each.
    template <typename Fn>
    bool members(Fn &&value)
    {
        if (!take('{'))
            return false;
        skipSpace();
        if (take('}'))
            return true;
        if (!at('"'))
            return false;
        for (;;) {
            const char *key = ++m_p;
            while (m_p < m_end && *m_p != '"' && *m_p != '\\')
                ++m_p;
            if (!at('"'))
                return false;
            const QByteArrayView name(key, m_p - key);
            ++m_p;
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            if (!value(name))
                return false;
            switch (afterValue()) {
            case Next::Member: continue;
            case Next::Closed: return true;
            case Next::Broken: return false;
            }
        }
    }

    // A value only passed over, nested at most `deepest` levels: its form is checked by the general
    // reading (of the rest, or of the value alone), so this only has to find where a well-formed value
    // ends.
    bool skipValue(int deepest = std::numeric_limits<int>::max())
    {
        if (at('"'))
            return skipQuoted();
        if (at('{') || at('[')) {
            int depth = 0;
            while (m_p < m_end) {
                const char c = *m_p;
                if (c == '"') {
                    if (!skipQuoted())
                        return false;
                    continue;
                }
                ++m_p;
                if ((c == '{' || c == '[') && ++depth > deepest)
                    return false;
                if ((c == '}' || c == ']') && --depth == 0)
                    return true;
            }
            return false;
        }
        const char *start = m_p;
        while (m_p < m_end && !isSpace(*m_p) && *m_p != ',' && *m_p != '}' && *m_p != ']')
            ++m_p;
        return m_p != start;
    }

    bool skipQuoted()
    {
        ++m_p;
        while (m_p < m_end) {
            const char c = *m_p++;
            if (c == '"')
                return true;
            if (c == '\\' && m_p < m_end)
                ++m_p;
        }
        return false;
    }

    bool seatMap(SeatMap &map)
    {
        map.begin = m_p - m_begin;
        // Sized once: rehashing a growing map hashes every key again.
        const qsizetype count = seatCount();
        if (count < 0)
            return false;
        map.seats.reserve(count);
        if (!seats(map.seats))
            return false;
        map.end = m_p - m_begin;
        return true;
    }

    // How many seats the map from here holds, counted from its commas without reading them, or -1 when
    // it does not end.
    qsizetype seatCount() const
    {
        qsizetype commas = 0;
        int depth = 0;
        bool empty = true;
        for (const char *p = m_p; p < m_end; ++p) {
            const char c = *p;
            if (c == '"') {
                for (++p; p < m_end && *p != '"'; ++p) {
                    if (*p == '\\')
                        ++p;
                }
                empty = false;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return empty ? 0 : commas + 1;
            } else if (c == ',' && depth == 1) {
                ++commas;
            }
        }
        return -1;
    }

    // The seats from the map's opening brace to just past its closing one, each read once. A student in
    // a form not read here (a fraction or an exponent for a text, a value that is not a student, …) is
    // given to the general reading on its own, and the map goes on from the bytes after it. False when
    // the map itself is not in a form read here.
    bool seats(QHash<QString, MinimalUser> &into)
    {
        ++m_p;
        skipSpace();
        if (take('}'))
            return true;
        for (;;) {
            QString seat;
            if (!at('"') || !text(&seat))
                return false;
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            const char *value = m_p;
            MinimalUser user;
            if (!student(user)) {
                m_p = value;
                user = generalStudent();
                if (m_p == value)
                    return false;
            }
            const qsizetype before = into.size();
            into.emplace(std::move(seat), std::move(user));
            if (into.size() == before)
                return false; // a seat named twice: which one counts is the general reading's choice
            switch (afterValue()) {
            case Next::Member: continue;
            case Next::Closed: return true;
            case Next::Broken: return false;
            }
        }
    }

    // The student from here read the general way, from the bytes of its value alone: the general
    // reading of the whole answer reads the same bytes with the same parser. Leaves `m_p` where it was
    // when the value is not one the parser takes, or nests deeper than is read here.
    MinimalUser generalStudent()
    {
        const char *const start = m_p;
        if (!skipValue(DeepestNesting)) {
            m_p = start;
            return {};
        }
        // In brackets: the parser takes no bare text, number or null as a whole document.
        QByteArray wrapped;
        wrapped.reserve(m_p - start + 2);
        wrapped.append('[').append(start, m_p - start).append(']');
        QJsonParseError error;
        const QJsonArray value = QJsonDocument::fromJson(wrapped, &error).array();
        if (error.error != QJsonParseError::NoError || value.size() != 1) {
            m_p = start;
            return {};
        }
        return MinimalUser::fromJson(value.first());
    }

    bool student(MinimalUser &user)
    {
        // A seat without a student object has no student's texts, as the general reading has it.
        if (at('n'))
            return takeWord("null");
        if (!take('{'))
            return false;
        skipSpace();
        if (take('}'))
            return true;
        if (!at('"'))
            return false;
        bool seen[3] = {};
        for (;;) {
            QByteArrayView key;
            if (!plainKey(key))
                return false;
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            const int which = key == "student_id" ? 0 : key == "name" ? 1 : key == "sex" ? 2 : -1;
            if (which >= 0 && std::exchange(seen[which], true))
                return false;
            bool read = false;
            switch (which) {
            case 0: read = textOrNull(user.studentId); break;
            case 1: read = textOrNull(user.name); break;
            case 2: read = sex(user.sex); break;
            default: read = unusedValue(1); break;
            }
            if (!read)
                return false;
            switch (afterValue()) {
            case Next::Member: continue;
            case Next::Closed: return true;
            case Next::Broken: return false;
            }
        }
    }

    // A missing or null text reads as the null text, as the general reading has it; a whole number as
    // its decimal text.
    bool textOrNull(QString &out)
    {
        if (at('"'))
            return text(&out);
        if (at('n'))
            return takeWord("null");
        return wholeNumber(out);
    }

    // A whole number written as the general reading writes it back: no fraction or exponent, no leading
    // zero, not "-0", and short enough to stay exact.
    bool wholeNumber(QString &out)
    {
        const char *start = m_p;
        take('-');
        const char *digits = m_p;
        while (m_p < m_end && isDigit(*m_p))
            ++m_p;
        const qsizetype length = m_p - digits;
        if (length == 0 || length > LongestDigits || (*digits == '0' && (length > 1 || digits != start)))
            return false;
        if (at('.') || at('e') || at('E'))
            return false;
        out = QString::fromLatin1(start, m_p - start);
        return true;
    }

    // The value of a member no reading uses, objects and arrays too: checked whole, as the general reading
    // would have to accept it, and passed over.
    bool unusedValue(int depth)
    {
        if (!at('{') && !at('['))
            return plainValue();
        if (depth > DeepestNesting)
            return false;
        const char close = *m_p == '{' ? '}' : ']';
        ++m_p;
        skipSpace();
        if (take(close))
            return true;
        for (;;) {
            if (close == '}') {
                if (!at('"') || !text(nullptr))
                    return false;
                skipSpace();
                if (!take(':'))
                    return false;
                skipSpace();
            }
            if (!unusedValue(depth + 1))
                return false;
            skipSpace();
            if (take(close))
                return true;
            if (!take(','))
                return false;
            skipSpace();
        }
    }

    // A text, or no letter for any other value, as the general reading has it.
    bool sex(std::optional<QString> &out)
    {
        if (!at('"'))
            return unusedValue(1);
        const char *start = m_p + 1;
        if (m_end - start >= 2 && start[1] == '"' && (*start == 'm' || *start == 'f')) {
            out = MinimalUser::sexLetter(*start == 'm');
            m_p = start + 2;
            return true;
        }
        QString letter;
        if (!text(&letter))
            return false;
        out = std::move(letter);
        return true;
    }

    // A plain value no reading uses: a text, a plain number, true, false or null.
    bool plainValue()
    {
        if (at('"'))
            return text(nullptr);
        if (at('t'))
            return takeWord("true");
        if (at('f'))
            return takeWord("false");
        if (at('n'))
            return takeWord("null");
        take('-');
        if (take('0')) {
            // no more digits: a leading zero stands alone
        } else {
            const char *digits = m_p;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
            if (m_p == digits || m_p - digits > LongestDigits)
                return false;
        }
        if (take('.')) {
            const char *digits = m_p;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
            if (m_p == digits || m_p - digits > LongestDigits)
                return false;
        }
        return true;
    }

    // A key inside a student, compared as written: without escapes, in valid UTF-8.
    bool plainKey(QByteArrayView &key)
    {
        const char *start = ++m_p;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '"') {
                key = QByteArrayView(start, m_p - start);
                ++m_p;
                return true;
            }
            if (c == '\\' || uchar(c) < 0x20)
                return false;
            if (uchar(c) < 0x80)
                ++m_p;
            else if (!takeSequence(m_p, m_end))
                return false;
        }
        return false;
    }

    // A quoted text, into `out` unless it is null. Without escapes, the common case, it is checked in one
    // pass and converted as it stands; an escape sends it to the decoding below.
    bool text(QString *out)
    {
        const char *start = ++m_p;
        bool ascii = true;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '"') {
                if (out) {
                    const QByteArrayView bytes(start, m_p - start);
                    *out = ascii ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
                }
                ++m_p;
                return true;
            }
            if (c == '\\') {
                m_p = start;
                return escapedText(out);
            }
            if (uchar(c) < 0x20)
                return false;
            if (uchar(c) < 0x80) {
                ++m_p;
            } else {
                ascii = false;
                if (!takeSequence(m_p, m_end))
                    return false;
            }
        }
        return false;
    }

    // A text with escapes, from its first byte: UTF-8 and escapes checked and decoded. A control
    // character, an escape other than the usual ones, \u0000 or a lone surrogate gives up.
    bool escapedText(QString *out)
    {
        QVarLengthArray<char16_t, 64> units;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '"') {
                ++m_p;
                if (out)
                    *out = QString(reinterpret_cast<const QChar *>(units.constData()), units.size());
                return true;
            }
            if (uchar(c) < 0x20)
                return false;
            if (c == '\\') {
                char32_t code = 0;
                if (!escape(code))
                    return false;
                appendCode(units, code);
            } else if (uchar(c) < 0x80) {
                units.append(char16_t(c));
                ++m_p;
            } else {
                const char32_t code = takeSequence(m_p, m_end);
                if (!code)
                    return false;
                appendCode(units, code);
            }
        }
        return false;
    }

    static void appendCode(QVarLengthArray<char16_t, 64> &units, char32_t code)
    {
        if (code < 0x10000) {
            units.append(char16_t(code));
        } else {
            units.append(QChar::highSurrogate(code));
            units.append(QChar::lowSurrogate(code));
        }
    }

    bool escape(char32_t &code)
    {
        if (m_end - m_p < 2)
            return false;
        const char c = m_p[1];
        m_p += 2;
        switch (c) {
        case '"': code = '"'; return true;
        case '\\': code = '\\'; return true;
        case '/': code = '/'; return true;
        case 'b': code = '\b'; return true;
        case 'f': code = '\f'; return true;
        case 'n': code = '\n'; return true;
        case 'r': code = '\r'; return true;
        case 't': code = '\t'; return true;
        case 'u': break;
        default: return false;
        }
        char32_t high = 0;
        if (!hex4(high) || high == 0 || QChar::isLowSurrogate(high))
            return false;
        if (!QChar::isHighSurrogate(high)) {
            code = high;
            return true;
        }
        char32_t low = 0;
        if (!takeWord("\\u") || !hex4(low) || !QChar::isLowSurrogate(low))
            return false;
        code = QChar::surrogateToUcs4(char16_t(high), char16_t(low));
        return true;
    }

    bool hex4(char32_t &code)
    {
        if (m_end - m_p < 4)
            return false;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigitValue(m_p[i]);
            if (digit < 0)
                return false;
            code = (code << 4) | char32_t(digit);
        }
        m_p += 4;
        return true;
    }
};

} // namespace

std::optional<SeatMap> read(QByteArrayView body)
{
    if (body.size() > LargestBody)
        return std::nullopt;
    return Reader(body).answer();
}

} // namespace SeatMapReader
