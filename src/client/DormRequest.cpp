/*
 * Builds DormRequest values from the service's JSON. A filed request whose flag list is empty or
 * absent keeps no value, while a default always carries its flags, even when there are none.
 */
#include "client/DormRequest.h"

#include "client/JsonRead.h"

namespace {

QList<qint64> integers(const QJsonValue &value)
{
    QList<qint64> out;
    for (const QJsonValue &element : JsonRead::list(value))
        out.append(JsonRead::integer(element));
    return out;
}

} // namespace

DormRequest DormRequest::fromJson(const QJsonValue &json)
{
    using namespace JsonRead;
    DormRequest request{text(at(json, {u"date"})), dormTypeFromText(text(at(json, {u"type"}))), std::nullopt};
    const QList<qint64> flags = integers(at(json, {u"data"}));
    if (!flags.isEmpty())
        request.value = flags;
    return request;
}

DormRequest DormRequest::makeDefault(DormType type, const QJsonValue &flags)
{
    return DormRequest{dormTypeText(type), type, integers(flags)};
}
