#pragma once

#include <QObject>
#include <QVariantMap>

// The in-process "DeepLinkReceived" notification: posted when the user taps a notification that carries
// a link; its user info is {"deeplink": <link text>}. The root view listens while the main list is shown.
class DeepLinkCenter : public QObject {
    Q_OBJECT
public:
    static DeepLinkCenter &shared()
    {
        static DeepLinkCenter *center = new DeepLinkCenter;
        return *center;
    }

    void post(const QVariantMap &userInfo) { Q_EMIT deepLinkReceived(userInfo); }

Q_SIGNALS:
    void deepLinkReceived(const QVariantMap &userInfo);

private:
    DeepLinkCenter() = default;
};
