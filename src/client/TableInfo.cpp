#include "client/TableInfo.h"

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

std::optional<QStringList> texts(const QJsonValue &v)
{
    if (!v.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &item : v.toArray()) {
        if (!item.isString())
            return std::nullopt;
        out.append(item.toString());
    }
    return out;
}

} // namespace

std::optional<TableInfo> TableInfo::fromJson(const QJsonValue &json)
{
    const QJsonObject o = json.toObject();
    const auto r = wholeNumber(o.value(QStringLiteral("r")));
    const auto c = wholeNumber(o.value(QStringLiteral("c")));
    const auto data = texts(o.value(QStringLiteral("data")));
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
