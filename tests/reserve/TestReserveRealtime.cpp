// The model on the realtime channel: the fake relay sends what the service would broadcast, the fake
// service answers the snapshots and takes the log uploads.

#include "ReserveTestData.h"
#include "client/SettingsKeys.h"
#include "support/FakeRealtimeServer.h"
#include "support/ManualRelayClock.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/ThreadedRelay.h"

#include <QtTest>

#include <memory>

using namespace ReserveTestData;
using namespace std::chrono_literals;

namespace {

// The channel every test sends on. It must equal the channel name written out by hand in the
// oversized frame's head below, and settle() counts on it as well.
const QString Channel = QStringLiteral("reserve-channel");
// The selected day, in the yyyyMMdd form. reserveEvent stamps it on every payload, and only the
// "another day" row uses a different date, which must change nothing.
const QString Day = QStringLiteral("20240305");

// Starts from an object holding only the date, then copies each given field in. A "date" key among
// the fields replaces the stamp, because QJsonObject::insert overwrites an existing key.
QJsonObject reserveEvent(const QJsonObject &fields)
{
    QJsonObject event{{QStringLiteral("date"), Day}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        event.insert(it.key(), it.value());
    return event;
}

// What the reserve category printed about dropped frames.
QStringList g_dropped;
// Everything the reserve category printed, while captureConsole() is installed.
QStringList g_console;
// The handler that was active before captureConsole or captureDropped went in. Both forward to it,
// and each test's scope guard reinstalls it on return, even when a QCOMPARE fails early.
QtMessageHandler g_previousHandler = nullptr;

// Keeps a copy of every zarn.reserve message and still passes each one on, so the console output
// is unchanged while the test reads it.
void captureConsole(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The category is a C string, so it is wrapped in QByteArray to compare content rather than
    // pointers. The null check covers messages logged without a category.
    if (context.category && QByteArray(context.category) == "zarn.reserve")
        g_console.append(text);
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Swallows only reserve-category lines starting with "ignored", which the malformed-message rows
// expect. Every other message goes to the previous handler as usual.
void captureDropped(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && QByteArray(context.category) == "zarn.reserve" && text.startsWith(QStringLiteral("ignored")))
        g_dropped.append(text);
    else if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// `count` seat events from `firstVersion` on: Alex takes seats c101 to c200 one by one, gives them up one
// by one on the next hundred events, and so on.
QList<QJsonObject> seatPasses(qint64 firstVersion, qint64 count)
{
    // Trace: with firstVersion 11, i=0 is version 11 reserving c101 (no type); i=99 is version 110
    // on c200; i=100 is version 111, a cancel of c101, since (100/100)%2 is 1; i=200 reserves c101
    // again.
    QList<QJsonObject> events;
    events.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        QJsonObject event = reserveEvent(
            {{"user", userJson(alex)}, {"version", firstVersion + i}, {"seat", QStringLiteral("c%1").arg(101 + i % 100)}});
        // Parsed as (i / 100) % 2, so odd hundreds are cancels and even hundreds are reservations.
        if (i / 100 % 2)
            event.insert(QStringLiteral("type"), QStringLiteral("cancel"));
        events.append(event);
    }
    return events;
}

// Any value that is not an array goes through toObject(), so a non-object, non-array value would
// serialize as an empty object. Callers here pass only objects and arrays.
QByteArray compact(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace

// Each test builds its own ReserveService against one fake service and one fake relay made in
// initTestCase. init() resets the routes and recorded requests before every test, and cleanup()
// destroys the service so the next test starts a fresh connection.
class TestReserveRealtime : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // Shared by all tests, so its connection count keeps growing from test to test. Tests
    // therefore compare against a count taken after openDay, never against an absolute number.
    std::unique_ptr<FakeRealtimeServer> m_relay;
    std::unique_ptr<ReserveService> m_service;
    // The fixed time the service is given. Snapshots are served with a window from one minute
    // before it to ten minutes after, so the day is open at this instant.
    const QDateTime m_now = QDateTime::fromString(QStringLiteral("2024-03-05T00:00:00.000Z"), Qt::ISODateWithMs);
    // The GET the service makes for Day. Its date must match Day, or serveSnapshot's answer would
    // never be asked for.
    const QByteArray m_snapshotPath = "/api/v1/reservations/20240305";
    const QByteArray m_logPath = "/api/v1/analytics/reservelogs";
    // Starts at 100 and only grows, so each settle() sends a count the service has not shown yet.
    // A repeated value would let settle() return before the earlier frames were handled.
    int m_marks = 100;

    FakeService &fake() { return m_fixture->service(); }
    // Dereferences m_service, so it is valid only after openDay or another make_unique in the
    // test.
    ReserveService &s() { return *m_service; }

    // Points the client at the given fake server and trusts its CA. Every other option keeps its
    // default, and the flood test reads those defaults as the client's bounds.
    PusherClient::Options relayOptions(const FakeRealtimeServer &server) const
    {
        PusherClient::Options relay;
        relay.key = QStringLiteral("testkey");
        relay.host = server.host();
        relay.extraCaCertificates = server.caCertificatePath();
        return relay;
    }

    // Replaces the day's GET answer with a 200 snapshot at `version` holding `seats`, written as
    // space-separated "seat=name" pairs. Passing activatedDevice false makes the snapshot name
    // another device, as activationEvents needs.
    void serveSnapshot(qint64 version, const QString &seats, bool activatedDevice = true)
    {
        fake().setAnswer("GET", m_snapshotPath,
                         ScriptedAnswer::json(200, snapshotJson(version, seats, m_now.addSecs(-60), m_now.addSecs(600),
                                                                true, activatedDevice)));
    }

    // Connected, the day chosen as the reservation page does, and its snapshot (version 10) loaded.
    void openDay(bool activatedDevice = true) { openDay(relayOptions(*m_relay), activatedDevice); }
    // The snapshot answer is set before the service exists so its first fetch finds it. The
    // connection starts before the date is chosen and the channel subscribed, and the QTRY waits
    // until the loaded state is reached.
    void openDay(const PusherClient::Options &relay, bool activatedDevice = true)
    {
        // Version 10 is the base every test builds on, so an event at version 11 is the next one
        // in order.
        serveSnapshot(10, QStringLiteral("a106=홍길동 b101=김민수"), activatedDevice);
        m_service = std::make_unique<ReserveService>(relay, [this] { return m_now; });
        s().connectRealtime();
        s().setSelectedDate(Day);
        s().setDate(m_now);
        s().connectReserveChannel();
        QTRY_COMPARE(s().clientState(), ClientState::done);
        QCOMPARE(s().connectionState(), QStringLiteral("connected"));
    }

    // Waits until everything the relay sent before has been handled: the channel delivers in order,
    // and a count change logs nothing.
    void settle()
    {
        // Pre-increment gives each call a count never sent before, e.g. 101 on the first settle of
        // the run.
        const int mark = ++m_marks;
        // The count travels the same ordered channel as the events. Seeing it in onlineCount
        // therefore means every earlier frame has been processed.
        m_relay->sendSubscriptionCount(Channel, mark);
        QTRY_COMPARE(s().onlineCount(), mark);
    }

private Q_SLOTS:
    // Sets the device id "DEVICE-1" that the activation rows compare against, and turns on debug
    // output for the reserve category so the console captures receive its debug lines.
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        m_relay = std::make_unique<FakeRealtimeServer>();
        QVERIFY(m_relay->start());
        Settings::deviceId.set(QStringLiteral("DEVICE-1"));
        QLoggingCategory::setFilterRules(QStringLiteral("zarn.reserve.debug=true"));
    }
    void init()
    {
        fake().clearRoutes();
        fake().clearRequests();
        // The log-upload answer is re-added after clearRoutes, so a failure of one's own always
        // finds a 200 for its PUT.
        fake().setAnswer("PUT", m_logPath, ScriptedAnswer::json(200, QJsonObject{}));
    }
    // Only the service goes; the relay and the fake service live for the whole run.
    void cleanup() { m_service.reset(); }

    // The payload is sent as a reserve-event. The columns give the log lines it adds, the seat
    // map, the version afterwards, the sex recorded for the seat taken, and how many log uploads
    // follow.
    void reserveEvents_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("seats");
        QTest::addColumn<qint64>("version");
        QTest::addColumn<QString>("takenSex"); // "<seat>:<sex or ->" of the seat taken, or ""
        QTest::addColumn<int>("uploads");

        const QString before = QStringLiteral("a106=홍길동 b101=김민수");
        // The sex is the number 1. The matching rows expect "a101:-", i.e. no sex recorded, while
        // the text "f" in the next row is kept.
        const QJsonObject alexJson{{"student_id", alex.studentId}, {"name", alex.name}, {"sex", 1}};

        // Its date is 20240306, not Day: no log line, no seat, and the version stays 10.
        QTest::newRow("another day") << QJsonObject{{"date", "20240306"}, {"user", alexJson}, {"version", 11}, {"seat", "a101"}}
                                     << QStringList{} << before << qint64(10) << "" << 0;
        QTest::newRow("no type: a new reservation")
            << reserveEvent({{"user", alexJson}, {"version", 11}, {"seat", "a101"}})
            << QStringList{"W Alex이(가) a101로 신청했습니다. (버전 11)"} << "a101=Alex " + before << qint64(11)
            << "a101:-" << 0;
        QTest::newRow("another type: a new reservation, names kept as text")
            << reserveEvent({{"type", "reserve"},
                             {"user", QJsonObject{{"student_id", "20234"}, {"name", "<b>박</b>"}, {"sex", "f"}}},
                             {"version", 11},
                             {"seat", "a102"}})
            << QStringList{"W <b>박</b>이(가) a102로 신청했습니다. (버전 11)"} << "a102=<b>박</b> " + before << qint64(11)
            << "a102:f" << 0;
        // Hong moves from a106 to b203. The old seat leaves the map, and userJson(hong) carries
        // the sex "m" that the row expects on b203.
        QTest::newRow("change") << reserveEvent({{"type", "change"},
                                                 {"user", userJson(hong)},
                                                 {"version", 11},
                                                 {"seat", QJsonObject{{"from", "a106"}, {"to", "b203"}}}})
                                << QStringList{"W 홍길동이 a106에서 b203으로 변경했습니다. (버전 11)"}
                                << "b101=김민수 b203=홍길동" << qint64(11) << "b203:m" << 0;
        QTest::newRow("cancel") << reserveEvent({{"type", "cancel"}, {"user", userJson(kim)}, {"version", 11}, {"seat", "b101"}})
                                << QStringList{"W 김민수가 b101 신청을 취소했습니다. (버전 11)"} << "a106=홍길동"
                                << qint64(11) << "" << 0;
        // With no version field the version is read as 0 and still applied. The client goes from
        // 10 back to 0.
        QTest::newRow("missing version: version 0")
            << reserveEvent({{"user", alexJson}, {"seat", "a101"}})
            << QStringList{"W Alex이(가) a101로 신청했습니다. (버전 0)"} << "a101=Alex " + before << qint64(0) << "a101:-"
            << 0;
        // The "ignored" line ends with version 11, and the following rows expect version 11: a
        // seatless event still advances the version.
        const QString ignored = QStringLiteral("Y 경고: 좌석 정보가 없는 업데이트를 무시했습니다. (버전 11)");
        QTest::newRow("no seat: ignored, the version taken")
            << reserveEvent({{"user", alexJson}, {"version", 11}}) << QStringList{ignored} << before << qint64(11)
            << "" << 0;
        QTest::newRow("empty seat: ignored")
            << reserveEvent({{"user", alexJson}, {"version", 11}, {"seat", ""}}) << QStringList{ignored} << before
            << qint64(11) << "" << 0;
        QTest::newRow("cancel without seat: ignored")
            << reserveEvent({{"type", "cancel"}, {"user", userJson(kim)}, {"version", 11}}) << QStringList{ignored}
            << before << qint64(11) << "" << 0;
        QTest::newRow("change without its target: ignored")
            << reserveEvent({{"type", "change"},
                             {"user", userJson(hong)},
                             {"version", 11},
                             {"seat", QJsonObject{{"from", "a106"}}}})
            << QStringList{ignored} << before << qint64(11) << "" << 0;
        // A failure of another student only logs an R line. It keeps version 10 and uploads
        // nothing.
        QTest::newRow("fail of another student")
            << reserveEvent({{"type", "fail"}, {"user", userJson(hong)}, {"version", 11}, {"seat", "a101"}})
            << QStringList{"R 홍길동이 a101로 신청하지 못했습니다."} << before << qint64(10) << "" << 0;
        // A failure of the user `me` carries no version, logs the failure plus the sending line,
        // and is the only row that uploads.
        QTest::newRow("fail of oneself: the log is uploaded")
            << reserveEvent({{"type", "fail"}, {"user", userJson(me)}, {"seat", "a103"}})
            << QStringList{"R 이하늘이 a103으로 신청하지 못했습니다.", "W 로그 전송중..."} << before << qint64(10) << ""
            << 1;
    }

