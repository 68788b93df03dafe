#pragma once

#include "platform/LinkHandOver.h"

#include <QDBusConnection>

// LinkHandOver's counterpart on the session bus: calls the running instance's OpenLink for every link,
// or Activate without links.
class BusHandOver {
public:
    BusHandOver(QString serviceName, QDBusConnection bus, int timeoutMilliseconds = 800);

    // One round.
    LinkHandOver::Result overBus(const QStringList &links);
    // An owner slow to answer is asked once more.
    LinkHandOver::Result handOver(const QStringList &links);

private:
    QString m_serviceName;
    QDBusConnection m_bus;
    int m_timeout;
};
