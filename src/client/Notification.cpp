/*
 * Builds a notification from one element of the list and refuses it when its date cannot be
 * parsed. Other fields read leniently, a missing one as empty text.
 */
#include "client/Notification.h"

#include "client/DateFormat.h"
#include "client/JsonRead.h"

std::optional<Notification> Notification::fromJson(const QJsonValue &json)
{
    using namespace JsonRead;
    const auto date = parseISODate(text(at(json, {u"date"})));
    if (!date)
        return std::nullopt;
    return Notification{text(at(json, {u"_id"})),     *date, text(at(json, {u"title"})),
                        text(at(json, {u"content"})), text(at(json, {u"href"})), optText(at(json, {u"icon"}))};
}
