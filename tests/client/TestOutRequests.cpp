/*
 * Tests the out-request calls of ZARNClient against a scripted fake service. Each endpoint is
 * wrapped as a Call that runs its task to the end and reduces the result to a short text.
 * outcome() turns every ending, whether a value, an OutError, a FetcherError or another failure,
 * into one string that the data tables compare. The slots cover status and body handling, the raw
 * request sent (method, percent-encoded target and JSON body), the draft body of a post, calls
 * refused before anything is sent, and how answers are parsed into OutRequest, list rows and user
 * hits. init() empties the fake before every test row, so each request count and request list sees
 * only that row's traffic.
 */
#include "client/DateFormat.h"
#include "client/ZARNClient.h"
#include "support/RequestSentinel.h"
#include "support/CallOutcome.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QSet>
#include <QtTest>

#include <functional>

// One call of an endpoint, run to its end; gives "ok..." with a short account of the result.
using Call = std::function<QString()>;

// Both declarations let Call and OutRequestDraftFields be used as QTest data columns and read back
// with QFETCH.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(OutRequestDraftFields)

namespace {

// Renders each OutError kind in the form the data tables expect, so "badRequest(overlap,true)"
// carries the message and the ignorable flag, and "otherResponse(409)" carries the status.
QString outError(const OutError &e)
{
    // Every kind is handled by the switch, so "?" is reached only if the kind holds a value
    // outside the listed enumerators.
    switch (e.kind()) {
    case OutError::Kind::BadRequest:
        return QStringLiteral("badRequest(%1,%2)").arg(e.message(), e.ignorable() ? "true" : "false");
    case OutError::Kind::OtherResponse: return QStringLiteral("otherResponse(%1)").arg(e.status());
    case OutError::Kind::NotFound: return QStringLiteral("notFound");
    case OutError::Kind::NoPermission: return QStringLiteral("noPermission");
    case OutError::Kind::ServerError: return QStringLiteral("serverError");
    }
    return QStringLiteral("?");
}

// What a call ended in, as one comparable text; an answer with an error status shows its message.
QString outcome(const Call &call)
{
    // The first lambda turns a thrown OutError into its text before outcomeOf sees it. The second
    // gives the text that follows the status in the "bad:" outcomes, for example "bad:409:taken"
    // for a 409 whose body is {"message":"taken"}.
    return outcomeOf(
        [&] {
            try {
                return call();
            } catch (const OutError &e) {
                return outError(e);
            }
        },
        [](const FetcherError &e) {
            // A body without JSON yields an empty message, which is why a 500 HTML answer on get
            // reads "bad:500:".
            return e.body() ? e.body()->toObject().value("message").toString() : QString();
        });
}

// 2024-03-01 18:30:00.250 and 21:00 in Seoul.
const QDateTime start(QDate(2024, 3, 1), QTime(9, 30, 0, 250), Qt::UTC);
// start carries 250 ms so the post body shows millisecond precision (".250Z"), and end is reused
// as the expected endDate of the first list row, which is sent as "2024-03-01T12:00:00.000Z".
const QDateTime end(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);

// The dates are moved into the Seoul zone so postSendsTheDraft can show they are still sent as UTC
// instants. share is 1 and copyUsersFrom is left unset, which yields the base body's null
// copy_users_from.
OutRequestDraftFields plainDraft(const QString &id = QStringLiteral("new"))
{
    OutRequestDraftFields d;
    d.requestId = id;
    d.category = QStringLiteral("외출");
    d.reason = QStringLiteral("병원 진료");
    d.startDate = start.toTimeZone(seoulTimeZone());
    d.endDate = end.toTimeZone(seoulTimeZone());
    d.share = 1;
    return d;
}

// The special-room category makes the client build the sent reason as room(reason), for example
// "음악실(합주 연습)". Empty parts or parentheses in the room are refused locally, as sendsNothing_data
// shows.
OutRequestDraftFields specialDraft(const QString &room, const QString &reason)
{
    OutRequestDraftFields d = plainDraft();
    d.category = QStringLiteral("특별실 신청");
    d.specialRoom = room;
    d.specialReason = reason;
    return d;
}

// An empty optional from getOutRequest reads as "absent", which the get rows expect for both 400
// and 404.
Call get(QString id)
{
    return [id] {
        const auto r = runTask(ZARNClient::getOutRequest(id));
        return r ? QStringLiteral("ok:") + r->requestId : QStringLiteral("absent");
    };
}
// Only the number of rows is reported; listKeepsTheAnswersOrder checks their contents.
Call list(std::optional<QString> type, std::optional<QString> query = std::nullopt)
{
    return [=] { return QStringLiteral("ok:%1").arg(runTask(ZARNClient::getOutRequestList(type, query)).size()); };
}
Call search(QString query)
{
    return [=] { return QStringLiteral("ok:%1").arg(runTask(ZARNClient::searchUsers(query)).size()); };
}
// The posted call reports the request id returned by the service, not the draft's own id.
Call post(OutRequestDraftFields draft, bool force = false)
{
    return [=] { return QStringLiteral("ok:") + runTask(ZARNClient::postOutRequest(draft, force)); };
}
// Both lists are sent even when empty, as the updateUsers row in requests_data expects
// {"removed":[]}.
Call updateUsers(QString id, QStringList added = {}, QStringList removed = {})
{
    return [=] {
        runTask(ZARNClient::updateOutRequestUsers(id, added, removed));
        return QStringLiteral("ok");
    };
}
// join, leave and deleteRequest return nothing, so reaching "ok" means the task finished without
// throwing.
Call join(QString id)
{
    return [=] {
        runTask(ZARNClient::joinOutRequest(id));
        return QStringLiteral("ok");
    };
}
Call leave(QString id)
{
    return [=] {
        runTask(ZARNClient::leaveOutRequest(id));
        return QStringLiteral("ok");
    };
}
Call deleteRequest(QString id)
{
    return [=] {
        runTask(ZARNClient::deleteOutRequest(id));
        return QStringLiteral("ok");
    };
}

// Each endpoint called for the request "r1", with the route the fake answers it on.
struct Endpoint {
    // The path has no query string, although list and search send one; the answers test expects
    // the fake to count the call on this path.
    Call call;
    QByteArray method;
    QByteArray path;
};

// Any name not matched above falls through to delete, which the tables call "delete".
Endpoint endpoint(const QString &name)
{
    if (name == "get")
        return {get("r1"), "GET", "/api/v1/outrequests/r1"};
    if (name == "list")
        return {list(QStringLiteral("notended")), "GET", "/api/v1/outrequests"};
    if (name == "search")
        return {search("kim"), "GET", "/api/v1/users/search"};
    if (name == "post")
        return {post(plainDraft("r1")), "POST", "/api/v1/outrequests/r1"};
    if (name == "updateUsers")
        return {updateUsers("r1", {"20231"}), "POST", "/api/v1/outrequests/r1/users"};
    if (name == "join")
        return {join("r1"), "PUT", "/api/v1/outrequests/r1/users"};
    if (name == "leave")
        return {leave("r1"), "DELETE", "/api/v1/outrequests/r1/users"};
    return {deleteRequest("r1"), "DELETE", "/api/v1/outrequests/r1"};
}

ScriptedAnswer json(int status, const QJsonValue &value) { return ScriptedAnswer::json(status, value); }
// A non-JSON 200 answer makes every endpoint except updateUsers read "runtime", so only
// updateUsers accepts a 200 that carries no JSON document.
ScriptedAnswer noJson(int status) { return ScriptedAnswer::raw(status, "<html>no</html>", "text/html"); }

// Passing QJsonValue::Undefined leaves force_available out entirely, which is different from
// sending null or false.
QJsonObject refusal(const QJsonValue &forceAvailable)
{
    QJsonObject body{{"message", "overlap"}};
    if (!forceAvailable.isUndefined())
        body.insert("force_available", forceAvailable);
    return body;
}

// A QJsonObject built from an initializer list drops members whose value is Undefined, which the
// "without date_to" row relies on. requesterCount 3, status 1 and share 2 are what
// listKeepsTheAnswersOrder expects for the first row.
QJsonObject listRow(const QString &id, const QJsonValue &from, const QJsonValue &to)
{
    return {{"requestId", id}, {"category", "외출"}, {"reason", "병원"}, {"date_from", from}, {"date_to", to},
            {"requesterName", "홍길동"}, {"requesterCount", 3}, {"status", 1}, {"share", 2}};
}

} // namespace

