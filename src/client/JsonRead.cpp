/*
 * Turns answer bodies and values into record fields. parse reads a body, wrapping a bare scalar in
 * an array to get it past QJsonDocument, and at walks object keys. The readers turn a value of any
 * kind into text, integer, real or boolean, and fall back to an empty value. Strings reach integer
 * and real through leadingNumber, so a numeric prefix counts. Numbers reach integer through
 * CheckedNumber, and when it gives nothing the result is 0.
 */
#include "client/JsonRead.h"

#include "client/CheckedNumber.h"

#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace JsonRead {
namespace {

// The decimal number at the start of a text ("12", "-1.5", "3abc"), or nothing.
std::optional<double> leadingNumber(const QString &s)
{
    // The pattern is anchored at the start after optional blanks: "  3.5kg" captures "3.5" and
    // "abc" matches nothing. A lone "." or "e5" has no digit, so it fails too. The expression is
    // static, so it is built once.
    static const QRegularExpression number(
        QStringLiteral("^\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const auto match = number.match(s);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double d = match.captured(1).toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

} // namespace

std::optional<QJsonValue> parse(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return QJsonValue(doc.object());
        return QJsonValue(doc.array());
    }
    // QJsonDocument refuses a bare scalar at the top level; read it as the one element of an array.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + body + ']', &error);
    // The size check refuses a body such as "1,2", which fails alone but wraps into the valid
    // two-element array [1,2].
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    return std::nullopt;
}

QJsonValue at(const QJsonValue &root, std::initializer_list<QStringView> path)
{
    QJsonValue v = root;
    for (QStringView key : path) {
        // The result is undefined rather than null, so a broken path reads as the empty value in
        // every reader below.
        if (!v.isObject())
            return QJsonValue(QJsonValue::Undefined);
        v = v.toObject().value(key);
    }
    return v;
}

QString text(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const QVariant n = v.toVariant();
        // A number held as an integer prints as digits directly, so 12 gives "12" without the
        // double formatting below.
        if (n.typeId() == QMetaType::LongLong)
            return QString::number(n.toLongLong());
        // Decimal notation, never an exponent ("0.00001", not "1e-05"), with the fewest digits that
        // still read back as the same number; a whole number has no fraction, and -0 is "0".
        const double d = v.toDouble();
        if (d == 0)
            return QStringLiteral("0");
        return QString::number(d, 'f', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        // Null, undefined, arrays and objects read as empty text.
        return {};
    }
}

qint64 integer(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        // Only the numeric prefix goes to CheckedNumber::truncated. When that gives nothing, the
        // result is 0, as for a text with no number.
        if (const auto d = leadingNumber(v.toString()))
            return CheckedNumber::truncated(*d).value_or(0);
        return 0;
    case QJsonValue::Double:
        // A number that CheckedNumber::integer refuses reads as 0, the same as a missing value.
        return CheckedNumber::integer(v).value_or(0);
    case QJsonValue::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return 0;
    }
}

double real(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return leadingNumber(v.toString()).value_or(0);
    case QJsonValue::Double:
        return v.toDouble();
    case QJsonValue::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return 0;
    }
}

bool boolean(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: {
        // The match ignores case, so "YES" and "T" are true. "no", "0" and any other text are
        // false.
        const QString s = v.toString().toLower();
        return s == QStringLiteral("true") || s == QStringLiteral("y") || s == QStringLiteral("t") ||
               s == QStringLiteral("yes") || s == QStringLiteral("1");
    }
    case QJsonValue::Double:
        return v.toDouble() != 0;
    case QJsonValue::Bool:
        return v.toBool();
    default:
        return false;
    }
}

QJsonArray list(const QJsonValue &v) { return v.isArray() ? v.toArray() : QJsonArray(); }

std::optional<QString> optText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

std::optional<qint64> optInteger(const QJsonValue &v)
{
    // Unlike integer, a string gives nothing here: only a bool or a number counts as present.
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    // A present number that CheckedNumber::integer refuses still gives 0, not nothing.
    if (v.isDouble())
        return CheckedNumber::integer(v).value_or(0);
    return std::nullopt;
}

std::optional<QJsonObject> optObject(const QJsonValue &v)
{
    if (v.isObject())
        return v.toObject();
    return std::nullopt;
}

} // namespace JsonRead
