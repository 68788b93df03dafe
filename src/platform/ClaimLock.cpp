#include "platform/ClaimLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Owner-only, never through a symbolic link: in a shared temporary directory another user could
    // have put one there.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid() || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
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
