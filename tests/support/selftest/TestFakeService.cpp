// Checks the fake service itself through a real QNetworkAccessManager, so the
// client tests can trust what it records and answers.

#include "support/FakeService.h"
#include "support/TaskRunner.h"
#include "support/TestCertificates.h"
#include "support/WaitUntil.h"

#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

// What a test compares from one reply, copied out before the reply is deleted. status stays 0 when
// no HTTP head arrived, e.g. after a transfer timeout.
struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray reason;
    QByteArray contentType;
    QByteArray location;
    QByteArray body;
};

// sendCustomRequest() allows any method. The deleter uses deleteLater(), so the reply is freed
// from the event loop and not inside its own finished handling. co_await on the reply resumes once
// it has finished.
QCoro::Task<Fetched> fetch(QNetworkAccessManager *nam, QNetworkRequest request, QByteArray method = "GET",
                           QByteArray body = {})
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        nam->sendCustomRequest(request, method, body), [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply.get();
    Fetched fetched;
    fetched.error = reply->error();
    fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fetched.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    fetched.contentType = reply->rawHeader("Content-Type");
    fetched.location = reply->rawHeader("Location");
    // An aborted reply is closed, and reading it would yield nothing.
    if (reply->isOpen())
        fetched.body = reply->readAll();
    co_return fetched;
}

// The throw happens inside the coroutine body, so it is stored in the task and surfaces only when
// runTask() awaits it.
QCoro::Task<int> valueOrThrow(bool fail)
{
    if (fail)
        throw std::runtime_error("failed on purpose");
    co_return 7;
}

} // namespace

class TestFakeService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void answers_data();
    void answers();
    void keepsConnectionsAlive();
    void recordsRawTarget();
    void decodesFormBody();
    void readsRequestJson_data();
    void readsRequestJson();
    void redirects_data();
    void redirects();
    void servesOtherOrigin();
    void signInForm_data();
    void signInForm();
    void delaysAndStalls();
    void survivesClientLeavingDuringDelay();
    void endings_data();
    void endings();
    void heldAnswers();
    void heldAnswerForAClientThatLeft();
    void runTaskReturnsOrRethrows();

private:
    QNetworkRequest request(const QString &hostAndTarget, int transferTimeoutMs = 10'000) const;

    // One service serves every test function, and init() resets it before each one.
    FakeService m_service;
    // Shared, so its connections stay open between test functions. Tests that count connections or
    // drop a client use a manager of their own.
    QNetworkAccessManager m_nam;
    // The default configuration plus the fake's CA, so the client's ordinary TLS checks stay on.
    QSslConfiguration m_ssl;
};

// Certificates are checked first, so a failure reports openssl's own error text.
void TestFakeService::initTestCase()
{
    QString error;
    QVERIFY2(TestCertificates::ensure(&error), qPrintable(error));
    QVERIFY(m_service.start());
    m_ssl = QSslConfiguration::defaultConfiguration();
    QVERIFY(m_ssl.addCaCertificates(m_service.caCertificatePath()));
}

// Every test starts from the same authorize settings. redirects() expects "code=test-code", and
// signInForm() expects the form rather than an instant redirect.
void TestFakeService::init()
{
    m_service.clearRoutes();
    m_service.clearRequests();
    m_service.setAuthorizeCode("test-code");
    m_service.setAuthorizeInstant(false);
}

