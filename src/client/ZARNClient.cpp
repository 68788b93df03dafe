#include "client/ZARNClient.h"

#include "client/AuthManager.h"
#include "client/BuildConfig.h"
#include "client/JsonRead.h"
#include "client/OneShotBody.h"
#include "client/SettingsKeys.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <memory>

namespace {

std::chrono::milliseconds &requestTimeout()
{
    static std::chrono::milliseconds timeout{60000};
    return timeout;
}

std::optional<QString> &appVersionOverride()
{
    static std::optional<QString> version;
    return version;
}

bool &appVersionOverridden()
{
    static bool overridden = false;
    return overridden;
}

QByteArray formValue(const QJsonValue &v)
{
    QString text;
    if (v.isBool())
        text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        text = JsonRead::text(v);
    return QUrl::toPercentEncoding(text);
}

QByteArray formBody(const QJsonObject &body)
{
    QByteArray out;
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(it.key()) + '=' + formValue(it.value());
    }
    return out;
}

// A header value must stay one line: a control character (CR and LF above all) would let a stored value
// add headers of its own.
bool fitsInHeader(const QString &value)
{
    return std::none_of(value.begin(), value.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Qt reports an HTTP error status through the reply's error too; these are the codes it uses for that.
// Any other error means the answer did not arrive whole.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return error >= QNetworkReply::ContentAccessDenied && error != QNetworkReply::ProtocolFailure &&
           error != QNetworkReply::ProtocolUnknownError;
}

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

bool isRead(const QString &method) { return method == QStringLiteral("GET") || method == QStringLiteral("HEAD"); }

QNetworkRequest makeRequest(const QString &path, const QString &method)
{
    const QString address =
        QStringLiteral("https://") + BuildConfig::current().serviceHost + QStringLiteral("/api/v1/") + path;
    const QUrl url = QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        throw FetcherError::runtimeError();

    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(requestTimeout().count()));
    // Following a redirect turns a write into a GET that reports the write done; only reads follow them.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, isRead(method)
                                                                      ? QNetworkRequest::SameOriginRedirectPolicy
                                                                      : QNetworkRequest::ManualRedirectPolicy);
    // A token that cannot be a header value is no token.
    if (const auto token = AuthManager::shared().accessToken(); token && fitsInHeader(*token))
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request.setRawHeader("Device-Id", ZARNClient::currentDeviceId().toUtf8());
    request.setRawHeader("Client-Version", ZARNClient::clientVersion().toUtf8());
    return request;
}

// The body of a 200 answer as it came. `closedUnanswered` is set when the connection closed before any
// answer came: the server had closed it while idle, and a read may simply be sent again.
QCoro::Task<QByteArray> finish(QNetworkReply *raw, bool *closedUnanswered = nullptr)
{
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    const bool refusedRedirect =
        error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError;
    // An answer cut off, stalled or cancelled is no answer, whatever its status line said.
    if (closedUnanswered)
        *closedUnanswered = !status.isValid() && error == QNetworkReply::RemoteHostClosedError;
    if (!status.isValid() || refusedRedirect || (error != QNetworkReply::NoError && !isStatusError(error))) {
        // The layer wanted to send a write again after its connection closed without an answer.
        if (error == QNetworkReply::ContentReSendError)
            throw TransportError(QNetworkReply::RemoteHostClosedError,
                                 QStringLiteral("connection closed after the request was sent"));
        if (error == QNetworkReply::NoError)
            throw TransportError(QNetworkReply::ProtocolFailure, QStringLiteral("bad server response"));
        throw TransportError(error, reply->errorString());
    }
    QByteArray body = reply->readAll();
    if (status.toInt() != 200)
        throw FetcherError::badStatus(status.toInt(), JsonRead::parse(body));
    co_return body;
}

// A write (POST, PUT, DELETE) goes out once, on a connection of its own: a manager of its own holds it and
// goes with the answer, so a write never lands on a kept-alive connection that the service is closing
// (the case where sending it again would be needed) and its connection is never reused. Its body cannot
// be sent twice, so a connection that fails after the write went out is a failure, never a second copy.
// The answer is still reported by the shared manager's finished(), and the write's manager is the shared
// one's child while it lives, so whoever asks the shared manager what is under way finds the write too.
QCoro::Task<QByteArray> sendWrite(QNetworkRequest request, QByteArray method, QByteArray data)
{
    struct ManagerDeleter {
        void operator()(QNetworkAccessManager *manager) const { manager->deleteLater(); }
    };
    std::unique_ptr<QNetworkAccessManager, ManagerDeleter> manager(
        new QNetworkAccessManager(&ZARNClient::network()));
    QObject::connect(manager.get(), &QNetworkAccessManager::finished, &ZARNClient::network(),
                     &QNetworkAccessManager::finished);
    auto *body = new OneShotBody(std::move(data), manager.get());
    co_return co_await finish(manager->sendCustomRequest(request, method, body));
}

} // namespace

