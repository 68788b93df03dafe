/*
 * Strict readers for our seat-layout documents: any value or element of the wrong type gives
 * nothing for the whole value.
 */
#include "client/LayoutJson.h"

#include "client/CheckedNumber.h"

#include <QJsonArray>
#include <QVariant>
#include <cmath>

namespace LayoutJson {

std::optional<qint64> wholeNumber(const QJsonValue &v)
{
    return CheckedNumber::wholeNumber(v);
}

std::optional<QStringList> texts(const QJsonValue &v)
{
    if (!v.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &item : v.toArray()) {
        // One element that is not text refuses the whole list.
        if (!item.isString())
            return std::nullopt;
        out.append(item.toString());
    }
    return out;
}

} // namespace LayoutJson
