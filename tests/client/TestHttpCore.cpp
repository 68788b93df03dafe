#include "client/AuthManager.h"
#include "client/BuildConfig.h"
#include "client/SettingsKeys.h"
#include "client/ZARNClient.h"
#include "support/RequestSentinel.h"
#include "support/CallOutcome.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QRegularExpression>
#include <QtTest>

using namespace std::chrono_literals;

// What a request ended in, as one comparable text: "ok:<json kind>", "bad:<status>:<json kind>",
// "runtime" or "transport".
static QString outcome(QCoro::Task<ZARNClient::Json> &&task)
{
    // "none" means the call produced no JSON value, as with an empty or non-JSON body.
    auto kind = [](const ZARNClient::Json &json) -> QString {
        if (!json)
            return QStringLiteral("none");
        switch (json->type()) {
        case QJsonValue::Object: return QStringLiteral("object");
        case QJsonValue::Array: return QStringLiteral("array");
        case QJsonValue::Double: return QStringLiteral("number");
        case QJsonValue::String: return QStringLiteral("text");
        case QJsonValue::Bool: return QStringLiteral("bool");
        // Covers QJsonValue::Null and Undefined.
        default: return QStringLiteral("null");
        }
    };
    // The task is moved into runTask inside the success lambda, so outcome consumes it; the
    // failure lambda only adds the kind of the error's body.
    return outcomeOf([&] { return QStringLiteral("ok:") + kind(runTask(std::move(task))); },
                     [&](const FetcherError &e) { return kind(e.body()); });
}

