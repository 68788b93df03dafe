#include "client/OutRequestListItem.h"

#include "client/DateFormat.h"
#include "client/FetcherError.h"
#include "client/JsonRead.h"

OutRequestListItem OutRequestListItem::fromJson(const QJsonValue &json)
{
    using namespace JsonRead;
    // A row without its period cannot be shown; the caller drops the whole list rather than a row.
    const auto startDate = parseISODate(text(at(json, {u"date_from"})));
    const auto endDate = parseISODate(text(at(json, {u"date_to"})));
    if (!startDate || !endDate)
        throw FetcherError::runtimeError();

    return OutRequestListItem{
        text(at(json, {u"requestId"})),
        text(at(json, {u"category"})),
        text(at(json, {u"reason"})),
        startDate,
        endDate,
        text(at(json, {u"requesterName"})),
        integer(at(json, {u"requesterCount"})),
        integer(at(json, {u"status"})),
        integer(at(json, {u"share"})),
    };
}
