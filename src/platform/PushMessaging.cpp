/*
 * Push messaging where the system offers no push service. Registration always fails, and it fails
 * asynchronously. Tests inject a token or a notification tap, which pass straight on as signals.
 */
#include "platform/PushMessaging.h"

#include <QTimer>

PushMessaging &PushMessaging::shared()
{
    static PushMessaging *messaging = new PushMessaging;
    return *messaging;
}

PushMessaging::PushMessaging(QObject *parent)
    : QObject(parent)
{
}

void PushMessaging::configure()
{
    m_configured = true;
}

void PushMessaging::registerForRemoteNotifications()
{
    // Asynchronous like a real registration, so listeners connected right after the call still hear it.
    QTimer::singleShot(0, this, [this] {
        Q_EMIT registrationFailed(QStringLiteral("no push notification service is available on this system"));
    });
}

void PushMessaging::injectRegistrationToken(const std::optional<QString> &token)
{
    // An empty optional clears the stored token and is still announced.
    m_token = token;
    Q_EMIT registrationTokenReceived(token);
}

void PushMessaging::injectNotificationTap(const QVariantMap &userInfo, bool defaultAction)
{
    Q_EMIT notificationTapped(userInfo, defaultAction);
}
