#include "reserve/ReserveLog.h"

#include "client/DateFormat.h"

ReserveLog makeReserveLog(const QDateTime &at, const QString &message, ReserveLog::Color color)
{
    const QString stamp = at.toTimeZone(seoulTimeZone()).toString(QStringLiteral("MM/dd HH:mm:ss.zzz"));
    return ReserveLog{QUuid::createUuid(), QLatin1Char('[') + stamp + QStringLiteral("] ") + message, color};
}
