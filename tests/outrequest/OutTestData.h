/*
 * Builds the JSON bodies and request paths that the out-request tests script on FakeService: full
 * records, the blank record of a new request, list rows and participant arrays. All dates are
 * taken from the current UTC time. Every builder is inline, so each test file that includes the
 * header can define it without duplicate-symbol clashes.
 */
#pragma once

#include "support/FakeService.h"
#include "support/ScriptedAnswer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

// Out-request records as the service sends them.
namespace OutTestData {

inline QString iso(const QDateTime &date)
{
    // Converts to UTC first so that the trailing Z is true; the pattern writes milliseconds as
    // three digits.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

inline QJsonArray users(const QStringList &ids)
{
    QJsonArray list;
    for (const QString &id : ids)
        list.append(QJsonObject{{"student_id", id}, {"name", QStringLiteral("학생") + id}});
    return list;
}

inline QJsonObject request(const QString &id, const QString &reason = QStringLiteral("병원 진료"),
                           const QStringList &participants = {}, const QStringList &actions = {})
{
    // Starts one day after now, so the record always lies in the future; it ends 3 * 3600 = 10800
    // seconds, three hours, later.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(1);
    return QJsonObject{
        {"requestId", id},
        {"category", "일반외출"},
        {"reason", reason},
        {"date_request", iso(QDateTime::currentDateTimeUtc())},
        {"date_from", iso(start)},
        {"date_to", iso(start.addSecs(3 * 3600))},
        {"requester", QJsonObject{{"student_id", "20231"}, {"name", "홍길동"}}},
        {"users", users(participants)},
        {"status", 0},
        {"share", 1},
        {"actions", QJsonArray::fromStringList(actions)},
    };
}

// What GET "outrequests/new" answers: a blank request without dates.
inline QJsonObject newRequest()
{
    // Unlike request(), share is 0 here and the actions list is empty.
    return QJsonObject{{"requestId", "new"},
                       {"category", "일반외출"},
                       {"reason", ""},
                       {"date_request", iso(QDateTime::currentDateTimeUtc())},
                       {"requester", QJsonObject{{"student_id", "20231"}, {"name", "홍길동"}}},
                       {"users", QJsonArray()},
                       {"status", 0},
                       {"share", 0},
                       {"actions", QJsonArray()}};
}

inline QJsonObject listRow(const QString &id, const QString &reason = QStringLiteral("병원 진료"), int count = 0)
{
    // A list row spans one hour from tomorrow. It carries the requester's name and a participant
    // count instead of full user objects.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(1);
    return QJsonObject{{"requestId", id},          {"category", "일반외출"},  {"reason", reason},
                       {"date_from", iso(start)},  {"date_to", iso(start.addSecs(3600))},
                       {"requesterName", "홍길동"}, {"requesterCount", count}, {"status", 0},
                       {"share", 0}};
}

inline QByteArray path(const QString &id)
{
    // The id is percent-encoded, so an id with a space or a slash still maps to one path segment;
    // "a b" gives /api/v1/outrequests/a%20b.
    return "/api/v1/outrequests/" + QUrl::toPercentEncoding(id);
}

inline ScriptedAnswer json(int status, const QJsonValue &value)
{
    return ScriptedAnswer::json(status, value);
}

} // namespace OutTestData
