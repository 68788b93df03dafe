#pragma once

#include "client/DormType.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// One weekend-stay request, or the Saturday / Sunday default.
struct DormRequest {
    // A day key "yyyyMMdd", or "sat" / "sun" for a default.
    QString date;
    DormType type = DormType::sun;
    // Five 0/1 flags for "오전", "오후", "1자", "2자", "3자"; none when nothing is filed. Neither the
    // count nor the values are checked.
    std::optional<QList<qint64>> value;

    // A request of the "data" list: an empty or missing "data" array gives no value.
    static DormRequest fromJson(const QJsonValue &json);
    // A default: its flags are present even when the array is empty or missing.
    static DormRequest makeDefault(DormType type, const QJsonValue &flags);

    bool operator==(const DormRequest &) const = default;
};