    // Sends one payload on the opened day, then checks the log, map, version, sex and uploads
    // against the row.
    void reserveEvents()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(QString, takenSex);
        QFETCH(int, uploads);
        openDay();
        // Lines written before the event are skipped, so only what this event produced is
        // compared.
        const qsizetype from = s().logs().size();

        m_relay->sendEvent(Channel, QStringLiteral("reserve-event"), payload);
        settle();

        // The upload's own end may come at any time; it is awaited below.
        QStringList lines = logLines(s(), from);
        // The upload's finish line can land before or after settle(), so it is stripped here and
        // awaited separately below.
        lines.removeAll(QStringLiteral("W 로그를 서버에 전송했습니다."));
        QTEST(lines, "log");
        QTEST(seatsOf(s()), "seats");
        QTEST(s().version(), "version");
        // The count and the map agree; no seat without an id.
        QCOMPARE(s().reservedCount(), qint64(s().reserveData().size()));
        QVERIFY(!s().reserveData().contains(QString()));
        if (!takenSex.isEmpty()) {
            const QStringList parts = takenSex.split(QLatin1Char(':'));
            // occupant() is dereferenced without a check, so every row with a takenSex must leave
            // that seat in the map.
            QCOMPARE(s().occupant(parts.at(0))->sex.value_or(QStringLiteral("-")), parts.at(1));
        }
        // QTRY because the PUT is asynchronous; for rows expecting 0 the comparison passes at
        // once.
        QTRY_COMPARE(fake().count("PUT", m_logPath), uploads);
        if (uploads) {
            // The uploaded body is the failure itself, so its "type" is "fail".
            const QJsonObject body = fake().last("PUT", m_logPath)->json().toObject();
            QCOMPARE(body.value("type").toString(), QStringLiteral("fail"));
            QTRY_COMPARE(logLines(s()).constLast(), QStringLiteral("W 로그를 서버에 전송했습니다."));
        }
    }

    // Only the user's own student id with another device, or with a device id that is not text,
    // logs the "elsewhere" line. Only the own student on DEVICE-1 becomes activated, and other
    // students or a missing id change nothing silently.
    void activationEvents_data()
    {
        QTest::addColumn<QJsonValue>("studentId");
        QTest::addColumn<QJsonValue>("deviceId");
        QTest::addColumn<bool>("activated");
        QTest::addColumn<QStringList>("log");

        const QStringList elsewhere{"Y 다른 기기에서 로그인되었습니다."};
        QTest::newRow("own student, this device") << QJsonValue(me.studentId) << QJsonValue("DEVICE-1") << true << QStringList{};
        QTest::newRow("own student, another device") << QJsonValue(me.studentId) << QJsonValue("DEVICE-2") << false << elsewhere;
        QTest::newRow("own student, device id not text") << QJsonValue(me.studentId) << QJsonValue(1) << false << elsewhere;
        QTest::newRow("another student") << QJsonValue(hong.studentId) << QJsonValue("DEVICE-1") << false << QStringList{};
        QTest::newRow("no student") << QJsonValue(QJsonValue::Undefined) << QJsonValue("DEVICE-1") << false << QStringList{};
    }

    void activationEvents()
    {
        QFETCH(QJsonValue, studentId);
        QFETCH(QJsonValue, deviceId);
        // Starts unactivated so that a row activating the device shows up as a change.
        openDay(false); // the snapshot says another device is the day's
        QVERIFY(!s().isActivatedDevice());
        const qsizetype from = s().logs().size();

        QJsonObject data{{QStringLiteral("deviceId"), deviceId}};
        // An Undefined studentId leaves the key out entirely, rather than sending null.
        if (!studentId.isUndefined())
            data.insert(QStringLiteral("studentId"), studentId);
        // The data is sent as an object here, while the other events below pass their data as JSON
        // text.
        m_relay->sendEvent(Channel, QStringLiteral("activation-event"), data);
        settle();

        QTEST(s().isActivatedDevice(), "activated");
        QTEST(logLines(s(), from), "log");
    }

    // Frames are built by hand so that data can be left out. Data is a JSON string holding the
    // encoded object, as the raw literals show.
    void messageEvents_data()
    {
        QTest::addColumn<QJsonObject>("frame");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("lastMessage");
        QTest::addColumn<bool>("shown");

        // Adds "data" only when it is given, so the "no data" row sends a frame with no data key
        // at all.
        auto frame = [](const QJsonValue &data) {
            QJsonObject f{{"event", "message-event"}, {"channel", Channel}};
            if (!data.isUndefined())
                f.insert("data", data);
            return f;
        };
        QTest::newRow("a notice") << frame(R"({"message":"점검 안내"})") << QStringList{"B 서버 공지: 점검 안내"}
                                  << "점검 안내" << true;
        QTest::newRow("markup stays text") << frame(R"({"message":"<i>공지</i>"})")
                                           << QStringList{"B 서버 공지: <i>공지</i>"} << "<i>공지</i>" << true;
        // An empty object still counts as a notice: the row expects an empty message that is
        // logged and shown.
        QTest::newRow("no message") << frame("{}") << QStringList{"B 서버 공지: "} << "" << true;
        // With no data nothing is logged, lastMessage stays empty and nothing is shown.
        QTest::newRow("no data") << frame(QJsonValue::Undefined) << QStringList{} << "" << false;
    }

    void messageEvents()
    {
        QFETCH(QJsonObject, frame);
        openDay();
        // Lines from before the frame are skipped, so only the notice's own lines are compared.
        const qsizetype from = s().logs().size();

        m_relay->sendFrame(frame);
        settle();

        QTEST(logLines(s(), from), "log");
        QTEST(s().lastMessage(), "lastMessage");
        QTEST(s().showMessage(), "shown");
    }

    // A reservation of a102 that reaches the client broken, or whole in several frames; then a sentinel
    // reservation of a101. The broken ones change no seat and no version, and the client reads on.
    void malformedMessagesChangeNoSeat_data()
    {
        QTest::addColumn<QString>("as"); // "text", "binary" or "frames"
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QStringList>("dropped"); // lines on the console

        const QJsonObject park{{"student_id", "20234"}, {"name", "박"}};
        // This payload's user has no sex field; only the seat and the version matter here.
        const QJsonObject payload = reserveEvent({{"user", park}, {"version", 11}, {"seat", "a102"}});
        // The event as JSON text, which is the form a frame's data field carries.
        const QString encoded = QString::fromUtf8(compact(payload));
        // Builds the whole frame as bytes. When data is Undefined the key is left out.
        auto frame = [](const QJsonValue &data) {
            QJsonObject f{{"event", "reserve-event"}, {"channel", Channel}};
            if (!data.isUndefined())
                f.insert("data", data);
            return compact(f);
        };
        // The console line expected for every text that does not parse to a JSON object.
        const QStringList notAnObject{"ignored a frame that is not a JSON object"};
        QTest::newRow("not JSON") << "text" << QByteArray("reserve-event a102") << false << notAnObject;
        // Cutting three bytes off the end removes the closing quote and braces, so the text is no
        // longer valid JSON.
        QTest::newRow("cut JSON") << "text" << frame(encoded).chopped(3) << false << notAnObject;
        // Wrapping the well-formed frame in an array makes it parse, but not as an object.
        QTest::newRow("an array of the event") << "text" << compact(QJsonArray{QJsonDocument::fromJson(frame(encoded)).object()})
                                               << false << notAnObject;
        // The dropped line reports the byte count, which is frame(encoded).size().
        QTest::newRow("binary") << "binary" << frame(encoded) << false
                                << QStringList{QStringLiteral("ignored a binary message of %1 bytes").arg(frame(encoded).size())};
        // From here on the frame itself parses, but its data is not an encoded object. Each row is
        // dropped with no "ignored" line.
        QTest::newRow("no data") << "text" << frame(QJsonValue::Undefined) << false << QStringList{};
        QTest::newRow("null data") << "text" << frame(QJsonValue::Null) << false << QStringList{};
        QTest::newRow("data a number") << "text" << frame(11) << false << QStringList{};
        QTest::newRow("data true") << "text" << frame(true) << false << QStringList{};
        QTest::newRow("data an array") << "text" << frame(QJsonArray{payload}) << false << QStringList{};
        QTest::newRow("data text, not JSON") << "text" << frame("a102") << false << QStringList{};
        // compact(QJsonArray{encoded}) gives ["..."]. mid(1).chopped(1) strips the brackets and
        // leaves a quoted JSON string, so the data decodes to a string rather than an object.
        QTest::newRow("data encoded twice") << "text" << frame(QString::fromUtf8(compact(QJsonArray{encoded})).mid(1).chopped(1))
                                            << false << QStringList{};
        QTest::newRow("data an encoded array") << "text" << frame(QString::fromUtf8(compact(QJsonArray{payload})))
                                               << false << QStringList{};
        // No cut inside a character: Qt 6.4's websocket would lose the message (see TestPusherClient).
        QVERIFY(!FakeRealtimeServer::cutsInsideACharacter(frame(encoded), 5));
        // The only row that is applied: the same bytes as the binary row, but as text split into
        // five fragments.
        QTest::newRow("whole, in five frames") << "frames" << frame(encoded) << true << QStringList{};
    }

    void malformedMessagesChangeNoSeat()
    {
        QFETCH(QString, as);
        QFETCH(QByteArray, message);
        QFETCH(bool, applied);
        openDay();
        const qsizetype from = s().logs().size();
        // Taken before sending, to prove below that no reconnect followed.
        const int connections = m_relay->connectionCount();
        g_dropped.clear();
        // Installed after openDay, so the capture holds only what the tested message caused. The
        // guard restores the old handler on every exit.
        g_previousHandler = qInstallMessageHandler(captureDropped);
        const auto restore = qScopeGuard([] { qInstallMessageHandler(g_previousHandler); });

        if (as == "text")
            m_relay->sendText(QString::fromUtf8(message));
        else if (as == "binary")
            m_relay->sendBinary(message);
        else
            m_relay->sendFragmentedText(message, 5);
        // If the a102 event was applied at 11, the sentinel must be 12 to come next in order.
        // Otherwise 11 is still the next version.
        const qint64 sentinelVersion = applied ? 12 : 11;
        m_relay->sendEvent(Channel, QStringLiteral("reserve-event"),
                           reserveEvent({{"user", userJson(alex)}, {"version", sentinelVersion}, {"seat", "a101"}}));
        settle();

        QStringList log;
        QString seats = QStringLiteral("a101=Alex a106=홍길동 b101=김민수");
        if (applied) {
            log.append(QStringLiteral("W 박이 a102로 신청했습니다. (버전 11)"));
            seats = QStringLiteral("a101=Alex a102=박 a106=홍길동 b101=김민수");
        }
        log.append(QStringLiteral("W Alex이(가) a101로 신청했습니다. (버전 %1)").arg(sentinelVersion));
        QCOMPARE(logLines(s(), from), log);
        QCOMPARE(seatsOf(s()), seats);
        // The version equals the sentinel's, showing that the broken message consumed no version.
        QCOMPARE(s().version(), sentinelVersion);
        QTEST(g_dropped, "dropped");
        QCOMPARE(s().connectionState(), QStringLiteral("connected"));
        QCOMPARE(s().clientState(), ClientState::done);
        // An unchanged count shows the bad message did not make the client reconnect.
        QCOMPARE(m_relay->connectionCount(), connections);
    }

    // A disconnect-event clears the reservation state and drops the connection for good: open
    // connections reach zero and the client stays "disconnected".
    void disconnectEvent()
    {
        openDay();
        const qsizetype from = s().logs().size();

        // The event carries empty data; only its name matters.
        m_relay->sendEvent(Channel, QStringLiteral("disconnect-event"), {});
        QTRY_VERIFY(s().forceDisconnected());
        QCOMPARE(s().reserveState(), ReserveState::none);
        QTRY_COMPARE(s().connectionState(), QStringLiteral("disconnected"));
        QCOMPARE(s().clientState(), ClientState::offline);
        QCOMPARE(logLines(s(), from), (QStringList{"W 실시간 서비스 연결이 해제되었습니다.", "R 오프라인"}));
        QTRY_COMPARE(m_relay->openConnectionCount(), 0);
        QCOMPARE(s().pusher()->connectionState(), QStringLiteral("disconnected"));
    }

    // A 4200 close makes the client reconnect on its own, resubscribe, and fetch the snapshot
    // exactly once.
    void reconnectsAndReloadsAfter4200()
    {
        openDay();
        // Cleared so the GET count below counts only the reload.
        fake().clearRequests();
        const int connections = m_relay->connectionCount();
        const qsizetype from = s().logs().size();

        m_relay->closeConnections(4200, QStringLiteral("Reconnect now"));
        QTRY_COMPARE(fake().count("GET", m_snapshotPath), 1);
        QTRY_COMPARE(s().clientState(), ClientState::done);
        QCOMPARE(m_relay->connectionCount(), connections + 1);
        // Exactly one subscriber: the new connection subscribed and the old one is gone.
        QCOMPARE(m_relay->subscriberCount(Channel), 1);
        QCOMPARE(logLines(s(), from), (QStringList{"R 오류: (4200) Reconnect now", "R 오프라인", "W 채널에 연결됨",
                                                   "W 데이터 불러오기 성공"}));

        // Updates flow again, each once.
        m_relay->sendEvent(Channel, QStringLiteral("reserve-event"),
                           reserveEvent({{"user", userJson(alex)}, {"version", 11}, {"seat", "a101"}}));
        settle();
        // The reload still answers version 10 from openDay, so 11 applies on top of it and is
        // logged once.
        QCOMPARE(s().version(), 11);
        QCOMPARE(logLines(s()).constLast(), QStringLiteral("W Alex이(가) a101로 신청했습니다. (버전 11)"));
    }

    // A message over the client's bound (256 KiB) in the same write as a seat event and a notice: the
    // connection ends with its code said on the console and in the log, and once the channel is back the
    // day's snapshot puts the map right. One of exactly 256 KiB is taken with what follows it.
    void messageOverTheBoundWithASeatEventBehindIt_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("relayAnswersClose");
        // The relayAnswersClose column matters only for the rows that are refused.
        QTest::newRow("exactly 256 KiB") << qint64(256 * 1024) << true << true;
        QTest::newRow("256 KiB + 1") << qint64(256 * 1024 + 1) << false << true;
        // A relay that has stopped reading never answers the close: the connection ends all the same.
        QTest::newRow("256 KiB + 1, the close unanswered") << qint64(256 * 1024 + 1) << false << false;
    }
    void messageOverTheBoundWithASeatEventBehindIt()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, taken);
        QFETCH(bool, relayAnswersClose);
        // The reconnect back-off waits on this clock, so nothing reconnects until the test calls
        // advance().
        auto clock = std::make_shared<ManualRelayClock>();
        PusherClient::Options relay = relayOptions(*m_relay);
        relay.clock = clock;
        // This openDay overload is used so the client gets the manual clock.
        openDay(relay);
        fake().clearRequests();
        // What the service holds once the lost event is in it.
        serveSnapshot(11, QStringLiteral("a106=홍길동 b101=김민수 a101=Alex"));
        const int connections = m_relay->connectionCount();
        const qsizetype from = s().logs().size();
        g_console.clear();
        g_previousHandler = qInstallMessageHandler(captureConsole);
        const auto restore = qScopeGuard([] { qInstallMessageHandler(g_previousHandler); });

        // A notice whose frame is exactly `bytes` long.
        const QByteArray head = QByteArray("{\"event\":\"message-event\",\"channel\":\"reserve-channel\",\"data\":\"{\\\"message\\\":\\\"");
        // Closes the inner string and object, then the data string and the frame, matching head's
        // escaping level.
        const QByteArray tail = QByteArray("\\\"}\"}");
        // Padding fills the gap exactly: for 256 KiB it is 262144 minus the head and tail lengths,
        // so the frame is exactly `bytes` long.
        const QByteArray big = head + QByteArray(bytes - head.size() - tail.size(), 'x') + tail;
        QCOMPARE(big.size(), bytes);
        // Seat event at version 11, with its data as JSON text like a real broadcast.
        const QByteArray seat = QJsonDocument(QJsonObject{
            {QStringLiteral("event"), QStringLiteral("reserve-event")},
            {QStringLiteral("channel"), Channel},
            {QStringLiteral("data"), QString::fromUtf8(compact(reserveEvent(
                                         {{"user", userJson(alex)}, {"version", 11}, {"seat", "a101"}})))}}).toJson(QJsonDocument::Compact);
        const QByteArray notice = QJsonDocument(QJsonObject{
            {QStringLiteral("event"), QStringLiteral("message-event")},
            {QStringLiteral("channel"), Channel},
            {QStringLiteral("data"), QStringLiteral("{\"message\":\"after\"}")}}).toJson(QJsonDocument::Compact);
        // Must come before the send, so that the client's close is never read or answered.
        if (!relayAnswersClose)
            m_relay->stopReading();
        // All three frames arrive in one write. The oversized frame must neither swallow what
        // follows nor let it through after the close.
        m_relay->sendTextsInOneWrite({big, seat, notice});

        if (taken) {
            QTRY_COMPARE(s().lastMessage(), QStringLiteral("after"));
            QCOMPARE(s().version(), 11);
            // Three lines: the big notice, the seat event, and the "after" notice, in the order
            // they were sent.
            QCOMPARE(logLines(s(), from).size(), 3);
            QVERIFY(logLines(s(), from).at(0).startsWith(QStringLiteral("B 서버 공지: xxxx")));
            QCOMPARE(logLines(s(), from).mid(1), (QStringList{"W Alex이(가) a101로 신청했습니다. (버전 11)",
                                                              "B 서버 공지: after"}));
            // After settle the connection count is unchanged and no snapshot was fetched, so
            // nothing reconnected.
            settle();
            QCOMPARE(m_relay->connectionCount(), connections);
            QCOMPARE(fake().count("GET", m_snapshotPath), 0);
        } else {
            // In this branch the seat event behind the oversized frame is lost; only the reload
            // restores a101.
            QTRY_COMPARE(s().pusher()->connectionState(), QStringLiteral("reconnecting"));
            QCOMPARE(logLines(s(), from),
                     (QStringList{"R 오류: (1009) 실시간 연결이 끊겼습니다.", "R 오프라인"}));
            QVERIFY2(g_console.filter(QStringLiteral("code 1009")).size() >= 1, qPrintable(g_console.join(u'\n')));
            // One second is the first back-off; without it the client would stay "reconnecting".
            clock->advance(1s);
            QTRY_COMPARE(s().clientState(), ClientState::done);
            // A single refetch serves the version 11 snapshot set above.
            QCOMPARE(fake().count("GET", m_snapshotPath), 1);
            QCOMPARE(m_relay->connectionCount(), connections + 1);
            QCOMPARE(logLines(s(), from).mid(2), (QStringList{"W 채널에 연결됨", "W 데이터 불러오기 성공"}));
        }
        // Both branches end at the same map: one through the event, the other through the
        // snapshot.
        QCOMPARE(seatsOf(s()), QStringLiteral("a101=Alex a106=홍길동 b101=김민수"));
        QCOMPARE(s().version(), 11);
    }

    // The relay closes with an error code and a reason of its own made to look like log lines of ours: the
    // log says it in one Korean line of its own, nothing of the reason in it; the console keeps the reason,
    // escaped.
    void relaysCloseReasonStaysOutOfTheLog()
    {
        openDay();
        const qsizetype from = s().logs().size();
        g_console.clear();
        g_previousHandler = qInstallMessageHandler(captureConsole);
        const auto restore = qScopeGuard([] { qInstallMessageHandler(g_previousHandler); });
        // The reason mixes a newline, a fake timestamp, direction-override and isolate characters,
        // a bell, a terminal escape and a carriage return.
        const QString reason = QStringLiteral("bye\n[12/15 14:51:00.000] \u202e성공\a\x1b[31m\r\u2066ok");
        // A close frame's payload is at most 125 bytes, two of them the code, which leaves 123 for
        // the reason.
        QVERIFY(reason.toUtf8().size() <= 123); // what a close frame carries
        m_relay->closeConnections(1008, reason, false);

        QTRY_COMPARE(s().pusher()->connectionState(), QStringLiteral("reconnecting"));
        QCOMPARE(logLines(s(), from), (QStringList{"R 오류: (1008) 실시간 연결이 끊겼습니다.", "R 오프라인"}));
        const QString line = s().logs().at(from).text;
        // The line is only the timestamp prefix plus the fixed message; a leaked reason would add
        // the "[" of its fake timestamp.
        QVERIFY(line.startsWith(u'[') && line.endsWith(QStringLiteral("] 오류: (1008) 실시간 연결이 끊겼습니다.")));
        QCOMPARE(line.count(u'['), 1);
        const QStringList said = g_console.filter(QStringLiteral("code 1008"));
        QVERIFY(!said.isEmpty());
        for (const QString &console : said) {
            QVERIFY2(console.contains(QStringLiteral("bye\\x0a[12/15 14:51:00.000] \\u202e")), qPrintable(console));
            QVERIFY(!console.contains(u'\n') && !console.contains(QChar(0x202e)) && !console.contains(QChar(0x1b)));
        }
    }

    // 100,000 seat events arriving much faster than the window handles them (the relay sends them all while
    // this thread waits): what waits never passes the client's bound, the client says it fell behind,
    // reconnects once, and the snapshot it loads then is the map it shows.
    void floodPastTheBacklogReconnectsOnceAndReloads()
    {
        constexpr int Frames = 100000;
        // The relay runs on its own thread, so it keeps sending while this thread is busy with the
        // event loop.
        ThreadedRelay relay;
        QVERIFY(relay.isStarted());
        auto clock = std::make_shared<ManualRelayClock>();
        PusherClient::Options options;
        options.key = QStringLiteral("testkey");
        options.host = relay.relay().host();
        options.extraCaCertificates = relay.relay().caCertificatePath();
        options.clock = clock;
        openDay(options);
        // Default-constructed options, read only for maxBacklogFrames and maxBacklogBytes.
        const PusherClient::Options bounds;
        fake().clearRequests();
        // Version 100010 is what all the events would reach. The reload should show this map, not
        // whatever was replayed.
        serveSnapshot(10 + Frames, QStringLiteral("a101=Alex b203=김민수"));

        qsizetype mostFrames = 0;
        qint64 mostBytes = 0;
        QTimer turn;
        // A zero-interval timer fires once per event-loop turn and samples the largest backlog the
        // client holds.
        connect(&turn, &QTimer::timeout, this, [&] {
            mostFrames = std::max(mostFrames, s().pusher()->backlogFrames());
            mostBytes = std::max(mostBytes, s().pusher()->backlogBytes());
        });
        turn.start(0);
        // Versions 11 to 100010, alternating a hundred reservations of c101 to c200 with a hundred
        // cancels.
        relay.queueBurst(Channel, QStringLiteral("reserve-event"), seatPasses(11, Frames));

        static const QRegularExpression fellBehind(
            QStringLiteral("^R 실시간 이벤트가 처리할 수 있는 것보다 빨리 와서 연결을 다시 맺습니다. \\(대기 \\d+개\\)$"));
        const auto saidFellBehind = [&] { return logLines(s()).filter(fellBehind).size(); };
        // Long timeouts because 100,000 frames take a while to pile up.
        QTRY_COMPARE_WITH_TIMEOUT(s().pusher()->connectionState(), QStringLiteral("reconnecting"), 60000);
        // Checked twice: once here, and again after the reload to show the reconnect did not
        // repeat.
        QCOMPARE(saidFellBehind(), 1);
        clock->advance(1s); // the first back-off
        QTRY_COMPARE_WITH_TIMEOUT(s().clientState(), ClientState::done, 30000);
        turn.stop();

        qInfo("at most %lld frames (%lld bytes) waited", qint64(mostFrames), mostBytes);
        QVERIFY(mostFrames <= bounds.maxBacklogFrames);
        QVERIFY(mostBytes <= bounds.maxBacklogBytes);
        QCOMPARE(saidFellBehind(), 1);
        QCOMPARE(relay.subscribers(Channel), 1);
        int connections = 0;
        // The connection count is read on the relay's own thread through call().
        relay.call([&] { connections = relay.relay().connectionCount(); });
        // Two connections: the first one, plus the single reconnect.
        QCOMPARE(connections, 2);
        QCOMPARE(fake().count("GET", m_snapshotPath), 1);
        QCOMPARE(seatsOf(s()), QStringLiteral("a101=Alex b203=김민수"));
        QCOMPARE(s().version(), 10 + Frames);
        const QStringList lines = logLines(s());
        const qsizetype at = lines.indexOf(fellBehind);
        // Everything after the fell-behind line is exactly one offline, resubscribe and reload
        // sequence.
        QCOMPARE(lines.mid(at + 1), (QStringList{"R 오프라인", "W 채널에 연결됨", "W 데이터 불러오기 성공"}));
    }

    // A version that never comes keeps the updates after it waiting, never more than the bound (10,000):
    // one past it, they are dropped, the client says so and reads the day afresh, and the map is the
    // snapshot's.
    void updatesWaitingForAMissingVersionAreBounded()
    {
        // The numbers below depend on this bound.
        QCOMPARE(ReserveService::MaxQueuedUpdates, 10000);
        openDay();
        fake().clearRequests();
        // last is 10012. Versions 12 to 10012 are 10001 updates, one more than the bound, all
        // waiting for the missing 11.
        const qint64 last = 12 + ReserveService::MaxQueuedUpdates; // version 11 never comes
        serveSnapshot(last, QStringLiteral("a101=Alex b203=김민수"));
        qsizetype most = 0;
        QTimer turn;
        // Samples the queue size on every event-loop turn, to show it never passes the bound.
        connect(&turn, &QTimer::timeout, this, [&] { most = std::max(most, s().reserveUpdateQueue().size()); });
        turn.start(0);
        // seatPasses(12, 10001) yields versions 12 through 10012, sent in order on the open
        // connection.
        for (const QJsonObject &event : seatPasses(12, last - 11))
            m_relay->sendEvent(Channel, QStringLiteral("reserve-event"), event);
        // The version reaches `last` only through the reload, since 11 never arrives.
        QTRY_COMPARE_WITH_TIMEOUT(s().version(), last, 60000);
        QTRY_COMPARE(s().clientState(), ClientState::done);
        turn.stop();

        QVERIFY(most <= ReserveService::MaxQueuedUpdates);
        QCOMPARE(fake().count("GET", m_snapshotPath), 1);
        QCOMPARE(seatsOf(s()), QStringLiteral("a101=Alex b203=김민수"));
        QVERIFY(s().reserveUpdateQueue().isEmpty());
        // Dropping the queue also clears the version conflict that was waiting for 11.
        QVERIFY(!s().hasVersionConflict());
        const QStringList lines = logLines(s());
        // The count in the line is MaxQueuedUpdates + 1, i.e. 10001 dropped.
        const qsizetype at = lines.indexOf(QStringLiteral("Y 대기 중인 업데이트가 너무 많아 %1개를 버리고 데이터를 다시 불러옵니다.")
                                               .arg(ReserveService::MaxQueuedUpdates + 1));
        QVERIFY(at >= 0);
        // No event is applied after the drop, and no reconnect happens: only the reload succeeds.
        QCOMPARE(lines.mid(at + 1), (QStringList{"W 데이터 불러오기 성공"}));
    }

    // A 4004 close ends the connection without any retry.
    void staysDisconnectedAfter4004()
    {
        openDay();
        const qsizetype from = s().logs().size();

        m_relay->closeConnections(4004, QStringLiteral("Over capacity"));
        QTRY_COMPARE(s().clientState(), ClientState::offline);
        QCOMPARE(s().connectionState(), QStringLiteral("disconnected"));
        // A client that meant to come back would be "reconnecting" by now.
        QCOMPARE(s().pusher()->connectionState(), QStringLiteral("disconnected"));
        QCOMPARE(logLines(s(), from), (QStringList{"R 오류: (4004) Over capacity", "R 오프라인"}));
    }

    // The connection moves the state on while a slow snapshot is out; its failure still shows and ends
    // the loading, and the next subscription fetches again.
    void failedSnapshotAfterA4001Close()
    {
        openDay();
        fake().clearRequests();
        const qsizetype from = s().logs().size();
        // A 500 delayed by 300 ms keeps the request outstanding while the 4001 close arrives.
        ScriptedAnswer failing = ScriptedAnswer::json(500, QJsonObject{{"message", "busy"}});
        failing.delayMs = 300;
        fake().setAnswer("GET", m_snapshotPath, failing);

        // Loading is set by hand, as the page would; the failed fetch must still clear it.
        s().setIsLoading(true);
        s().setDate(m_now);
        s().connectReserveChannel();
        QTRY_COMPARE(fake().count("GET", m_snapshotPath), 1);
        // Sent only once the GET is known to be out, so the close overtakes the failing answer.
        m_relay->closeConnections(4001, QStringLiteral("Application disabled"));
        QTRY_COMPARE(s().clientState(), ClientState::offline);

        QTRY_VERIFY(!s().isLoading());
        const QStringList lines = logLines(s(), from);
        // Exactly one failure line, even though the connection state moved on while the request
        // was out.
        QCOMPARE(lines.filter(QRegularExpression("^R 데이터 불러오기 실패: ")).size(), 1);
        QCOMPARE(s().clientState(), ClientState::offline);

        // A successful answer for the retry, at version 10 with one seat.
        fake().setAnswer("GET", m_snapshotPath,
                         ScriptedAnswer::json(200, snapshotJson(10, "a106=홍길동", m_now.addSecs(-60),
                                                                m_now.addSecs(600), true, true)));
        // The 4001 close left the client offline, so it is connected and subscribed again by hand.
        s().connectRealtime();
        s().connectReserveChannel();
        QTRY_COMPARE(s().clientState(), ClientState::done);
        // A second GET proves the new subscription fetched again rather than reusing the failed
        // load.
        QCOMPARE(fake().count("GET", m_snapshotPath), 2);
        QCOMPARE(seatsOf(s()), QStringLiteral("a106=홍길동"));
    }

    void refusedSubscriptionIsLoggedAndLoadsNothing()
    {
        // Refusing is set before the service exists, so its very first subscription is refused.
        m_relay->refuseSubscriptions(Channel, 4009, QStringLiteral("Connection not authorized"));
        fake().setAnswer("GET", m_snapshotPath,
                         ScriptedAnswer::json(200, snapshotJson(10, "a106=홍길동", m_now.addSecs(-60),
                                                                m_now.addSecs(600), true, true)));
        PusherClient::Options relay;
        relay.key = QStringLiteral("testkey");
        relay.host = m_relay->host();
        relay.extraCaCertificates = m_relay->caCertificatePath();
        // The day is chosen here the same way openDay does, minus the wait for the loaded state.
        m_service = std::make_unique<ReserveService>(relay, [this] { return m_now; });
        s().connectRealtime();
        s().setSelectedDate(Day);
        s().setDate(m_now);
        s().connectReserveChannel();

        QTRY_VERIFY(logLines(s()).contains(QStringLiteral("R 오류: (4009) Connection not authorized")));
        // Accepting again afterwards shows the client does not retry the subscription by itself.
        m_relay->acceptSubscriptions(Channel);
        // Connected, but the channel never confirmed: the day is not loaded and nothing says it was.
        QCOMPARE(s().connectionState(), QStringLiteral("connected"));
        QCOMPARE(s().clientState(), ClientState::connecting);
        QVERIFY(!logLines(s()).contains(QStringLiteral("W 채널에 연결됨")));
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(fake().count("GET", m_snapshotPath), 0);
        QCOMPARE(m_relay->subscriberCount(Channel), 0);
    }

    // Choosing the same day again on a live connection must not subscribe twice or handle an event
    // twice.
    void choosingADayAgainHandlesEachEventOnce()
    {
        openDay();
        fake().clearRequests();
        const qsizetype from = s().logs().size();

        // Same connection, new subscription request for the same day.
        s().setDate(m_now);
        s().connectReserveChannel();
        QTRY_COMPARE(s().clientState(), ClientState::done);
        QCOMPARE(fake().count("GET", m_snapshotPath), 1);
        // Still one subscriber, so the channel was not joined a second time.
        QCOMPARE(m_relay->subscriberCount(Channel), 1);

        m_relay->sendEvent(Channel, QStringLiteral("reserve-event"),
                           reserveEvent({{"user", userJson(alex)}, {"version", 11}, {"seat", "a101"}}));
        settle();
        // The event line appears once, after exactly one subscription and one load.
        QCOMPARE(logLines(s(), from), (QStringList{"W 채널에 연결됨", "W 데이터 불러오기 성공",
                                                   "W Alex이(가) a101로 신청했습니다. (버전 11)"}));
    }
};

// Runs the tests under QCoreApplication; no GUI is created.
QTEST_GUILESS_MAIN(TestReserveRealtime)
#include "TestReserveRealtime.moc"
