/*
 * A fake freedesktop notification server for tests. The object records each Notify call under a
 * mutex, and the server runs it on a private thread with its own session-bus connection. The
 * constructor starts that thread and moves the object there. It then waits until the thread has
 * connected and registered the object path and service name. The destructor undoes this on the
 * same thread before stopping it, and signals can be sent as the server or from any other
 * connection.
 */
#include "support/FakeNotificationServer.h"

#include <QDBusMessage>
#include <QUuid>

namespace {
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString serverInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

QList<FakeNotificationObject::Notified> FakeNotificationObject::notified() const
{
    // Notify runs on the server's thread while tests read from theirs, so both take the same mutex
    // and the caller gets a copy of the list.
    QMutexLocker lock(&m_mutex);
    return m_notified;
}

QString FakeNotificationObject::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}

QStringList FakeNotificationObject::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

uint FakeNotificationObject::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                    const QString &summary, const QString &body, const QStringList &actions,
                                    const QVariantMap &hints, int expireTimeout)
{
    Q_UNUSED(appName)
    Q_UNUSED(replacesId)
    Q_UNUSED(appIcon)
    Q_UNUSED(expireTimeout)
    QMutexLocker lock(&m_mutex);
    m_notified.append({summary, body, actions, hints});
    return uint(40 + m_notified.size()); // not 1, 2, …: an id from nowhere is unlikely to match
}

void FakeNotificationObject::CloseNotification(uint id)
{
    Q_UNUSED(id)
}

FakeNotificationServer::FakeNotificationServer()
    : m_connectionName(QStringLiteral("fake-notifications-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // The thread must be running before the blocking call below, or that call would wait forever
    // for its event loop.
    m_thread.start();
    m_object = new FakeNotificationObject;
    m_object->moveToThread(&m_thread);
    // Connection and object both belong to the server's thread, so calls are served there.
    QMetaObject::invokeMethod(
        m_object,
        [this] {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
            // m_bus is kept only when both registrations succeed, so isRunning and emitSignal
            // report false otherwise.
            if (bus.registerObject(objectPath, m_object, QDBusConnection::ExportAllSlots)
                && bus.registerService(serverInterface))
                m_bus = bus;
        },
        Qt::BlockingQueuedConnection);
}

FakeNotificationServer::~FakeNotificationServer()
{
    // Teardown runs on the server thread, where the connection and object live, and it finishes
    // before the thread is asked to quit.
    QMetaObject::invokeMethod(
        m_object,
        [this] {
            m_bus.reset();
            QDBusConnection::disconnectFromBus(m_connectionName); // releases the name
            delete m_object;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool FakeNotificationServer::emitSignal(const QString &member, const QVariantList &arguments)
{
    // Returns false when the constructor could not register the object or the name.
    return m_bus && emitSignalFrom(*m_bus, member, arguments);
}

bool FakeNotificationServer::emitSignalFrom(QDBusConnection &bus, const QString &member, const QVariantList &arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, serverInterface, member);
    signal.setArguments(arguments);
    return bus.send(signal); // thread-safe; sent with the connection's own name as sender
}
