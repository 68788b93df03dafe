#include "platform/LinkHandOver.h"

#include "platform/AppLink.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <limits>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A socket descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Waits until `fd` is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd entry {fd, events, 0};
        const int result = ::poll(&entry, 1, int(deadline.remainingTime()));
        if (result > 0)
            return true;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

qint64 LinkHandOver::monotonicNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

LinkHandOver::Ticket LinkHandOver::Ticket::make(int waitMilliseconds)
{
    quint64 random[2];
    QRandomGenerator::system()->fillRange(random);
    const QByteArray bytes(reinterpret_cast<const char *>(random), sizeof random);
    return {QString::fromLatin1(bytes.toHex()), monotonicNow() + waitMilliseconds};
}

int LinkHandOver::Ticket::remaining() const
{
    return int(qBound(qint64(0), deadline + answerGrace - monotonicNow(), qint64(std::numeric_limits<int>::max())));
}

bool LinkHandOver::ownedByOthers(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.ownerId() != ::getuid();
}

bool LinkHandOver::peerIsThisUser(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
}

QString LinkHandOver::socketPathFor(const QString &serviceName)
{
    QString directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo runtime(directory);
    if (directory.isEmpty() || !runtime.isDir() || runtime.ownerId() != ::getuid())
        directory = QDir::tempPath();
    return QDir(directory).filePath(serviceName + u'.' + QString::number(::getuid()) + QStringLiteral(".socket"));
}

QString LinkHandOver::runningPathFor(const QString &serviceName)
{
    return socketPathFor(serviceName) + QStringLiteral(".running");
}

QStringList LinkHandOver::linksIn(const QStringList &arguments)
{
    QStringList links;
    for (const QString &argument : arguments) {
        if (AppLink::parse(argument))
            links.append(argument);
    }
    return links;
}

namespace {

void reportNotOpened(QByteArray text, const QStringList &links)
{
    if (links.isEmpty()) {
        text += ".\n";
    } else {
        text += "; not opened:\n";
        for (const QString &link : links)
            text += "  " + AppLink::forConsole(link).toUtf8() + '\n';
    }
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace

void LinkHandOver::reportUnanswered(const QStringList &links)
{
    reportNotOpened("zarnapp: the running instance did not answer", links);
}

void LinkHandOver::reportNotTaken(const QStringList &links)
{
    // It opens links only on its main list (or keeps them while it starts): signed out, it takes none.
    reportNotOpened("zarnapp: the running window answered and did not take the link", links);
}

bool LinkHandOver::sessionBusMayExist()
{
    const QString addresses = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!addresses.isEmpty()) {
        for (const QString &address : addresses.split(u';', Qt::SkipEmptyParts)) {
            // "unix:path=<file>[,guid=…]": gone when the file is; any other kind may be there.
            if (!address.startsWith(QStringLiteral("unix:")))
                return true;
            QString path;
            for (const QString &pair : address.mid(5).split(u',')) {
                if (pair.startsWith(QStringLiteral("path=")))
                    path = pair.mid(5);
            }
            // Values may be %-escaped; such an address is left for libdbus to read.
            if (path.isEmpty() || path.contains(u'%') || QFileInfo::exists(path))
                return true;
        }
        return false;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus"))))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

LinkHandOver::LinkHandOver(QString serviceName, int waitMilliseconds, int roundMilliseconds)
    : m_serviceName(std::move(serviceName))
    , m_wait(waitMilliseconds)
    , m_round(roundMilliseconds)
{
}

LinkHandOver::Result LinkHandOver::overSocket(const QStringList &links)
{
    return overSocket(Ticket::make(m_wait), links);
}

LinkHandOver::Result LinkHandOver::overSocket(const Ticket &ticket, const QStringList &links)
{
    const QString path = socketPathFor(m_serviceName);
    if (ownedByOthers(path))
        return Result::NoInstance;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << socketMagic << ticket.id << ticket.deadline << links;
    for (;;) {
        switch (socketRound(path, message, qMin(m_round, ticket.remaining()))) {
        case SocketRound::NoServer:
            return Result::NoInstance;
        case SocketRound::Delivered:
            return Result::Delivered;
        case SocketRound::Declined:
            return Result::NotTaken;
        case SocketRound::Closed:
            return Result::Unanswered;
        case SocketRound::Busy:
            // Its queue of connections is full: give it a moment before the next one.
            ::poll(nullptr, 0, qMin(50, ticket.remaining()));
            break;
        case SocketRound::NoAnswer:
            break;
        }
        // Someone listens but has not taken the links: ask again on a new connection, with the same ticket,
        // so that copies it takes late are opened once.
        if (ticket.remaining() == 0)
            return Result::Unanswered;
    }
}

LinkHandOver::SocketRound LinkHandOver::socketRound(const QString &path, const QByteArray &message, int timeout) const
{
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (size_t(encoded.size()) >= sizeof address.sun_path)
        return SocketRound::NoServer;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0)
        return SocketRound::NoServer;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // EAGAIN: someone listens but has let its queue fill up without accepting.
        return errno == EAGAIN ? SocketRound::Busy : SocketRound::NoServer;
    }
    // Only an instance of this same user may receive our links.
    if (!peerIsThisUser(socket.get()))
        return SocketRound::NoServer;
    const QDeadlineTimer deadline(timeout);
    qsizetype written = 0;
    while (written < message.size()) {
        if (!waitFor(socket.get(), POLLOUT, deadline))
            return SocketRound::NoAnswer;
        const ssize_t n = ::send(socket.get(), message.constData() + written, size_t(message.size() - written), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return SocketRound::Closed; // closed before reading it all
        written += qMax<ssize_t>(n, 0);
    }
    char answer = 0;
    for (;;) {
        if (!waitFor(socket.get(), POLLIN, deadline))
            return SocketRound::NoAnswer;
        const ssize_t n = ::recv(socket.get(), &answer, 1, 0);
        if (n == 1) {
            if (answer == socketAcknowledgement)
                return SocketRound::Delivered;
            return answer == socketRefusal ? SocketRound::Declined : SocketRound::Closed;
        }
        // Closed without taking them: it will not (the wait is over, or it is no instance of ours).
        if (n == 0)
            return SocketRound::Closed;
        if (errno != EAGAIN && errno != EINTR)
            return SocketRound::NoAnswer;
    }
}
