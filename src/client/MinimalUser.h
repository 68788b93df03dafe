#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// A student as the seat map and out requests show one.
struct MinimalUser {
    QString studentId;
    QString name;
    std::optional<QString> sex;

    static MinimalUser fromJson(const QJsonValue &json);
    static MinimalUser fromJson(const QJsonObject &object);
    bool operator==(const MinimalUser &) const = default;
};
