/*
 * Checks how the ZARNClient reservation calls read and send data, against a scripted fake service
 * that ServiceFixture starts once for the whole test case. Each test gives the fake an answer for
 * a method and path, runs one client task to its end with runTask, and then compares the result
 * and the requests the fake recorded. Failures are compared as short strings made by errorOf, so
 * ReserveError kinds and other failures can sit in the same data column. init() empties the fake's
 * recorded requests and routes before every test, so request counts start at zero and no earlier
 * answer leaks into a later test.
 */
#include "client/ReserveError.h"
#include "client/ZARNClient.h"
#include "support/RequestSentinel.h"
#include "support/CallOutcome.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QtTest>

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(MinimalUser)

namespace {

// 15:30 UTC on 4 March is already 5 March in Seoul, whatever the machine's zone.
const QDateTime day(QDate(2024, 3, 4), QTime(15, 30), Qt::UTC);
const QByteArray dayPath = "/api/v1/reservations/20240305";

// A full day snapshot in which every member the client reads is present. The other tests take it
// as a base and change one path with patched.
QJsonObject snapshot()
{
    return QJsonObject{
        {"available", true},
        {"time", QJsonObject{{"from", "2024-03-05T11:00:00.000Z"}, {"to", "2024-03-05T11:30:00.000Z"}}},
        {"data",
         QJsonObject{
             {"data",
              QJsonObject{{"a101", QJsonObject{{"student_id", "20231"}, {"name", "홍길동"}, {"sex", "M"}}},
                          {"b305", QJsonObject{{"student_id", "20232"}, {"name", "김민수"}}}}},
             {"areaCountData", QJsonArray{QJsonObject{{"area_name", "a1"}, {"occupied", 1}},
                                          QJsonObject{{"area_name", "b3"}, {"occupied", 1}}}},
             {"version", 42},
         }},
        {"user_info",
         QJsonObject{{"student_id", "20231"},
                     {"lock", true},
                     {"change_streak", 2},
                     {"seat", "a101"},
                     {"message", QJsonObject{{"message", "공지"}, {"id", "n1"}}}}},
        {"limit", 5},
        {"is_activated_device", false},
    };
}

// The snapshot with one value put (or removed, for an undefined value) at a path of keys.
QJsonObject patched(QJsonObject object, const QStringList &path, const QJsonValue &value)
{
    // The path must not be empty. At its last key the value is set or removed; every earlier key
    // rebuilds its nested object, so a key that is missing or not an object becomes an empty
    // object before the descent. With path {"time", "zone"} and 9, for instance, the time object
    // keeps from and to and gains zone: 9.
    if (path.size() == 1) {
        if (value.isUndefined())
            object.remove(path.first());
        else
            object.insert(path.first(), value);
        return object;
    }
    object.insert(path.first(), patched(object.value(path.first()).toObject(), path.mid(1), value));
    return object;
}

// Puts a ReserveError into the form "reserve:kind:status", so two errors compare equal when both
// kind and status match.
QString reserveError(const ReserveError &e) { return QStringLiteral("reserve:%1:%2").arg(int(e.kind())).arg(e.status()); }

// "none" when the call succeeds, else how it failed.
template <typename Fn>
QString errorOf(Fn &&fn)
{
    // Only ReserveError is caught here. Any other exception escapes to outcomeOf, whose names for
    // it ("runtime", "transport", "bad:404") are what the data rows expect.
    return outcomeOf([&] {
        try {
            fn();
            return QStringLiteral("none");
        } catch (const ReserveError &e) {
            return reserveError(e);
        }
    });
}

} // namespace

