#include "client/AreaInfo.h"

#include <QJsonArray>
#include <cmath>

namespace {

// Our layout documents are decoded strictly: a key of the wrong type makes the whole record unreadable.
std::optional<qint64> wholeNumber(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const QVariant n = v.toVariant();
    if (n.typeId() == QMetaType::LongLong)
        return n.toLongLong();
    const double d = v.toDouble();
    if (d != std::trunc(d) || std::abs(d) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(d);
}

} // namespace

std::optional<AreaInfo> AreaInfo::fromJson(const QJsonValue &json)
{
    const QJsonObject o = json.toObject();
    const auto count = wholeNumber(o.value(QStringLiteral("count")));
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
