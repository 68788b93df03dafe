#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QCoroDBus>

namespace {

const QString serverName = QStringLiteral("org.freedesktop.Notifications");
const QString serverPath = QStringLiteral("/org/freedesktop/Notifications");
const QString serverInterface = QStringLiteral("org.freedesktop.Notifications");
const QString busName = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString defaultActionKey = QStringLiteral("default");

} // namespace

NotificationCenter &NotificationCenter::shared()
{
    static NotificationCenter *center = new NotificationCenter;
    return *center;
}

NotificationCenter::NotificationCenter(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // No sender filter: the bus would then follow the name on its own, but we check the sender
    // ourselves against the owner we know, so that nothing else can click on our behalf.
    m_bus.connect(QString(), serverPath, serverInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_bus.connect(QString(), serverPath, serverInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
    // The daemon itself is the only sender of this one; the argument filter keeps other names out.
    m_bus.connect(busName, busPath, busName, QStringLiteral("NameOwnerChanged"), {serverName}, QString(), this,
                  SLOT(onNameOwnerChanged(QString, QString, QString)));
}

QCoro::Task<bool> NotificationCenter::requestAuthorization()
{
    QPointer<NotificationCenter> self(this);
    const QDBusMessage call =
        QDBusMessage::createMethodCall(serverName, serverPath, serverInterface, QStringLiteral("GetServerInformation"));
    const QDBusPendingCall pending = m_bus.asyncCall(call, m_callTimeout);
    const QDBusMessage reply = co_await pending;
    if (!self || reply.type() != QDBusMessage::ReplyMessage)
        co_return false;
    co_await self->resolveOwner();
    co_return true;
}

QCoro::Task<std::optional<uint>> NotificationCenter::present(QString title, QString body, QVariantMap userInfo)
{
    QPointer<NotificationCenter> self(this);
    QDBusMessage call = QDBusMessage::createMethodCall(serverName, serverPath, serverInterface, QStringLiteral("Notify"));
    // The app is in front whenever it presents: a banner, silent, and nothing like a badge.
    const QVariantMap hints{{QStringLiteral("suppress-sound"), true}};
    call << QCoreApplication::applicationName() << uint(0) << QString() << title << body
         << QStringList{defaultActionKey, QString()} << hints << int(-1);
    const QDBusPendingCall pending = m_bus.asyncCall(call, m_callTimeout);
    const QDBusMessage reply = co_await pending;
    if (!self || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        co_return std::nullopt;
    bool ok = false;
    const uint id = reply.arguments().constFirst().toUInt(&ok);
    if (!ok || id == 0)
        co_return std::nullopt;
    self->m_issued.insert(id, userInfo);
    // The server may have been started by this very call; learn who it is before clicks come.
    if (self->m_owner.isEmpty())
        co_await self->resolveOwner();
    co_return id;
}

QCoro::Task<void> NotificationCenter::resolveOwner()
{
    QPointer<NotificationCenter> self(this);
    const quint64 generation = m_ownerGeneration;
    QDBusMessage call = QDBusMessage::createMethodCall(busName, busPath, busName, QStringLiteral("GetNameOwner"));
    call << serverName;
    const QDBusPendingCall pending = m_bus.asyncCall(call, m_callTimeout);
    const QDBusMessage reply = co_await pending;
    // A NameOwnerChanged that arrived meanwhile is newer than this answer.
    if (!self || self->m_ownerGeneration != generation)
        co_return;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        self->m_owner = reply.arguments().constFirst().toString();
}

void NotificationCenter::onNameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
{
    if (name != serverName)
        return;
    ++m_ownerGeneration;
    m_owner = newOwner;
    // The server that issued our ids is gone; a new one counts afresh and could reuse them.
    if (!oldOwner.isEmpty())
        m_issued.clear();
}

bool NotificationCenter::fromOwner(const QDBusMessage &message) const
{
    return !m_owner.isEmpty() && message.service() == m_owner;
}

void NotificationCenter::onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message)
{
    if (!fromOwner(message))
        return;
    respond(id, actionKey == defaultActionKey);
}

void NotificationCenter::onNotificationClosed(uint id, uint reason, const QDBusMessage &message)
{
    Q_UNUSED(reason)
    if (!fromOwner(message))
        return;
    // Closed without an action before it: the user dismissed it (or it went away unanswered).
    respond(id, false);
}

void NotificationCenter::respond(uint id, bool defaultAction)
{
    // Servers close a notification after its action; taking the record makes that close a no-op.
    const auto it = m_issued.constFind(id);
    if (it == m_issued.constEnd())
        return;
    const QVariantMap userInfo = it.value();
    m_issued.erase(it);
    Q_EMIT notificationResponse(userInfo, defaultAction);
}
