/*
 * Implements the dormitory, notification and feedback endpoints. Each builds its path with
 * segment() and goes through a core request. The notification list is fetched as raw bytes and
 * read by AnswerDecode with notificationsFrom; the others parse in place and read fields with
 * JsonRead.
 */
#include "client/ZARNClient.h"

#include "client/AnswerDecode.h"
#include "client/JsonRead.h"

#include <QJsonArray>

QCoro::Task<DormReservationResponse> ZARNClient::getDormReservations()
{
    using namespace JsonRead;
    const QJsonValue json =
        required(co_await sendRequest(QStringLiteral("GET"), QStringLiteral("dormreservations")));

    DormReservationResponse response;
    // Each element of "data" becomes one request. The two defaults sit two keys deep, under
    // "default" then "sat" or "sun".
    for (const QJsonValue &element : list(at(json, {u"data"})))
        response.requests.append(DormRequest::fromJson(element));
    response.satDefault = DormRequest::makeDefault(DormType::sat, at(json, {u"default", u"sat"}));
    response.sunDefault = DormRequest::makeDefault(DormType::sun, at(json, {u"default", u"sun"}));
    co_return response;
}

QCoro::Task<void> ZARNClient::postDormReservations(QString target, QList<qint64> flags)
{
    // segment() throws on "", "." or ".." and percent-encodes the rest, so a target such as "a/b"
    // stays one segment.
    const QString path = QStringLiteral("dormreservations/") + segment(target);
    QJsonArray data;
    for (qint64 flag : flags)
        data.append(flag);
    QJsonObject body;
    body.insert(QStringLiteral("data"), data);
    // required() turns a 200 answer with no JSON into a runtime error; the value itself is not
    // read.
    required(co_await sendRequestWithBody(QStringLiteral("POST"), path, body, false));
}

namespace {

// The list is the top-level array itself; any other value (a wrapper object too) holds none.
QList<Notification> notificationsFrom(const ZARNClient::Json &answer)
{
    // required() throws when the body held no JSON at all.
    const QJsonArray elements = JsonRead::list(ZARNClient::required(answer));
    QList<Notification> notifications;
    notifications.reserve(elements.size());
    for (const QJsonValue &element : elements) {
        auto notification = Notification::fromJson(element);
        // A single element that Notification::fromJson cannot read fails the whole call rather
        // than being skipped.
        if (!notification)
            throw FetcherError::runtimeError();
        notifications.append(std::move(*notification));
    }
    return notifications;
}

} // namespace

QCoro::Task<QList<Notification>> ZARNClient::getNotifications()
{
    // A student may hold thousands: a long answer is read off the GUI thread.
    QByteArray body = co_await sendRequestForBody(QStringLiteral("GET"), QStringLiteral("notifications"));
    // The body is moved into the decoder whole, with notificationsFrom as its reader.
    co_return co_await AnswerDecode::decode(std::move(body), &notificationsFrom);
}

QCoro::Task<void> ZARNClient::deleteNotificationOnServer(QString notificationId)
{
    // The id is encoded as one segment, so a slash in it cannot reach another path.
    const QString path = QStringLiteral("notifications/") + segment(notificationId);
    // Any 200 answer is success, with or without a JSON body.
    co_await sendRequest(QStringLiteral("DELETE"), path);
}

QCoro::Task<QString> ZARNClient::putFeedback(qint64 category, QString title, QString content)
{
    // The category goes as a JSON number, and title and content as strings.
    const QJsonObject body{
        {QStringLiteral("category"), category},
        {QStringLiteral("title"), title},
        {QStringLiteral("content"), content},
    };
    const QJsonValue json =
        required(co_await sendRequestWithBody(QStringLiteral("PUT"), QStringLiteral("feedbacks"), body, false));
    // Reads "url" at the top level of the answer.
    co_return JsonRead::text(JsonRead::at(json, {u"url"}));
}
