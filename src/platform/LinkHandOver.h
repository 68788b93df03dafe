#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The later launch's half of the single-instance rule: hands its links to the instance already
// running over that instance's owner-only local socket (BusHandOver does it on the session bus). It
// needs nothing but QtCore, so a second launch can do it before any other library is loaded (the
// launcher) as well as from SingleInstance.
//
// A hand-over carries a ticket: an id that every copy of it shares (a busy instance may get several, one
// per connection tried) and a deadline. The running instance opens the links of an id once, and only
// before the deadline; the launch waits for its answer until a little after the deadline. So when the
// launch says the links were not opened, they will not be.
class LinkHandOver {
public:
    enum class Result {
        NoInstance, // nobody we may talk to is running: start the app
        Delivered,  // the running instance has the links
        Unanswered, // an instance runs but did not answer in time, also when asked again
        NotTaken,   // the running instance answered that it does not take them (it opens no link now)
    };

    // How long a launch lets a busy instance take its links (a loaded machine may hold it for seconds),
    // how long one connection is given, and how long after the deadline an answer is still waited for.
    static constexpr int defaultWait = 5000;     // ms
    static constexpr int defaultRound = 800;     // ms
    static constexpr int answerGrace = 1000;     // ms

    struct Ticket {
        QString id;       // the same in every copy of one hand-over
        qint64 deadline;  // on monotonicNow()'s clock: the links are opened only before it

        static Ticket make(int waitMilliseconds);
        // Milliseconds left to wait for an answer (deadline and grace); 0 once that has passed.
        int remaining() const;
    };
    // Milliseconds on the machine's monotonic clock, the same for every process on it.
    static qint64 monotonicNow();

    static QString defaultServiceName() { return QStringLiteral("com.zarn.zarnapp"); }
    static QString objectPath() { return QStringLiteral("/com/zarn/zarnapp"); }
    static QString interfaceName() { return QStringLiteral("com.zarn.zarnapp.SingleInstance"); }
    // Where the local-socket fallback listens for that service name: $XDG_RUNTIME_DIR when it is a
    // directory of ours, else the temporary directory; the file name carries the user's uid.
    static QString socketPathFor(const QString &serviceName);
    // Beside that socket: the file whose lock the running instance holds for its whole life (whether on
    // the bus or the socket), so a launch can tell at once that none runs (ClaimLock::probe).
    static QString runningPathFor(const QString &serviceName);
    // The command-line arguments that are links (have a scheme); the rest is dropped.
    static QStringList linksIn(const QStringList &arguments);
    // A socket file that exists and belongs to another user: never talked to, never replaced.
    static bool ownedByOthers(const QString &path);
    // Whether the process at the other end of the connected local socket `fd` runs as this user.
    static bool peerIsThisUser(int fd);
    // Says on stderr that the running instance did not answer, with the links that were not opened
    // (control characters escaped), so the user can open them again.
    static void reportUnanswered(const QStringList &links);
    // The same for an instance that answered and did not take them.
    static void reportNotTaken(const QStringList &links);

    // Marks a hand-over on the local socket, so stray writers are told apart from later launches. The
    // message: magic, ticket id, ticket deadline (qint64), links.
    static constexpr quint32 socketMagic = 0x5a41524f;
    static constexpr char socketAcknowledgement = 'k';
    // The answer of an instance that does not take the links.
    static constexpr char socketRefusal = 'n';
    // The errors the instance answers a call on the bus with: it does not take the links, or their
    // ticket's deadline has passed.
    static QString notTakenError() { return QStringLiteral("com.zarn.zarnapp.Error.NotTaken"); }
    static QString tooLateError() { return QStringLiteral("com.zarn.zarnapp.Error.TooLate"); }

    // Whether a session bus may be found where libdbus looks for one: the addresses of
    // DBUS_SESSION_BUS_ADDRESS (an address that is a socket file that does not exist counts as none),
    // else $XDG_RUNTIME_DIR/bus, else an X display (libdbus may find the bus through it). Only lets a
    // launch skip loading the bus libraries when there surely is no bus.
    static bool sessionBusMayExist();

    explicit LinkHandOver(QString serviceName, int waitMilliseconds = defaultWait, int roundMilliseconds = defaultRound);

    // Connects to the socket; someone listening who does not take the links in one round is asked again on
    // a new connection, with the same ticket, until the wait is over.
    Result overSocket(const QStringList &links);
    Result overSocket(const Ticket &ticket, const QStringList &links);

private:
    // NoAnswer: nothing came within the round; Declined: the instance refused the links; Closed: it closed
    // without an answer (it will not take them: the wait is over, or it is no instance of ours).
    enum class SocketRound { NoServer, Delivered, NoAnswer, Busy, Declined, Closed };
    SocketRound socketRound(const QString &path, const QByteArray &message, int timeout) const;

    QString m_serviceName;
    int m_wait;
    int m_round;
};
