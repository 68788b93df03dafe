#pragma once

#include "platform/ClaimLock.h"
#include "platform/LinkHandOver.h"

#include <QDBusConnection>
#include <QQueue>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class SingleInstanceReceiver;

// One running app per user. The first process claims the well-known name on the session bus (when it has
// one) and listens on an owner-only local socket, and receives the links of every later launch on either;
// a later launch, with the same session bus or without, hands its links over and ends. A socket that cannot
// be used is said on stderr: later launches without the bus will not find this instance.
//
// Call claimOrForward() once, after the application object exists and before any window:
//
//   SingleInstance instance;
//   if (instance.claimOrForward(QCoreApplication::arguments().mid(1)) == SingleInstance::Role::Forwarded)
//       return 0;
//
// The primary also holds, for its whole life, the lock of LinkHandOver::runningPathFor(), so a launch
// that finds it free knows at once that no instance runs and skips the hand-over. The claim itself
// stays the authority: a launch that skipped it still claims here and hands over if it lost.
//
// Only the same user can hand links in: the session bus is per user and the sender's uid is checked
// anyway; the socket is created owner-only, its peer's uid is checked, and a socket file owned by
// someone else is never talked to.
//
// Each hand-over is delivered at most once: a launch that got no answer in time asks again with the same
// ticket, and copies of a ticket already taken are answered but not delivered again, whatever deadline they
// carry; a ticket whose deadline has passed is not taken at all, since its launch has reported its links as
// not opened. Links the window does not take now (setTakesLinks) are answered as not taken, and their
// launch says so: a link is never reported as handed over when the window would drop it.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this process runs the app; later launches reach it through linkReceived
        Forwarded, // a running instance has the links now; exit with status 0
        Failed,    // neither: run on alone (the links stay pending); later launches will not reach us
        Unanswered, // an instance runs but did not answer, also when asked again: exit non-zero after
                    // reportUnanswered(), never open a second window
        NotTaken,   // the running instance answered that it does not take the links: exit non-zero after
                    // reportNotTaken(), never open a second window
    };

    static QString defaultServiceName() { return LinkHandOver::defaultServiceName(); }
    static QString objectPath() { return LinkHandOver::objectPath(); }
    static QString interfaceName() { return LinkHandOver::interfaceName(); }

    // Where the local-socket fallback listens for that service name: $XDG_RUNTIME_DIR when it is a
    // directory of ours, else the temporary directory; the file name carries the user's uid.
    static QString socketPathFor(const QString &serviceName);

    // The session bus, or a disconnected connection when there can be none: nothing of D-Bus is
    // started then (no connection thread, no attempt to reach a bus that is not there).
    static QDBusConnection sessionBusIfAny();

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
    // Says on stderr that the running instance answered and did not take the links, with the links.
    void reportNotTaken() const;

    // Whether later launches reach this instance through the session bus, and through the local socket.
    bool listensOnBus() const { return m_ownsService; }
    bool listensOnSocket() const { return !m_server.isNull(); }
    // Whether the window takes links now (opens them, or keeps them until it can), asked when a hand-over
    // with links comes, before it is answered: those it does not take are answered as not taken, so their
    // launches say the links were not opened. One without links still asks for the window. Without it,
    // every link is taken.
    void setTakesLinks(std::function<bool()> takesLinks) { m_takesLinks = std::move(takesLinks); }
    // The clock that hand-overs' deadlines are held against (LinkHandOver::monotonicNow); tests move it.
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }
    // How many ticket ids taken are kept (the newest): a copy of any of them is never delivered again.
    static constexpr int takenKept = 256;

    // How long a hand-over may wait for the running instance, and how long one connection is given.
    void setHandOverWait(int waitMilliseconds, int roundMilliseconds = LinkHandOver::defaultRound)
    {
        m_wait = waitMilliseconds;
        m_round = roundMilliseconds;
    }

Q_SIGNALS:
    // A later launch handed a link in. Always emitted on the GUI thread, from the event loop.
    void linkReceived(const QString &link);
    // A later launch without a link: the window should come to the front.
    void activationRequested();
    // A link of a later launch that was answered as not taken (setTakesLinks): never delivered.
    void linkNotTaken(const QString &link);

private:
    friend class SingleInstanceReceiver;

    Role claimOnBus(const QStringList &links);
    Role claimOnSocket(const QStringList &links);
    // The owner of the bus name runs on without the socket; anyone else fails.
    Role primaryWithoutSocket();
    Role becomePrimary();
    // Gives up the name and the object on the bus, if this process has them.
    void leaveBus();
    void acceptConnection();
    void deliverLater(const QStringList &links);
    enum class Answer { Taken, NotTaken, TooLate };
    // How a hand-over with this ticket is answered; its links are delivered only the first time it is taken.
    Answer take(const QString &id, qint64 deadline, const QStringList &links);

    QString m_serviceName;
    QDBusConnection m_bus;
    int m_wait = LinkHandOver::defaultWait;
    int m_round = LinkHandOver::defaultRound;
    // The ids of the tickets taken, oldest first, at most takenKept.
    QSet<QString> m_taken;
    QQueue<QString> m_takenOrder;
    std::function<bool()> m_takesLinks;
    std::function<qint64()> m_now = &LinkHandOver::monotonicNow;
    QStringList m_pending;
    SingleInstanceReceiver *m_receiver = nullptr; // registered on the bus while we are the primary
    bool m_ownsService = false;
    QPointer<QLocalServer> m_server;
    // Given back only after the destructor has given up the name and closed the socket.
    std::unique_ptr<ClaimLock> m_running;
};
