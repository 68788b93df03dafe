#pragma once

#include "client/FetcherError.h"
#include "client/TransportError.h"
#include "client/User.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

// The service's REST client. Stateless: every endpoint is a static operation that builds a path and a
// body and goes through one of the two core requests. Failures are thrown: FetcherError for an answer
// that is not a usable 200, TransportError when no HTTP answer came.
class ZARNClient {
public:
    ZARNClient() = delete;

    using Json = std::optional<QJsonValue>;

    // Core requests. `path` is relative to "https://<serviceHost>/api/v1/" and already encoded; build
    // its variable parts with segment() and queryValue().
    static QCoro::Task<Json> sendRequest(QString method, QString path);
    static QCoro::Task<Json> sendRequestWithBody(QString method, QString path, QJsonObject body, bool form);

    // A variable text as one path segment. Refuses "", "." and ".." (they would name another path).
    static QString segment(const QString &text);
    // A variable text as one query value: "&", "=", "#", "+" and blanks cannot split it.
    static QString queryValue(const QString &text);

    // The installation's id, created and stored on first use.
    static QString currentDeviceId();
    // The "Client-Version" header value.
    static QString clientVersion();

    // The one network access manager of the process (trusting extraCaCertificates besides the system's).
    static QNetworkAccessManager &network();

    // Session endpoints.
    static QCoro::Task<QString> postToken(QString code);
    static QCoro::Task<User> getUserInfo();

    // Seams for tests.
    static void setRequestTimeout(std::chrono::milliseconds timeout);
    static void setAppVersion(std::optional<QString> version);

    // Throws FetcherError::runtimeError() when a 200 answer brought no JSON.
    static QJsonValue required(const Json &json);
};