QNetworkRequest TestFakeService::request(const QString &hostAndTarget, int transferTimeoutMs) const
{
    // StrictMode rejects a malformed target instead of silently correcting it.
    QNetworkRequest request(QUrl(QStringLiteral("https://") + hostAndTarget, QUrl::StrictMode));
    request.setSslConfiguration(m_ssl);
    // The reply is aborted with OperationCanceledError when no data arrives for this many
    // milliseconds. delaysAndStalls() passes 100.
    request.setTransferTimeout(transferTimeoutMs);
    // A 302 comes back as it is, so its Location can be checked, and the service records a single
    // request.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

void TestFakeService::answers_data()
{
    QTest::addColumn<bool>("routed");
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    // JSON answers are expected compact, with application/json and the reason phrase that matches
    // the status.
    QTest::newRow("object") << true << ScriptedAnswer::json(200, QJsonObject{{QStringLiteral("ok"), true}})
                            << 200 << QByteArray("OK") << QByteArray("application/json")
                            << QByteArray(R"({"ok":true})");
    QTest::newRow("array") << true << ScriptedAnswer::json(200, QJsonArray{1, QStringLiteral("a")}) << 200
                           << QByteArray("OK") << QByteArray("application/json") << QByteArray(R"([1,"a"])");
    // A bare JSON number with status 201 is expected to carry the reason "Created".
    QTest::newRow("bare number") << true << ScriptedAnswer::json(201, 20231234) << 201
                                 << QByteArray("Created") << QByteArray("application/json")
                                 << QByteArray("20231234");
    QTest::newRow("bare text") << true << ScriptedAnswer::json(200, QStringLiteral("한")) << 200
                               << QByteArray("OK") << QByteArray("application/json") << QByteArray("\"한\"");
    // An empty answer is expected to carry no Content-Type and no body.
    QTest::newRow("empty 204") << true << ScriptedAnswer::empty(204) << 204 << QByteArray("No Content")
                               << QByteArray() << QByteArray();
    QTest::newRow("empty 200") << true << ScriptedAnswer::empty(200) << 200 << QByteArray("OK")
                               << QByteArray() << QByteArray();
    QTest::newRow("html 500") << true << ScriptedAnswer::raw(500, "<html>down</html>", "text/html") << 500
                              << QByteArray("Internal Server Error") << QByteArray("text/html")
                              << QByteArray("<html>down</html>");
    // With no route, the expected answer is a 404 with a JSON not_found body. The request is still
    // counted.
    QTest::newRow("unknown route") << false << ScriptedAnswer() << 404 << QByteArray("Not Found")
                                   << QByteArray("application/json")
                                   << QByteArray(R"({"message":"not_found"})");
}

void TestFakeService::answers()
{
    QFETCH(bool, routed);
    QFETCH(ScriptedAnswer, answer);
    if (routed)
        m_service.setAnswer("GET", "/api/v1/thing", answer);

    const Fetched fetched =
        runTask(fetch(&m_nam, request(m_service.host() + QStringLiteral("/api/v1/thing"))));

    QTEST(fetched.status, "status");
    QTEST(fetched.reason, "reason");
    QTEST(fetched.contentType, "contentType");
    QTEST(fetched.body, "body");
    // Exactly one request is recorded, because init() cleared the earlier ones.
    QCOMPARE(m_service.count("GET", "/api/v1/thing"), 1);
}

void TestFakeService::keepsConnectionsAlive()
{
    // A fresh manager, so connections left by earlier tests do not hide a new one.
    QNetworkAccessManager nam;
    m_service.setAnswer("POST", "/api/v1/echo",
                        ScriptedAnswer::json(200, QJsonObject{{QStringLiteral("n"), 1}}));
    // The GET answer echoes the query, so the second request's target can be checked from its
    // body.
    m_service.setHandler("GET", "/api/v1/echo", [](const RecordedRequest &r) {
        return ScriptedAnswer::raw(200, r.query(), "text/plain");
    });
    const int before = m_service.connectionCount();

    const Fetched first = runTask(
        fetch(&nam, request(m_service.host() + QStringLiteral("/api/v1/echo")), "POST", R"({"a":"b"})"));
    const Fetched second =
        runTask(fetch(&nam, request(m_service.host() + QStringLiteral("/api/v1/echo?x=1"))));

    QCOMPARE(first.body, QByteArray(R"({"n":1})"));
    QCOMPARE(second.body, QByteArray("x=1"));
    // A difference of 1 shows that the GET reused the POST's kept-alive connection.
    QCOMPARE(m_service.connectionCount() - before, 1);
    // The body of the first request did not spill into the second.
    QCOMPARE(m_service.last("POST", "/api/v1/echo")->body, QByteArray(R"({"a":"b"})"));
    // An empty body for the GET shows the service took exactly the POST's body bytes and nothing
    // more.
    QCOMPARE(m_service.last("GET", "/api/v1/echo")->body, QByteArray());
}

void TestFakeService::recordsRawTarget()
{
    QSignalSpy spy(&m_service, &FakeService::requestReceived);
    // %26, %23 and %2B would change the query if they were decoded, so the target must be recorded
    // byte for byte.
    const QByteArray target = "/api/v1/users/search?q=a%26b%20c%2B%23&name=%ED%95%9C";
    runTask(fetch(&m_nam, request(m_service.host() + QString::fromLatin1(target))));

    const std::optional<RecordedRequest> recorded = m_service.last("GET", "/api/v1/users/search");
    QVERIFY(recorded);
    QCOMPARE(recorded->target, target);
    QCOMPARE(recorded->path(), QByteArray("/api/v1/users/search"));
    QCOMPARE(recorded->query(), QByteArray("q=a%26b%20c%2B%23&name=%ED%95%9C"));
    // The Host header holds the same host:port text that host() gives.
    QCOMPARE(recorded->header("host"), m_service.host().toLatin1());
    QCOMPARE(spy.size(), 1);
    // The signal's argument carries the same target as the stored record.
    QCOMPARE(spy.first().first().value<RecordedRequest>().target, target);
}

void TestFakeService::decodesFormBody()
{
    QNetworkRequest req = request(m_service.host() + QStringLiteral("/api/v1/token"));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    // "+" decodes to a space and %2B to "+". Both "empty=" and a bare "flag" are expected to give
    // a null value, and pairs keep their order.
    runTask(
        fetch(&m_nam, req, "POST", "redirect_uri=zarnapp%3A%2F%2Fauth&name=a+b%2Bc&empty=&flag&k=%ED%95%9C"));

    const std::optional<RecordedRequest> recorded = m_service.last("POST", "/api/v1/token");
    QVERIFY(recorded);
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("redirect_uri"), QStringLiteral("zarnapp://auth")},
        {QStringLiteral("name"), QStringLiteral("a b+c")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("flag"), QString()},
        {QStringLiteral("k"), QStringLiteral("한")},
    };
    QCOMPARE(recorded->formItems(), expected);
    // The header lookup ignores case. A missing header gives a null QByteArray and hasHeader()
    // false.
    QCOMPARE(recorded->header("CONTENT-TYPE"), QByteArray("application/x-www-form-urlencoded"));
    QVERIFY(!recorded->hasHeader("Authorization"));
    QVERIFY(recorded->header("Authorization").isNull());
}

