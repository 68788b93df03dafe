#include "campus/NotificationService.h"

NotificationService::NotificationService(QObject *parent)
    : QObject(parent)
{
}

void NotificationService::setNotifications(const QList<Notification> &notifications)
{
    m_notifications = notifications;
    Q_EMIT notificationsChanged();
}

void NotificationService::remove(const QString &notificationId)
{
    const qsizetype removed = m_notifications.removeIf(
        [&](const Notification &notification) { return notification.notificationId == notificationId; });
    if (removed > 0)
        Q_EMIT notificationsChanged();
}
