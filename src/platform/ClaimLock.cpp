#include "platform/ClaimLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opened owner-checked, never through a symbolic link (in a shared temporary directory another user
// could have put one there), and never waiting (a pipe put there would hold a plain open): -1 when it
// cannot be, or is not a plain file of this user.
int openOwn(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid() || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

} // namespace

ClaimLock::ClaimLock(QString path)
    : m_path(std::move(path))
{
}

ClaimLock::~ClaimLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

bool ClaimLock::tryLock(int timeoutMilliseconds)
{
    if (m_fd >= 0)
        return true;
    const int fd = openOwn(m_path, O_RDWR | O_CREAT);
    if (fd < 0)
        return false;
    const QDeadlineTimer deadline(timeoutMilliseconds);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (deadline.hasExpired())
            break;
        QThread::msleep(5);
    }
    ::close(fd);
    return false;
}

ClaimLock::Holder ClaimLock::probe(const QString &path)
{
    const int fd = openOwn(path, O_RDONLY);
    if (fd < 0)
        return errno == ENOENT ? Holder::None : Holder::Unknown;
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    const Holder holder = result == 0 ? Holder::None : errno == EWOULDBLOCK ? Holder::Someone : Holder::Unknown;
    ::close(fd); // gives a lock taken here back at once
    return holder;
}
