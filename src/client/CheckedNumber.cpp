/*
 * Turns outside numbers into qint64 and does 64-bit arithmetic that clamps instead of wrapping. A
 * conversion that does not fit gives nothing, and add, subtract and multiply return the qint64
 * limit that an overflow ran towards.
 */
#include "client/CheckedNumber.h"

#include <QVariant>
#include <cmath>
#include <limits>

namespace CheckedNumber {

namespace {
constexpr qint64 Max = std::numeric_limits<qint64>::max();
constexpr qint64 Min = std::numeric_limits<qint64>::min();
} // namespace

std::optional<qint64> truncated(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    // 2^63 is exact as a double; every double below it converts without overflow.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(t);
}

std::optional<qint64> integer(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const QVariant n = v.toVariant();
    // When the JSON value holds an integer, it is returned as it is, which keeps values beyond
    // 2^53 exact.
    if (n.typeId() == QMetaType::LongLong)
        return n.toLongLong();
    return truncated(v.toDouble());
}

std::optional<qint64> wholeNumber(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const QVariant n = v.toVariant();
    if (n.typeId() == QMetaType::LongLong)
        return n.toLongLong();
    const double d = v.toDouble();
    // 9·10^15 lies below 2^53, so every accepted double is an exact integer; 2.5 and 1e16 both
    // give nothing.
    if (!std::isfinite(d) || d != std::trunc(d) || std::abs(d) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(d);
}

qint64 add(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? Max : Min;
    return out;
}

qint64 subtract(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_sub_overflow(a, b, &out))
        return b < 0 ? Max : Min;
    return out;
}

qint64 multiply(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_mul_overflow(a, b, &out))
        return (a < 0) != (b < 0) ? Min : Max;
    return out;
}

int toInt(qint64 v)
{
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(v);
}

} // namespace CheckedNumber
