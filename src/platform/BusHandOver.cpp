/*
 * Hands links to a running instance over D-Bus. handOver makes a fresh ticket with the configured
 * wait and passes it to overBus. overBus sends one blocking HandOver call with the ticket's id,
 * its deadline and the links, then maps the reply or error name onto a Result.
 */
#include "platform/BusHandOver.h"

#include <QDBusMessage>

BusHandOver::BusHandOver(QString serviceName, QDBusConnection bus, int waitMilliseconds)
    : m_serviceName(std::move(serviceName))
    , m_bus(std::move(bus))
    , m_wait(waitMilliseconds)
{
}

LinkHandOver::Result BusHandOver::handOver(const QStringList &links)
{
    return overBus(LinkHandOver::Ticket::make(m_wait), links);
}

LinkHandOver::Result BusHandOver::overBus(const LinkHandOver::Ticket &ticket, const QStringList &links)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_serviceName, LinkHandOver::objectPath(),
                                                       LinkHandOver::interfaceName(), QStringLiteral("HandOver"));
    call << ticket.id << qlonglong(ticket.deadline) << links;
    // Blocking is safe here: the owner is another process, and the wait is bounded.
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, qMax(1, ticket.remaining()));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return LinkHandOver::Result::Delivered;
    const QString error = reply.errorName();
    // Both errors mean no process owns the service name.
    if (error == u"org.freedesktop.DBus.Error.ServiceUnknown" || error == u"org.freedesktop.DBus.Error.NameHasNoOwner")
        return LinkHandOver::Result::NoInstance;
    if (error == LinkHandOver::notTakenError())
        return LinkHandOver::Result::NotTaken;
    // Any other error, a timeout included, counts as unanswered.
    return LinkHandOver::Result::Unanswered;
}
