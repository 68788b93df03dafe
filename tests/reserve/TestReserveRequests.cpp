// The own reservation request and the log upload, as the fake service receives them.

#include "ReserveTestData.h"
#include "client/ReserveError.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QtTest>

#include <memory>

using namespace ReserveTestData;

// Runs each reserve and log-upload call against the fake service that m_fixture owns; the fixture
// is built once for the whole class, and init wipes its routes and recorded requests before every
// row, so count() and last() only see that row's traffic.
class TestReserveRequests : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // Each service's clock always returns this instant, and uploadLog expects the body's
    // date_report to be this same ISO text, so the two strings must stay equal.
    const QDateTime m_now = QDateTime::fromString(QStringLiteral("2024-03-05T00:00:00.000Z"), Qt::ISODateWithMs);
    const QByteArray m_reservePath = "/api/v1/reservations/20240305";
    const QByteArray m_logPath = "/api/v1/analytics/reservelogs";

    FakeService &fake() { return m_fixture->service(); }

    // Version 0 with no seats returns a service that has never had a snapshot applied, so its
    // model and log are empty; any other pair applies one snapshot built from them.
    std::unique_ptr<ReserveService> makeService(qint64 version, const QString &seats)
    {
        auto s = std::make_unique<ReserveService>(offlineRealtime(), [this] { return m_now; });
        s->setDate(m_now);
        if (version == 0 && seats.isEmpty())
            return s; // nothing loaded: the log is empty
        ReserveDataResponse snapshot = snapshotRecord(version, seats);
        // This is the baseline streak: reserve rows that fail expect changeStreak to still read 2,
        // while rows that succeed expect the value from the answer's change_streak.
        snapshot.changeStreak = 2;
        s->applyFetchResult(snapshot, m_now);
        return s;
    }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    void init()
    {
        fake().clearRoutes();
        fake().clearRequests();
    }

    // An empty seat becomes std::nullopt in reserve(), and the posted body then carries JSON null
    // (row "giving the seat up"); refusedWith must equal the status the thrown ReserveError
    // reports, which here is the HTTP status of the scripted answer.
    void reserve_data()
    {
        QTest::addColumn<QString>("seat"); // "" gives the own seat up
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QJsonValue>("sentSeat");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<qint64>("changeStreak");
        QTest::addColumn<int>("refusedWith"); // the ReserveError's status, 0 when none

        QTest::newRow("a seat") << "a101"
                                << ScriptedAnswer::json(200, QJsonObject{{"changed", true}, {"change_streak", 3}})
                                << QJsonValue("a101") << true << true << qint64(3) << 0;
        QTest::newRow("giving the seat up") << ""
                                            << ScriptedAnswer::json(200, QJsonObject{{"changed", false}, {"change_streak", 4}})
                                            << QJsonValue(QJsonValue::Null) << true << false << qint64(4) << 0;
        // On a 409 or a 401 no result is returned, so changed stays false and the streak column
        // keeps the 2 that makeService set.
        QTest::newRow("seat taken") << "a101" << ScriptedAnswer::json(409, QJsonObject{}) << QJsonValue("a101") << false
                                    << false << qint64(2) << 409;
        QTest::newRow("session expired") << "b203" << ScriptedAnswer::empty(401) << QJsonValue("b203") << false << false
                                         << qint64(2) << 401;
    }

    void reserve()
    {
        QFETCH(QString, seat);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, succeeded);
        QFETCH(bool, changed);
        QFETCH(int, refusedWith);
        fake().setAnswer("POST", m_reservePath, answer);
        // The day holds a106 before the call, and the same map is expected afterwards, which shows
        // that reserve leaves the seat map untouched whether it succeeds or fails.
        auto s = makeService(5, "a106=홍길동");
        // As the reserve button leaves the flags before it asks.
        s->setIsReserving(true);
        s->setIsReserveSuccessed(false);
        s->setIsReserveFailed(false);
        // The line count is taken after the flags are set, so the later comparison shows that
        // reserve itself adds no line on success or failure.
        const qsizetype lines = s->logs().size();

        std::optional<std::pair<bool, qint64>> result;
        int refused = 0;
        try {
            // runTask either returns the (changed, changeStreak) pair or rethrows the
            // ReserveError; in that case result stays empty and refused keeps the error's status.
            result = runTask(s->reserve(seat.isEmpty() ? std::nullopt : std::optional<QString>(seat)));
        } catch (const ReserveError &e) {
            refused = e.status();
        }

        // The body is checked on failing rows too, because the request is sent before the answer
        // decides the outcome.
        const auto sent = fake().last("POST", m_reservePath);
        QVERIFY(sent);
        QTEST(sent->json().toObject().value(QStringLiteral("seat")), "sentSeat");
        QCOMPARE(refused, refusedWith);
        QCOMPARE(result.has_value(), succeeded);
        if (result) {
            QCOMPARE(result->first, changed);
            QTEST(result->second, "changeStreak");
        }
        // Whatever the outcome, the busy flag is cleared and exactly one of the success and
        // failure flags is set, matching succeeded.
        QVERIFY(!s->isReserving());
        QCOMPARE(s->isReserveSuccessed(), succeeded);
        QCOMPARE(s->isReserveFailed(), !succeeded);
        QTEST(s->changeStreak(), "changeStreak");
        // The seat map waits for the announced update; nothing is logged.
        QCOMPARE(seatsOf(*s), QStringLiteral("a106=홍길동"));
        QCOMPARE(s->logs().size(), lines);
    }

    // Row "empty model" uses version 0 with no seats, so makeService applies nothing, total_data
    // is {} and entries.version is 0; row "refused" answers 500 and expects the failure line
    // instead of the sent line.
    void uploadLog_data()
    {
        QTest::addColumn<QString>("seats");
        QTest::addColumn<qint64>("version");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("totalData");
        QTest::addColumn<QString>("lastLine");

        const QString sent = QStringLiteral("W 로그를 서버에 전송했습니다.");
        QTest::newRow("two seats") << "a101=홍길동 b203=김민수" << qint64(7) << 200
                                   << QJsonObject{{"a101", "홍길동"}, {"b203", "김민수"}} << sent;
        QTest::newRow("empty model") << "" << qint64(0) << 200 << QJsonObject{} << sent;
        QTest::newRow("refused") << "a101=홍길동" << qint64(3) << 500 << QJsonObject{{"a101", "홍길동"}}
                                 << QStringLiteral("R 로그 전송에 실패했습니다.");
    }

    void uploadLog()
    {
        QFETCH(QString, seats);
        QFETCH(qint64, version);
        QFETCH(int, status);
        // The PUT answers with the row's status and an empty JSON object; only the status
        // separates success from failure.
        fake().setAnswer("PUT", m_logPath, ScriptedAnswer::json(status, QJsonObject{}));
        auto s = makeService(version, seats);

        // The type argument comes back unchanged as the body's "type" field.
        runTask(s->uploadReserveLogs(QStringLiteral("manual")));

        QCOMPARE(fake().count("PUT", m_logPath), 1);
        const QJsonObject body = fake().last("PUT", m_logPath)->json().toObject();
        QCOMPARE(body.value("type").toString(), QStringLiteral("manual"));
        QCOMPARE(body.value("date_report").toString(), QStringLiteral("2024-03-05T00:00:00.000Z"));
        QTEST(body.value("total_data").toObject(), "totalData");
        const QJsonObject entries = body.value("entries").toObject();
        QCOMPARE(entries.value("device").toString(), QStringLiteral("apple"));
        QCOMPARE(entries.value("version").toInteger(), version);
        // The log as it stood when sent: every line so far, ending with the sending line.
        QStringList texts;
        for (const QJsonValue &line : entries.value("logs").toArray())
            texts.append(line.toString());
        QStringList expected;
        // The loop stops one line short of the log's end: after the body was built, the service
        // appended the result line, so the sent log is the current log minus its last line, and it
        // ends with the sending line.
        for (qsizetype i = 0; i + 1 < s->logs().size(); ++i)
            expected.append(s->logs().at(i).text);
        QCOMPARE(texts, expected);
        QVERIFY(texts.constLast().endsWith(QStringLiteral("] 로그 전송중...")));

        QTEST(logLines(*s).constLast(), "lastLine");
        // The success line appears exactly once on a 200 and never on any other status.
        QCOMPARE(logLines(*s).filter(QStringLiteral("로그를 서버에 전송했습니다.")).size(), status == 200 ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestReserveRequests)
#include "TestReserveRequests.moc"
