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
    // The text "m" (male) or "f": every student who has it shares this one, so a snapshot of thousands of
    // seats keeps two texts instead of one per seat.
    static const QString &sexLetter(bool male);
    bool operator==(const MinimalUser &) const = default;
};
