/*
 * Fetches an avatar over the app's shared network manager, one request at a time: load cancels any
 * earlier request, and finished carries the body on HTTP 200 without network error, otherwise an
 * empty array. cancel and the destructor disconnect the pending reply from this loader before
 * aborting it, so a cancelled request never emits finished.
 */
#include "client/AvatarLoader.h"

#include "client/BuildConfig.h"
#include "client/ZARNClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
constexpr int AvatarRequestTimeoutMs = 30000;
}

AvatarLoader::AvatarLoader(QObject *parent)
    : QObject(parent)
{
}

AvatarLoader::~AvatarLoader()
{
    cancel();
}

std::optional<QUrl> AvatarLoader::addressForHash(const QString &hash)
{
    // The hash is percent-encoded so it stays one path segment; StrictMode makes a malformed
    // address invalid.
    const QUrl url(QStringLiteral("https://") + BuildConfig::current().avatarHost + QStringLiteral("/avatar/") +
                       QString::fromLatin1(QUrl::toPercentEncoding(hash)) + QStringLiteral("?d=retro&f=n"),
                   QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void AvatarLoader::load(const QUrl &url)
{
    cancel();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // A transfer idle for 30 s is aborted and finishes with an error, so an empty array is
    // emitted.
    request.setTransferTimeout(AvatarRequestTimeoutMs);

    QNetworkReply *reply = ZARNClient::network().get(request);
    m_reply = reply;
    // The reply itself is this connection's receiver, so cancel's disconnect leaves it and an
    // aborted reply is still freed.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Cleared first so a later cancel never touches a reply already scheduled for deletion.
        m_reply = nullptr;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool ok = reply->error() == QNetworkReply::NoError && status == 200;
        Q_EMIT finished(ok ? reply->readAll() : QByteArray());
    });
}

void AvatarLoader::cancel()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
}
