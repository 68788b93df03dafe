/*
 * Sets up the demo sign-in flow and user profile on a fake service, then hands the service to the
 * other seeders, so one call prepares every demo route. The authorize code set here is the only
 * code the token route accepts. The token it hands out is the only one the data routes accept.
 */
#include "DemoData.h"
#include "DemoOut.h"

#include "DemoCampus.h"

#include "DemoMealsAndPages.h"

#include "support/FakeService.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
const QByteArray kDemoToken = "demo-access-token";

// Builds the expected header from kDemoToken, which must match the literal that the campus routes
// compare against.
bool authorized(const RecordedRequest &request) { return request.header("Authorization") == "Bearer " + kDemoToken; }

ScriptedAnswer unauthorized() { return ScriptedAnswer::json(401, QJsonObject{{"message", "unauthorized"}}); }
} // namespace

void seedDemoData(FakeService &service, std::function<std::optional<QString>()> ownSeatToday)
{
    seedDemoMealsAndPages(service, kDemoToken);
    service.setAuthorizeCode("demo-code");
    // The demo's sign-in form takes this one student.
    service.setSignInAccount(QStringLiteral("20231"), QStringLiteral("demo"));
    service.setHandler("POST", "/api/v1/token", [](const RecordedRequest &request) {
        // Succeeds on any form item named code with the demo value; all other fields are ignored.
        for (const auto &[key, value] : request.formItems()) {
            if (key == QStringLiteral("code") && value == QStringLiteral("demo-code"))
                return ScriptedAnswer::json(200, QJsonObject{{"access_token", QString::fromLatin1(kDemoToken)}});
        }
        return ScriptedAnswer::json(400, QJsonObject{{"message", "invalid_grant"}});
    });
    service.setHandler("GET", "/api/v1/userinfo", [ownSeatToday](const RecordedRequest &request) {
        if (!authorized(request))
            return unauthorized();
        // A fixed profile; unread_notifications stays at 2 even after notifications are deleted.
        QJsonObject user{
            {"_id", "demo-user-1"},
            {"email", "student@example.org"},
            {"student_id", "20231"},
            {"name", "홍길동"},
            {"role", "student"},
            {"joined_year", 2023},
            {"grade", 2},
            {"class", 3},
            {"class_num", 17},
            {"phone_number", "010-0000-0000"},
            {"penalty_points", 6.5}, // the "effective" total of the demo penalties
            {"sex", "m"},
            {"unread_notifications", 2},
        };
        // reserved_seat is added only when a callback was given and it returns a value; an empty
        // callback or nullopt leaves the field out.
        if (const auto seat = ownSeatToday ? ownSeatToday() : std::nullopt)
            user.insert("reserved_seat", *seat);
        return ScriptedAnswer::json(200, user);
    });
    seedDemoCampus(service);
    seedDemoOut(service);
}
