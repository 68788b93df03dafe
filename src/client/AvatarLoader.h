#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <optional>

#include <QNetworkReply>

// Loads one picture from the avatar service. A third party's picture: the request carries none of the
// service's headers (no bearer token, Device-Id or Client-Version), no cookies, and no redirect may leave
// the avatar host. One load at a time; a new load cancels the one before.
class AvatarLoader : public QObject {
    Q_OBJECT
public:
    explicit AvatarLoader(QObject *parent = nullptr);
    ~AvatarLoader() override;

    // "https://<avatarHost>/avatar/<hash>?d=retro&f=n"; none when the configured host gives no usable address.
    static std::optional<QUrl> addressForHash(const QString &hash);

    void load(const QUrl &url);
    // Ends a load under way without a finished() signal.
    void cancel();
    bool isLoading() const { return m_reply != nullptr; }

Q_SIGNALS:
    // The body of a 200 answer; empty when the load failed.
    void finished(const QByteArray &data);

private:
    QPointer<QNetworkReply> m_reply;
};
