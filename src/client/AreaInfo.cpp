/*
 * Converts an area between its JSON object and AreaInfo: fromJson rejects the whole area if any
 * key is missing or mistyped or any table fails to read, and toJson writes the same three keys
 * back.
 */
#include "client/AreaInfo.h"

#include "client/LayoutJson.h"

#include <QJsonArray>

std::optional<AreaInfo> AreaInfo::fromJson(const QJsonValue &json)
{
    // toObject gives an empty object for a non-object, so reading before the check is harmless.
    const QJsonObject o = json.toObject();
    const auto count = LayoutJson::wholeNumber(o.value(QStringLiteral("count")));
    const QJsonValue tables = o.value(QStringLiteral("tables"));
    const QJsonValue vertical = o.value(QStringLiteral("vertical"));
    if (!json.isObject() || !count || !tables.isArray() || !vertical.isBool())
        return std::nullopt;

    AreaInfo area{*count, {}, vertical.toBool()};
    for (const QJsonValue &item : tables.toArray()) {
        const auto table = TableInfo::fromJson(item);
        if (!table)
            return std::nullopt;
        area.tables.append(*table);
    }
    return area;
}

QJsonObject AreaInfo::toJson() const
{
    QJsonArray list;
    for (const TableInfo &table : tables)
        list.append(table.toJson());
    return QJsonObject{
        {QStringLiteral("count"), count},
        {QStringLiteral("tables"), list},
        {QStringLiteral("vertical"), vertical},
    };
}
