#pragma once

#include "platform/LinkHandOver.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class SingleInstanceReceiver;

// One running app per user. The first process claims the well-known name on the session bus (or, with no
// session bus, listens on an owner-only local socket) and receives the links of every later launch;
// a later launch hands its links over and ends.
//
// Call claimOrForward() once, after the application object exists and before any window:
//
//   SingleInstance instance;
//   if (instance.claimOrForward(QCoreApplication::arguments().mid(1)) == SingleInstance::Role::Forwarded)
//       return 0;
//
// Only the same user can hand links in: the session bus is per user and the sender's uid is checked
// anyway; the socket is created owner-only, its peer's uid is checked, and a socket file owned by
// someone else is never talked to.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this process runs the app; later launches reach it through linkReceived
        Forwarded, // a running instance has the links now; exit with status 0
        Failed,    // neither: run on alone (the links stay pending); later launches will not reach us
        Unanswered, // an instance runs but did not take the links, also when asked again: exit non-zero
                    // after reportUnanswered(), never open a second window
    };

    static QString defaultServiceName() { return LinkHandOver::defaultServiceName(); }
    static QString objectPath() { return LinkHandOver::objectPath(); }
    static QString interfaceName() { return LinkHandOver::interfaceName(); }

    // Where the local-socket fallback listens for that service name: $XDG_RUNTIME_DIR when it is a
    // directory of ours, else the temporary directory; the file name carries the user's uid.
    static QString socketPathFor(const QString &serviceName);

    // Tests pass their own name, and a disconnected bus to get the local-socket fallback.
    explicit SingleInstance(QString serviceName = defaultServiceName(),
                            QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // `links` are the command-line arguments; those that are no link (no scheme) are dropped. Without
    // links a later launch just asks the running instance to come to the front. Call once.
    Role claimOrForward(const QStringList &links);

    // The links this process was started with, once it is the primary (or failed): for the window to
    // open when the main list is shown. Empties the list.
    QStringList takePendingLinks();

    // Says on stderr that the running instance did not answer, with the links that were not opened
    // (control characters escaped), so the user can open them again.
    void reportUnanswered() const;

    bool usesLocalSocket() const { return !m_bus.isConnected(); }
    // How long a hand-over may wait for the running instance.
    void setForwardTimeout(int milliseconds) { m_forwardTimeout = milliseconds; }

Q_SIGNALS:
    // A later launch handed a link in. Always emitted on the GUI thread, from the event loop.
    void linkReceived(const QString &link);
    // A later launch without a link: the window should come to the front.
    void activationRequested();

private:
    friend class SingleInstanceReceiver;

    Role claimOnBus(const QStringList &links);
    Role claimOnSocket(const QStringList &links);
    void acceptConnection();
    void deliverLater(const QStringList &links);

    QString m_serviceName;
    QDBusConnection m_bus;
    int m_forwardTimeout = 800;
    QStringList m_pending;
    SingleInstanceReceiver *m_receiver = nullptr; // registered on the bus while we are the primary
    bool m_ownsService = false;
    QPointer<QLocalServer> m_server;
};
