#include "RequestSentinel.h"

#include "FakeService.h"
#include "QueuedWork.h"
#include "TaskRunner.h"
#include "WaitUntil.h"

#include "client/FetcherError.h"
#include "client/ZARNClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

namespace {

QByteArray methodOf(const QNetworkReply &reply)
{
    switch (reply.operation()) {
    case QNetworkAccessManager::HeadOperation:
        return QByteArrayLiteral("HEAD");
    case QNetworkAccessManager::GetOperation:
        return QByteArrayLiteral("GET");
    case QNetworkAccessManager::PutOperation:
        return QByteArrayLiteral("PUT");
    case QNetworkAccessManager::PostOperation:
        return QByteArrayLiteral("POST");
    case QNetworkAccessManager::DeleteOperation:
        return QByteArrayLiteral("DELETE");
    case QNetworkAccessManager::CustomOperation:
        return reply.request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    case QNetworkAccessManager::UnknownOperation:
        break;
    }
    return {};
}

// The path as it goes on the wire, as the fake records it.
QByteArray wirePath(const QUrl &url)
{
    const QByteArray path =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveQuery | QUrl::RemoveFragment |
                      QUrl::FullyEncoded | QUrl::NormalizePathSegments);
    return path.isEmpty() ? QByteArrayLiteral("/") : path;
}

// Replies are children of their manager until they are deleted; those not finished are under way. A
// write goes on a manager of its own, a child of the shared one: its reply is found a level deeper.
QList<QByteArray> underWay(const QNetworkAccessManager &network, const FakeService &fake)
{
    QList<QByteArray> requests;
    for (const QNetworkReply *reply : network.findChildren<QNetworkReply *>()) {
        if (!reply->isFinished() && reply->url().port() == fake.port())
            requests.append(methodOf(*reply) + ' ' + wirePath(reply->url()));
    }
    return requests;
}

// Each request the client still waits for is one the fake has and has not answered whole; the others
// have been answered, so they arrived.
bool allArrived(const QNetworkAccessManager &network, const FakeService &fake)
{
    if (fake.hasUnreadInput())
        return false;
    QList<QByteArray> waiting;
    for (const RecordedRequest &request : fake.unansweredRequests())
        waiting.append(request.method + ' ' + request.path());
    const QList<QByteArray> sent = underWay(network, fake);
    return std::all_of(sent.cbegin(), sent.cend(),
                       [&](const QByteArray &request) { return waiting.removeOne(request); });
}

} // namespace

bool RequestSentinel::flush(FakeService &fake, const QString &probePath, int timeoutMs)
{
    const QNetworkAccessManager &network = ZARNClient::network();
    const auto settled = [&] {
        return runQueuedWork(timeoutMs) && waitUntil([&] { return allArrived(network, fake); }, timeoutMs);
    };
    if (!settled())
        return false;
    try {
        runTask(ZARNClient::sendRequest(QStringLiteral("GET"), probePath));
    } catch (const FetcherError &) {
        // An answer all the same.
    } catch (...) {
        return false;
    }
    return settled();
}

bool RequestSentinel::flushReceived(FakeService &fake, int timeoutMs)
{
    return runQueuedWork(timeoutMs) && waitUntil([&] { return !fake.hasUnreadInput(); }, timeoutMs);
}

int RequestSentinel::countBesideProbes(const FakeService &fake, const QString &probePath)
{
    const QByteArray probe = "/api/v1/" + probePath.toUtf8();
    const QList<RecordedRequest> requests = fake.requests();
    return int(std::count_if(requests.cbegin(), requests.cend(), [&](const RecordedRequest &request) {
        return request.method != "GET" || request.path() != probe;
    }));
}
