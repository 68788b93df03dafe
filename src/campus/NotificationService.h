#pragma once

#include "client/Notification.h"

#include <QList>
#include <QObject>

// The notifications the notification page lists, in the service's order. The page loads and edits it.
class NotificationService : public QObject {
    Q_OBJECT
public:
    explicit NotificationService(QObject *parent = nullptr);

    const QList<Notification> &notifications() const { return m_notifications; }
    void setNotifications(const QList<Notification> &notifications);
    // Removes every notification with that id.
    void remove(const QString &notificationId);

Q_SIGNALS:
    void notificationsChanged();

private:
    QList<Notification> m_notifications;
};
