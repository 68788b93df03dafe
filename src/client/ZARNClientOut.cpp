#include "client/ZARNClient.h"

#include "client/AnswerDecode.h"
#include "client/DateFormat.h"
#include "client/JsonRead.h"

#include <QJsonArray>

namespace {

const QString specialRoomCategory = QStringLiteral("특별실 신청");

// How an operation answers the service's refusals.
enum class Refusals {
    // Storing a request: 400 carries a reason; a status without its own case stays a FetcherError.
    Post,
    // Managing participants: 400 carries a reason; other statuses become otherResponse.
    Participants,
    // Joining, leaving, deleting: no reason is read; 400 is one more otherResponse.
    Membership,
};

OutError badRequestFrom(const std::optional<QJsonValue> &body)
{
    if (!body)
        return OutError::badRequest(QString(), false);
    const QJsonValue force = JsonRead::at(*body, {u"force_available"});
    // Only the literal true offers a forced resend; "true" or 1 are not an offer.
    return OutError::badRequest(JsonRead::text(JsonRead::at(*body, {u"message"})), force.isBool() && force.toBool());
}

// Called from a catch handler: throws the OutError for `error`, or rethrows the handled error unchanged.
[[noreturn]] void translate(const FetcherError &error, Refusals rule)
{
    if (!error.isBadStatus())
        throw;
    switch (error.status()) {
    case 400:
        if (rule == Refusals::Membership)
            throw OutError::otherResponse(400);
        throw badRequestFrom(error.body());
    case 403:
        throw OutError::noPermission();
    case 404:
        throw OutError::notFound();
    case 500:
        throw OutError::serverError();
    default:
        if (rule == Refusals::Post)
            throw;
        throw OutError::otherResponse(error.status());
    }
}

bool isRefusal(const FetcherError &error)
{
    return error.isBadStatus() && (error.status() == 400 || error.status() == 404);
}

QString usersPath(const QString &id)
{
    return QStringLiteral("outrequests/") + ZARNClient::segment(id) + QStringLiteral("/users");
}

// The "reason" a draft is stored with. Special-room requests pack place and reason into it, so the
// place must be there and must not hold the parentheses that separate the two.
QString reasonOf(const OutRequestDraftFields &draft)
{
    if (draft.category != specialRoomCategory)
        return draft.reason;
    if (draft.specialRoom.isEmpty() || draft.specialReason.isEmpty())
        throw OutError::badRequest(QStringLiteral("local_invalid_special_reason"), false);
    if (draft.specialRoom.contains(QLatin1Char('(')) || draft.specialRoom.contains(QLatin1Char(')')))
        throw OutError::badRequest(QStringLiteral("local_invalid_special_room"), false);
    return draft.specialRoom + QLatin1Char('(') + draft.specialReason + QLatin1Char(')');
}

QString isoDateOf(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        throw FetcherError::runtimeError();
    return formatISODate(*date);
}

// Join, leave and delete read nothing of the answer, yet a 200 without JSON is not taken as success.
QCoro::Task<void> sendMembership(QString method, QString path, std::optional<QJsonObject> body)
{
    ZARNClient::Json json;
    try {
        if (body)
            json = co_await ZARNClient::sendRequestWithBody(method, path, *body, false);
        else
            json = co_await ZARNClient::sendRequest(method, path);
    } catch (const FetcherError &e) {
        translate(e, Refusals::Membership);
    }
    ZARNClient::required(json);
}

// The list's rows; one unreadable row fails the whole list.
QList<OutRequestListItem> listItemsFrom(const ZARNClient::Json &answer)
{
    const QJsonArray elements = JsonRead::list(ZARNClient::required(answer));
    QList<OutRequestListItem> items;
    items.reserve(elements.size());
    for (const QJsonValue &element : elements)
        items.append(OutRequestListItem::fromJson(element));
    return items;
}

} // namespace

QCoro::Task<std::optional<OutRequest>> ZARNClient::getOutRequest(QString id)
{
    const QString path = QStringLiteral("outrequests/") + segment(id);
    Json json;
    try {
        json = co_await sendRequest(QStringLiteral("GET"), path);
    } catch (const FetcherError &e) {
        if (!isRefusal(e))
            throw;
        co_return std::nullopt;
    }
    co_return OutRequest::fromJson(required(json));
}

