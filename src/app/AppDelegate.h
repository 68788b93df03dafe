#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class NotificationCenter;
class PushMessaging;

// Connects the app to notifications and push: asks for notification permission, registers for push,
// keeps the push registration token in AuthManager and turns a click on a notification into a pending
// deep link ("DeepLinkReceived"). One exists for the life of the process; it lives on the GUI thread.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // Uses the process's NotificationCenter and PushMessaging.
    explicit AppDelegate(QObject *parent = nullptr);
    AppDelegate(NotificationCenter &notifications, PushMessaging &push, QObject *parent = nullptr);

    // Where console lines go; standard output unless a test catches them.
    using ConsoleWriter = std::function<void(const QString &line)>;
    void setConsoleWriter(ConsoleWriter writer) { m_console = std::move(writer); }

    // Starts the launch steps and returns; the permission answer and registration follow later.
    void applicationDidFinishLaunching();
    // The same steps, for a caller that wants to know when permission has been asked and registration
    // started.
    QCoro::Task<void> finishLaunching();

    // The user responded to a notification (from the notification centre or the push layer).
    void didReceiveNotificationResponse(const QVariantMap &userInfo, bool defaultAction);
    void didReceiveRegistrationToken(const std::optional<QString> &token);
    void didFailToRegisterForRemoteNotifications(const QString &description);

    // A text "deeplink" in the user info becomes the pending link and is announced; anything else is
    // ignored.
    static void handleNotificationDeepLink(const QVariantMap &userInfo);

private:
    void writeLine(const QString &line) const;

    NotificationCenter &m_notifications;
    PushMessaging &m_push;
    ConsoleWriter m_console;
};