void TestFakeService::readsRequestJson_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonValue>("expected");

    QTest::newRow("object") << QByteArray(R"({"a":1})") << QJsonValue(QJsonObject{{QStringLiteral("a"), 1}});
    QTest::newRow("empty object") << QByteArray("{}") << QJsonValue(QJsonObject{});
    QTest::newRow("array") << QByteArray("[true]") << QJsonValue(QJsonArray{true});
    QTest::newRow("bare number") << QByteArray("42") << QJsonValue(42);
    QTest::newRow("bare text") << QByteArray(R"("x")") << QJsonValue(QStringLiteral("x"));
    // JSON null yields Null, while an empty body, a form body or two values yield Undefined.
    QTest::newRow("null") << QByteArray("null") << QJsonValue(QJsonValue::Null);
    QTest::newRow("empty") << QByteArray() << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("form") << QByteArray("a=1") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("two scalars") << QByteArray("1,2") << QJsonValue(QJsonValue::Undefined);
}

void TestFakeService::readsRequestJson()
{
    QFETCH(QByteArray, body);
    RecordedRequest recorded;
    recorded.body = body;
    QTEST(recorded.json(), "expected");
}

void TestFakeService::redirects_data()
{
    QTest::addColumn<QByteArray>("authorizeCode");
    QTest::addColumn<QByteArray>("authorizeRedirect");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("location");

    // One row is an answer scripted to the other origin. The other rows are the fake's own
    // /authorize, which redirects to redirect_uri with the code as it is set, or to a whole
    // location set by setAuthorizeRedirect().
    QTest::newRow("scripted, to the other origin")
        << QByteArray() << QByteArray() << QStringLiteral("/api/v1/old")
        << QByteArray("https://127.0.0.1/api/v1/new");
    QTest::newRow("authorize") << QByteArray() << QByteArray()
                               << QStringLiteral(
                                      "/authorize?client_id=abc&redirect_uri=zarnapp%3A%2F%2Fauth&version=2")
                               << QByteArray("zarnapp://auth?code=test-code");
    QTest::newRow("authorize, other code")
        << QByteArray("c%2B2") << QByteArray() << QStringLiteral("/authorize")
        << QByteArray("zarnapp://auth?code=c%2B2");
    QTest::newRow("authorize, two codes")
        << QByteArray() << QByteArray("zarnapp://auth?code=a&code=b") << QStringLiteral("/authorize")
        << QByteArray("zarnapp://auth?code=a&code=b");
}