QNetworkAccessManager &ZARNClient::network()
{
    static QNetworkAccessManager *manager = [] {
        const QString extra = BuildConfig::isInstalled() ? BuildConfig::current().extraCaCertificates : QString();
        if (!extra.isEmpty()) {
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.addCaCertificates(extra);
            QSslConfiguration::setDefaultConfiguration(config);
        }
        return new QNetworkAccessManager;
    }();
    return *manager;
}

QString ZARNClient::segment(const QString &text)
{
    if (text.isEmpty() || text == QStringLiteral(".") || text == QStringLiteral(".."))
        throw FetcherError::runtimeError();
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString ZARNClient::queryValue(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QString ZARNClient::currentDeviceId()
{
    // A stored id that cannot go into a header is replaced.
    if (const auto stored = Settings::deviceId.stored(); stored && fitsInHeader(*stored))
        return *stored;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Settings::deviceId.set(id);
    return id;
}

std::optional<QString> ZARNClient::appVersion()
{
    if (appVersionOverridden())
        return appVersionOverride();
    static const QString built = QStringLiteral(ZARNAPP_VERSION);
    if (built.isEmpty())
        return std::nullopt;
    return built;
}

QString ZARNClient::clientVersion()
{
    return QStringLiteral("macOS ") + appVersion().value_or(QStringLiteral("unknown"));
}

void ZARNClient::setRequestTimeout(std::chrono::milliseconds timeout) { requestTimeout() = timeout; }

void ZARNClient::setAppVersion(std::optional<QString> version)
{
    appVersionOverride() = std::move(version);
    appVersionOverridden() = true;
}

QJsonValue ZARNClient::required(const Json &json)
{
    if (!json)
        throw FetcherError::runtimeError();
    return *json;
}

QCoro::Task<ZARNClient::Json> ZARNClient::sendRequest(QString method, QString path)
{
    co_return JsonRead::parse(co_await sendRequestForBody(std::move(method), std::move(path)));
}

QCoro::Task<QByteArray> ZARNClient::sendRequestForBody(QString method, QString path)
{
    const QNetworkRequest request = makeRequest(path, method);
    if (!isRead(method))
        co_return co_await sendWrite(request, method.toLatin1(), QByteArray());
    bool closedUnanswered = false;
    std::exception_ptr failure;
    try {
        co_return co_await finish(network().sendCustomRequest(request, method.toLatin1()), &closedUnanswered);
    } catch (...) {
        failure = std::current_exception();
    }
    // A read is sent again when its kept-alive connection had been closed before it.
    if (!closedUnanswered)
        std::rethrow_exception(failure);
    co_return co_await finish(network().sendCustomRequest(request, method.toLatin1()));
}

QCoro::Task<ZARNClient::Json> ZARNClient::sendRequestWithBody(QString method, QString path, QJsonObject body,
                                                               bool form)
{
    QNetworkRequest request = makeRequest(path, method);
    QByteArray data;
    if (form) {
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
        data = formBody(body);
    } else {
        request.setRawHeader("Content-Type", "application/json");
        data = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    if (isRead(method))
        co_return JsonRead::parse(co_await finish(network().sendCustomRequest(request, method.toLatin1(), data)));
    co_return JsonRead::parse(co_await sendWrite(request, method.toLatin1(), std::move(data)));
}

QCoro::Task<QString> ZARNClient::postToken(QString code)
{
    const BuildConfig &config = BuildConfig::current();
    const QJsonObject body{
        {QStringLiteral("code"), code},
        {QStringLiteral("client_id"), config.oauthClientId},
        {QStringLiteral("client_secret"), config.oauthClientSecret},
        {QStringLiteral("redirect_uri"), QStringLiteral("zarnapp://auth")},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
    };
    const QJsonValue json = required(co_await sendRequestWithBody(QStringLiteral("POST"), QStringLiteral("token"), body, true));
    // Without a token there is nothing to sign in with; storing "" would pose as a session.
    const auto token = JsonRead::optText(JsonRead::at(json, {u"access_token"}));
    if (!token || token->isEmpty() || !fitsInHeader(*token))
        throw FetcherError::runtimeError();
    co_return *token;
}

QCoro::Task<User> ZARNClient::getUserInfo()
{
    const QJsonValue json = required(co_await sendRequest(QStringLiteral("GET"), QStringLiteral("userinfo")));
    co_return User::fromJson(json);
}
