#pragma once

#include <QDBusConnection>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <optional>

// The D-Bus object of the fake: the parts of org.freedesktop.Notifications the app calls.
class FakeNotificationObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notified {
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Notified> notified() const;

public Q_SLOTS:
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);

private:
    mutable QMutex m_mutex;
    QList<Notified> m_notified;
};

// A freedesktop notification server on the session bus, owning "org.freedesktop.Notifications" for as
// long as it lives. It serves calls from its own thread and bus connection: a server in the test's
// thread could not answer while the test waits for an answer.
class FakeNotificationServer {
public:
    FakeNotificationServer();
    ~FakeNotificationServer();

    bool isRunning() const { return m_bus && m_bus->isConnected(); }
    QList<FakeNotificationObject::Notified> notified() const { return m_object->notified(); }

    // Sends one of the server's signals ("ActionInvoked", "NotificationClosed") as the server.
    bool emitSignal(const QString &member, const QVariantList &arguments);
    // The same signal from any other bus connection (an impostor).
    static bool emitSignalFrom(QDBusConnection &bus, const QString &member, const QVariantList &arguments);

private:
    QThread m_thread;
    FakeNotificationObject *m_object = nullptr;
    QString m_connectionName;
    std::optional<QDBusConnection> m_bus;
};
