#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class QCborMap;

// A student as the seat map and out requests show one.
struct MinimalUser {
    QString studentId;
    QString name;
    std::optional<QString> sex;

    static MinimalUser fromJson(const QJsonValue &json);
    static MinimalUser fromJson(const QJsonObject &object);
    // The same reading over the form Qt keeps a parsed JSON object in (QCborMap::fromJsonObject and
    // QCborValue::fromJsonValue share it, nothing is copied): a snapshot reads hundreds of students.
    static MinimalUser fromMap(const QCborMap &object);
    bool operator==(const MinimalUser &) const = default;
};
