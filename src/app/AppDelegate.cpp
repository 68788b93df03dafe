#include "app/AppDelegate.h"

#include "app/DeepLinkCenter.h"
#include "client/AuthManager.h"
#include "platform/ConsoleText.h"
#include "platform/NotificationCenter.h"
#include "platform/PushMessaging.h"

#include <QPointer>
#include <cstdio>

AppDelegate::AppDelegate(QObject *parent)
    : AppDelegate(NotificationCenter::shared(), PushMessaging::shared(), parent)
{
}

AppDelegate::AppDelegate(NotificationCenter &notifications, PushMessaging &push, QObject *parent)
    : QObject(parent)
    , m_notifications(notifications)
    , m_push(push)
{
}

void AppDelegate::writeLine(const QString &line) const
{
    if (m_console) {
        m_console(line);
        return;
    }
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void AppDelegate::applicationDidFinishLaunching()
{
    [](AppDelegate *self) -> QCoro::Task<void> {
        try {
            co_await self->finishLaunching();
        } catch (...) {
            // Nothing in the launch steps is worth stopping the app for.
        }
    }(this);
}

QCoro::Task<void> AppDelegate::finishLaunching()
{
    QPointer<AppDelegate> self(this);
    m_push.configure();
    // Being the delegate of both layers: their callbacks come to us. Unique, so a second launch call
    // cannot double every tap.
    connect(&m_notifications, &NotificationCenter::notificationResponse, this,
            &AppDelegate::didReceiveNotificationResponse, Qt::UniqueConnection);
    connect(&m_push, &PushMessaging::notificationTapped, this, &AppDelegate::didReceiveNotificationResponse,
            Qt::UniqueConnection);
    connect(&m_push, &PushMessaging::registrationTokenReceived, this, &AppDelegate::didReceiveRegistrationToken,
            Qt::UniqueConnection);
    connect(&m_push, &PushMessaging::registrationFailed, this,
            &AppDelegate::didFailToRegisterForRemoteNotifications, Qt::UniqueConnection);

    const bool granted = co_await m_notifications.requestAuthorization();
    if (!self)
        co_return;
    self->writeLine(QStringLiteral("Permission granted: ") + (granted ? QStringLiteral("true") : QStringLiteral("false")));
    // AuthManager is the GUI thread's; the answer may come from elsewhere. Registration happens
    // whatever the answer, so a token can still reach the service.
    QMetaObject::invokeMethod(self, [self, granted] {
        AuthManager::shared().setPushPermissionGranted(granted);
        self->m_push.registerForRemoteNotifications();
    });
}

void AppDelegate::didReceiveNotificationResponse(const QVariantMap &userInfo, bool defaultAction)
{
    // Only a click on the notification itself opens its link; a dismissal or other action does nothing.
    if (defaultAction)
        handleNotificationDeepLink(userInfo);
}

void AppDelegate::didReceiveRegistrationToken(const std::optional<QString> &token)
{
    // The token is never written to the console.
    QMetaObject::invokeMethod(this, [token] { AuthManager::shared().setFirebaseToken(token); });
}

void AppDelegate::didFailToRegisterForRemoteNotifications(const QString &description)
{
    writeLine(QStringLiteral("Failed to register for remote notifications: ") + ConsoleText::escaped(description));
}

void AppDelegate::handleNotificationDeepLink(const QVariantMap &userInfo)
{
    const QVariant value = userInfo.value(QStringLiteral("deeplink"));
    if (value.typeId() != QMetaType::QString)
        return;
    const QString link = value.toString();
    AuthManager::shared().setDeeplink(link);
    DeepLinkCenter::shared().post({{QStringLiteral("deeplink"), link}});
}
