#pragma once

#include <QString>

// An exclusive lock on a file, held while this object lives (or until the process ends: the kernel
// drops it then, so a crashed holder leaves nothing stale behind). Nothing is written to the file and
// nothing is synced to disk: it only serialises the processes that hold it at the same moment, or, held
// for a process's whole life, tells others that the process runs (see probe()).
class ClaimLock {
public:
    explicit ClaimLock(QString path);
    ~ClaimLock();
    ClaimLock(const ClaimLock &) = delete;
    ClaimLock &operator=(const ClaimLock &) = delete;

    // Takes the lock, waiting up to `timeoutMilliseconds` for another holder. False when it stays
    // held, or when the file cannot be opened or belongs to another user (never a lock of theirs).
    bool tryLock(int timeoutMilliseconds);

    enum class Holder {
        None,    // the file does not exist, or nobody held its lock (it was taken and given back at once)
        Someone, // another open of the file holds the lock
        Unknown, // cannot tell: the file cannot be opened, is a link, not a plain file, or another user's
    };
    // Whether the lock on `path` is held, without waiting and without creating the file. Someone who
    // takes the lock just then may find it taken for that moment, so a holder that must get it waits.
    static Holder probe(const QString &path);

private:
    QString m_path;
    int m_fd = -1;
};
