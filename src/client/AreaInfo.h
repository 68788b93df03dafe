#pragma once

#include "client/TableInfo.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <optional>

// One area of a study hall: its seats standing in tables.
struct AreaInfo {
    qint64 count = 0; // seats, i.e. cells other than "gap" and "0"
    QList<TableInfo> tables; // in display order
    bool vertical = false; // tables one below another rather than side by side

    // Every key is required and must have its type; anything else reads as nothing.
    static std::optional<AreaInfo> fromJson(const QJsonValue &json);
    QJsonObject toJson() const;
    bool operator==(const AreaInfo &) const = default;
};
