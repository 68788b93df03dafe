#include "client/AnswerDecode.h"
#include "client/ZARNClient.h"
#include "support/CallOutcome.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QtTest>

using Flags = QList<qint64>;

// Registers these types so they can be QTest columns and be compared with QTEST.
Q_DECLARE_METATYPE(std::optional<Flags>)
Q_DECLARE_METATYPE(DormType)
Q_DECLARE_METATYPE(Notification)

class TestDormNotificationEndpoints : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    FakeService &fake() { return m_fixture->service(); }

private Q_SLOTS:
    // One fixture serves all test functions, and init resets the fake's state between them.
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    void init()
    {
        fake().clearRequests();
        fake().clearRoutes();
    }

    void dormRequestReading_data()
    {
        QTest::addColumn<QJsonObject>("element");
        QTest::addColumn<QString>("date");
        QTest::addColumn<DormType>("type");
        QTest::addColumn<std::optional<Flags>>("value");
        QTest::newRow("saturday with flags")
            << QJsonObject{{"date", "20240302"}, {"type", "sat"}, {"data", QJsonArray{1, 0, 0, 1, 1}}} << "20240302"
            << DormType::sat << std::optional<Flags>(Flags{1, 0, 0, 1, 1});
        // Only the exact text "sat" gives DormType::sat; "SAT", any other text or a missing type
        // all read as sun.
        QTest::newRow("capital SAT is sunday")
            << QJsonObject{{"date", "20240302"}, {"type", "SAT"}, {"data", QJsonArray{1}}} << "20240302"
            << DormType::sun << std::optional<Flags>(Flags{1});
        QTest::newRow("no type is sunday") << QJsonObject{{"date", "20240303"}} << "20240303" << DormType::sun
                                           << std::optional<Flags>();
        // An empty data array reads as no value, the same as a missing array.
        QTest::newRow("empty data has no value")
            << QJsonObject{{"date", "20240302"}, {"type", "sat"}, {"data", QJsonArray{}}} << "20240302"
            << DormType::sat << std::optional<Flags>();
        QTest::newRow("data not an array") << QJsonObject{{"date", "20240302"}, {"data", 1}} << "20240302"
                                           << DormType::sun << std::optional<Flags>();
        // Each element is read as an integer: "1" gives 1, 1.9 is cut to 1, true gives 1 and null
        // gives 0; the numeric date still comes back as the text "20240302".
        QTest::newRow("flags read as integers")
            << QJsonObject{{"date", 20240302}, {"type", "sun"}, {"data", QJsonArray{"1", 1.9, true, QJsonValue::Null}}}
            << "20240302" << DormType::sun << std::optional<Flags>(Flags{1, 1, 1, 0});
    }
    void dormRequestReading()
    {
        QFETCH(QJsonObject, element);
        // The element is wrapped as the only member of the answer's data array, and exactly one
        // request must be decoded from it.
        fake().setAnswer("GET", "/api/v1/dormreservations",
                         ScriptedAnswer::json(200, QJsonObject{{"data", QJsonArray{element}}}));
        const DormReservationResponse got = runTask(ZARNClient::getDormReservations());
        QCOMPARE(got.requests.size(), 1);
        const DormRequest &r = got.requests.first();
        QTEST(r.date, "date");
        QTEST(r.type, "type");
        QTEST(r.value, "value");
    }

    void dormDefaults_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<int>("requests");
        QTest::addColumn<Flags>("sat");
        QTest::addColumn<Flags>("sun");
        // One request with empty data, so the rows that include it expect a count of 1 whatever
        // the defaults hold.
        const QJsonArray one{QJsonObject{{"date", "20240302"}, {"data", QJsonArray{}}}};
        QTest::newRow("both defaults")
            << QJsonObject{{"data", one},
                           {"default", QJsonObject{{"sat", QJsonArray{1, 1, 0, 0, 0}}, {"sun", QJsonArray{0, 0, 1, 1, 1}}}}}
            << 1 << Flags{1, 1, 0, 0, 0} << Flags{0, 0, 1, 1, 1};
        // The requests count ignores the default member; only the data array counts, so this row
        // expects 0.
        QTest::newRow("empty saturday default stays present")
            << QJsonObject{{"default", QJsonObject{{"sat", QJsonArray{}}, {"sun", QJsonArray{1}}}}} << 0 << Flags{}
            << Flags{1};
        // With no default object, both defaults still come back, dated "sat" and "sun" with their
        // fixed types and no flags.
        QTest::newRow("no default") << QJsonObject{{"data", one}} << 1 << Flags{} << Flags{};
        QTest::newRow("empty object") << QJsonObject{} << 0 << Flags{} << Flags{};
    }
    void dormDefaults()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(Flags, sat);
        QFETCH(Flags, sun);
        fake().setAnswer("GET", "/api/v1/dormreservations", ScriptedAnswer::json(200, answer));
        const DormReservationResponse got = runTask(ZARNClient::getDormReservations());
        QTEST(int(got.requests.size()), "requests");
        QCOMPARE(got.satDefault, (DormRequest{"sat", DormType::sat, sat}));
        QCOMPARE(got.sunDefault, (DormRequest{"sun", DormType::sun, sun}));
        // value(0) yields a default-constructed record when nothing was recorded, so a missing
        // request fails the comparisons instead of crashing.
        const auto r = fake().requests().value(0);
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.target, QByteArray("/api/v1/dormreservations"));
    }

    void dormReadFailures_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("expected");
        // A 200 whose body is not JSON is a runtime failure here, because the call needs a decoded
        // object.
        QTest::newRow("200 not json") << ScriptedAnswer::raw(200, "<html>", "text/html") << "runtime";
        // Only status 200 counts as success; 201 is reported as a bad status even with a JSON
        // body.
        QTest::newRow("201") << ScriptedAnswer::json(201, QJsonObject{}) << "bad:201";
        QTest::newRow("401") << ScriptedAnswer::json(401, QJsonObject{}) << "bad:401";
    }
    void dormReadFailures()
    {
        QFETCH(ScriptedAnswer, answer);
        fake().setAnswer("GET", "/api/v1/dormreservations", answer);
        QTEST(outcome(ZARNClient::getDormReservations()), "expected");
    }

    void postDorm_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<Flags>("flags");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QByteArray>("sentTo"); // null: nothing may be sent
        QTest::addColumn<QString>("expected");
        const auto ok = ScriptedAnswer::json(200, QJsonObject{});
        // The target is used as the last path segment; "sat" posts the Saturday default.
        QTest::newRow("saturday default, five zeros")
            << "sat" << Flags{0, 0, 0, 0, 0} << ok << QByteArray("/api/v1/dormreservations/sat") << "ok";
        QTest::newRow("one day") << "20240302" << Flags{1, 0, 0, 1, 1} << ok
                                 << QByteArray("/api/v1/dormreservations/20240302") << "ok";
        // The slash and blank are percent-encoded so the target stays one path segment.
        QTest::newRow("odd target encoded") << "a/b c" << Flags{1} << ok
                                            << QByteArray("/api/v1/dormreservations/a%2Fb%20c") << "ok";
        QTest::newRow("closed day 406") << "20240302" << Flags{1, 1, 1, 1, 1}
                                        << ScriptedAnswer::json(406, QJsonObject{{"message", "closed"}})
                                        << QByteArray("/api/v1/dormreservations/20240302") << "bad:406";
        // A 200 with no JSON body is a runtime failure for this call, unlike deleteNotification,
        // which accepts it.
        QTest::newRow("200 without json") << "sun" << Flags{0} << ScriptedAnswer::empty(200)
                                          << QByteArray("/api/v1/dormreservations/sun") << "runtime";
        QTest::newRow("204") << "sun" << Flags{0} << ScriptedAnswer::empty(204)
                             << QByteArray("/api/v1/dormreservations/sun") << "bad:204";
        // Empty and ".." targets fail as runtime errors before anything is sent, and the check
        // after the call proves no request was recorded.
        QTest::newRow("empty target") << "" << Flags{0} << ok << QByteArray() << "runtime";
        QTest::newRow("dot dot target") << ".." << Flags{0} << ok << QByteArray() << "runtime";
    }
    void postDorm()
    {
        QFETCH(QString, target);
        QFETCH(Flags, flags);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QByteArray, sentTo);
        // Rows that expect no request script no route at all.
        if (!sentTo.isNull())
            fake().setAnswer("POST", sentTo, answer);
        QTEST(outcome(ZARNClient::postDormReservations(target, flags)), "expected");

        const auto requests = fake().requests();
        if (sentTo.isNull()) {
            QVERIFY(requests.isEmpty());
            return;
        }
        QCOMPARE(requests.size(), 1);
        const RecordedRequest &r = requests.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, sentTo);
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QJsonArray data;
        // The expected array is built from qint64 values, so it holds JSON numbers.
        for (qint64 f : flags)
            data.append(f);
        // QJsonValue tells 0 from "0": the flags must go as numbers.
        QCOMPARE(r.json(), QJsonValue(QJsonObject{{"data", data}}));
    }

    void notificationList_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("ids");
        // The two elements have different dates and b is listed first, so the expected id order
        // shows the array order is kept as sent.
        const QJsonObject a{{"_id", "n1"}, {"date", "2024-03-01T00:00:00.000Z"}, {"title", "t"}};
        const QJsonObject b{{"_id", "n2"}, {"date", "2024-03-02T00:00:00.000Z"}};
        QJsonObject badDate = b;
        // A date without time and milliseconds does not parse, which is what the failure rows rely
        // on.
        badDate.insert("date", "2024-03-02");
        QTest::newRow("array in order") << ScriptedAnswer::json(200, QJsonArray{b, a}) << "ok"
                                        << QStringList{"n2", "n1"};
        QTest::newRow("empty array") << ScriptedAnswer::json(200, QJsonArray{}) << "ok" << QStringList{};
        // Only a bare array is read; an array wrapped under "data" still counts as ok but gives no
        // notifications.
        QTest::newRow("wrapped under data") << ScriptedAnswer::json(200, QJsonObject{{"data", QJsonArray{a}}})
                                            << "ok" << QStringList{};
        // One unparsable element fails the whole call, and no partial list is returned.
        QTest::newRow("one bad date fails all") << ScriptedAnswer::json(200, QJsonArray{a, badDate}) << "runtime"
                                                << QStringList{};
        QTest::newRow("200 not json") << ScriptedAnswer::raw(200, "nope", "text/plain") << "runtime"
                                      << QStringList{};
        QTest::newRow("401") << ScriptedAnswer::json(401, QJsonObject{}) << "bad:401" << QStringList{};
        // Long answers are read off the GUI thread, to the same records and the same failures.
        QJsonArray many;
        QStringList manyIds;
        // 2000 copies of a with ids n0 to n1999 make the answer long.
        for (int i = 0; i < 2000; ++i) {
            QJsonObject element = a;
            element.insert("_id", QStringLiteral("n%1").arg(i));
            many.append(element);
            manyIds << QStringLiteral("n%1").arg(i);
        }
        // Guards the long rows: if AnswerDecode::offThreadFrom grew past this answer's size, they
        // would silently test the short path again.
        QVERIFY(QJsonDocument(many).toJson(QJsonDocument::Compact).size() >= AnswerDecode::offThreadFrom);
        QTest::newRow("long array in order") << ScriptedAnswer::json(200, many) << "ok" << manyIds;
        QTest::newRow("long wrapped under data") << ScriptedAnswer::json(200, QJsonObject{{"data", many}}) << "ok"
                                                 << QStringList{};
        QJsonArray manyWithBadDate = many;
        manyWithBadDate.append(badDate);
        QTest::newRow("long, one bad date fails all") << ScriptedAnswer::json(200, manyWithBadDate) << "runtime"
                                                      << QStringList{};
        // A non-JSON body of exactly offThreadFrom bytes must fail the same way as the short one.
        QTest::newRow("long 200 not json")
            << ScriptedAnswer::raw(200, QByteArray(AnswerDecode::offThreadFrom, 'x'), "text/plain") << "runtime"
            << QStringList{};
        // A 500 with a valid JSON array is still a bad status, not a list.
        QTest::newRow("long 500") << ScriptedAnswer::json(500, many) << "bad:500" << QStringList{};
    }
    void notificationList()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QStringList, ids);
        fake().setAnswer("GET", "/api/v1/notifications", answer);
        // got is filled only when the call succeeds, so failure rows skip the id comparison.
        std::optional<QList<Notification>> got;
        QTEST(outcome(ZARNClient::getNotifications(), &got), "expected");
        if (got) {
            QStringList gotIds;
            for (const Notification &n : *got)
                gotIds << n.notificationId;
            QCOMPARE(gotIds, ids);
        }
        // The request is recorded for failure rows too, so its method and target are checked on
        // every row.
        const auto r = fake().requests().value(0);
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.target, QByteArray("/api/v1/notifications"));
    }

    void notificationFields_data()
    {
        QTest::addColumn<QJsonObject>("element");
        QTest::addColumn<Notification>("expected");
        const QString date = "2024-03-01T12:34:56.789Z";
        // ISODateWithMs keeps the .789 milliseconds, so the parsed date must match to the
        // millisecond.
        const QDateTime when = QDateTime::fromString(date, Qt::ISODateWithMs);
        QTest::newRow("full") << QJsonObject{{"_id", "abc"}, {"date", date}, {"title", "외출 승인"},
                                             {"content", "승인되었습니다"}, {"href", "zarnapp://open/out?id=1"},
                                             {"icon", "checkmark"}}
                              << Notification{"abc", when, "외출 승인", "승인되었습니다", "zarnapp://open/out?id=1",
                                              QStringLiteral("checkmark")};
        // Missing title, content and href become empty strings, while a missing icon stays
        // nullopt.
        QTest::newRow("no icon, no href") << QJsonObject{{"_id", "abc"}, {"date", date}}
                                          << Notification{"abc", when, "", "", "", std::nullopt};
        // A numeric _id is read as the text "7", and a non-text icon is dropped to nullopt.
        QTest::newRow("icon not a text") << QJsonObject{{"_id", 7}, {"date", date}, {"icon", 3}}
                                         << Notification{"7", when, "", "", "", std::nullopt};
    }
    void notificationFields()
    {
        QFETCH(QJsonObject, element);
        QFETCH(Notification, expected);
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, QJsonArray{element}));
        const QList<Notification> got = runTask(ZARNClient::getNotifications());
        QCOMPARE(got.size(), 1);
        // Date and icon are compared on their own first, so a failure names that field before the
        // whole-record comparison.
        QCOMPARE(got.first().date, expected.date);
        QCOMPARE(got.first().icon, expected.icon);
        QCOMPARE(got.first(), expected);
    }

    void deleteNotification_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QByteArray>("sentTo"); // null: nothing may be sent
        QTest::addColumn<QString>("expected");
        const auto ok = ScriptedAnswer::json(200, QJsonObject{});
        QTest::newRow("plain id") << "65f0a1" << ok << QByteArray("/api/v1/notifications/65f0a1") << "ok";
        // Deleting accepts a 200 with no JSON or with HTML as done, since no answer body is used.
        QTest::newRow("200 without json") << "65f0a1" << ScriptedAnswer::empty(200)
                                          << QByteArray("/api/v1/notifications/65f0a1") << "ok";
        QTest::newRow("200 html") << "65f0a1" << ScriptedAnswer::raw(200, "<p>ok</p>", "text/html")
                                  << QByteArray("/api/v1/notifications/65f0a1") << "ok";
        // "?" and "#" are encoded so they cannot start a query or fragment, and the slash so the
        // id stays one segment.
        QTest::newRow("slash, query and hash encoded")
            << "a/b?c#d" << ok << QByteArray("/api/v1/notifications/a%2Fb%3Fc%23d") << "ok";
        // The id is sent as percent-encoded UTF-8 bytes, with the blank as %20.
        QTest::newRow("korean and blank") << "알림 1" << ok
                                          << QByteArray("/api/v1/notifications/%EC%95%8C%EB%A6%BC%201") << "ok";
        QTest::newRow("404") << "gone" << ScriptedAnswer::json(404, QJsonObject{})
                             << QByteArray("/api/v1/notifications/gone") << "bad:404";
        // Only 200 counts as done; 204 is a bad status.
        QTest::newRow("204") << "x" << ScriptedAnswer::empty(204) << QByteArray("/api/v1/notifications/x")
                             << "bad:204";
        // Empty, "." and ".." ids would change which path is deleted, so they fail before any
        // request is made.
        QTest::newRow("empty id") << "" << ok << QByteArray() << "runtime";
        QTest::newRow("dot") << "." << ok << QByteArray() << "runtime";
        QTest::newRow("dot dot") << ".." << ok << QByteArray() << "runtime";
    }
    void deleteNotification()
    {
        QFETCH(QString, id);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QByteArray, sentTo);
        if (!sentTo.isNull())
            fake().setAnswer("DELETE", sentTo, answer);
        QTEST(outcome(ZARNClient::deleteNotificationOnServer(id)), "expected");

        const auto requests = fake().requests();
        if (sentTo.isNull()) {
            QVERIFY(requests.isEmpty());
            return;
        }
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("DELETE"));
        QCOMPARE(requests.first().target, sentTo);
        // DELETE goes without a body.
        QVERIFY(requests.first().body.isEmpty());
    }

    void feedback_data()
    {
        QTest::addColumn<qint64>("category");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("url");
        QTest::newRow("url returned")
            << qint64(0) << "버그 제보" << "앱이 멈춥니다\n두 번째 줄"
            << ScriptedAnswer::json(200, QJsonObject{{"url", "https://zarn.example/feedback/12"}}) << "ok"
            << "https://zarn.example/feedback/12";
        QTest::newRow("no url") << qint64(2) << "t" << "c" << ScriptedAnswer::json(200, QJsonObject{}) << "ok"
                                << "";
        // The server's message does not change the outcome text; only the status shows.
        QTest::newRow("400 with code") << qint64(1) << "" << ""
                                       << ScriptedAnswer::json(400, QJsonObject{{"message", "title_too_short"}})
                                       << "bad:400" << "";
        // A 200 with no JSON body is a runtime failure, because the URL must be read from it.
        QTest::newRow("200 not json") << qint64(1) << "t" << "c" << ScriptedAnswer::empty(200) << "runtime" << "";
    }
    void feedback()
    {
        QFETCH(qint64, category);
        QFETCH(QString, title);
        QFETCH(QString, content);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, url);
        fake().setAnswer("PUT", "/api/v1/feedbacks", answer);
        std::optional<QString> got;
        QTEST(outcome(ZARNClient::putFeedback(category, title, content), &got), "expected");
        // With no url member the call still succeeds and gives an empty text.
        if (got)
            QCOMPARE(*got, url);

        const auto requests = fake().requests();
        QCOMPARE(requests.size(), 1);
        const RecordedRequest &r = requests.first();
        QCOMPARE(r.method, QByteArray("PUT"));
        QCOMPARE(r.target, QByteArray("/api/v1/feedbacks"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = r.json().toObject();
        // QJsonObject keys come back sorted, so this exact list proves the body has these three
        // members and no others.
        QCOMPARE(body.keys(), (QStringList{"category", "content", "title"}));
        // The category must go as a JSON number, not as text.
        QVERIFY(body.value("category").isDouble());
        QCOMPARE(body.value("category").toInteger(), category);
        QCOMPARE(body.value("title").toString(), title);
        QCOMPARE(body.value("content").toString(), content);
    }
};

QTEST_GUILESS_MAIN(TestDormNotificationEndpoints)
#include "TestDormNotificationEndpoints.moc"
