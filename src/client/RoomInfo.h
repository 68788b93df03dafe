#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

// One study hall (or "*" for all of them together).
struct RoomInfo {
    QString name; // the room key itself
    QString description; // the label shown for the hall
    QStringList areas; // area ids in display order

    // Every key is required and must have its type; anything else reads as nothing.
    static std::optional<RoomInfo> fromJson(const QJsonValue &json);
    QJsonObject toJson() const;
    bool operator==(const RoomInfo &) const = default;
};
