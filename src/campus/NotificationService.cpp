/*
 * Keeps the student's notification list and runs its loads and deletes through DataLoads. A load
 * asks m_loads for a ticket, and its answer is applied only when answered() says it landed; each
 * delete marks a write started and ended, and loads again when writeEnded() says so. deleteAll()
 * empties the list at once, keeps the earlier list and the count of landed lists, and puts the
 * list back after a failure only if no list landed since. A failed delete-all whose session has
 * since ended is reported through WriteFailures.
 */
#include "campus/NotificationService.h"

#include "client/SessionService.h"
#include "client/ZARNClient.h"

#include <QPointer>

NotificationService::NotificationService(QObject *parent)
    : QObject(parent)
{
}

NotificationService &NotificationService::of(UserService &session)
{
    return sessionService<NotificationService>(session);
}

void NotificationService::forgetSession()
{
    m_loads.sessionEnded();
    m_failures.sessionEnded();
    // Counts as a list that came: a delete-all of the ended session never puts its list back.
    ++m_landings;
    setNotifications({});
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

QCoro::Task<NotificationService::LoadEnding> NotificationService::load()
{
    const std::optional<DataFence::Ticket> ticket = m_loads.ask();
    // No ticket: the load is not sent, and the caller hears Waiting.
    if (!ticket)
        co_return LoadEnding::Waiting;
    QPointer<NotificationService> self(this);
    std::optional<QList<Notification>> notifications;
    // Any failure leaves `notifications` empty, and answered() gets false for it.
    try {
        notifications = co_await ZARNClient::getNotifications();
    } catch (...) {
    }
    // The service was destroyed while the request ran: nothing of it may be touched.
    if (!self)
        co_return LoadEnding::Dropped;
    const LoadEnding ending = m_loads.answered(*ticket, notifications.has_value());
    if (ending == LoadEnding::Landed) {
        ++m_landings;
        setNotifications(*notifications);
        Q_EMIT landed();
    }
    if (ending != LoadEnding::Dropped && m_loads.isSettled())
        Q_EMIT settled();
    co_return ending;
}

QCoro::Task<bool> NotificationService::sendDelete(std::optional<QString> notificationId)
{
    QPointer<NotificationService> self(this);
    m_loads.writeStarted();
    bool done = true;
    try {
        if (notificationId)
            co_await ZARNClient::deleteNotificationOnServer(*notificationId);
        else
            co_await ZARNClient::sendRequest(QStringLiteral("DELETE"), QStringLiteral("notifications"));
    } catch (...) {
        done = false;
    }
    // writeEnded() is only asked while the service still exists; when it is true, the load makes
    // the list follow the service again after the write.
    if (self && m_loads.writeEnded())
        co_await load();
    co_return done;
}

QCoro::Task<void> NotificationService::deleteNotification(QString notificationId)
{
    remove(notificationId);
    // A named argument: a temporary in an awaited call is not safe with every compiler.
    const std::optional<QString> one = notificationId;
    co_await sendDelete(one);
}

QCoro::Task<bool> NotificationService::deleteAll()
{
    if (m_deletingAll)
        co_return false;
    m_deletingAll = true;
    QPointer<NotificationService> self(this);
    const WriteFailures::Session session = m_failures.session();
    const QList<Notification> previous = m_notifications;
    // Example: the count is 3 when the delete starts; a load that lands meanwhile makes it 4, so a
    // failure keeps that newer list instead of `previous`.
    const quint64 landings = m_landings;
    setNotifications({});
    const std::optional<QString> all;
    const bool deleted = co_await sendDelete(all);
    if (!self)
        co_return deleted;
    if (!deleted && m_landings == landings)
        setNotifications(previous);
    m_deletingAll = false;
    // The session that asked is told by its page or its window; once it has ended, by the console only.
    const bool ownSession = session == m_failures.session();
    if (!deleted && !ownSession)
        m_failures.tell(session, QStringLiteral("오류가 발생했습니다."));
    Q_EMIT deleteAllFinished(deleted, ownSession);
    co_return deleted;
}