class TestHttpCore : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    FakeService &fake() { return m_fixture->service(); }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    void init()
    {
        fake().clearRequests();
        fake().clearRoutes();
        AuthManager::shared().setAccessToken(std::nullopt);
        ZARNClient::setRequestTimeout(60s);
    }

    void deviceIdIsCreatedOnceAndReused()
    {
        // Relies on no device id having been stored yet; Qt Test runs slots in declaration order,
        // so this runs before any other test sends a request.
        QVERIFY(!Settings::deviceId.isStored());
        fake().setAnswer("GET", "/api/v1/userinfo", ScriptedAnswer::json(200, QJsonObject{}));
        outcome(ZARNClient::sendRequest("GET", "userinfo"));
        outcome(ZARNClient::sendRequest("GET", "userinfo"));
        const auto requests = fake().requests();
        QCOMPARE(requests.size(), 2);
        const QByteArray id = requests.at(0).header("Device-Id");
        // The id must be an uppercase hexadecimal UUID in 8-4-4-4-12 groups.
        QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(QString::fromLatin1(id))
                    .hasMatch());
        // The second request reuses the first id, and the stored setting holds that same id.
        QCOMPARE(requests.at(1).header("Device-Id"), id);
        QCOMPARE(Settings::deviceId.value().toLatin1(), id);
    }

    void headers_data()
    {
        QTest::addColumn<QString>("token"); // "<none>": no token held
        QTest::addColumn<QString>("version"); // "<none>": the app has no version
        QTest::addColumn<QByteArray>("authorization"); // null: header absent
        QTest::addColumn<QByteArray>("clientVersion");
        QTest::newRow("no token") << "<none>" << "2.2.0" << QByteArray() << QByteArray("macOS 2.2.0");
        // An empty token still sends "Bearer ", unlike no token, where the header is absent.
        QTest::newRow("empty token") << "" << "2.2.0" << QByteArray("Bearer ") << QByteArray("macOS 2.2.0");
        QTest::newRow("token") << "tok-123" << "2.2.0" << QByteArray("Bearer tok-123") << QByteArray("macOS 2.2.0");
        // Without an app version the header reads "macOS unknown".
        QTest::newRow("no version") << "tok" << "<none>" << QByteArray("Bearer tok") << QByteArray("macOS unknown");
    }
    void headers()
    {
        QFETCH(QString, token);
        QFETCH(QString, version);
        QFETCH(QByteArray, authorization);
        if (token != "<none>")
            AuthManager::shared().setAccessToken(token);
        ZARNClient::setAppVersion(version == "<none>" ? std::nullopt : std::optional<QString>(version));
        fake().setAnswer("GET", "/api/v1/penalties", ScriptedAnswer::json(200, QJsonArray{}));
        QCOMPARE(outcome(ZARNClient::sendRequest("GET", "penalties")), QStringLiteral("ok:array"));
        // Puts the build's own version back for later tests.
        ZARNClient::setAppVersion(QStringLiteral(ZARNAPP_VERSION));

        const RecordedRequest r = fake().requests().value(0);
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.target, QByteArray("/api/v1/penalties"));
        // hasHeader separates an absent header from an empty one, which the header comparison
        // alone cannot.
        QCOMPARE(r.hasHeader("Authorization"), !authorization.isNull());
        QCOMPARE(r.header("Authorization"), authorization);
        QTEST(r.header("Client-Version"), "clientVersion");
        QVERIFY(!r.header("Device-Id").isEmpty());
    }

    void answers_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("200 json") << ScriptedAnswer::json(200, QJsonObject{{"a", 1}}) << "ok:object";
        QTest::newRow("200 empty") << ScriptedAnswer::empty(200) << "ok:none";
        // A 200 whose body is not JSON still succeeds here, just with no value.
        QTest::newRow("200 html") << ScriptedAnswer::raw(200, "<html>hi</html>", "text/html") << "ok:none";
        QTest::newRow("200 bare scalar") << ScriptedAnswer::json(200, 5) << "ok:number";
        // Only 200 counts as success; 201 and 204 are reported as bad statuses with their bodies'
        // kinds.
        QTest::newRow("201") << ScriptedAnswer::json(201, QJsonObject{}) << "bad:201:object";
        QTest::newRow("204") << ScriptedAnswer::empty(204) << "bad:204:none";
        ScriptedAnswer unauthorized = ScriptedAnswer::json(401, QJsonObject{{"message", "expired"}});
        unauthorized.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer realm=\"zarn\"")));
        // A 401 with a challenge is reported like any other bad status, body included.
        QTest::newRow("401 with challenge") << unauthorized << "bad:401:object";
        QTest::newRow("404 json") << ScriptedAnswer::json(404, QJsonObject{{"message", "no"}}) << "bad:404:object";
        QTest::newRow("500 html") << ScriptedAnswer::raw(500, "<html>oops</html>", "text/html") << "bad:500:none";
    }
    void answers()
    {
        QFETCH(ScriptedAnswer, answer);
        fake().setAnswer("GET", "/api/v1/thing", answer);
        QTEST(outcome(ZARNClient::sendRequest("GET", "thing")), "expected");
    }

    void notFoundKeepsTheMessage()
    {
        fake().setAnswer("GET", "/api/v1/thing", ScriptedAnswer::json(404, QJsonObject{{"message", "gone"}}));
        try {
            runTask(ZARNClient::sendRequest("GET", "thing"));
            QFAIL("expected a failure");
        } catch (const FetcherError &e) {
            QCOMPARE(e.status(), 404);
            // The error keeps the parsed body, so the server's message can still be read from it.
            QCOMPARE(e.body()->toObject().value("message").toString(), QStringLiteral("gone"));
        }
    }

    void crossOriginRedirectCarriesNoToken()
    {
        AuthManager::shared().setAccessToken(QStringLiteral("secret-token"));
        // The fake's other origin host differs from the service host, so following this redirect
        // would leave the origin.
        const QByteArray elsewhere = "https://" + fake().otherOriginHost().toLatin1() + "/api/v1/elsewhere";
        fake().setAnswer("GET", "/api/v1/moved", ScriptedAnswer::redirect(elsewhere));
        fake().setAnswer("GET", "/api/v1/elsewhere", ScriptedAnswer::json(200, QJsonObject{}));
        QCOMPARE(outcome(ZARNClient::sendRequest("GET", "moved")), QStringLiteral("transport"));
        // Waits until a followed redirect would have arrived, so the zero count below proves the
        // request, and with it the token, never went to the other origin.
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(fake().count("GET", "/api/v1/elsewhere"), 0);
    }

    void stallEndsAtTheTimeout()
    {
        // The stalled answer never completes, so the call must end as a transport error once the
        // 300 ms pass.
        ZARNClient::setRequestTimeout(300ms);
        fake().setAnswer("GET", "/api/v1/slow", ScriptedAnswer::stalled());
        QCOMPARE(outcome(ZARNClient::sendRequest("GET", "slow")), QStringLiteral("transport"));
    }

    void refusedConnectionIsATransportError()
    {
        const BuildConfig saved = BuildConfig::current();
        BuildConfig closed = saved;
        // Points the service at port 1 on the loopback address.
        closed.serviceHost = QStringLiteral("127.0.0.1:1");
        BuildConfig::install(closed);
        const QString result = outcome(ZARNClient::sendRequest("GET", "userinfo"));
        // The saved config is put back before the comparison, so a failing check cannot leave
        // later tests on the changed host.
        BuildConfig::install(saved);
        QCOMPARE(result, QStringLiteral("transport"));
    }

    void variableTextsStayOneValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        // Each reserved character is percent-encoded the same way by queryValue and segment; "+"
        // becomes %2B so it is not read back as a blank.
        QTest::newRow("ampersand") << "a&b" << QByteArray("a%26b");
        QTest::newRow("equals") << "a=b" << QByteArray("a%3Db");
        QTest::newRow("hash") << "a#b" << QByteArray("a%23b");
        QTest::newRow("blank") << "a b" << QByteArray("a%20b");
        QTest::newRow("plus") << "a+b" << QByteArray("a%2Bb");
        QTest::newRow("slash") << "a/b" << QByteArray("a%2Fb");
        QTest::newRow("percent") << "100%" << QByteArray("100%25");
        // Non-ASCII text is sent as its percent-encoded UTF-8 bytes.
        QTest::newRow("korean") << "홍길동" << QByteArray("%ED%99%8D%EA%B8%B8%EB%8F%99");
    }
    void variableTextsStayOneValue()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        fake().setAnswer("GET", "/api/v1/users/search", ScriptedAnswer::json(200, QJsonArray{}));
        // The route is keyed on the encoded path, so a differently encoded segment would miss it.
        fake().setAnswer("GET", "/api/v1/outrequests/" + encoded, ScriptedAnswer::json(200, QJsonObject{}));
        outcome(ZARNClient::sendRequest("GET", "users/search?q=" + ZARNClient::queryValue(text)));
        outcome(ZARNClient::sendRequest("GET", "outrequests/" + ZARNClient::segment(text)));
        const auto requests = fake().requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).target, "/api/v1/users/search?q=" + encoded);
        QCOMPARE(requests.at(1).target, "/api/v1/outrequests/" + encoded);
    }

    void dotSegmentsSendNothing_data()
    {
        QTest::addColumn<QString>("id");
        // An empty, "." or ".." segment would change which path is addressed.
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
    }
    void dotSegmentsSendNothing()
    {
        QFETCH(QString, id);
        // segment is called inside the coroutine body, so its failure is carried by the task and
        // reported by outcome as "runtime" rather than thrown while the argument is built.
        auto send = [&]() -> QCoro::Task<ZARNClient::Json> {
            co_return co_await ZARNClient::sendRequest("DELETE", "outrequests/" + ZARNClient::segment(id));
        };
        QCOMPARE(outcome(send()), QStringLiteral("runtime"));
        QVERIFY(RequestSentinel::flush(fake()));
        // countBesideProbes leaves out the sentinel's own requests, so zero means the DELETE was
        // never sent.
        QCOMPARE(RequestSentinel::countBesideProbes(fake()), 0);
    }

    void tokenRequestIsAForm()
    {
        fake().setAnswer("POST", "/api/v1/token", ScriptedAnswer::json(200, QJsonObject{{"access_token", "new-token"}}));
        // The code holds "&", "=", a blank and "+", which must survive form encoding and decode
        // back unchanged.
        QCOMPARE(runTask(ZARNClient::postToken(QStringLiteral("c&d=e f+g"))), QStringLiteral("new-token"));
        const RecordedRequest r = fake().requests().value(0);
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QMap<QString, QString> items;
        for (const auto &[k, v] : r.formItems())
            items.insert(k, v);
        QCOMPARE(items.value("code"), QStringLiteral("c&d=e f+g"));
        QCOMPARE(items.value("redirect_uri"), QStringLiteral("zarnapp://auth"));
        QCOMPARE(items.value("grant_type"), QStringLiteral("authorization_code"));
        QCOMPARE(items.value("client_id"), BuildConfig::current().oauthClientId);
        QCOMPARE(items.value("client_secret"), BuildConfig::current().oauthClientSecret);
        // Exactly five form fields go out, none besides those checked.
        QCOMPARE(items.size(), 5);
    }

    // A value with a control character never goes into a header: it could add headers of its own.
    void controlCharactersNeverReachAHeader_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("CR LF and a header") << QStringLiteral("tok\r\nX-Injected: 1");
        QTest::newRow("LF alone") << QStringLiteral("tok\nX-Injected: 1");
        QTest::newRow("CR alone") << QStringLiteral("tok\rX-Injected: 1");
        // fromUtf8 with length 5 keeps the NUL and the "x" after it.
        QTest::newRow("NUL") << QString::fromUtf8("tok\0x", 5);
        QTest::newRow("DEL") << QStringLiteral("tok\x7f");
        QTest::newRow("next line (C1)") << QStringLiteral("tok\u0085X-Injected: 1");
    }
    void controlCharactersNeverReachAHeader()
    {
        QFETCH(QString, token);

        // A stored token like that counts as none.
        AuthManager::shared().setAccessToken(token);
        fake().setAnswer("GET", "/api/v1/penalties", ScriptedAnswer::json(200, QJsonArray{}));
        QCOMPARE(outcome(ZARNClient::sendRequest("GET", "penalties")), QStringLiteral("ok:array"));
        RecordedRequest r = fake().requests().value(0);
        // Neither the token nor the injected line may show up as headers.
        QVERIFY(!r.hasHeader("Authorization"));
        QVERIFY(!r.hasHeader("X-Injected"));

        // The service cannot hand one out either: nothing is signed in with it.
        AuthManager::shared().setAccessToken(std::nullopt);
        fake().setAnswer("POST", "/api/v1/token", ScriptedAnswer::json(200, QJsonObject{{"access_token", token}}));
        auto post = []() -> QCoro::Task<ZARNClient::Json> {
            co_return QJsonValue(co_await ZARNClient::postToken(QStringLiteral("code")));
        };
        QCOMPARE(outcome(post()), QStringLiteral("runtime"));
        QCOMPARE(AuthManager::shared().accessToken(), std::nullopt);

        // A stored device id like that is replaced by a fresh one.
        const QString savedId = Settings::deviceId.value();
        Settings::deviceId.set(token);
        // Cleared so requests().value(0) is the request sent with the bad stored id.
        fake().clearRequests();
        QCOMPARE(outcome(ZARNClient::sendRequest("GET", "penalties")), QStringLiteral("ok:array"));
        r = fake().requests().value(0);
        // \z anchors at the very end, whereas $ would also match before a trailing newline and let
        // "\n..." through.
        QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\z")
                    .match(QString::fromLatin1(r.header("Device-Id")))
                    .hasMatch());
        QVERIFY(!r.hasHeader("X-Injected"));
        // The fresh id is stored in place of the bad one, not only sent.
        QCOMPARE(Settings::deviceId.value().toLatin1(), r.header("Device-Id"));
        Settings::deviceId.set(savedId);
    }

    // An answer that did not arrive whole is no answer, whatever its status line said.
    void answersCutShortAreTransportErrors_data()
    {
        using Ending = ScriptedAnswer::Ending;
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("expected");
        // 50 bytes of JSON.
        const QJsonObject body{{"message", QString(36, QLatin1Char('x'))}};
        // {"message":" takes 12 bytes, the 36 x's and the closing quote and brace 38 more, giving
        // the 50 that the row names count against.
        QCOMPARE(ScriptedAnswer::json(200, body).body.size(), 50);
        const ScriptedAnswer ok = ScriptedAnswer::json(200, body);
        const ScriptedAnswer failed = ScriptedAnswer::json(500, body);
        QTest::newRow("200 whole") << ok << "ok:object";
        // The body stops 2 bytes in and the connection closes; a status of 200 alone does not make
        // it an answer.
        QTest::newRow("200 closed after 2 of 50 bytes") << ScriptedAnswer::cutOff(ok, 2, Ending::Close) << "transport";
        QTest::newRow("200 closed after 49 of 50 bytes")
            << ScriptedAnswer::cutOff(ok, 49, Ending::Close) << "transport";
        QTest::newRow("200 reset mid-body") << ScriptedAnswer::cutOff(ok, 2, Ending::Reset) << "transport";
        QTest::newRow("200 with a stalled body") << ScriptedAnswer::cutOff(ok, 2, Ending::Stall) << "transport";
        // Even a failure status becomes a transport error when its body never arrives.
        QTest::newRow("500 with a stalled body") << ScriptedAnswer::cutOff(failed, 0, Ending::Stall) << "transport";
        QTest::newRow("500 closed mid-body") << ScriptedAnswer::cutOff(failed, 10, Ending::Close) << "transport";
        QTest::newRow("404 reset mid-body")
            << ScriptedAnswer::cutOff(ScriptedAnswer::json(404, body), 10, Ending::Reset) << "transport";
        // Whole chunked answers keep their status and body kind.
        QTest::newRow("200 chunked") << ScriptedAnswer::chunked(ok, 7) << "ok:object";
        QTest::newRow("500 chunked") << ScriptedAnswer::chunked(failed, 7) << "bad:500:object";
        // The cut falls 20 bytes into the chunked body, so it is not whole.
        QTest::newRow("200 chunked, closed mid-body")
            << ScriptedAnswer::cutOff(ScriptedAnswer::chunked(ok, 7), 20, Ending::Close) << "transport";
    }
    void answersCutShortAreTransportErrors()
    {
        QFETCH(ScriptedAnswer, answer);
        // Ends the stalled rows; long enough for the connection, the handshake and a chunked answer on a
        // busy machine.
        ZARNClient::setRequestTimeout(3s);
        fake().setAnswer("GET", "/api/v1/thing", answer);
        QTEST(outcome(ZARNClient::sendRequest("GET", "thing")), "expected");
    }

    void deleteCutShortIsNotDone()
    {
        // The server acts on the DELETE, but the answer is cut after 2 bytes.
        fake().setAnswer("DELETE", "/api/v1/notifications/n1",
                         ScriptedAnswer::cutOff(ScriptedAnswer::json(200, QJsonObject{{"ok", true}}), 2,
                                                ScriptedAnswer::Ending::Close));
        auto remove = []() -> QCoro::Task<ZARNClient::Json> {
            // The result is not needed; the lambda reaches co_return only if the DELETE is
            // reported done.
            co_await ZARNClient::deleteNotificationOnServer(QStringLiteral("n1"));
            co_return std::nullopt;
        };
        QCOMPARE(outcome(remove()), QStringLiteral("transport"));
        // The cut-short DELETE is reported as a transport error and is not sent a second time.
        QCOMPARE(fake().count("DELETE", "/api/v1/notifications/n1"), 1);
    }

    // Servers close idle keep-alive connections; the next request must not fail for it, and a write after
    // one reaches the service exactly once. Before it, a read leaves a kept-alive connection that the
    // service then closes. Writes go the way the app sends them: DELETE without a body.
    void idleConnectionClosedByTheServer_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("GET") << "GET";
        QTest::newRow("DELETE") << "DELETE";
        QTest::newRow("POST") << "POST";
        QTest::newRow("PUT") << "PUT";
    }
    void idleConnectionClosedByTheServer()
    {
        QFETCH(QString, method);
        const bool withBody = method == "POST" || method == "PUT";
        fake().setAnswer("GET", "/api/v1/thing", ScriptedAnswer::json(200, QJsonObject{}));
        fake().setAnswer(method.toLatin1(), "/api/v1/thing", ScriptedAnswer::json(200, QJsonObject{}));
        // This GET leaves a kept-alive connection for the server to close.
        QCOMPARE(outcome(ZARNClient::sendRequest(QStringLiteral("GET"), "thing")), QStringLiteral("ok:object"));
        const int before = fake().connectionCount();
        // Closes the idle connection on the server side, so the next request finds it gone.
        fake().closeIdleConnections();
        QCOMPARE(outcome(withBody ? ZARNClient::sendRequestWithBody(method, "thing", QJsonObject{{"n", 2}}, false)
                                  : ZARNClient::sendRequest(method, "thing")),
                 QStringLiteral("ok:object"));
        QStringList seen;
        for (const RecordedRequest &r : fake().requests())
            seen << QString::fromLatin1(r.method + ' ' + r.target + ' ' + r.body);
        const QString body = withBody ? QStringLiteral("{\"n\":2}") : QString();
        // Exactly two requests arrive, so the second one was sent once and not repeated after the
        // closed connection.
        QCOMPARE(seen, QStringList({"GET /api/v1/thing ", method + " /api/v1/thing " + body}));
        // A new connection was opened for the second request.
        QVERIFY(fake().connectionCount() > before);
    }

    // A connection that fails after the write went out is a failure, and the write is not sent again: the
    // service may have acted on it. Each write goes the way the app sends it (DELETE without a body). A
    // later read on the same route is the sentinel: the fake answered it after every copy would have come.
    void writeResetAfterSendingArrivesOnce_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("PUT feedbacks") << "PUT" << "feedbacks";
        QTest::newRow("POST out request") << "POST" << "outrequests/new";
        QTest::newRow("DELETE notification") << "DELETE" << "notifications/n1";
        QTest::newRow("DELETE all notifications") << "DELETE" << "notifications";
    }
    void writeResetAfterSendingArrivesOnce()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        const QByteArray route = "/api/v1/" + path.toLatin1();
        // The fake takes the write and resets the connection without answering.
        fake().setAnswer(method.toLatin1(), route, ScriptedAnswer::resetUnanswered());
        // The GET on the same path is the sentinel read described above.
        fake().setAnswer("GET", route, ScriptedAnswer::json(200, QJsonObject{}));
        const QString result = method == QStringLiteral("DELETE")
                                   ? outcome(ZARNClient::sendRequest(method, path))
                                   : outcome(ZARNClient::sendRequestWithBody(method, path, QJsonObject{{"a", 1}}, false));
        QCOMPARE(result, QStringLiteral("transport"));
        // Once this read has been answered, any resent copy of the write would already be counted.
        QCOMPARE(outcome(ZARNClient::sendRequest(QStringLiteral("GET"), path)), QStringLiteral("ok:object"));
        QCOMPARE(fake().count(method.toLatin1(), route), 1);
    }

    // A write answered by a redirect is not followed: the method would turn into a GET and the write be
    // reported done. Reads follow redirects within the origin.
    void redirects_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("followed");
        QTest::newRow("GET 302") << "GET" << 302 << "ok:object" << 1;
        QTest::newRow("GET 301") << "GET" << 301 << "ok:object" << 1;
        QTest::newRow("GET 307") << "GET" << 307 << "ok:object" << 1;
        // Each write method with 302, 301 and 307 gives nine rows, all expected as bad statuses
        // with no body and no follow.
        for (const char *method : {"POST", "PUT", "DELETE"}) {
            for (int status : {302, 301, 307}) {
                QTest::addRow("%s %d", method, status)
                    << QString::fromLatin1(method) << status << QStringLiteral("bad:%1:none").arg(status) << 0;
            }
        }
        QTest::newRow("POST 303") << "POST" << 303 << "bad:303:none" << 0;
        QTest::newRow("POST 308") << "POST" << 308 << "bad:308:none" << 0;
    }
    void redirects()
    {
        QFETCH(QString, method);
        QFETCH(int, status);
        QFETCH(int, followed);
        // The redirect stays on the fake's own host, so it is same-origin and only the method
        // decides whether it is followed.
        const QByteArray target = "https://" + fake().host().toLatin1() + "/api/v1/new";
        fake().setAnswer(method.toLatin1(), "/api/v1/old", ScriptedAnswer::redirect(target, status));
        // Every method is scripted at the new path, so a followed redirect would be answered and
        // counted.
        for (const QByteArray m : {"GET", "POST", "PUT", "DELETE"})
            fake().setAnswer(m, "/api/v1/new", ScriptedAnswer::json(200, QJsonObject{}));
        const QString result = method == "GET" || method == "DELETE"
                                   ? outcome(ZARNClient::sendRequest(method, "old"))
                                   : outcome(ZARNClient::sendRequestWithBody(method, "old", QJsonObject{{"a", 1}}, false));
        QTEST(result, "expected");
        QStringList seen;
        for (const RecordedRequest &r : fake().requests())
            seen << QString::fromLatin1(r.method + ' ' + r.target);
        // The transport may send a read again; a write reaches the service once and is never redirected.
        const int atNew = fake().count("GET", "/api/v1/new") +
                          (method == QStringLiteral("GET") ? 0 : fake().count(method.toLatin1(), "/api/v1/new"));
        // On failure the message lists every request the fake saw.
        QVERIFY2((atNew > 0) == (followed > 0), qPrintable(seen.join(", ")));
        // The write reached the old path exactly once.
        if (method != QStringLiteral("GET"))
            QCOMPARE(fake().count(method.toLatin1(), "/api/v1/old"), 1);
    }

    void tokenAnswerWithoutTokenFails_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        // A missing, empty or non-text access_token, or no body at all, fails as a runtime error
        // even with status 200.
        QTest::newRow("no member") << ScriptedAnswer::json(200, QJsonObject{{"token_type", "bearer"}});
        QTest::newRow("empty token") << ScriptedAnswer::json(200, QJsonObject{{"access_token", ""}});
        QTest::newRow("number") << ScriptedAnswer::json(200, QJsonObject{{"access_token", 5}});
        QTest::newRow("empty body") << ScriptedAnswer::empty(200);
    }
    void tokenAnswerWithoutTokenFails()
    {
        QFETCH(ScriptedAnswer, answer);
        fake().setAnswer("POST", "/api/v1/token", answer);
        auto post = []() -> QCoro::Task<ZARNClient::Json> {
            co_return QJsonValue(co_await ZARNClient::postToken(QStringLiteral("code")));
        };
        QCOMPARE(outcome(post()), QStringLiteral("runtime"));
    }

    void emptyJsonBodyIsTwoBraces()
    {
        fake().setAnswer("PUT", "/api/v1/outrequests/r1/users", ScriptedAnswer::json(200, QJsonObject{}));
        outcome(ZARNClient::sendRequestWithBody("PUT", "outrequests/r1/users", QJsonObject{}, false));
        const RecordedRequest r = fake().requests().value(0);
        QCOMPARE(r.method, QByteArray("PUT"));
        // An empty JSON object goes out as "{}", not as an empty body.
        QCOMPARE(r.body, QByteArray("{}"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    }
};

QTEST_GUILESS_MAIN(TestHttpCore)
#include "TestHttpCore.moc"
