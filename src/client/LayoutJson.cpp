#include "client/LayoutJson.h"

#include <QJsonArray>
#include <QVariant>
#include <cmath>

namespace LayoutJson {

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

} // namespace LayoutJson
