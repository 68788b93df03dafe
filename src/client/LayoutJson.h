#pragma once

#include <QJsonValue>
#include <QStringList>
#include <optional>

// Strict readings for our own seat-layout documents: a value of the wrong type makes the whole record
// unreadable (unlike the lenient readings of service answers in JsonRead).
namespace LayoutJson {

// A JSON number without a fraction.
std::optional<qint64> wholeNumber(const QJsonValue &v);
// A JSON array of texts only.
std::optional<QStringList> texts(const QJsonValue &v);

} // namespace LayoutJson
