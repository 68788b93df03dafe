#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

class QDBusMessage;

// The desktop's notification centre: the freedesktop notification server (org.freedesktop.Notifications)
// on the session bus. Every call is asynchronous, so a slow or absent server never blocks the GUI.
//
// A click counts only when it names a notification this object issued and comes from the bus client
// that currently owns the server's name; the user info handed on is our own record of that
// notification, never something the signal carried.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter &shared();

    explicit NotificationCenter(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // "Permission" on the desktop: true when a notification server answers within the call timeout.
    QCoro::Task<bool> requestAuthorization();

    // Shows a banner without sound (the app is in front when it presents) whose click is the default
    // action. Returns the server's id, or nothing when no server took it.
    QCoro::Task<std::optional<uint>> present(QString title, QString body, QVariantMap userInfo);

    // How long a call to the server may take before it counts as unanswered.
    void setCallTimeout(int milliseconds) { m_callTimeout = milliseconds; }

Q_SIGNALS:
    // The user responded to one of our notifications: `defaultAction` is true for a click on the
    // notification itself, false when it was closed (or another action chosen). Once per notification.
    void notificationResponse(const QVariantMap &userInfo, bool defaultAction);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage &message);
    void onNameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    QCoro::Task<void> resolveOwner();
    bool fromOwner(const QDBusMessage &message) const;
    void respond(uint id, bool defaultAction);

    QDBusConnection m_bus;
    int m_callTimeout = 3000;
    QString m_owner;               // unique bus name of the server; empty while unknown
    quint64 m_ownerGeneration = 0; // bumped on every owner change, so a late lookup cannot undo one
    QHash<uint, QVariantMap> m_issued;
};
