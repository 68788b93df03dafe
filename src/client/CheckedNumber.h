#pragma once

#include <QJsonValue>
#include <QtGlobal>
#include <optional>

// Numbers that came from outside (the service, the relay, a stored file) turned into integers and summed
// without wrapping: a conversion that does not fit gives nothing, and arithmetic saturates at the 64-bit
// limits instead of overflowing.
namespace CheckedNumber {

// `d` truncated toward zero; nothing when it is not finite or lies outside 64 bits.
std::optional<qint64> truncated(double d);
// A JSON number: exact when it was written as an integer, otherwise truncated toward zero. Nothing when
// the value is no number or lies outside 64 bits.
std::optional<qint64> integer(const QJsonValue &v);
// A JSON number that is whole and exactly representable (within ±9·10^15); nothing otherwise.
std::optional<qint64> wholeNumber(const QJsonValue &v);

qint64 add(qint64 a, qint64 b);
qint64 subtract(qint64 a, qint64 b);
qint64 multiply(qint64 a, qint64 b);
// Clamped into the range of int.
int toInt(qint64 v);

} // namespace CheckedNumber
