#include "client/OutRequest.h"

#include "client/DateFormat.h"
#include "client/FetcherError.h"
#include "client/JsonRead.h"

namespace {

// The service sends a sex with some students; out requests never show one.
MinimalUser personOf(const QJsonValue &json)
{
    MinimalUser user = MinimalUser::fromJson(json);
    user.sex.reset();
    return user;
}

// Only a text is read as a date; a text that is no valid date leaves the date unset.
std::optional<QDateTime> optionalDate(const QJsonValue &value)
{
    const auto text = JsonRead::optText(value);
    return text ? parseISODate(*text) : std::nullopt;
}

} // namespace

OutRequest OutRequest::fromJson(const QJsonValue &json)
{
    using namespace JsonRead;
    const auto requestDate = parseISODate(text(at(json, {u"date_request"})));
    if (!requestDate)
        throw FetcherError::runtimeError();

    OutRequest request;
    request.requestId = text(at(json, {u"requestId"}));
    request.category = text(at(json, {u"category"}));
    request.reason = text(at(json, {u"reason"}));
    request.requestDate = *requestDate;
    request.startDate = optionalDate(at(json, {u"date_from"}));
    request.endDate = optionalDate(at(json, {u"date_to"}));
    request.requester = personOf(at(json, {u"requester"}));
    for (const QJsonValue &user : list(at(json, {u"users"})))
        request.users.append(personOf(user));
    request.status = integer(at(json, {u"status"}));
    request.share = integer(at(json, {u"share"}));
    for (const QJsonValue &action : list(at(json, {u"actions"})))
        request.availableActions.append(text(action));
    return request;
}
