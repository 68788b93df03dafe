#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <optional>

// One table of seats in a built-in area layout.
struct TableInfo {
    qint64 r = 0; // rows
    qint64 c = 0; // columns
    // The r × c cells row by row; each a seat id, "gap" (a spacer, no button) or "0" (a place without a seat).
    QStringList data;

    // Every key is required and must have its type; anything else reads as nothing.
    static std::optional<TableInfo> fromJson(const QJsonValue &json);
    QJsonObject toJson() const;
    bool operator==(const TableInfo &) const = default;
};
