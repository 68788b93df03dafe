#include "campus/NotificationDeleteAll.h"

#include "client/ZARNClient.h"

#include <QPointer>

NotificationDeleteAll::NotificationDeleteAll(QObject *parent) : QObject(parent) {}

QCoro::Task<bool> NotificationDeleteAll::run()
{
    if (m_running)
        co_return false;
    m_running = true;
    QPointer<NotificationDeleteAll> self(this);
    bool deleted = true;
    try {
        co_await ZARNClient::sendRequest(QStringLiteral("DELETE"), QStringLiteral("notifications"));
    } catch (...) {
        deleted = false;
    }
    // Signed out meanwhile: the main list, and every page, has gone with it.
    if (!self)
        co_return deleted;
    m_running = false;
    Q_EMIT finished(deleted);
    co_return deleted;
}
