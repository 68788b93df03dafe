/*
 * Builds reservation fixtures from a one-line seat text. seatsFrom turns "seat=name" pairs into a
 * map by looking each name up among the four fixed students, and areasOf counts the seats per
 * area. snapshotRecord and snapshotJson wrap both into either the parsed record or the raw service
 * answer. seatsOf and logLines read a ReserveService back into sorted or stripped text, so the
 * tables can compare plain strings. Every name used in a seat text must be one of hong, kim, alex
 * or me.
 */
#pragma once

// Students, seat maps and snapshots shared by the reservation model's tests, and readings of the model in
// the compact forms the tables compare.

#include "client/DateFormat.h"
#include "client/MinimalUser.h"
#include "client/ReserveDataResponse.h"
#include "reserve/ReserveService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace ReserveTestData {

// hong has a sex value; kim and alex have none, so their JSON leaves "sex" out.
inline const MinimalUser hong{QStringLiteral("20231"), QStringLiteral("홍길동"), QStringLiteral("m")};
inline const MinimalUser kim{QStringLiteral("20232"), QStringLiteral("김민수"), std::nullopt};
inline const MinimalUser alex{QStringLiteral("20233"), QStringLiteral("Alex"), std::nullopt};
// The signed-in student of every snapshot below.
inline const MinimalUser me{QStringLiteral("20239"), QStringLiteral("이하늘"), QStringLiteral("f")};

// Matches by exact name; an unknown name stops the test run with qFatal, since there is no student
// to return.
inline MinimalUser userNamed(const QString &name)
{
    for (const MinimalUser &u : {hong, kim, alex, me}) {
        if (u.name == name)
            return u;
    }
    qFatal("no test student named %s", qPrintable(name));
}

// "a101=홍길동 b203=김민수" → seat map.
inline QHash<QString, MinimalUser> seatsFrom(const QString &text)
{
    QHash<QString, MinimalUser> seats;
    // Empty items from repeated or edge spaces are skipped, so an empty text gives an empty map.
    for (const QString &item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char('='));
        // A seat listed twice keeps its last student, as QHash::insert replaces the earlier value.
        seats.insert(parts.at(0), userNamed(parts.at(1)));
    }
    return seats;
}

inline QHash<QString, qint64> areasOf(const QHash<QString, MinimalUser> &seats)
{
    QHash<QString, qint64> areas;
    for (auto it = seats.cbegin(); it != seats.cend(); ++it)
        ++areas[it.key().left(2)];
    return areas;
}

// A snapshot record as ZARNClient reads it: no window, the signed-in student `me`.
inline ReserveDataResponse snapshotRecord(qint64 version, const QString &seats = {})
{
    ReserveDataResponse s;
    s.data = seatsFrom(seats);
    s.areaData = areasOf(s.data);
    s.version = version;
    s.userStudentId = me.studentId;
    // Matches the "limit" of 10 that snapshotJson sends.
    s.changeStreakLimit = 10;
    for (auto it = s.data.cbegin(); it != s.data.cend(); ++it) {
        // reservedSeat stays unset when me holds no seat.
        if (it.value() == me)
            s.reservedSeat = it.key();
    }
    return s;
}

inline QJsonObject userJson(const MinimalUser &u)
{
    QJsonObject o{{QStringLiteral("student_id"), u.studentId}, {QStringLiteral("name"), u.name}};
    if (u.sex)
        o.insert(QStringLiteral("sex"), *u.sex);
    return o;
}

// The service's answer to GET "reservations/<day>".
inline QJsonObject snapshotJson(qint64 version, const QString &seats, const QDateTime &from, const QDateTime &to,
                                bool available = true, bool activatedDevice = true)
{
    const auto data = seatsFrom(seats);
    QJsonObject seatObject;
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        seatObject.insert(it.key(), userJson(it.value()));
    QJsonArray areaCounts;
    const auto areas = areasOf(data);
    // Areas go out in hash order, not sorted.
    for (auto it = areas.cbegin(); it != areas.cend(); ++it)
        areaCounts.append(QJsonObject{{QStringLiteral("area_name"), it.key()}, {QStringLiteral("occupied"), it.value()}});
    // "seat" is added below only when me holds one; change_streak is a fixed 2.
    QJsonObject userInfo{{QStringLiteral("student_id"), me.studentId}, {QStringLiteral("change_streak"), 2}};
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (it.value() == me)
            userInfo.insert(QStringLiteral("seat"), it.key());
    }
    return QJsonObject{
        {QStringLiteral("available"), available},
        {QStringLiteral("time"), QJsonObject{{QStringLiteral("from"), formatISODate(from)}, {QStringLiteral("to"), formatISODate(to)}}},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("data"), seatObject},
                                             {QStringLiteral("areaCountData"), areaCounts},
                                             {QStringLiteral("version"), version}}},
        {QStringLiteral("user_info"), userInfo},
        {QStringLiteral("limit"), 10},
        {QStringLiteral("is_activated_device"), activatedDevice},
    };
}

// The seat map as "a101=홍길동 b203=김민수", sorted by seat.
inline QString seatsOf(const ReserveService &s)
{
    QStringList items;
    for (auto it = s.reserveData().cbegin(); it != s.reserveData().cend(); ++it)
        items.append(it.key() + QLatin1Char('=') + it.value().name);
    // Sorting removes QHash's unspecified order, so equal maps give the same text.
    std::sort(items.begin(), items.end());
    return items.join(QLatin1Char(' '));
}

// "W ", "Y ", "R " or "B " and the message without its time stamp, from line `from` on.
inline QStringList logLines(const ReserveService &s, qsizetype from = 0)
{
    QStringList lines;
    for (qsizetype i = from; i < s.logs().size(); ++i) {
        const ReserveLog &line = s.logs().at(i);
        // Any colour outside the four cases reads as white.
        const char *colour = "W ";
        switch (line.color) {
        case ReserveLog::Color::white: colour = "W "; break;
        case ReserveLog::Color::yellow: colour = "Y "; break;
        case ReserveLog::Color::red: colour = "R "; break;
        case ReserveLog::Color::blue: colour = "B "; break;
        }
        // Keeps what follows the first "] ", dropping the bracketed stamp before it.
        lines.append(QString::fromLatin1(colour) + line.text.mid(line.text.indexOf(QStringLiteral("] ")) + 2));
    }
    return lines;
}

// Options of a realtime client that is never connected.
inline PusherClient::Options offlineRealtime()
{
    PusherClient::Options o;
    // Only key and host are set; the other options keep their defaults.
    o.key = QStringLiteral("testkey");
    o.host = QStringLiteral("localhost:9");
    return o;
}

} // namespace ReserveTestData
