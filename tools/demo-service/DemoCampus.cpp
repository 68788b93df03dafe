/*
 * Seeds a fake campus service with notifications, penalties and weekend dormitory stays that a
 * client can read and change. Every route answers 401 unless the request carries the demo bearer
 * token. Notifications and dorm choices live in shared_ptr state captured by the handlers that
 * touch them, so a delete or save changes what the next GET returns for as long as the service
 * lives. Penalties are rebuilt on each request, and all dates are computed from the current time.
 * Routes for single notifications and single days are registered once, from the data present at
 * seeding.
 */
#include "DemoCampus.h"

#include "support/FakeService.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <memory>

namespace {

// Exact string match on the whole header, so any other scheme, spacing or token counts as signed
// out.
bool signedIn(const RecordedRequest &request) { return request.header("Authorization") == "Bearer demo-access-token"; }

ScriptedAnswer unauthorized() { return ScriptedAnswer::json(401, QJsonObject{{"message", "unauthorized"}}); }

QString isoAgo(qint64 seconds)
{
    // A UTC timestamp with millisecond precision, moved back by the given seconds; isoAgo(3600) is
    // one hour before the call.
    return QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QJsonArray demoNotifications()
{
    const qint64 hour = 3600;
    // Four entries aged from one hour to forty days; the last has an empty href, to exercise a
    // notification with no link.
    return {
        QJsonObject{{"_id", "demo-noti-1"}, {"date", isoAgo(hour)}, {"title", "오늘의 급식이 등록되었습니다"},
                    {"content", "점심: 카레라이스, 돈가스, 샐러드. 누르면 급식 페이지로 이동합니다."}, {"href", "/meal"}},
        QJsonObject{{"_id", "demo-noti-2"}, {"date", isoAgo(26 * hour)}, {"title", "벌점이 부과되었습니다"},
                    {"content", "지각 (1점). 벌점 페이지에서 확인하세요."}, {"href", "/penalty"}},
        QJsonObject{{"_id", "demo-noti-3"}, {"date", isoAgo(3 * 24 * hour)}, {"title", "학교 홈페이지 공지"},
                    {"content", "2학기 기숙사 운영 안내가 홈페이지에 올라왔습니다. 긴 내용이 어떻게 보이는지 확인하기 "
                                "위한 문장입니다. 알림 내용은 다섯 줄까지만 보이고 나머지는 잘립니다. 기숙사 신청은 "
                                "전날 18시까지 해야 하며, 신청하지 않으면 기본값으로 자동 신청됩니다. 외출 신청은 "
                                "담당 선생님의 승인이 필요합니다. 자습실 좌석은 매일 새로 예약해야 합니다."},
                    {"href", "https://example.org/notice"}},
        QJsonObject{{"_id", "demo-noti-4"}, {"date", isoAgo(40 * 24 * hour)}, {"title", "링크가 없는 알림"},
                    {"content", "이 알림에는 열 수 있는 링크가 없습니다."}, {"href", ""}},
    };
}

QJsonObject demoPenalties()
{
    // The totals below must agree with these entries: positives 1 + 3 + 0.5 + 5 = 9.5, negatives
    // -2 + -1 = -3, effective 9.5 - 3 = 6.5.
    const qint64 day = 24 * 3600;
    // Negative points are credits; the giver is nested as an object holding only a name.
    auto entry = [](qint64 ago, double points, const char *reason, const char *giver) {
        return QJsonObject{{"date", isoAgo(ago)}, {"points", points}, {"reason", reason},
                           {"giver", QJsonObject{{"name", giver}}}};
    };
    // Newest first, as the service lists them.
    return {{"data", QJsonArray{entry(1 * day, 1, "지각", "김선생"), entry(9 * day, -2, "봉사활동 참여", "이선생"),
                                entry(20 * day, 3, "점호 불참", "박선생"), entry(33 * day, 0.5, "복장 불량", "김선생"),
                                entry(51 * day, 5, "무단 외출", "최선생"), entry(70 * day, -1, "환경 미화", "이선생")}},
            {"positive", 9.5},
            {"negative", -3},
            {"effective", 6.5}};
}

// The weekend days ahead, Seoul time: the next two Saturdays and Sundays.
QJsonArray demoDays()
{
    // Today's date in Seoul rather than UTC, so near midnight the first weekend day can differ
    // from the UTC calendar.
    QDate day = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Asia/Seoul")).date();
    QJsonArray days;
    // Steps one day at a time until four weekend days are collected, counting today if it is one.
    // Starting on a Friday gives Sat, Sun, Sat, Sun; starting on a Sunday gives Sun, Sat, Sun,
    // Sat.
    while (days.size() < 4) {
        if (day.dayOfWeek() == 6 || day.dayOfWeek() == 7) {
            // The yyyyMMdd string is also the route suffix that the POST handlers match on.
            QJsonObject request{{"date", day.toString(QStringLiteral("yyyyMMdd"))},
                                {"type", day.dayOfWeek() == 6 ? "sat" : "sun"}};
            // The service may store a set slot as 2 (the second day's afternoon).
            if (days.isEmpty())
                request.insert("data", QJsonArray{1, 0, 1, 0, 0});
            else if (days.size() == 1)
                request.insert("data", QJsonArray{0, 2, 0, 0, 0});
            // Only the first two days carry a data array; the later two are sent without one.
            days.append(request);
        }
        day = day.addDays(1);
    }
    return days;
}

// Mutable dorm choices shared by the GET and POST handlers: the dated weekend days plus the
// five-slot default arrays for Saturday and Sunday.
struct DormState {
    QJsonArray days = demoDays();
    QJsonArray sat{0, 1, 1, 0, 0};
    QJsonArray sun{1, 1, 0, 0, 0};
};

} // namespace

void seedDemoCampus(FakeService &service)
{
    // Shared, so the list, clear-all and per-id handlers all work on the same array.
    auto notifications = std::make_shared<QJsonArray>(demoNotifications());
    service.setHandler("GET", "/api/v1/notifications", [notifications](const RecordedRequest &request) {
        return signedIn(request) ? ScriptedAnswer::json(200, *notifications) : unauthorized();
    });
    service.setHandler("DELETE", "/api/v1/notifications", [notifications](const RecordedRequest &request) {
        if (!signedIn(request))
            return unauthorized();
        *notifications = QJsonArray();
        // Clearing leaves the per-id routes registered, and they then answer 404.
        return ScriptedAnswer::json(200, QJsonObject{});
    });
    // Per-id DELETE routes exist only for the ids present at this point.
    for (const QJsonValue &notification : *notifications) {
        const QString id = notification[QStringLiteral("_id")].toString();
        service.setHandler("DELETE", "/api/v1/notifications/" + id.toUtf8(),
                           [notifications, id](const RecordedRequest &request) {
                               if (!signedIn(request))
                                   return unauthorized();
                               // Removes the first entry whose _id matches, so a second delete of
                               // the same id finds nothing and returns 404.
                               for (qsizetype i = 0; i < notifications->size(); ++i) {
                                   if (notifications->at(i)[QStringLiteral("_id")].toString() == id) {
                                       notifications->removeAt(i);
                                       return ScriptedAnswer::json(200, QJsonObject{});
                                   }
                               }
                               return ScriptedAnswer::json(404, QJsonObject{{"message", "not_found"}});
                           });
    }

    service.setHandler("GET", "/api/v1/penalties", [](const RecordedRequest &request) {
        // Built fresh on each request, so the ages stay relative to now and nothing is stored.
        return signedIn(request) ? ScriptedAnswer::json(200, demoPenalties()) : unauthorized();
    });

    auto dorm = std::make_shared<DormState>();
    service.setHandler("GET", "/api/v1/dormreservations", [dorm](const RecordedRequest &request) {
        if (!signedIn(request))
            return unauthorized();
        // Copies the dated days, then appends the two defaults as pseudo-days whose date is the
        // literal sat or sun.
        QJsonArray data = dorm->days;
        data.append(QJsonObject{{"date", "sat"}, {"type", "sat"}, {"data", dorm->sat}});
        data.append(QJsonObject{{"date", "sun"}, {"type", "sun"}, {"data", dorm->sun}});
        return ScriptedAnswer::json(200, QJsonObject{{"data", data},
                                                     {"default", QJsonObject{{"sat", dorm->sat}, {"sun", dorm->sun}}}});
    });
    // One route per day the page can file; the last Sunday is closed, to show the refusal.
    QStringList targets{QStringLiteral("sat"), QStringLiteral("sun")};
    for (const QJsonValue &day : dorm->days)
        targets << day[QStringLiteral("date")].toString();
    // This is the fourth dated day. It is a Sunday unless today is a Sunday, in which case the
    // list ends on a Saturday.
    const QString closed = targets.last();
    for (const QString &target : targets) {
        service.setHandler("POST", "/api/v1/dormreservations/" + target.toUtf8(),
                           [dorm, target, closed](const RecordedRequest &request) {
                               if (!signedIn(request))
                                   return unauthorized();
                               // The body must be JSON with a data array; the array's length and
                               // contents are not checked.
                               const QJsonValue flags = request.json()[QStringLiteral("data")];
                               if (!flags.isArray())
                                   return ScriptedAnswer::json(400, QJsonObject{{"message", "bad_request"}});
                               // The 400 check runs first, so a malformed body sent to the closed
                               // day gets 400, not 406.
                               if (target == closed)
                                   return ScriptedAnswer::json(406, QJsonObject{{"message", "closed"}});
                               if (target == QStringLiteral("sat")) {
                                   dorm->sat = flags.toArray();
                               } else if (target == QStringLiteral("sun")) {
                                   dorm->sun = flags.toArray();
                               } else {
                                   // Sets data on the matching day, adding the field where it was
                                   // missing; the copied QJsonObject must be written back with
                                   // replace for the change to stick.
                                   for (qsizetype i = 0; i < dorm->days.size(); ++i) {
                                       QJsonObject day = dorm->days.at(i).toObject();
                                       if (day[QStringLiteral("date")].toString() == target) {
                                           day.insert("data", flags);
                                           dorm->days.replace(i, day);
                                       }
                                   }
                               }
                               return ScriptedAnswer::json(200, QJsonObject{});
                           });
    }
}
