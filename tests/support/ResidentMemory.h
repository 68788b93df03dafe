#pragma once

#include <QFile>
#include <QList>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer keeps freed blocks in a quarantine of up to 256 MiB; this empties it and gives
// free memory back, so what is resident is what the program still holds.
extern "C" void __sanitizer_purge_allocator();
#endif

// The process's resident memory in bytes, as the kernel counts it (/proc/self/statm); 0 when unknown.
inline qint64 residentBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#endif
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}
