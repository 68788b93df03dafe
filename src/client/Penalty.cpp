/*
 * Builds one penalty entry from a JSON object; an unreadable date yields no entry.
 */
#include "client/Penalty.h"

#include "client/DateFormat.h"
#include "client/JsonRead.h"

std::optional<Penalty> Penalty::fromJson(const QJsonValue &json)
{
    using namespace JsonRead;
    const auto date = parseISODate(text(at(json, {u"date"})));
    if (!date)
        return std::nullopt;
    // Points are narrowed to float, and the giver's name is read from a nested path.
    return Penalty{QUuid::createUuid(), *date, static_cast<float>(real(at(json, {u"points"}))),
                   text(at(json, {u"reason"})), text(at(json, {u"giver", u"name"}))};
}
