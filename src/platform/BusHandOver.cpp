#include "platform/BusHandOver.h"

#include <QDBusMessage>

BusHandOver::BusHandOver(QString serviceName, QDBusConnection bus, int timeoutMilliseconds)
    : m_serviceName(std::move(serviceName))
    , m_bus(std::move(bus))
    , m_timeout(timeoutMilliseconds)
{
}

LinkHandOver::Result BusHandOver::handOver(const QStringList &links)
{
    LinkHandOver::Result result = overBus(links);
    if (result == LinkHandOver::Result::Unanswered)
        result = overBus(links);
    return result;
}

LinkHandOver::Result BusHandOver::overBus(const QStringList &links)
{
    const QString path = LinkHandOver::objectPath();
    const QString interface = LinkHandOver::interfaceName();
    QList<QDBusMessage> calls;
    for (const QString &link : links)
        calls.append(QDBusMessage::createMethodCall(m_serviceName, path, interface, QStringLiteral("OpenLink")) << link);
    if (calls.isEmpty())
        calls.append(QDBusMessage::createMethodCall(m_serviceName, path, interface, QStringLiteral("Activate")));
    for (const QDBusMessage &call : std::as_const(calls)) {
        // Blocking is safe here: the owner is another process, and the timeout is short.
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_timeout);
        if (reply.type() == QDBusMessage::ReplyMessage)
            continue;
        const QString error = reply.errorName();
        if (error == u"org.freedesktop.DBus.Error.ServiceUnknown" || error == u"org.freedesktop.DBus.Error.NameHasNoOwner")
            return LinkHandOver::Result::NoInstance;
        return LinkHandOver::Result::Unanswered;
    }
    return LinkHandOver::Result::Delivered;
}
