#include "client/RoomInfo.h"

#include <QJsonArray>

std::optional<RoomInfo> RoomInfo::fromJson(const QJsonValue &json)
{
    const QJsonObject o = json.toObject();
    const QJsonValue name = o.value(QStringLiteral("name"));
    const QJsonValue description = o.value(QStringLiteral("description"));
    const QJsonValue areas = o.value(QStringLiteral("areas"));
    if (!json.isObject() || !name.isString() || !description.isString() || !areas.isArray())
        return std::nullopt;

    RoomInfo room{name.toString(), description.toString(), {}};
    for (const QJsonValue &item : areas.toArray()) {
        // Our layout documents are decoded strictly: one wrong element makes the record unreadable.
        if (!item.isString())
            return std::nullopt;
        room.areas.append(item.toString());
    }
    return room;
}

QJsonObject RoomInfo::toJson() const
{
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("areas"), QJsonArray::fromStringList(areas)},
    };
}