// The fixture lives for the whole run; only its recorded requests and scripted routes are reset
// between rows.
class TestOutRequests : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    FakeService &fake() { return m_fixture->service(); }

private Q_SLOTS:
    // Created once rather than in init(), so every test function shares one fake service.
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    // QtTest calls init() before each data row as well, so the count of 1 in answers() and the
    // single entry in requests() refer to one row only.
    void init()
    {
        fake().clearRequests();
        fake().clearRoutes();
    }

    // How each endpoint answers the service's statuses and bodies.
    void answers_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("expected");

        // Includes milliseconds because get requires date_request in that form; the row without
        // them expects "runtime".
        const QString iso = QStringLiteral("2024-03-01T09:30:00.000Z");

        // Storing a request: 400 carries the service's reason; unmapped statuses stay FetcherErrors.
        QTest::newRow("post 200") << "post" << json(200, QJsonObject{{"requestId", "r9"}}) << "ok:r9";
        // A numeric requestId is accepted and read as its text, giving "ok:77".
        QTest::newRow("post 200 numeric id") << "post" << json(200, QJsonObject{{"requestId", 77}}) << "ok:77";
        // A 200 without a usable id fails the call rather than returning an empty id.
        QTest::newRow("post 200 no id") << "post" << json(200, QJsonObject{}) << "runtime";
        QTest::newRow("post 200 empty id") << "post" << json(200, QJsonObject{{"requestId", ""}}) << "runtime";
        QTest::newRow("post 200 no json") << "post" << noJson(200) << "runtime";
        QTest::newRow("post 400 force true") << "post" << json(400, refusal(true)) << "badRequest(overlap,true)";
        // Only the JSON boolean true sets the ignorable flag; the string "true" and the number 1
        // both leave it false.
        QTest::newRow("post 400 force \"true\"") << "post" << json(400, refusal("true")) << "badRequest(overlap,false)";
        QTest::newRow("post 400 force 1") << "post" << json(400, refusal(1)) << "badRequest(overlap,false)";
        QTest::newRow("post 400 no force") << "post" << json(400, refusal(QJsonValue::Undefined))
                                           << "badRequest(overlap,false)";
        // A 400 without JSON is still a badRequest, just with an empty message.
        QTest::newRow("post 400 no json") << "post" << noJson(400) << "badRequest(,false)";
        QTest::newRow("post 403") << "post" << json(403, QJsonObject{}) << "noPermission";
        QTest::newRow("post 404") << "post" << json(404, QJsonObject{}) << "notFound";
        QTest::newRow("post 500") << "post" << noJson(500) << "serverError";
        // For post, statuses outside 400/403/404/500 stay FetcherErrors ("bad:status:message"),
        // whereas updateUsers reports them as otherResponse.
        QTest::newRow("post 409") << "post" << json(409, QJsonObject{{"message", "taken"}}) << "bad:409:taken";
        QTest::newRow("post 401") << "post" << json(401, QJsonObject{{"message", "expired"}}) << "bad:401:expired";

        // Managing participants: the same 400 reading, every unmapped status an otherResponse.
        QTest::newRow("updateUsers 200 no json") << "updateUsers" << noJson(200) << "ok";
        QTest::newRow("updateUsers 400 force true") << "updateUsers" << json(400, refusal(true))
                                                    << "badRequest(overlap,true)";
        QTest::newRow("updateUsers 400 force 1") << "updateUsers" << json(400, refusal(1))
                                                 << "badRequest(overlap,false)";
        QTest::newRow("updateUsers 403") << "updateUsers" << json(403, QJsonObject{}) << "noPermission";
        QTest::newRow("updateUsers 404") << "updateUsers" << json(404, QJsonObject{}) << "notFound";
        QTest::newRow("updateUsers 500") << "updateUsers" << json(500, QJsonObject{}) << "serverError";
        QTest::newRow("updateUsers 409") << "updateUsers" << json(409, QJsonObject{}) << "otherResponse(409)";
        QTest::newRow("updateUsers 401") << "updateUsers" << json(401, QJsonObject{}) << "otherResponse(401)";

        // Joining, leaving, deleting: 400 is not read as a reason; a 200 must bring a JSON document.
        for (const char *name : {"join", "leave", "delete"}) {
            const QString n = QString::fromLatin1(name);
            QTest::addRow("%s 200 {}", name) << n << json(200, QJsonObject{}) << "ok";
            // A JSON null document counts as JSON, so it succeeds where an HTML body does not.
            QTest::addRow("%s 200 null", name) << n << ScriptedAnswer::raw(200, "null", "application/json") << "ok";
            QTest::addRow("%s 200 no json", name) << n << noJson(200) << "runtime";
            // The body carries force_available true, yet these endpoints ignore it and report only
            // the status.
            QTest::addRow("%s 400", name) << n << json(400, refusal(true)) << "otherResponse(400)";
            QTest::addRow("%s 403", name) << n << json(403, QJsonObject{}) << "noPermission";
            QTest::addRow("%s 404", name) << n << json(404, QJsonObject{}) << "notFound";
            QTest::addRow("%s 500", name) << n << json(500, QJsonObject{}) << "serverError";
            QTest::addRow("%s 409", name) << n << json(409, QJsonObject{}) << "otherResponse(409)";
            QTest::addRow("%s 401", name) << n << json(401, QJsonObject{}) << "otherResponse(401)";
        }

        // Reading: nothing is translated, but a refused or missing request reads as nothing.
        QTest::newRow("get 200") << "get" << json(200, QJsonObject{{"requestId", "r1"}, {"date_request", iso}})
                                 << "ok:r1";
        // A 400 on get is read as no request, the same as 404, rather than as a refusal with a
        // reason.
        QTest::newRow("get 400") << "get" << json(400, refusal(true)) << "absent";
        QTest::newRow("get 404") << "get" << json(404, QJsonObject{}) << "absent";
        // Other errors on get are not mapped to OutError and surface as FetcherErrors carrying the
        // body's message.
        QTest::newRow("get 403") << "get" << json(403, QJsonObject{{"message", "private"}}) << "bad:403:private";
        QTest::newRow("get 500") << "get" << noJson(500) << "bad:500:";
        QTest::newRow("get 200 no json") << "get" << noJson(200) << "runtime";
        QTest::newRow("get no date_request") << "get" << json(200, QJsonObject{{"requestId", "r1"}}) << "runtime";
        QTest::newRow("get date_request without millis")
            << "get" << json(200, QJsonObject{{"requestId", "r1"}, {"date_request", "2024-03-01T09:30:00Z"}})
            << "runtime";

        // search treats 400 and 404 as zero hits but lets 403 through as a FetcherError.
        QTest::newRow("search 400") << "search" << json(400, QJsonObject{}) << "ok:0";
        QTest::newRow("search 404") << "search" << json(404, QJsonObject{}) << "ok:0";
        QTest::newRow("search 403") << "search" << json(403, QJsonObject{}) << "bad:403:";
        QTest::newRow("search 200 object") << "search" << json(200, QJsonObject{{"student_id", "1"}}) << "ok:0";
        QTest::newRow("search 200 no json") << "search" << noJson(200) << "runtime";

        const QJsonObject good = listRow("r1", iso, iso);
        QTest::newRow("list 200") << "list" << json(200, QJsonArray{good, listRow("r2", iso, iso)}) << "ok:2";
        QTest::newRow("list 200 object") << "list" << json(200, QJsonObject{}) << "ok:0";
        QTest::newRow("list 200 no json") << "list" << noJson(200) << "runtime";
        // One malformed row fails the whole list instead of being skipped.
        QTest::newRow("list one row without date_to")
            << "list" << json(200, QJsonArray{good, listRow("r2", iso, QJsonValue::Undefined)}) << "runtime";
        QTest::newRow("list one row with a bad date_from")
            << "list" << json(200, QJsonArray{good, listRow("r2", "2024-03-01", iso), good}) << "runtime";
        // Unlike search, list maps neither 404 nor 400 to an empty result.
        QTest::newRow("list 404") << "list" << json(404, QJsonObject{}) << "bad:404:";
        QTest::newRow("list 400") << "list" << json(400, QJsonObject{}) << "bad:400:";
    }
    void answers()
    {
        QFETCH(QString, endpoint);
        QFETCH(ScriptedAnswer, answer);
        // The scope qualifier is needed because the QFETCH local named endpoint hides the helper
        // function.
        const Endpoint e = ::endpoint(endpoint);
        fake().setAnswer(e.method, e.path, answer);
        QTEST(outcome(e.call), "expected");
        // Exactly one hit on the route means no endpoint retries or sends a second request for any
        // of these answers.
        QCOMPARE(fake().count(e.method, e.path), 1);
    }

    // Method, raw target and body as the service receives them; every variable text is percent-encoded.
    void requests_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QJsonValue>("body"); // undefined: no body at all

        // An undefined body column means the request must have no body at all, which differs from
        // join's empty object.
        const QJsonValue none(QJsonValue::Undefined);
        // "/" and the space inside the id are encoded, so the id stays one path segment.
        QTest::newRow("get") << get("a/b c") << QByteArray("GET") << QByteArray("/api/v1/outrequests/a%2Fb%20c") << none;
        QTest::newRow("list without type") << list(std::nullopt) << QByteArray("GET") << QByteArray("/api/v1/outrequests")
                                           << none;
        QTest::newRow("list of a type") << list("notended") << QByteArray("GET")
                                        << QByteArray("/api/v1/outrequests?type=notended") << none;
        // "&" and "=" in the type are encoded, so the type cannot add a query parameter of its
        // own.
        QTest::newRow("list type with &") << list("a&query=x") << QByteArray("GET")
                                          << QByteArray("/api/v1/outrequests?type=a%26query%3Dx") << none;
        // Only the "query" type sends the query parameter; the next row shows that it is dropped
        // for any other type.
        QTest::newRow("list query") << list("query", "김 & co") << QByteArray("GET")
                                    << QByteArray("/api/v1/outrequests?type=query&query=%EA%B9%80%20%26%20co") << none;
        QTest::newRow("list of a type ignores the query") << list("notended", "ignored") << QByteArray("GET")
                                                    << QByteArray("/api/v1/outrequests?type=notended") << none;
        // "+" is encoded as %2B so it is not read as a space.
        QTest::newRow("search") << search("홍+1") << QByteArray("GET")
                                << QByteArray("/api/v1/users/search?q=%ED%99%8D%2B1") << none;
        QTest::newRow("updateUsers") << updateUsers("r/1", {"20231", "20232"}, {}) << QByteArray("POST")
                                     << QByteArray("/api/v1/outrequests/r%2F1/users")
                                     << QJsonValue(QJsonObject{{"added", QJsonArray{"20231", "20232"}},
                                                               {"removed", QJsonArray{}}});
        // join sends an empty JSON object as its body, while leave and delete send none.
        QTest::newRow("join") << join("r/1") << QByteArray("PUT") << QByteArray("/api/v1/outrequests/r%2F1/users")
                              << QJsonValue(QJsonObject{});
        QTest::newRow("leave") << leave("r/1") << QByteArray("DELETE")
                               << QByteArray("/api/v1/outrequests/r%2F1/users") << none;
        QTest::newRow("delete") << deleteRequest("r/1") << QByteArray("DELETE") << QByteArray("/api/v1/outrequests/r%2F1")
                                << none;
    }
    // call and body are fetched here, but method and target are compared straight from the data
    // with QTEST.
    void requests()
    {
        QFETCH(Call, call);
        QFETCH(QJsonValue, body);
        outcome(call); // the fake has no route: only what was sent matters here
        const auto sent = fake().requests();
        // Exactly one request, so a failed call (there is no route) is not retried.
        QCOMPARE(sent.size(), 1);
        QTEST(sent.at(0).method, "method");
        QTEST(sent.at(0).target, "target");
        if (body.isUndefined())
            QVERIFY(sent.at(0).body.isEmpty());
        else
            QCOMPARE(sent.at(0).json(), body);
    }

    // The stored body holds exactly the eight members, dates in UTC whatever zone the draft's dates are in.
    void postSendsTheDraft_data()
    {
        QTest::addColumn<OutRequestDraftFields>("draft");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QJsonObject>("body");

        // The body always has these eight members: copy_users_from is null when no copy is set,
        // and force mirrors the argument.
        const QJsonObject base{{"requestId", "new"},
                               {"category", "외출"},
                               {"reason", "병원 진료"},
                               {"date_from", "2024-03-01T09:30:00.250Z"},
                               {"date_to", "2024-03-01T12:00:00.000Z"},
                               {"share", 1},
                               {"copy_users_from", QJsonValue::Null},
                               {"force", false}};

        QTest::newRow("plain, no copy") << plainDraft() << false << QByteArray("/api/v1/outrequests/new") << base;

        // The space in this id shows up percent-encoded in the target, "r%201".
        OutRequestDraftFields stored = plainDraft(QStringLiteral("r 1"));
        stored.copyUsersFrom = QStringLiteral("r0");
        stored.share = 2;
        stored.specialRoom = QStringLiteral("음악실"); // read only for special rooms
        QJsonObject storedBody = base;
        storedBody["requestId"] = "r 1";
        storedBody["copy_users_from"] = "r0";
        storedBody["share"] = 2;
        storedBody["force"] = true;
        QTest::newRow("stored, copied, forced") << stored << true << QByteArray("/api/v1/outrequests/r%201") << storedBody;

        QJsonObject special = base;
        special["category"] = "특별실 신청";
        special["reason"] = "음악실(합주 연습)";
        QTest::newRow("special room") << specialDraft("음악실", "합주 연습") << false
                                      << QByteArray("/api/v1/outrequests/new") << special;
        // Parentheses inside the reason are allowed and kept as they are; only the room is checked
        // for them.
        special["reason"] = "음악실(합주(밴드))";
        QTest::newRow("special reason with parentheses")
            << specialDraft("음악실", "합주(밴드)") << false << QByteArray("/api/v1/outrequests/new") << special;
    }
    void postSendsTheDraft()
    {
        QFETCH(OutRequestDraftFields, draft);
        QFETCH(bool, force);
        QFETCH(QByteArray, target);
        QFETCH(QJsonObject, body);
        // The answer id "r5" differs from every draft id, so "ok:r5" proves the result comes from
        // the answer.
        fake().setAnswer("POST", QByteArray(target), json(200, QJsonObject{{"requestId", "r5"}}));
        QCOMPARE(outcome(post(draft, force)), QStringLiteral("ok:r5"));
        const auto sent = fake().requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).method, QByteArray("POST"));
        QCOMPARE(sent.at(0).target, target);
        // The body must be labelled as JSON, not just contain JSON.
        QCOMPARE(sent.at(0).header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.at(0).json().toObject(), body);
    }

    // Calls that cannot be formed, or that a local check refuses, reach nobody.
    void sendsNothing_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("expected");

        OutRequestDraftFields noStart = plainDraft();
        // A draft without either date cannot be posted; the call fails locally with "runtime".
        noStart.startDate.reset();
        OutRequestDraftFields noEnd = plainDraft();
        noEnd.endDate.reset();
        // The room contains a parenthesis and the start date is missing, so the expected error
        // shows which check runs first.
        OutRequestDraftFields badSpecialNoDates = specialDraft("음악(1)실", "합주");
        badSpecialNoDates.startDate.reset();

        const QString missing = QStringLiteral("badRequest(local_invalid_special_reason,false)");
        const QString parenthesis = QStringLiteral("badRequest(local_invalid_special_room,false)");
        QTest::newRow("special without place") << post(specialDraft("", "합주")) << missing;
        QTest::newRow("special without reason") << post(specialDraft("음악실", "")) << missing;
        QTest::newRow("special without both, place with '('") << post(specialDraft("(", "")) << missing;
        // Passing force = true does not get past the local room check.
        QTest::newRow("special place with '('") << post(specialDraft("음악(1", "합주"), true) << parenthesis;
        QTest::newRow("special place with ')'") << post(specialDraft("음악실)", "합주")) << parenthesis;
        QTest::newRow("special check before dates") << post(badSpecialNoDates) << parenthesis;
        QTest::newRow("post without start") << post(noStart) << "runtime";
        QTest::newRow("post without end") << post(noEnd) << "runtime";
        QTest::newRow("post with empty id") << post(plainDraft("")) << "runtime";
        // The "query" type without a query is refused before sending; with any other type the
        // query is optional.
        QTest::newRow("query list without query") << list("query") << "runtime";
        // ".", ".." and the empty string are refused as ids, since they would change the path
        // rather than name one request.
        QTest::newRow("get ..") << get("..") << "runtime";
        QTest::newRow("join .") << join(".") << "runtime";
        QTest::newRow("leave empty") << leave("") << "runtime";
        QTest::newRow("delete ..") << deleteRequest("..") << "runtime";
        QTest::newRow("updateUsers empty") << updateUsers("") << "runtime";
    }
    void sendsNothing()
    {
        QFETCH(Call, call);
        QTEST(outcome(call), "expected");
        // The sentinel must report success, and then the fake may hold no request besides the
        // sentinel's own probes, so the refused call sent nothing.
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(RequestSentinel::countBesideProbes(fake()), 0);
    }

    void getOutRequestReadsEveryField()
    {
        // Several members are deliberately loose: a numeric student_id, a missing name, "sex"
        // values, a text status and a date_to that is not a date.
        const QJsonObject answer{
            {"requestId", "r1"},
            {"category", "특별실 신청"},
            {"reason", "음악실(합주)"},
            {"date_request", "2024-02-29T23:59:59.999Z"},
            {"date_from", "2024-03-01T09:30:00.000Z"},
            {"date_to", "not a date"},
            {"requester", QJsonObject{{"student_id", 20231}, {"name", "홍길동"}, {"sex", "m"}}},
            {"users", QJsonArray{QJsonObject{{"student_id", "20232"}, {"sex", "f"}}, QJsonObject{{"name", "김"}}}},
            {"status", "1"},
            {"share", 2},
        };
        fake().setAnswer("GET", "/api/v1/outrequests/r1", json(200, answer));
        // value() would throw on an empty optional, so the test also fails if the 200 answer were
        // read as absent.
        const OutRequest r = runTask(ZARNClient::getOutRequest("r1")).value();
        QCOMPARE(r.requestId, QStringLiteral("r1"));
        QCOMPARE(r.category, QStringLiteral("특별실 신청"));
        QCOMPARE(r.reason, QStringLiteral("음악실(합주)"));
        QCOMPARE(r.requestDate, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC));
        QCOMPARE(r.startDate, std::optional(QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC)));
        // An unreadable date_to gives no endDate rather than failing the call, unlike a bad date
        // in a list row.
        QVERIFY(!r.endDate);
        // The numeric student_id 20231 is read as the text "20231", and the third member is empty
        // even though the answer has "sex".
        QCOMPARE(r.requester, (MinimalUser{"20231", "홍길동", std::nullopt}));
        QCOMPARE(r.users, (QList<MinimalUser>{{"20232", "", std::nullopt}, {"", "김", std::nullopt}}));
        // The text "1" is read as the number 1.
        QCOMPARE(r.status, 1);
        QCOMPARE(r.share, 2);
        // A missing actions member gives an empty list, not an error.
        QVERIFY(r.availableActions.isEmpty());

        // A date that is not a text is no date; actions come through in order.
        QJsonObject other = answer;
        // A numeric date_from is not parsed as a timestamp; the field simply comes out empty.
        other["date_from"] = qint64(1709285400000);
        other["actions"] = QJsonArray{"participate", "escape"};
        fake().setAnswer("GET", "/api/v1/outrequests/r1", json(200, other));
        const OutRequest o = runTask(ZARNClient::getOutRequest("r1")).value();
        QVERIFY(!o.startDate);
        QCOMPARE(o.availableActions, QStringList({"participate", "escape"}));
    }

    void listKeepsTheAnswersOrder()
    {
        QJsonObject second = listRow("r2", "2024-03-02T00:00:00.000Z", "2024-03-02T14:59:59.999Z");
        // A text requesterCount is read as a number, and a missing requesterName becomes an empty
        // string.
        second["requesterCount"] = "4";
        second.remove("requesterName");
        fake().setAnswer("GET", "/api/v1/outrequests",
                         json(200, QJsonArray{listRow("r1", "2024-03-01T09:30:00.000Z", "2024-03-01T12:00:00.000Z"),
                                              second}));
        const auto rows = runTask(ZARNClient::getOutRequestList(std::nullopt, std::nullopt));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).requestId, QStringLiteral("r1"));
        QCOMPARE(rows.at(0).category, QStringLiteral("외출"));
        QCOMPARE(rows.at(0).reason, QStringLiteral("병원"));
        QCOMPARE(rows.at(0).startDate, std::optional(QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC)));
        QCOMPARE(rows.at(0).endDate, std::optional(end));
        QCOMPARE(rows.at(0).requesterName, QStringLiteral("홍길동"));
        QCOMPARE(rows.at(0).requesterCount, 3);
        QCOMPARE(rows.at(0).status, 1);
        QCOMPARE(rows.at(0).share, 2);
        QCOMPARE(rows.at(1).requestId, QStringLiteral("r2"));
        // The date is kept in UTC, although in Seoul it is the last millisecond of that day.
        QCOMPARE(rows.at(1).endDate, std::optional(QDateTime(QDate(2024, 3, 2), QTime(14, 59, 59, 999), Qt::UTC)));
        QCOMPARE(rows.at(1).requesterName, QString());
        QCOMPARE(rows.at(1).requesterCount, 4);
    }

    void searchKeepsHitsOfOneStudentApart()
    {
        fake().setAnswer("GET", "/api/v1/users/search",
                         json(200, QJsonArray{QJsonObject{{"student_id", 20231},
                                                          {"name", "홍길동"},
                                                          {"email", "a@school.kr"},
                                                          {"email_hash", "h1"}},
                                              QJsonObject{{"student_id", "20231"}, {"email_hash", "h2"}}}));
        // Both entries share student 20231 and differ in email_hash, and neither is merged into
        // the other.
        const auto hits = runTask(ZARNClient::searchUsers("홍"));
        QCOMPARE(hits.size(), 2);
        QCOMPARE(hits.at(0).studentId, QStringLiteral("20231"));
        QCOMPARE(hits.at(0).name, QStringLiteral("홍길동"));
        QCOMPARE(hits.at(0).email, QStringLiteral("a@school.kr"));
        QCOMPARE(hits.at(0).emailHash, QStringLiteral("h1"));
        QCOMPARE(hits.at(1).name, QString());
        QCOMPARE(hits.at(0).id(), hits.at(1).id());
        // Equal id() but unequal objects: the differing email_hash alone keeps the two hits apart.
        QVERIFY(hits.at(0) != hits.at(1));
        // The set keeps both hits, so the hash agrees with the equality shown above.
        QCOMPARE(QSet<SimpleUserData>(hits.begin(), hits.end()).size(), 2);

        // Name and e-mail take no part in equality.
        const SimpleUserData renamed{"20231", "다른 이름", "b@school.kr", "h1"};
        // renamed changes name and email but keeps studentId and emailHash, and it must compare
        // and hash the same as the first hit.
        QCOMPARE(renamed, hits.at(0));
        QCOMPARE(qHash(renamed), qHash(hits.at(0)));
    }
};

// No GUI application is created; the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestOutRequests)
#include "TestOutRequests.moc"
