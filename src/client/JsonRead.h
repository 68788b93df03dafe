#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <initializer_list>
#include <optional>

// The readings by which every endpoint turns answer values into record fields. Each is total: a value
// of the wrong kind reads as the reading's empty value, never as an error.
namespace JsonRead {

// The body of an answer as JSON: an object, an array or a bare scalar; nothing when empty or not JSON.
std::optional<QJsonValue> parse(const QByteArray &body);

// Follows object keys; a missing key, or a key applied to a non-object, gives an undefined value.
QJsonValue at(const QJsonValue &root, std::initializer_list<QStringView> path);

QString text(const QJsonValue &v);
qint64 integer(const QJsonValue &v);
double real(const QJsonValue &v);
bool boolean(const QJsonValue &v);
QJsonArray list(const QJsonValue &v);
std::optional<QString> optText(const QJsonValue &v);
std::optional<qint64> optInteger(const QJsonValue &v);
std::optional<QJsonObject> optObject(const QJsonValue &v);

} // namespace JsonRead