QCoro::Task<QList<OutRequestListItem>> ZARNClient::getOutRequestList(std::optional<QString> type,
                                                                     std::optional<QString> query)
{
    QString path = QStringLiteral("outrequests");
    if (type == QStringLiteral("query")) {
        if (!query)
            throw FetcherError::runtimeError();
        path += QStringLiteral("?type=query&query=") + queryValue(*query);
    } else if (type) {
        path += QStringLiteral("?type=") + queryValue(*type);
    }
    // A long list (ten thousand requests) is read off the GUI thread.
    QByteArray body = co_await sendRequestForBody(QStringLiteral("GET"), path);
    co_return co_await AnswerDecode::decode(std::move(body), &listItemsFrom);
}

QCoro::Task<QString> ZARNClient::postOutRequest(OutRequestDraftFields draft, bool force)
{
    const QString reason = reasonOf(draft);
    const QJsonObject body{
        {QStringLiteral("requestId"), draft.requestId},
        {QStringLiteral("category"), draft.category},
        {QStringLiteral("reason"), reason},
        {QStringLiteral("date_from"), isoDateOf(draft.startDate)},
        {QStringLiteral("date_to"), isoDateOf(draft.endDate)},
        {QStringLiteral("share"), draft.share},
        {QStringLiteral("copy_users_from"), draft.copyUsersFrom ? QJsonValue(*draft.copyUsersFrom) : QJsonValue()},
        {QStringLiteral("force"), force},
    };
    const QString path = QStringLiteral("outrequests/") + segment(draft.requestId);

    Json json;
    try {
        json = co_await sendRequestWithBody(QStringLiteral("POST"), path, body, false);
    } catch (const FetcherError &e) {
        translate(e, Refusals::Post);
    }
    // Without an id the editor would go on to load "outrequests/" as if it were the stored request.
    const QString id = JsonRead::text(JsonRead::at(required(json), {u"requestId"}));
    if (id.isEmpty())
        throw FetcherError::runtimeError();
    co_return id;
}

QCoro::Task<void> ZARNClient::updateOutRequestUsers(QString id, QStringList added, QStringList removed)
{
    const QJsonObject body{
        {QStringLiteral("added"), QJsonArray::fromStringList(added)},
        {QStringLiteral("removed"), QJsonArray::fromStringList(removed)},
    };
    const QString path = usersPath(id);
    try {
        // The answer's body carries nothing the caller needs, so a 200 without JSON is fine here.
        co_await sendRequestWithBody(QStringLiteral("POST"), path, body, false);
    } catch (const FetcherError &e) {
        translate(e, Refusals::Participants);
    }
}

QCoro::Task<void> ZARNClient::joinOutRequest(QString id)
{
    const QString path = usersPath(id);
    co_await sendMembership(QStringLiteral("PUT"), path, QJsonObject());
}

QCoro::Task<void> ZARNClient::leaveOutRequest(QString id)
{
    const QString path = usersPath(id);
    co_await sendMembership(QStringLiteral("DELETE"), path, std::nullopt);
}

QCoro::Task<void> ZARNClient::deleteOutRequest(QString id)
{
    const QString path = QStringLiteral("outrequests/") + segment(id);
    co_await sendMembership(QStringLiteral("DELETE"), path, std::nullopt);
}

QCoro::Task<QList<SimpleUserData>> ZARNClient::searchUsers(QString query)
{
    const QString path = QStringLiteral("users/search?q=") + queryValue(query);
    Json json;
    try {
        json = co_await sendRequest(QStringLiteral("GET"), path);
    } catch (const FetcherError &e) {
        if (!isRefusal(e))
            throw;
        co_return QList<SimpleUserData>();
    }
    QList<SimpleUserData> users;
    for (const QJsonValue &element : JsonRead::list(required(json)))
        users.append(SimpleUserData::fromJson(element));
    co_return users;
}
