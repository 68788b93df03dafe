/*
 * Converts a layout table between JSON and TableInfo. Reading needs whole-number r and c and a
 * list of texts in data.
 */
#include "client/TableInfo.h"

#include "client/LayoutJson.h"

#include <QJsonArray>

std::optional<TableInfo> TableInfo::fromJson(const QJsonValue &json)
{
    const QJsonObject o = json.toObject();
    const auto r = LayoutJson::wholeNumber(o.value(QStringLiteral("r")));
    const auto c = LayoutJson::wholeNumber(o.value(QStringLiteral("c")));
    const auto data = LayoutJson::texts(o.value(QStringLiteral("data")));
    // toObject gives an empty object for a non-object, so the object check must still be made
    // here.
    if (!json.isObject() || !r || !c || !data)
        return std::nullopt;
    return TableInfo{*r, *c, *data};
}

QJsonObject TableInfo::toJson() const
{
    return QJsonObject{
        {QStringLiteral("r"), r},
        {QStringLiteral("c"), c},
        {QStringLiteral("data"), QJsonArray::fromStringList(data)},
    };
}
