#pragma once

#include "platform/LinkHandOver.h"

#include <QDBusConnection>

// LinkHandOver's counterpart on the session bus: calls the running instance's HandOver with the ticket and
// the links (none: the window is only asked to come to the front).
class BusHandOver {
public:
    BusHandOver(QString serviceName, QDBusConnection bus, int waitMilliseconds = LinkHandOver::defaultWait);

    // With a new ticket.
    LinkHandOver::Result handOver(const QStringList &links);
    // One call, answered or not before the ticket's wait is over. The bus queues it for a busy instance,
    // so there is nothing to gain by calling again.
    LinkHandOver::Result overBus(const LinkHandOver::Ticket &ticket, const QStringList &links);

private:
    QString m_serviceName;
    QDBusConnection m_bus;
    int m_wait;
};
