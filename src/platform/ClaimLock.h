#pragma once

#include <QString>

// An exclusive lock on a file, held while this object lives (or until the process ends: the kernel
// drops it then, so a crashed holder leaves nothing stale behind). Nothing is written to the file and
// nothing is synced to disk: it only serialises the processes that hold it at the same moment.
class ClaimLock {
public:
    explicit ClaimLock(QString path);
    ~ClaimLock();
    ClaimLock(const ClaimLock &) = delete;
    ClaimLock &operator=(const ClaimLock &) = delete;

    // Takes the lock, waiting up to `timeoutMilliseconds` for another holder. False when it stays
    // held, or when the file cannot be opened or belongs to another user (never a lock of theirs).
    bool tryLock(int timeoutMilliseconds);

private:
    QString m_path;
    int m_fd = -1;
};
