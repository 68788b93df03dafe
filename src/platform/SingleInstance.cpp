#include "platform/SingleInstance.h"

#include "platform/AppLink.h"
#include "platform/BusHandOver.h"
#include "platform/ClaimLock.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDataStream>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cstdio>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr quint32 handOverMagic = LinkHandOver::socketMagic;
constexpr char acknowledgement = LinkHandOver::socketAcknowledgement;
// A connection that has not finished its hand-over by then is dropped.
constexpr int connectionLifetime = 5000;
// A launch looking at the running lock holds it for a moment; the primary waits that out. Not longer:
// a window on another bus of this user may hold it, and then this one runs without it.
constexpr int runningLockWait = 200;

// Said on stderr when the socket cannot be made: later launches will not find this instance and open
// windows of their own, and whoever reads the console should know why.
void reportUnusableSocket(const QString &path, const QString &reason)
{
    const QByteArray text = "zarnapp: cannot listen for later launches on " + AppLink::forConsole(path).toUtf8() +
                            ": " + AppLink::forConsole(reason).toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace

// The object the running instance exports on the session bus.
class SingleInstanceReceiver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zarn.zarnapp.SingleInstance")
public:
    explicit SingleInstanceReceiver(SingleInstance *owner)
        : QObject(owner)
        , m_owner(owner)
    {
    }

public Q_SLOTS:
    // A launch hands its links over (none: it asks for the window). Answered once taken.
    Q_SCRIPTABLE void HandOver(const QString &id, qlonglong deadline, const QStringList &links)
    {
        if (!fromThisUser())
            return;
        switch (m_owner->take(id, deadline, links)) {
        case SingleInstance::Answer::Taken:
            break;
        case SingleInstance::Answer::NotTaken:
            sendErrorReply(LinkHandOver::notTakenError(), QStringLiteral("this window does not open links now"));
            break;
        case SingleInstance::Answer::TooLate:
            sendErrorReply(LinkHandOver::tooLateError(), QStringLiteral("the launch no longer waits for this hand-over"));
            break;
        }
    }

private:
    // A session bus admits only its user, but a bus set up to admit others must not hand us links.
    bool fromThisUser()
    {
        const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
        if (uid.isValid() && uid.value() == ::getuid())
            return true;
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("only the same user can hand links in"));
        return false;
    }

    SingleInstance *m_owner;
};

QString SingleInstance::socketPathFor(const QString &serviceName)
{
    return LinkHandOver::socketPathFor(serviceName);
}

QDBusConnection SingleInstance::sessionBusIfAny()
{
    // A connection without a name is never opened; it is the only one made without D-Bus's thread.
    return LinkHandOver::sessionBusMayExist() ? QDBusConnection::sessionBus() : QDBusConnection(QString());
}

SingleInstance::SingleInstance(QString serviceName, QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_serviceName(std::move(serviceName))
    , m_bus(std::move(bus))
{
}

SingleInstance::~SingleInstance()
{
    leaveBus();
    if (m_server)
        m_server->close(); // removes the socket file
}

SingleInstance::Role SingleInstance::claimOrForward(const QStringList &arguments)
{
    const QStringList links = LinkHandOver::linksIn(arguments);
    Role role = m_bus.isConnected() ? claimOnBus(links) : Role::Failed;
    // The owner of the name listens on the socket too: a launch without this session bus (none, or
    // another one) must find it there.
    if (role == Role::Primary || role == Role::Failed)
        role = claimOnSocket(links);
    if (role != Role::Forwarded)
        m_pending = links;
    return role;
}

QStringList SingleInstance::takePendingLinks()
{
    return std::exchange(m_pending, {});
}

void SingleInstance::reportUnanswered() const
{
    LinkHandOver::reportUnanswered(m_pending);
}

void SingleInstance::reportNotTaken() const
{
    LinkHandOver::reportNotTaken(m_pending);
}

SingleInstance::Role SingleInstance::claimOnBus(const QStringList &links)
{
    // The object goes up before the name, so a launch that sees the name can reach it at once.
    m_receiver = new SingleInstanceReceiver(this);
    if (!m_bus.registerObject(objectPath(), m_receiver, QDBusConnection::ExportScriptableSlots)) {
        delete m_receiver;
        m_receiver = nullptr;
        return Role::Failed;
    }
    // The owner may quit between our failed claim and our call: claim again, a few times.
    const LinkHandOver::Ticket ticket = LinkHandOver::Ticket::make(m_wait);
    LinkHandOver::Result outcome = LinkHandOver::Result::NoInstance;
    for (int round = 0; round < 3 && outcome == LinkHandOver::Result::NoInstance; ++round) {
        if (m_bus.registerService(m_serviceName)) {
            m_ownsService = true;
            return Role::Primary;
        }
        outcome = BusHandOver(m_serviceName, m_bus, m_wait).overBus(ticket, links);
    }
    leaveBus();
    switch (outcome) {
    case LinkHandOver::Result::Delivered:
        return Role::Forwarded;
    case LinkHandOver::Result::Unanswered:
        return Role::Unanswered;
    case LinkHandOver::Result::NotTaken:
        return Role::NotTaken;
    case LinkHandOver::Result::NoInstance:
        break;
    }
    return Role::Failed;
}

SingleInstance::Role SingleInstance::claimOnSocket(const QStringList &links)
{
    const QString path = socketPathFor(m_serviceName);
    // The runtime directory's path can be too long for a local socket's address.
    constexpr qsizetype maxPathBytes = sizeof(sockaddr_un::sun_path) - 1;
    if (QFile::encodeName(path).size() > maxPathBytes) {
        reportUnusableSocket(path, QStringLiteral("the path is longer than the %1 bytes a local socket allows")
                                       .arg(maxPathBytes));
        return primaryWithoutSocket();
    }
    // Without the lock, two launches at once could both find no server, and the second would unlink
    // the first one's socket. The kernel's lock is enough: nothing in the file needs to outlive us.
    ClaimLock lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(2000)) {
        reportUnusableSocket(path, QStringLiteral("its lock file cannot be taken"));
        return primaryWithoutSocket();
    }
    if (LinkHandOver::ownedByOthers(path)) {
        reportUnusableSocket(path, QStringLiteral("a socket of another user is there"));
        return primaryWithoutSocket();
    }

    // An instance started without our session bus listens here only.
    switch (LinkHandOver(m_serviceName, m_wait, m_round).overSocket(links)) {
    case LinkHandOver::Result::Delivered:
        leaveBus();
        return Role::Forwarded;
    case LinkHandOver::Result::Unanswered:
        leaveBus();
        return Role::Unanswered;
    case LinkHandOver::Result::NotTaken:
        leaveBus();
        return Role::NotTaken;
    case LinkHandOver::Result::NoInstance:
        break;
    }

    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path) && server->serverError() == QAbstractSocket::AddressInUseError) {
        // Left behind by an instance that crashed: nobody answered on it above.
        QLocalServer::removeServer(path);
        server->listen(path);
    }
    if (!server->isListening()) {
        reportUnusableSocket(path, server->errorString());
        delete server;
        return primaryWithoutSocket();
    }
    m_server = server;
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return becomePrimary();
}

