#include "reserve/ReserveLog.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

constexpr qint64 MsecsPerDay = 86400000;

qint64 floorDiv(qint64 value, qint64 by) { return value >= 0 ? value / by : (value - (by - 1)) / by; }

// How long the system's zone file is trusted before it is looked at again.
constexpr std::chrono::milliseconds ZoneFileRecheck{100};

// Makes the C library follow the device's zone. With TZ set, tzset() compares it with the value it read
// last, which is cheap, and so runs for every line. Without TZ the zone is the system's zone file, which
// tzset() looks up on disk each time (a system call costing more than the rest of the line): that
// happens at most every ZoneFileRecheck, so a burst of lines pays it once and a change of the system's
// zone shows from the lines made a moment later.
void followZone()
{
    using Steady = std::chrono::steady_clock;
    thread_local bool fromFile = false;
    thread_local Steady::time_point fileCheckedAt;
    if (std::getenv("TZ")) {
        fromFile = false;
        tzset();
        return;
    }
    const Steady::time_point now = Steady::now();
    if (fromFile && now - fileCheckedAt < ZoneFileRecheck)
        return;
    tzset();
    fromFile = true;
    fileCheckedAt = now;
}

// The device's offset from UTC at `msecs`, in its current zone; localtime_r() answers without the date
// arithmetic QDateTime adds around it.
int localOffsetSeconds(qint64 msecs)
{
    followZone();
    const time_t seconds = time_t(floorDiv(msecs, 1000));
    struct tm local = {};
    if (!localtime_r(&seconds, &local))
        return 0;
    return int(local.tm_gmtoff);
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

// "[MM/dd HH:mm:ss.SSS] " of a wall-clock time given as milliseconds since 1970-01-01 00:00 of that clock,
// written digit by digit: this runs for every line, and a formatted print costs more than the rest of
// the line together.
constexpr qsizetype StampLength = 21;

void writeStamp(char16_t *out, qint64 wallMsecs)
{
    const qint64 days = floorDiv(wallMsecs, MsecsPerDay);
    const qint64 msOfDay = wallMsecs - days * MsecsPerDay;
    // Month and day of the proleptic Gregorian calendar from a day count (H. Hinnant's civil_from_days).
    const qint64 z = days + 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);

    const int hour = int(msOfDay / 3600000);
    const int minute = int(msOfDay / 60000 % 60);
    const int second = int(msOfDay / 1000 % 60);
    const int milli = int(msOfDay % 1000);
    const auto two = [](char16_t *at, int value) {
        at[0] = char16_t(u'0' + value / 10);
        at[1] = char16_t(u'0' + value % 10);
    };
    out[0] = u'[';
    two(out + 1, month);
    out[3] = u'/';
    two(out + 4, day);
    out[6] = u' ';
    two(out + 7, hour);
    out[9] = u':';
    two(out + 10, minute);
    out[12] = u':';
    two(out + 13, second);
    out[15] = u'.';
    out[16] = char16_t(u'0' + milli / 100);
    two(out + 17, milli % 100);
    out[19] = u']';
    out[20] = u' ';
}

// The message as the line keeps it: whole when short enough, otherwise cut (never inside a surrogate
// pair) and ended with "…".
QStringView keptPart(const QString &message, bool *cut)
{
    *cut = message.size() > ReserveLog::MaxMessageLength;
    if (!*cut)
        return message;
    qsizetype keep = ReserveLog::MaxMessageLength - 1;
    if (message.at(keep - 1).isHighSurrogate())
        --keep;
    return QStringView(message).left(keep);
}

} // namespace

ReserveLog makeReserveLog(const QDateTime &at, const QString &message, ReserveLog::Color color)
{
    bool cut = false;
    const QStringView kept = keptPart(message, &cut);
    return makeReserveLog(at, {kept, cut ? QStringView(u"\u2026") : QStringView()}, color);
}

ReserveLog makeReserveLog(const QDateTime &at, std::initializer_list<QStringView> pieces, ReserveLog::Color color)
{
    qsizetype length = 0;
    for (const QStringView piece : pieces)
        length += piece.size();
    // A message to be cut is rare enough to be joined first and cut as a whole (which comes back here
    // within the limit).
    if (length > ReserveLog::MaxMessageLength) {
        QString message;
        message.reserve(length);
        for (const QStringView piece : pieces)
            message.append(piece);
        return makeReserveLog(at, message, color);
    }

    const qint64 msecs = at.toMSecsSinceEpoch();
    QString text(StampLength + length, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    writeStamp(out, msecs + qint64(localOffsetSeconds(msecs)) * 1000);
    out += StampLength;
    for (const QStringView piece : pieces)
        out = std::copy(piece.utf16(), piece.utf16() + piece.size(), out);
    return ReserveLog{newLineId(), std::move(text), color};
}
