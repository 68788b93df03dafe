#pragma once

#include <QFile>
#include <QList>

#include <unistd.h>

// The process's resident memory in bytes, as the kernel counts it (/proc/self/statm); 0 when unknown.
inline qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}