class TestReserveEndpoints : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    FakeService &fake() { return m_fixture->service(); }

    // An answer that never arrives whole: the connection closes after its first byte.
    ScriptedAnswer noHttpAnswer()
    {
        // The first byte of a 200 JSON answer is sent and then the connection closes, so the
        // client gets a transport failure rather than any HTTP status.
        return ScriptedAnswer::cutOff(ScriptedAnswer::json(200, QJsonObject{{"changed", true}}), 1,
                                      ScriptedAnswer::Ending::Close);
    }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    void init()
    {
        fake().clearRequests();
        fake().clearRoutes();
    }

    // A single GET to the day path fills every field. Times come out as UTC; a seat without sex
    // gives nullopt; the message object becomes a ReserveMessage; the top-level limit becomes
    // changeStreakLimit.
    void snapshotReadsEveryField()
    {
        fake().setAnswer("GET", dayPath, ScriptedAnswer::json(200, snapshot()));
        const ReserveDataResponse r = runTask(ZARNClient::getReservationData(day));
        QCOMPARE(fake().requests().size(), 1);
        QCOMPARE(fake().requests().first().target, dayPath);
        QVERIFY(r.available);
        QCOMPARE(r.startTime, QDateTime(QDate(2024, 3, 5), QTime(11, 0), Qt::UTC));
        QCOMPARE(r.endTime, QDateTime(QDate(2024, 3, 5), QTime(11, 30), Qt::UTC));
        QCOMPARE(r.data.size(), 2);
        QCOMPARE(r.data.value("a101"), (MinimalUser{"20231", "홍길동", QStringLiteral("M")}));
        QCOMPARE(r.data.value("b305"), (MinimalUser{"20232", "김민수", std::nullopt}));
        QCOMPARE(r.areaData, (QHash<QString, qint64>{{"a1", 1}, {"b3", 1}}));
        QCOMPARE(r.message, (ReserveMessage{"공지", "n1"}));
        QCOMPARE(r.version, 42);
        QCOMPARE(r.userStudentId, QStringLiteral("20231"));
        QVERIFY(r.locked);
        QCOMPARE(r.changeStreak, 2);
        QCOMPARE(r.changeStreakLimit, 5);
        QCOMPARE(r.reservedSeat, QStringLiteral("a101"));
        QVERIFY(!r.isActivatedDevice);
    }

    void snapshotLenientValues()
    {
        QJsonObject answer = snapshot();
        // A null seat entry and a text seat entry are both kept as students with empty members.
        answer = patched(answer, {"data", "data"}, QJsonObject{{"a101", QJsonValue::Null}, {"a102", "x"}});
        // Area a1 appears twice. Only the later count, 7, survives, so a repeated area name
        // replaces the earlier entry instead of adding to it.
        answer = patched(answer, {"data", "areaCountData"},
                         QJsonArray{QJsonObject{{"area_name", "a1"}, {"occupied", 3}},
                                    QJsonObject{{"area_name", "a1"}, {"occupied", 7}}});
        // A seat given as a number reads as no seat, and a message given as plain text reads as no
        // message; neither fails the read.
        answer = patched(answer, {"user_info", "seat"}, 101);
        answer = patched(answer, {"user_info", "message"}, "공지");
        // Leaving out change_streak, available or limit gives 0, false and 0.
        answer = patched(answer, {"user_info", "change_streak"}, QJsonValue::Undefined);
        answer = patched(answer, {"available"}, QJsonValue::Undefined);
        answer = patched(answer, {"limit"}, QJsonValue::Undefined);
        fake().setAnswer("GET", dayPath, ScriptedAnswer::json(200, answer));
        const ReserveDataResponse r = runTask(ZARNClient::getReservationData(day));
        const MinimalUser nobody{"", "", std::nullopt};
        QCOMPARE(r.data, (QHash<QString, MinimalUser>{{"a101", nobody}, {"a102", nobody}}));
        QCOMPARE(r.areaData, (QHash<QString, qint64>{{"a1", 7}}));
        QCOMPARE(r.reservedSeat, std::nullopt);
        QCOMPARE(r.message, std::nullopt);
        QCOMPARE(r.changeStreak, 0);
        QVERIFY(!r.available);
        QCOMPARE(r.changeStreakLimit, 0);

        // An empty seat object gives an empty hash, and a missing message gives nullopt.
        fake().setAnswer("GET", dayPath,
                         ScriptedAnswer::json(200, patched(patched(snapshot(), {"data", "data"}, QJsonObject{}),
                                                           {"user_info", "message"}, QJsonValue::Undefined)));
        const ReserveDataResponse empty = runTask(ZARNClient::getReservationData(day));
        QVERIFY(empty.data.isEmpty());
        QCOMPARE(empty.message, std::nullopt);
    }

    // Each seat's student as the service may write it: texts as sent (the two usual letters and any other),
    // numbers and flags as text, members of another kind as empty.
    void snapshotReadsEachStudent_data()
    {
        QTest::addColumn<QJsonValue>("student");
        QTest::addColumn<MinimalUser>("expected");
        // The sex member is left out entirely when the value is undefined, so the "no sex" row
        // tests absence and not null.
        const auto person = [](const QJsonValue &id, const QJsonValue &name, const QJsonValue &sex) {
            QJsonObject o{{"student_id", id}, {"name", name}};
            if (!sex.isUndefined())
                o.insert("sex", sex);
            return QJsonValue(o);
        };
        QTest::newRow("m") << person("20231", "홍길동", "m") << MinimalUser{"20231", "홍길동", QStringLiteral("m")};
        QTest::newRow("f") << person("20232", "김민지", "f") << MinimalUser{"20232", "김민지", QStringLiteral("f")};
        QTest::newRow("capital") << person("20233", "이수", "F") << MinimalUser{"20233", "이수", QStringLiteral("F")};
        QTest::newRow("longer text") << person("20234", "박", "male") << MinimalUser{"20234", "박", QStringLiteral("male")};
        QTest::newRow("empty text") << person("20235", "", "") << MinimalUser{"20235", "", QStringLiteral("")};
        QTest::newRow("no sex") << person("20236", "최", QJsonValue::Undefined) << MinimalUser{"20236", "최", std::nullopt};
        QTest::newRow("sex not text") << person("20237", "정", 1) << MinimalUser{"20237", "정", std::nullopt};
        QTest::newRow("sex null") << person("20238", "강", QJsonValue::Null) << MinimalUser{"20238", "강", std::nullopt};
        // Numbers and flags in student_id and name become their text (20239 → "20239", 1.5 →
        // "1.5", true → "true"). A non-text sex still reads as nullopt.
        QTest::newRow("numbers") << person(20239, 1.5, "m") << MinimalUser{"20239", "1.5", QStringLiteral("m")};
        QTest::newRow("flag and null") << person(true, QJsonValue::Null, "f") << MinimalUser{"true", "", QStringLiteral("f")};
        QTest::newRow("members missing") << QJsonValue(QJsonObject{{"sex", "m"}}) << MinimalUser{"", "", QStringLiteral("m")};
        QTest::newRow("not an object") << QJsonValue(QJsonArray{"20231"}) << MinimalUser{"", "", std::nullopt};
    }

    void snapshotReadsEachStudent()
    {
        QFETCH(QJsonValue, student);
        QFETCH(MinimalUser, expected);
        // a102 is a well-formed neighbour whose reading must not change, whatever shape a101
        // takes.
        const QJsonObject seats{{"a101", student}, {"a102", QJsonObject{{"student_id", "1"}, {"name", "다른"}, {"sex", "m"}}}};
        fake().setAnswer("GET", dayPath, ScriptedAnswer::json(200, patched(snapshot(), {"data", "data"}, seats)));
        const ReserveDataResponse r = runTask(ZARNClient::getReservationData(day));
        QCOMPARE(r.data.size(), 2);
        QCOMPARE(r.data.value("a101"), expected);
        QCOMPARE(r.data.value("a102"), (MinimalUser{"1", "다른", QStringLiteral("m")}));
        // The same reading where a student comes alone (an out request's people, a seat event).
        QCOMPARE(MinimalUser::fromJson(student), expected);
    }

    // Only the literal JSON true sets locked, and only the literal JSON false clears
    // isActivatedDevice. The number 1, the text "true" and a missing member all leave locked
    // false, while a missing member, "yes", 0 and "false" all leave the device counted as
    // activated. In each row the flag that is not patched keeps its snapshot value.
    void snapshotLiteralFlags_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("activated");
        const QStringList lock{"user_info", "lock"};
        const QStringList device{"is_activated_device"};
        // The snapshot's own values are lock true, is_activated_device false.
        QTest::newRow("lock 1") << lock << QJsonValue(1) << false << false;
        QTest::newRow("lock \"true\"") << lock << QJsonValue("true") << false << false;
        QTest::newRow("lock missing") << lock << QJsonValue(QJsonValue::Undefined) << false << false;
        QTest::newRow("lock false") << lock << QJsonValue(false) << false << false;
        QTest::newRow("device missing") << device << QJsonValue(QJsonValue::Undefined) << true << true;
        QTest::newRow("device \"yes\"") << device << QJsonValue("yes") << true << true;
        QTest::newRow("device 0") << device << QJsonValue(0) << true << true;
        QTest::newRow("device \"false\"") << device << QJsonValue("false") << true << true;
        QTest::newRow("device true") << device << QJsonValue(true) << true << true;
    }
    void snapshotLiteralFlags()
    {
        QFETCH(QStringList, path);
        QFETCH(QJsonValue, value);
        QFETCH(bool, locked);
        QFETCH(bool, activated);
        fake().setAnswer("GET", dayPath, ScriptedAnswer::json(200, patched(snapshot(), path, value)));
        const ReserveDataResponse r = runTask(ZARNClient::getReservationData(day));
        QCOMPARE(r.locked, locked);
        QCOMPARE(r.isActivatedDevice, activated);
    }

    // Any broken time block fails the whole read: a missing or text time, an extra member beside
    // from and to, a missing from, an unparsable to, or a from given as a number. A message object
    // missing its id or its text also fails, which differs from a plain-text message, which is
    // ignored. Non-200 statuses surface as "bad:" plus the status, not as a ReserveError.
    void snapshotFailures_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("error");
        const auto with = [](const QStringList &path, const QJsonValue &v) {
            return ScriptedAnswer::json(200, patched(snapshot(), path, v));
        };
        QTest::newRow("no JSON") << ScriptedAnswer::empty(200) << "runtime";
        QTest::newRow("not JSON") << ScriptedAnswer::raw(200, "<html>", "text/html") << "runtime";
        QTest::newRow("time missing") << with({"time"}, QJsonValue::Undefined) << "runtime";
        QTest::newRow("time a text") << with({"time"}, "2024-03-05T11:00:00.000Z") << "runtime";
        QTest::newRow("time with a number") << with({"time", "zone"}, 9) << "runtime";
        QTest::newRow("from missing") << with({"time", "from"}, QJsonValue::Undefined) << "runtime";
        QTest::newRow("to unparsable") << with({"time", "to"}, "2024-03-05 11:30") << "runtime";
        QTest::newRow("from a number") << with({"time", "from"}, qint64(1709636400000)) << "runtime";
        QTest::newRow("message without id") << with({"user_info", "message", "id"}, QJsonValue::Undefined) << "runtime";
        QTest::newRow("message without text") << with({"user_info", "message", "message"}, QJsonValue::Undefined)
                                              << "runtime";
        QTest::newRow("401 unchanged") << ScriptedAnswer::json(401, QJsonObject{}) << "bad:401";
        QTest::newRow("404 unchanged") << ScriptedAnswer::json(404, QJsonObject{}) << "bad:404";
    }
    void snapshotFailures()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, error);
        fake().setAnswer("GET", dayPath, answer);
        QCOMPARE(errorOf([] { runTask(ZARNClient::getReservationData(day)); }), error);
    }

    void postReservationSendsTheSeat_data()
    {
        QTest::addColumn<std::optional<QString>>("seat");
        QTest::addColumn<QJsonValue>("changed");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("expectChanged");
        // The seat is sent as {"seat": id}, and no seat is sent as JSON null rather than an
        // omitted member.
        QTest::newRow("seat") << std::optional<QString>("b305") << QJsonValue(true) << QByteArray(R"({"seat":"b305"})") << true;
        QTest::newRow("no seat") << std::optional<QString>() << QJsonValue(true) << QByteArray(R"({"seat":null})") << true;
        // Only the literal true marks the reservation as changed; 1, "true" and a missing member
        // all give false. change_streak is returned as it stands in every row.
        QTest::newRow("changed 1") << std::optional<QString>("a101") << QJsonValue(1) << QByteArray(R"({"seat":"a101"})")
                                   << false;
        QTest::newRow("changed \"true\"") << std::optional<QString>("a101") << QJsonValue("true")
                                          << QByteArray(R"({"seat":"a101"})") << false;
        QTest::newRow("changed missing") << std::optional<QString>("a101") << QJsonValue(QJsonValue::Undefined)
                                         << QByteArray(R"({"seat":"a101"})") << false;
    }
    void postReservationSendsTheSeat()
    {
        QFETCH(std::optional<QString>, seat);
        QFETCH(QJsonValue, changed);
        QFETCH(QByteArray, body);
        QFETCH(bool, expectChanged);
        QJsonObject answer{{"change_streak", 3}};
        if (!changed.isUndefined())
            answer.insert("changed", changed);
        fake().setAnswer("POST", dayPath, ScriptedAnswer::json(200, answer));
        // postReservation returns the changed flag and the streak as a pair.
        const auto [isChanged, streak] = runTask(ZARNClient::postReservation(day, seat));
        QCOMPARE(isChanged, expectChanged);
        QCOMPARE(streak, 3);
        const auto sent = fake().last("POST", dayPath);
        QVERIFY(sent);
        QCOMPARE(sent->body, body);
        QCOMPARE(sent->header("Content-Type"), QByteArray("application/json"));
    }

    void postReservationErrors_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("error");
        const auto status = [](int s) { return ScriptedAnswer::json(s, QJsonObject{{"message", "no"}}); };
        // Each of these statuses maps to its own ReserveError kind. Every other status, 201
        // included, becomes otherResponse carrying that status, so 200 is the only success. A 200
        // with no JSON body fails as a runtime error instead.
        QTest::newRow("404") << status(404) << reserveError(ReserveError::noSeat());
        QTest::newRow("406") << status(406) << reserveError(ReserveError::badTime());
        QTest::newRow("409") << status(409) << reserveError(ReserveError::occupied());
        QTest::newRow("422") << status(422) << reserveError(ReserveError::limitExceeded());
        QTest::newRow("451") << status(451) << reserveError(ReserveError::badDevice());
        QTest::newRow("500") << status(500) << reserveError(ReserveError::serverError());
        QTest::newRow("401") << status(401) << reserveError(ReserveError::otherResponse(401));
        QTest::newRow("400") << status(400) << reserveError(ReserveError::otherResponse(400));
        QTest::newRow("201") << status(201) << reserveError(ReserveError::otherResponse(201));
        QTest::newRow("200 without JSON") << ScriptedAnswer::empty(200) << "runtime";
    }
    void postReservationErrors()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, error);
        fake().setAnswer("POST", dayPath, answer);
        QCOMPARE(errorOf([] { runTask(ZARNClient::postReservation(day, QStringLiteral("a101"))); }), error);
    }

    void postReservationPassesTransportErrors()
    {
        // A broken connection is passed on as a transport failure and is not turned into a
        // ReserveError.
        fake().setAnswer("POST", dayPath, noHttpAnswer());
        QCOMPARE(errorOf([] { runTask(ZARNClient::postReservation(day, std::nullopt)); }), QStringLiteral("transport"));
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<ScriptedAnswer>("answer");
        // Ids that match the layout are recognised without any request: a1 and b9 are areas, a101
        // and s608 are seats, and the query comes back as the id. a116 has the form of a seat but
        // is still sent, so only seats that exist are matched locally. Upper case and a leading
        // blank also send the query. Anything that is sent goes out as percent-encoded UTF-8, so &
        // becomes %26 and a blank becomes %20. Statuses 404, 409 and 422 become none, duplicate
        // and not reserved; every other failure becomes failed.
        QTest::addColumn<int>("code"); // the result's position: 0 area, 1 seat, 2 duplicate, 3 none, 4 not reserved, 5 failed
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("sent"); // the query as sent; null when nothing is sent
        const auto seat = ScriptedAnswer::json(200, QJsonObject{{"seat", "b305"}});
        const auto status = [](int s) { return ScriptedAnswer::json(s, QJsonObject{{"message", "x"}}); };
        QTest::newRow("empty") << "" << seat << 3 << "" << QByteArray();
        QTest::newRow("area") << "a1" << seat << 0 << "a1" << QByteArray();
        QTest::newRow("area b9") << "b9" << seat << 0 << "b9" << QByteArray();
        QTest::newRow("seat") << "a101" << seat << 1 << "a101" << QByteArray();
        QTest::newRow("last seat") << "s608" << seat << 1 << "s608" << QByteArray();
        QTest::newRow("upper case is a name") << "A1" << seat << 1 << "b305" << QByteArray("A1");
        QTest::newRow("blank counts") << " a101" << seat << 1 << "b305" << QByteArray("%20a101");
        QTest::newRow("no such seat") << "a116" << seat << 1 << "b305" << QByteArray("a116");
        QTest::newRow("name") << "김 민&수" << seat << 1 << "b305"
                              << QByteArray("%EA%B9%80%20%EB%AF%BC%26%EC%88%98");
        // A numeric seat in the answer is returned as its text, "305".
        QTest::newRow("seat as number") << "20232" << ScriptedAnswer::json(200, QJsonObject{{"seat", 305}}) << 1 << "305"
                                        << QByteArray("20232");
        QTest::newRow("404") << "홍길동" << status(404) << 3 << "" << QByteArray("%ED%99%8D%EA%B8%B8%EB%8F%99");
        QTest::newRow("409") << "홍길동" << status(409) << 2 << "" << QByteArray("%ED%99%8D%EA%B8%B8%EB%8F%99");
        QTest::newRow("422") << "20231" << status(422) << 4 << "" << QByteArray("20231");
        QTest::newRow("500") << "20231" << status(500) << 5 << "" << QByteArray("20231");
        QTest::newRow("400") << "20231" << status(400) << 5 << "" << QByteArray("20231");
        QTest::newRow("200 without JSON") << "20231" << ScriptedAnswer::empty(200) << 5 << "" << QByteArray("20231");
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(int, code);
        QFETCH(QString, id);
        QFETCH(QByteArray, sent);
        fake().setAnswer("GET", dayPath + "/search", answer);
        const ReserveSearchResult result = runTask(ZARNClient::searchReservation(day, query));
        QCOMPARE(result.code(), code);
        QCOMPARE(result.id, id);
        // A null sent value means no request may leave. The sentinel is flushed first, so even a
        // late request would appear among the recorded requests beside its probes.
        if (sent.isNull()) {
            QVERIFY(RequestSentinel::flush(fake()));
            QCOMPARE(RequestSentinel::countBesideProbes(fake()), 0);
        } else {
            QCOMPARE(fake().requests().size(), 1);
            QCOMPARE(fake().requests().first().target, dayPath + "/search?q=" + sent);
        }
    }

    void searchWithoutHttpAnswerFails()
    {
        fake().setAnswer("GET", dayPath + "/search", noHttpAnswer());
        // A transport failure in search is reported as a failed result and is not thrown.
        QCOMPARE(runTask(ZARNClient::searchReservation(day, QStringLiteral("20231"))), ReserveSearchResult::failed());
    }

    void activationSendsAnEmptyObjectAndDropsErrors_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("httpAnswer"); // false: a redirect the client refuses instead
        QTest::newRow("200") << ScriptedAnswer::json(200, QJsonObject{{"ok", true}}) << true;
        QTest::newRow("200 without JSON") << ScriptedAnswer::empty(200) << true;
        QTest::newRow("451") << ScriptedAnswer::json(451, QJsonObject{}) << true;
        QTest::newRow("500") << ScriptedAnswer::json(500, QJsonObject{}) << true;
        QTest::newRow("no HTTP answer") << ScriptedAnswer() << false;
    }
    void activationSendsAnEmptyObjectAndDropsErrors()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, httpAnswer);
        // For the row without an HTTP answer, the test sends noHttpAnswer instead of the column's
        // answer.
        fake().setAnswer("POST", dayPath + "/activate", httpAnswer ? answer : noHttpAnswer());
        // Success, an empty body, 451, 500 and a cut connection all end quietly. In every case
        // exactly one POST carrying {} goes out.
        runTask(ZARNClient::activateReservationDevice(day)); // must not throw
        QCOMPARE(fake().requests().size(), 1);
        QCOMPARE(fake().requests().first().method, QByteArray("POST"));
        QCOMPARE(fake().requests().first().target, dayPath + "/activate");
        QCOMPARE(fake().requests().first().body, QByteArray("{}"));
    }

    void timeAdjustment_data()
    {
        QTest::addColumn<double>("t0"); // seconds since 1970 before the request
        QTest::addColumn<double>("t1"); // … when the answer arrived
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QByteArray>("ct");
        QTest::addColumn<qint64>("offset");
        const auto server = [](const QJsonValue &v) { return ScriptedAnswer::json(200, QJsonObject{{"serverTimestamp", v}}); };
        // 5000 + (1201 − 1000) / 2 − 1201
        QTest::newRow("ahead") << 1.0 << 1.2015 << server(5000) << QByteArray("1000") << qint64(3899);
        // ct is 1700000000123 and arrival is 1700000000323, so half the trip is 100. 1699999990100
        // − 1700000000323 gives −10223.
        QTest::newRow("behind") << 1700000000.1239 << 1700000000.3239 << server(qint64(1699999990000))
                                << QByteArray("1700000000123") << qint64(-10223);
        // Arrival counts as 1001, and half of the 1 ms trip truncates to 0, so 1000 − 1001 gives
        // −1.
        QTest::newRow("odd trip truncates") << 1.0 << 1.0015 << server(1000) << QByteArray("1000") << qint64(-1);
        // The fractional server time 5000.9 is cut to 5000 before the sum, giving 5000 + 0 − 1000
        // = 4000.
        QTest::newRow("fraction truncates") << 1.0 << 1.0 << server(5000.9) << QByteArray("1000") << qint64(4000);
        // An integer past double precision comes back exact, so the timestamp is read as a 64-bit
        // integer and not through a double.
        QTest::newRow("beyond double precision") << 0.0 << 0.0 << server(qint64(9007199254740993)) << QByteArray("0")
                                                 << qint64(9007199254740993);
        // A server time that is not a number, is out of qint64 range, or is missing, a body that
        // is not JSON, and a non-200 status each give an offset of 0.
        QTest::newRow("true") << 1.0 << 1.2 << server(true) << QByteArray("1000") << qint64(0);
        QTest::newRow("false") << 1.0 << 1.2 << server(false) << QByteArray("1000") << qint64(0);
        QTest::newRow("text") << 1.0 << 1.2 << server("5000") << QByteArray("1000") << qint64(0);
        QTest::newRow("null") << 1.0 << 1.2 << server(QJsonValue::Null) << QByteArray("1000") << qint64(0);
        QTest::newRow("huge") << 1.0 << 1.2 << server(1e19) << QByteArray("1000") << qint64(0);
        QTest::newRow("huge negative") << 1.0 << 1.2 << server(-1e19) << QByteArray("1000") << qint64(0);
        QTest::newRow("missing") << 1.0 << 1.2 << ScriptedAnswer::json(200, QJsonObject{}) << QByteArray("1000") << qint64(0);
        QTest::newRow("no JSON") << 1.0 << 1.2 << ScriptedAnswer::empty(200) << QByteArray("1000") << qint64(0);
        QTest::newRow("500") << 1.0 << 1.2 << ScriptedAnswer::json(500, QJsonObject{{"serverTimestamp", 5000}})
                             << QByteArray("1000") << qint64(0);
    }
    void timeAdjustment()
    {
        QFETCH(double, t0);
        QFETCH(double, t1);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QByteArray, ct);
        QFETCH(qint64, offset);
        fake().setAnswer("GET", "/api/v1/adjust-time", answer);
        int calls = 0;
        // The first call to the clock, made before the request, returns t0; every later call
        // returns t1.
        const auto clock = [&calls, t0, t1] { return calls++ == 0 ? t0 : t1; };
        QCOMPARE(runTask(ZARNClient::getTimeAdjustment(clock)), offset);
        QCOMPARE(fake().requests().size(), 1);
        QCOMPARE(fake().requests().first().target, "/api/v1/adjust-time?ct=" + ct);
    }

    void timeAdjustmentWithoutHttpAnswerIsZero()
    {
        fake().setAnswer("GET", "/api/v1/adjust-time", noHttpAnswer());
        // A cut connection gives an offset of 0 instead of an error.
        QCOMPARE(runTask(ZARNClient::getTimeAdjustment([] { return 1.0; })), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestReserveEndpoints)
#include "TestReserveEndpoints.moc"