void TestFakeService::redirects()
{
    QFETCH(QByteArray, authorizeCode);
    QFETCH(QByteArray, authorizeRedirect);
    QFETCH(QString, target);
    QFETCH(QByteArray, location);
    m_service.setAnswer("GET", "/api/v1/old", ScriptedAnswer::redirect("https://127.0.0.1/api/v1/new"));
    // An empty column keeps the defaults set by init().
    if (!authorizeCode.isEmpty())
        m_service.setAuthorizeCode(authorizeCode);
    if (!authorizeRedirect.isEmpty())
        m_service.setAuthorizeRedirect(authorizeRedirect);
    // Instant authorize redirects at once, instead of showing the sign-in form that signInForm()
    // checks.
    m_service.setAuthorizeInstant(true);

    const Fetched fetched = runTask(fetch(&m_nam, request(m_service.host() + target)));

    QCOMPARE(fetched.status, 302);
    QCOMPARE(fetched.reason, QByteArray("Found"));
    QCOMPARE(fetched.location, location);
    // Because the redirect is not followed, the service sees one request.
    QCOMPARE(m_service.requests().size(), 1);
    QCOMPARE(m_service.requests().first().target, target.toLatin1());
}

// The sign-in page as a student meets it: a form, posted back to its own address.
void TestFakeService::signInForm_data()
{
    // A null form means GET. An empty non-null form is a POST with an empty body, as in the
    // "nothing filled in" row.
    QTest::addColumn<QByteArray>("form"); // null: GET the page
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("bodyHas");
    const QByteArray error = QStringLiteral("학번 또는 비밀번호가 올바르지 않습니다.").toUtf8();
    // The form posts back to the page's own target, with & written as &amp;.
    QTest::newRow("the form") << QByteArray() << 200 << QByteArray()
                              << QByteArray("<form method=\"post\" action=\"/authorize?client_id=abc&amp;"
                                            "redirect_uri=zarnapp://auth&amp;version=2\">");
    // Only this student and password pair redirects, with the code set by init().
    QTest::newRow("right password") << QByteArray("student_id=test-student&password=test-password") << 302
                                    << QByteArray("zarnapp://auth?code=test-code") << QByteArray();
    QTest::newRow("wrong password") << QByteArray("student_id=test-student&password=nope") << 200 << QByteArray()
                                    << error;
    QTest::newRow("another student") << QByteArray("student_id=other&password=test-password") << 200
                                     << QByteArray() << error;
    QTest::newRow("nothing filled in") << QByteArray("") << 200 << QByteArray() << error;
}

void TestFakeService::signInForm()
{
    QFETCH(QByteArray, form);
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, bodyHas);
    const QString target = QStringLiteral("/authorize?client_id=abc&redirect_uri=zarnapp://auth&version=2");
    QNetworkRequest r = request(m_service.host() + target);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    const Fetched fetched =
        runTask(form.isNull() ? fetch(&m_nam, r) : fetch(&m_nam, r, "POST", form));
    QCOMPARE(fetched.status, status);
    QCOMPARE(fetched.location, location);
    QVERIFY2(fetched.body.contains(bodyHas), fetched.body.constData());
    // Every 200 answer, whether the first form or a failed attempt, must show the fields and the
    // button again.
    if (status == 200) {
        for (const QByteArray field : {"name=\"student_id\"", "name=\"password\" type=\"password\"",
                                       "<button id=\"submit\" type=\"submit\">로그인</button>"})
            QVERIFY2(fetched.body.contains(field), field.constData());
    }
}

void TestFakeService::servesOtherOrigin()
{
    // The certificate also names 127.0.0.1, so the second origin passes the
    // client's ordinary TLS checks.
    m_service.setAnswer("GET", "/api/v1/new", ScriptedAnswer::json(200, QJsonObject{}));
    const Fetched fetched =
        runTask(fetch(&m_nam, request(m_service.otherOriginHost() + QStringLiteral("/api/v1/new"))));
    QCOMPARE(fetched.error, QNetworkReply::NoError);
    QCOMPARE(fetched.status, 200);
    // The Host header carries the other origin's host:port.
    QCOMPARE(m_service.last("GET", "/api/v1/new")->header("Host"), m_service.otherOriginHost().toLatin1());
}