SingleInstance::Role SingleInstance::primaryWithoutSocket()
{
    return m_ownsService ? becomePrimary() : Role::Failed;
}

void SingleInstance::leaveBus()
{
    if (m_ownsService)
        m_bus.unregisterService(m_serviceName);
    m_ownsService = false;
    if (m_receiver) {
        m_bus.unregisterObject(objectPath());
        delete m_receiver;
        m_receiver = nullptr;
    }
}

SingleInstance::Role SingleInstance::becomePrimary()
{
    // Taken only once this process owns the name or the socket: a launch that sees it held hands over
    // and finds us. Should it not be taken (an instance running in another environment holds it), later
    // launches still reach us, through their own claim.
    m_running = std::make_unique<ClaimLock>(LinkHandOver::runningPathFor(m_serviceName));
    if (!m_running->tryLock(runningLockWait))
        m_running.reset();
    return Role::Primary;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!LinkHandOver::peerIsThisUser(int(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QTimer::singleShot(connectionLifetime, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QDataStream in(socket);
            in.setVersion(QDataStream::Qt_6_0);
            in.startTransaction();
            quint32 magic = 0;
            QString id;
            qint64 deadline = 0;
            QStringList links;
            in >> magic;
            if (in.status() == QDataStream::Ok && magic != handOverMagic) {
                in.abortTransaction();
                socket->abort();
                return;
            }
            in >> id >> deadline >> links;
            if (!in.commitTransaction())
                return; // the rest is still on its way
            switch (take(id, deadline, links)) {
            case Answer::Taken:
                break;
            case Answer::NotTaken:
                socket->putChar(LinkHandOver::socketRefusal);
                socket->flush();
                socket->disconnectFromServer();
                return;
            case Answer::TooLate:
                socket->abort(); // closed unanswered: its launch says the links were not opened
                return;
            }
            socket->putChar(acknowledgement);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

SingleInstance::Answer SingleInstance::take(const QString &id, qint64 deadline, const QStringList &links)
{
    if (m_taken.contains(id))
        return Answer::Taken; // another copy of one already delivered
    // The deadline is another process's number: only compared with our own clock, never added to.
    if (id.isEmpty() || m_now() >= deadline)
        return Answer::TooLate;
    // Not remembered: its launch hears the refusal and ends; a copy it sent before that is asked anew.
    if (!links.isEmpty() && m_takesLinks && !m_takesLinks()) {
        for (const QString &link : links)
            Q_EMIT linkNotTaken(link);
        return Answer::NotTaken;
    }
    // Kept by id alone, not until some deadline: a copy may come back with another one.
    m_taken.insert(id);
    m_takenOrder.enqueue(id);
    if (m_takenOrder.size() > takenKept)
        m_taken.remove(m_takenOrder.dequeue());
    deliverLater(links);
    return Answer::Taken;
}

void SingleInstance::deliverLater(const QStringList &links)
{
    // Queued, so a hand-over is answered before the window starts acting on the link.
    QMetaObject::invokeMethod(
        this,
        [this, links] {
            if (links.isEmpty())
                Q_EMIT activationRequested();
            for (const QString &link : links)
                Q_EMIT linkReceived(link);
        },
        Qt::QueuedConnection);
}

#include "SingleInstance.moc"
