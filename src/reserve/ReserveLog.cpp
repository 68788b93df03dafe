#include "reserve/ReserveLog.h"

#include "client/DateFormat.h"

#include <QRandomGenerator>
#include <limits>

namespace {

// Asia/Seoul's offset from UTC at `msecs`, looked up once per hour of time: a line per seat update must not
// pay for a time-zone search each.
int seoulOffsetSeconds(qint64 msecs)
{
    thread_local qint64 cachedHour = std::numeric_limits<qint64>::min();
    thread_local int cachedOffset = 0;
    const qint64 hour = msecs >= 0 ? msecs / 3600000 : (msecs - 3599999) / 3600000;
    if (hour != cachedHour) {
        cachedOffset = seoulTimeZone().offsetFromUtc(QDateTime::fromMSecsSinceEpoch(hour * 3600000, Qt::UTC));
        cachedHour = hour;
    }
    return cachedOffset;
}

// A random (version 4) id from the process's fast generator; the ids only tell log rows apart.
QUuid newLineId()
{
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    const auto byte = [&](int i) { return uchar(words[2 + i / 4] >> (8 * (i % 4))); };
    return QUuid(words[0], quint16((words[1] & 0x0fff) | 0x4000), quint16(words[1] >> 16),
                 uchar((byte(0) & 0x3f) | 0x80), byte(1), byte(2), byte(3), byte(4), byte(5), byte(6), byte(7));
}

} // namespace

ReserveLog makeReserveLog(const QDateTime &at, const QString &message, ReserveLog::Color color)
{
    const qint64 msecs = at.toMSecsSinceEpoch();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs + qint64(seoulOffsetSeconds(msecs)) * 1000,
                                                           Qt::UTC);
    const QDate d = local.date();
    const QTime t = local.time();
    const QString stamp = QString::asprintf("[%02d/%02d %02d:%02d:%02d.%03d] ", d.month(), d.day(), t.hour(),
                                            t.minute(), t.second(), t.msec());
    return ReserveLog{newLineId(), stamp + message, color};
}