void TestFakeService::delaysAndStalls()
{
    ScriptedAnswer late = ScriptedAnswer::json(200, QJsonObject{{QStringLiteral("late"), true}});
    // A 20 ms delay ends well within the default 10 s transfer timeout.
    late.delayMs = 20;
    m_service.setAnswer("GET", "/api/v1/late", late);
    m_service.setAnswer("GET", "/api/v1/stuck", ScriptedAnswer::stalled());

    const Fetched delayed =
        runTask(fetch(&m_nam, request(m_service.host() + QStringLiteral("/api/v1/late"))));
    QCOMPARE(delayed.status, 200);
    QCOMPARE(delayed.body, QByteArray(R"({"late":true})"));

    const Fetched stalled =
        runTask(fetch(&m_nam, request(m_service.host() + QStringLiteral("/api/v1/stuck"), 100)));
    QCOMPARE(stalled.error, QNetworkReply::OperationCanceledError);
    QCOMPARE(stalled.status, 0);
    QCOMPARE(m_service.count("GET", "/api/v1/stuck"), 1);

    // The stalled connection holds nothing else up.
    const Fetched after = runTask(fetch(&m_nam, request(m_service.host() + QStringLiteral("/api/v1/late"))));
    QCOMPARE(after.status, 200);
}

void TestFakeService::survivesClientLeavingDuringDelay()
{
    ScriptedAnswer slow = ScriptedAnswer::json(200, QJsonObject{});
    slow.delayMs = 150;
    m_service.setAnswer("GET", "/api/v1/slow", slow);
    ScriptedAnswer slower = slow;
    slower.delayMs = 400;
    m_service.setAnswer("GET", "/api/v1/slower", slower);

    // The 20 ms timeout gives up before the 150 ms answer is due.
    const Fetched abandoned =
        runTask(fetch(&m_nam, request(m_service.host() + QStringLiteral("/api/v1/slow"), 20)));
    QCOMPARE(abandoned.error, QNetworkReply::OperationCanceledError);

    // Waiting for a later answer lets the first timer fire after its client left.
    const Fetched fetched =
        runTask(fetch(&m_nam, request(m_service.host() + QStringLiteral("/api/v1/slower"))));
    QCOMPARE(fetched.status, 200);
    QCOMPARE(m_service.requests().size(), 2);
}

// What the page and client tests rely on when an answer is cut: the head with the full length and the
// first bytes of the body, then a close, a reset or nothing more.
void TestFakeService::endings_data()
{
    using Ending = ScriptedAnswer::Ending;
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<QByteArray>("body");
    // Each cut row sends the head with the full length and the first 4 bytes, "0123". A close and
    // a reset both surface as RemoteHostClosedError. A stall ends only when this test's silence
    // timer aborts it, which gives OperationCanceledError.
    const ScriptedAnswer whole = ScriptedAnswer::raw(200, "0123456789", "text/plain");
    QTest::newRow("whole") << whole << QNetworkReply::NoError << QByteArray("0123456789");
    QTest::newRow("chunked") << ScriptedAnswer::chunked(whole, 3) << QNetworkReply::NoError
                             << QByteArray("0123456789");
    QTest::newRow("cut, closed") << ScriptedAnswer::cutOff(whole, 4, Ending::Close)
                                 << QNetworkReply::RemoteHostClosedError << QByteArray("0123");
    QTest::newRow("cut, reset") << ScriptedAnswer::cutOff(whole, 4, Ending::Reset)
                                << QNetworkReply::RemoteHostClosedError << QByteArray("0123");
    QTest::newRow("cut, stalled") << ScriptedAnswer::cutOff(whole, 4, Ending::Stall)
                                  << QNetworkReply::OperationCanceledError << QByteArray("0123");
}

