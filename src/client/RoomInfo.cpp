/*
 * Converts a hall record to and from JSON with the keys name, description and areas.
 */
#include "client/RoomInfo.h"

#include "client/LayoutJson.h"

#include <QJsonArray>

std::optional<RoomInfo> RoomInfo::fromJson(const QJsonValue &json)
{
    const QJsonObject o = json.toObject();
    const QJsonValue name = o.value(QStringLiteral("name"));
    const QJsonValue description = o.value(QStringLiteral("description"));
    const auto areas = LayoutJson::texts(o.value(QStringLiteral("areas")));
    // The members are read before the object check; for a non-object, toObject gives an empty
    // object, and this check still rejects it.
    if (!json.isObject() || !name.isString() || !description.isString() || !areas)
        return std::nullopt;
    return RoomInfo{name.toString(), description.toString(), *areas};
}

QJsonObject RoomInfo::toJson() const
{
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("areas"), QJsonArray::fromStringList(areas)},
    };
}