void TestFakeService::endings()
{
    QFETCH(ScriptedAnswer, answer);
    m_service.setAnswer("GET", "/api/v1/ending", answer);
    // A manager of its own, so the connection this answer ends is not one that m_nam holds for
    // later tests.
    QNetworkAccessManager nam;
    // get() rather than fetch(), so the body can be collected as it arrives and the silence timer
    // can follow the reply's signals.
    std::unique_ptr<QNetworkReply> reply(nam.get(request(m_service.host() + QStringLiteral("/api/v1/ending"))));
    // Only the silence after the head is timed, as a client that gives up on a stalled answer times it:
    // connecting, the handshake and the head itself take what they take on a busy machine. A close or a
    // reset comes right behind the bytes before it, far within the wait.
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(1000);
    connect(&silence, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    // The timer starts when the head arrives, restarts on each readyRead, and stops on finished.
    // The 1000 ms therefore measure silence only.
    connect(reply.get(), &QNetworkReply::metaDataChanged, &silence, qOverload<>(&QTimer::start));
    connect(reply.get(), &QNetworkReply::finished, &silence, &QTimer::stop);
    QByteArray body;
    // Bytes are taken as they come, because after an abort the rest may no longer be readable.
    connect(reply.get(), &QNetworkReply::readyRead, this, [&] {
        body += reply->readAll();
        silence.start();
    });
    // 30 s bounds the whole exchange, connecting included, on a slow machine.
    QVERIFY(waitUntil([&] { return reply->isFinished(); }, 30000));
    // Picks up bytes that arrived together with finished, without another readyRead.
    body += reply->readAll();
    QTEST(reply->error(), "error");
    // Even a cut answer had a complete head, so the status is 200.
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QTEST(body, "body");
    QCOMPARE(m_service.count("GET", "/api/v1/ending"), 1);
    // Nothing is owed once the client has given up (a stalled answer's connection goes with it).
    QVERIFY(waitUntil([&] { return m_service.unansweredRequests().isEmpty(); }));
}

// Held answers wait for the test; each goes when released, and meanwhile the fake counts them among
// the answers it owes.
void TestFakeService::heldAnswers()
{
    // A held answer stays with the fake until releaseHeld().
    const auto held = [](const char *text) { return ScriptedAnswer::held(ScriptedAnswer::raw(200, text, "text/plain")); };
    m_service.setAnswer("GET", "/api/v1/a", held("a"));
    m_service.setAnswer("GET", "/api/v1/b", held("b"));
    std::unique_ptr<QNetworkReply> a(m_nam.get(request(m_service.host() + QStringLiteral("/api/v1/a"))));
    std::unique_ptr<QNetworkReply> b(m_nam.get(request(m_service.host() + QStringLiteral("/api/v1/b"))));
    // The requests arrive asynchronously, so the test waits until both are held before checking.
    QVERIFY(waitUntil([&] { return m_service.heldCount() == 2; }));
    const auto owed = [&] {
        QList<QByteArray> paths;
        for (const RecordedRequest &request : m_service.unansweredRequests())
            paths << request.path();
        // Sorted, because the order in which the two requests arrive is not fixed.
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    QCOMPARE(owed(), (QList<QByteArray>{"/api/v1/a", "/api/v1/b"}));
    QVERIFY(!a->isFinished() && !b->isFinished());

    // Given a method and path, only that answer goes. Called with no arguments at 1346, it
    // releases all that remain.
    m_service.releaseHeld("GET", "/api/v1/b");
    QVERIFY(waitUntil([&] { return b->isFinished(); }));
    QCOMPARE(b->readAll(), QByteArray("b"));
    QVERIFY(!a->isFinished());
    QCOMPARE(m_service.heldCount(), 1);
    QCOMPARE(owed(), QList<QByteArray>{"/api/v1/a"});

    m_service.releaseHeld();
    QVERIFY(waitUntil([&] { return a->isFinished(); }));
    QCOMPARE(a->readAll(), QByteArray("a"));
    QCOMPARE(m_service.heldCount(), 0);
    QCOMPARE(owed(), QList<QByteArray>());
}

void TestFakeService::heldAnswerForAClientThatLeft()
{
    m_service.setAnswer("GET", "/api/v1/held", ScriptedAnswer::held(ScriptedAnswer::raw(200, "late", "text/plain")));
    {
        // The manager and its reply are destroyed at the closing brace, which drops the connection
        // while the answer is still held.
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> reply(nam.get(request(m_service.host() + QStringLiteral("/api/v1/held"))));
        QVERIFY(waitUntil([&] { return m_service.heldCount() == 1; }));
    }
    // The client's connection is gone with its manager; the answer goes nowhere, and the fake goes on.
    QVERIFY(waitUntil([&] { return m_service.unansweredRequests().isEmpty(); }));
    m_service.releaseHeld();
    QCOMPARE(m_service.heldCount(), 0);
    // An unrouted request still gets the default 404, so the fake kept serving.
    const Fetched after = runTask(fetch(&m_nam, request(m_service.host() + QStringLiteral("/api/v1/other"))));
    QCOMPARE(after.status, 404);
}

void TestFakeService::runTaskReturnsOrRethrows()
{
    // A task that returns gives its value. One that throws has its exception rethrown by runTask()
    // instead of waiting forever.
    QCOMPARE(runTask(valueOrThrow(false)), 7);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(valueOrThrow(true)));
}

// Runs under a QCoreApplication, since the tests need no widgets.
QTEST_GUILESS_MAIN(TestFakeService)
#include "TestFakeService.moc"
