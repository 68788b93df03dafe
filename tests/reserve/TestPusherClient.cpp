// The realtime client against the local fake relay: connection states, subscriptions, dispatch,
// keep-alive and the relay's close codes. Its timers run on a clock the tests move by hand.

#include "client/BuildConfig.h"
#include "reserve/PusherClient.h"
#include "support/FakeRealtimeServer.h"
#include "support/HttpAnswerRelay.h"
#include "support/ManualRelayClock.h"
#include "support/RelaySentinel.h"
#include "support/ResidentMemory.h"
#include "support/TestCertificates.h"
#include "support/ThreadedRelay.h"
#include "support/WaitUntil.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

constexpr qint64 MiB = 1024 * 1024;

namespace {

const QString Channel = QStringLiteral("reserve-channel");
const QString OtherChannel = QStringLiteral("other-channel");
const QString None = QStringLiteral("<none>");

// Everything a client reported, in order.
struct Reports {
    QStringList states; // the new state of each change
    QStringList subscribed;
    QList<QPair<std::optional<int>, QString>> errors;
    QStringList debug;

    void watch(PusherClient &client)
    {
        QObject::connect(&client, &PusherClient::connectionStateChanged, &client,
                         [this](const QString &, const QString &state) { states.append(state); });
        QObject::connect(&client, &PusherClient::subscribed, &client,
                         [this](const QString &channel) { subscribed.append(channel); });
        QObject::connect(&client, &PusherClient::errorReceived, &client,
                         [this](std::optional<int> code, const QString &message) {
                             errors.append({code, message});
                         });
        QObject::connect(&client, &PusherClient::debugMessage, &client,
                         [this](const QString &text) { debug.append(text); });
    }

    // Connection attempts: each opening of a websocket announces itself at once.
    int attempts() const
    {
        return int(std::count_if(debug.cbegin(), debug.cend(),
                                 [](const QString &line) { return line.startsWith(QStringLiteral("connecting to ")); }));
    }

    // The delays announced by "reconnecting in <n> ms", in order.
    QList<int> announcedDelays() const
    {
        static const QRegularExpression pattern(QStringLiteral("^reconnecting in (\\d+) ms$"));
        QList<int> delays;
        for (const QString &line : debug) {
            const auto match = pattern.match(line);
            if (match.hasMatch())
                delays.append(match.captured(1).toInt());
        }
        return delays;
    }
};

// Event data with a character of several bytes, which a cut into frames may split.
const QString EventData = QStringLiteral("{\"seat\":\"a101\",\"name\":\"홍길동\"}");

QJsonObject frame(const QString &event, const QString &channel,
                  const QJsonValue &data = QJsonValue::Undefined)
{
    QJsonObject f;
    if (!event.isEmpty())
        f.insert(QStringLiteral("event"), event);
    if (!channel.isEmpty())
        f.insert(QStringLiteral("channel"), channel);
    if (!data.isUndefined())
        f.insert(QStringLiteral("data"), data);
    return f;
}

} // namespace

class TestPusherClient : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeRealtimeServer> m_fake;
    std::shared_ptr<ManualRelayClock> m_clock;
    std::unique_ptr<PusherClient> m_client;
    Reports m_reports;

    PusherClient::Options options() const
    {
        PusherClient::Options o;
        o.key = QStringLiteral("testkey");
        o.cluster = QStringLiteral("ap3");
        o.host = m_fake->host();
        o.extraCaCertificates = TestCertificates::caCertificatePath();
        o.backoffBase = 20ms;
        o.backoffCap = 200ms;
        o.clock = m_clock;
        return o;
    }

    PusherClient &makeClient(const PusherClient::Options &o)
    {
        m_client = std::make_unique<PusherClient>(o);
        m_reports = {};
        m_reports.watch(*m_client);
        return *m_client;
    }

    // Connects with the channel subscribed and waits for the relay to confirm it.
    bool connectSubscribed(PusherClient &client)
    {
        client.subscribe(Channel);
        client.connectToRelay();
        return waitUntil([&] { return m_reports.subscribed.size() == 1; });
    }

    QJsonObject lastReceived(const QString &event) const
    {
        const auto frames = m_fake->receivedFrames();
        for (auto it = frames.crbegin(); it != frames.crend(); ++it) {
            if (it->value(QStringLiteral("event")).toString() == event)
                return *it;
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_shared<ManualRelayClock>();
        m_fake = std::make_unique<FakeRealtimeServer>();
        QVERIFY(m_fake->start());
    }
    void cleanup()
    {
        m_client.reset();
        m_fake.reset();
        m_clock.reset();
    }

    void relayUrl_data()
    {
        QTest::addColumn<QString>("realtimeHost");
        QTest::addColumn<QString>("expected");
        const QString query =
            QStringLiteral("?protocol=7&client=zarnapp&version=") + QStringLiteral(ZARNAPP_VERSION);
        QTest::newRow("cluster") << ""
                                 << "wss://ws-ap3.pusher.com/app/0123456789abcdef0123" + query;
        QTest::newRow("host override") << "localhost:4443"
                                       << "wss://localhost:4443/app/0123456789abcdef0123" + query;
    }
    void relayUrl()
    {
        QFETCH(QString, realtimeHost);
        BuildConfig config;
        config.realtimeKey = QStringLiteral("0123456789abcdef0123");
        config.realtimeCluster = QStringLiteral("ap3");
        config.realtimeHost = realtimeHost;
        BuildConfig::install(config);
        const PusherClient client(PusherClient::Options::fromBuildConfig());
        QTEST(client.relayUrl().toString(QUrl::FullyEncoded), "expected");
    }

    void connectedOnlyAfterConnectionEstablished()
    {
        m_fake->setEstablishOnConnect(false);
        PusherClient &client = makeClient(options());
        client.subscribe(Channel); // before connecting: remembered
        client.connectToRelay();
        QCOMPARE(client.connectionState(), QStringLiteral("connecting"));
        WAIT_COMPARE(m_fake->openConnectionCount(), 1);

        // An answered ping shows the client reads this connection, and has sent all it was about to send;
        // it is still not established.
        QVERIFY(RelaySentinel::flush(*m_fake));
        QCOMPARE(m_fake->countReceived(QStringLiteral("pusher:pong")), 1);
        QCOMPARE(lastReceived(QStringLiteral("pusher:pong")).value(QStringLiteral("data")), QJsonObject());
        QCOMPARE(client.connectionState(), QStringLiteral("connecting"));
        QCOMPARE(m_fake->countReceived(QStringLiteral("pusher:subscribe")), 0);
        QVERIFY(!client.socketId());

        m_fake->establishPending();
        WAIT_COMPARE(client.connectionState(), QStringLiteral("connected"));
        QCOMPARE(m_reports.states, QStringList({"connecting", "connected"}));
        QCOMPARE(client.socketId(), QStringLiteral("1.4242"));
        WAIT_COMPARE(m_reports.subscribed, QStringList{Channel});
        QCOMPARE(m_fake->countReceived(QStringLiteral("pusher:subscribe")), 1);
        // A public channel: the channel name and nothing else (no "auth").
        QCOMPARE(lastReceived(QStringLiteral("pusher:subscribe")).value(QStringLiteral("data")),
                 QJsonObject({{QStringLiteral("channel"), Channel}}));

        const QUrl url = m_fake->requestUrls().value(0);
        QCOMPARE(url.path(), QStringLiteral("/app/testkey"));
        QCOMPARE(url.query(),
                 QStringLiteral("protocol=7&client=zarnapp&version=") + QStringLiteral(ZARNAPP_VERSION));
    }

    void closeCodes_data()
    {
        QTest::addColumn<int>("code"); // 0: the connection is cut without a close frame
        QTest::addColumn<int>("backoffMs");
        QTest::addColumn<int>("delayMs"); // before the next attempt; -1: never again
        QTest::newRow("4000 never") << 4000 << 20 << -1;
        QTest::newRow("4004 never") << 4004 << 20 << -1;
        QTest::newRow("4099 never") << 4099 << 20 << -1;
        QTest::newRow("4100 after at least 1 s") << 4100 << 20 << 1000;
        QTest::newRow("4199 after the back-off when longer") << 4199 << 1500 << 1500;
        // A back-off of a minute stands by: these must not wait for it.
        QTest::newRow("4200 at once") << 4200 << 60000 << 0;
        QTest::newRow("4299 at once") << 4299 << 60000 << 0;
        QTest::newRow("4300 after back-off") << 4300 << 20 << 20;
        QTest::newRow("1001 after back-off") << 1001 << 20 << 20;
        QTest::newRow("cut after back-off") << 0 << 20 << 20;
    }
    void closeCodes()
    {
        QFETCH(int, code);
        QFETCH(int, backoffMs);
        QFETCH(int, delayMs);
        auto o = options();
        o.backoffBase = std::chrono::milliseconds(backoffMs);
        o.backoffCap = o.backoffBase * 10;
        PusherClient &client = makeClient(o);
        QVERIFY(connectSubscribed(client));
        m_reports.states.clear();

        const QString reason = QStringLiteral("closed by the test");
        if (code)
            m_fake->closeConnections(code, reason, code >= 4000);
        else
            m_fake->dropConnections();

        if (delayMs >= 0) {
            WAIT_COMPARE(client.connectionState(), QStringLiteral("reconnecting"));
            QCOMPARE(m_reports.announcedDelays(), QList<int>{delayMs});
            QCOMPARE(m_clock->pending(), QList<std::chrono::milliseconds>{std::chrono::milliseconds(delayMs)});
            if (delayMs > 0) {
                // Not a millisecond early.
                m_clock->advance(std::chrono::milliseconds(delayMs - 1));
                QCOMPARE(m_reports.attempts(), 1);
            }
            m_clock->advance(delayMs > 0 ? 1ms : 0ms);
            QCOMPARE(m_reports.attempts(), 2);
            WAIT_COMPARE(m_fake->connectionCount(), 2);
            WAIT_COMPARE(client.connectionState(), QStringLiteral("connected"));
            QCOMPARE(m_reports.states, QStringList({"disconnected", "reconnecting", "connected"}));
            // Subscribed again on the new connection, and confirmed again.
            WAIT_COMPARE(m_reports.subscribed, QStringList({Channel, Channel}));
            QCOMPARE(m_fake->subscriberCount(Channel), 1);
        } else {
            WAIT_COMPARE(client.connectionState(), QStringLiteral("disconnected"));
            // Nothing is left to fire: an hour later there has still been no second attempt.
            QCOMPARE(m_clock->pending(), QList<std::chrono::milliseconds>());
            m_clock->advance(1h);
            QCOMPARE(m_reports.attempts(), 1);
            QCOMPARE(m_fake->connectionCount(), 1);
            QCOMPARE(m_reports.states, QStringList{"disconnected"});
        }
        if (code >= 4000) {
            // The relay's own announcement of the close, with its code.
            QCOMPARE(m_reports.errors.size(), 1);
            QCOMPARE(m_reports.errors.at(0).first, std::optional<int>(code));
            QCOMPARE(m_reports.errors.at(0).second, reason);
        }
        if (code) {
            const QString number = QString::number(code);
            QVERIFY(std::any_of(m_reports.debug.cbegin(), m_reports.debug.cend(),
                                [&](const QString &line) { return line.contains(number); }));
        }
    }

    void unansweredPingReconnects_data()
    {
        QTest::addColumn<bool>("answerPings");
        QTest::newRow("pongs answered") << true;
        QTest::newRow("pongs withheld") << false;
    }
    void unansweredPingReconnects()
    {
        QFETCH(bool, answerPings);
        m_fake->setAnswerPings(answerPings);
        auto o = options();
        o.activityTimeout = 100ms;
        o.pongTimeout = 300ms;
        PusherClient &client = makeClient(o);
        QVERIFY(connectSubscribed(client));
        // Every frame from the relay counts as activity: quiet now, it waits for one timeout.
        QCOMPARE(m_clock->pending(), QList<std::chrono::milliseconds>{100ms});

        if (answerPings) {
            // Five pings take longer than one pong timeout, so a client that ignored pongs would drop.
            for (int ping = 1; ping <= 5; ++ping) {
                m_clock->advance(100ms);
                WAIT_COMPARE(m_fake->countReceived(QStringLiteral("pusher:ping")), ping);
                // The pong is back: the wait for it is over and the next quiet spell begins.
                WAIT_COMPARE(m_clock->pending(), QList<std::chrono::milliseconds>{100ms});
            }
            QCOMPARE(m_reports.attempts(), 1);
            QCOMPARE(m_fake->connectionCount(), 1);
            QCOMPARE(m_reports.states, QStringList({"connecting", "connected"}));
        } else {
            m_clock->advance(100ms);
            WAIT_COMPARE(m_fake->countReceived(QStringLiteral("pusher:ping")), 1);
            QCOMPARE(m_clock->pending(), QList<std::chrono::milliseconds>{300ms});
            m_clock->advance(299ms);
            QCOMPARE(client.connectionState(), QStringLiteral("connected"));
            m_clock->advance(1ms);
            QCOMPARE(m_reports.states, QStringList({"connecting", "connected", "disconnected", "reconnecting"}));
            QCOMPARE(m_reports.announcedDelays(), QList<int>{20});
            m_clock->advance(20ms);
            WAIT_COMPARE(m_fake->connectionCount(), 2);
            WAIT_COMPARE(client.connectionState(), QStringLiteral("connected"));
            QCOMPARE(m_reports.states,
                     QStringList({"connecting", "connected", "disconnected", "reconnecting", "connected"}));
            WAIT_COMPARE(m_reports.subscribed.size(), 2);
        }
        QCOMPARE(lastReceived(QStringLiteral("pusher:ping")).value(QStringLiteral("data")), QJsonObject());
    }

    void activityTimeoutComesFromTheRelay()
    {
        // Without an override the client pings after the relay's 1 s, not after its own 120 s.
        m_fake->setActivityTimeout(1);
        PusherClient &client = makeClient(options());
        QVERIFY(connectSubscribed(client));
        QCOMPARE(m_clock->pending(), QList<std::chrono::milliseconds>{1000ms});
        m_clock->advance(999ms);
        QCOMPARE(m_clock->pending(), QList<std::chrono::milliseconds>{1ms});
        m_clock->advance(1ms);
        // The ping waits for its pong for the default 30 s.
        QCOMPARE(m_clock->pending(), QList<std::chrono::milliseconds>{30s});
        WAIT_COMPARE(m_fake->countReceived(QStringLiteral("pusher:ping")), 1);
    }

    void handshakeThatHangsIsGivenUp()
    {
        // The relay accepts the websocket but never establishes the connection.
        m_fake->setEstablishOnConnect(false);
        auto o = options();
        o.activityTimeout = 100ms;
        o.pongTimeout = 300ms;
        PusherClient &client = makeClient(o);
        client.connectToRelay();
        WAIT_COMPARE(m_fake->openConnectionCount(), 1);
        m_clock->advance(400ms);
        QCOMPARE(m_reports.states, QStringList({"connecting", "disconnected", "reconnecting"}));
        QCOMPARE(m_reports.announcedDelays(), QList<int>{20});
        WAIT_COMPARE(m_fake->openConnectionCount(), 0);
    }

    // Something answers the upgrade with an HTTP status of its own and keeps the connection open: that
    // attempt ends at once, and the client tries again after its back-off.
    void upgradeAnsweredWithAnotherStatusIsGivenUp_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("403") << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        const QByteArray page = "<html><body>Sign in to the network</body></html>";
        QTest::newRow("200 with a page") << "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                                QByteArray::number(page.size()) + "\r\n\r\n" + page;
    }
    void upgradeAnsweredWithAnotherStatusIsGivenUp()
    {
        QFETCH(QByteArray, answer);
        HttpAnswerRelay relay(answer);
        QVERIFY(relay.start());
        auto o = options();
        o.host = relay.host();
        PusherClient &client = makeClient(o);
        client.connectToRelay();
        WAIT_COMPARE(relay.answered(), 1);
        WAIT_COMPARE(m_reports.states, QStringList({"connecting", "disconnected", "reconnecting"}));
        QCOMPARE(m_reports.announcedDelays(), QList<int>{20});
        // Only the back-off waits; no timer of the dropped connection is left.
        QCOMPARE(m_clock->pending(), QList<std::chrono::milliseconds>{20ms});
        WAIT_COMPARE(relay.openConnectionCount(), 0);

        m_clock->advance(20ms);
        WAIT_COMPARE(relay.answered(), 2);
        WAIT_COMPARE(m_reports.announcedDelays(), (QList<int>{20, 40}));
        QCOMPARE(relay.connectionCount(), 2);
        WAIT_COMPARE(relay.openConnectionCount(), 0);
        QCOMPARE(client.connectionState(), QStringLiteral("reconnecting"));
    }

    // The relay's number is read without overflow: a huge one gives the longest interval, never a
    // wrapped one that would ping without pause.
    void activityTimeoutIsClamped_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("expectedMs");
        QTest::newRow("2^63-1") << std::numeric_limits<qint64>::max() << qint64(120000);
        QTest::newRow("wraps to a few ms when multiplied") << qint64(2066035336255469781)
                                                            << qint64(120000);
        QTest::newRow("above the cap") << qint64(121) << qint64(120000);
        QTest::newRow("negative") << qint64(-5) << qint64(120000);
        QTest::newRow("zero") << qint64(0) << qint64(120000);
        QTest::newRow("relay's own") << qint64(30) << qint64(30000);
    }
    void activityTimeoutIsClamped()
    {
        QFETCH(qint64, seconds);
        QFETCH(qint64, expectedMs);
        m_fake->setActivityTimeout(seconds);
        PusherClient &client = makeClient(options());
        QVERIFY(connectSubscribed(client));
        QCOMPARE(qint64(client.activityTimeout().count()), expectedMs);
        QVERIFY(RelaySentinel::flush(*m_fake));
        QCOMPARE(m_fake->countReceived(QStringLiteral("pusher:ping")), 0);
    }

    void backoffGrowsToItsCapAndStartsOver()
    {
        auto o = options();
        o.backoffBase = 20ms;
        o.backoffCap = 100ms;
        PusherClient &client = makeClient(o);
        QVERIFY(connectSubscribed(client));
        const quint16 port = m_fake->port();

        m_fake->stop(); // every attempt now fails
        const QList<int> expected{20, 40, 80, 100, 100, 100};
        for (qsizetype i = 0; i < expected.size(); ++i) {
            if (i > 0)
                m_clock->advance(std::chrono::milliseconds(expected.at(i - 1)));
            WAIT_COMPARE(m_reports.announcedDelays().size(), i + 1);
            QCOMPARE(m_reports.announcedDelays().last(), expected.at(i));
            QCOMPARE(m_clock->pending(), QList<std::chrono::milliseconds>{std::chrono::milliseconds(expected.at(i))});
        }

        QVERIFY(m_fake->start(port));
        m_clock->advance(100ms);
        WAIT_COMPARE(client.connectionState(), QStringLiteral("connected"));
        // Only a connection that lasts starts the back-off over.
        m_clock->advance(o.steadyAfter);
        m_reports.debug.clear();
        m_fake->dropConnections();
        WAIT_VERIFY(!m_reports.announcedDelays().isEmpty());
        QCOMPARE(m_reports.announcedDelays().first(), 20);
    }

    // The relay sends more than any event could be: the client closes the connection (1009) rather than
    // gather it, says so in one line, and reconnects after its back-off. The test process holds the fake
    // relay too, which streams its frames as they are taken, so its resident size shows the client's.
    void oversizedMessageClosesAndReconnects_data()
    {
        QTest::addColumn<qint64>("frameBytes");
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("finished");
        QTest::newRow("one frame over the limit") << 2 * MiB << 1 << true;
        QTest::newRow("a message over the limit in smaller frames") << MiB / 2 << 4 << true;
        QTest::newRow("a fragmented message that never ends") << MiB << 192 << false;
    }
    void oversizedMessageClosesAndReconnects()
    {
        QFETCH(qint64, frameBytes);
        QFETCH(int, frames);
        QFETCH(bool, finished);
        PusherClient &client = makeClient(options());
        QList<PusherEvent> received;
        client.bind(Channel, QStringLiteral("big"), [&](const PusherEvent &e) { received.append(e); });
        client.bind(Channel, QStringLiteral("sentinel"), [&](const PusherEvent &e) { received.append(e); });
        QVERIFY(connectSubscribed(client));
        m_reports.debug.clear();
        m_reports.states.clear();
        const qint64 before = residentBytes();

        m_fake->streamTextMessage(frameBytes, frames, finished);
        WAIT_COMPARE(client.connectionState(), QStringLiteral("reconnecting"));
        QCOMPARE(m_reports.states, QStringList({"disconnected", "reconnecting"}));
        const QStringList closes = m_reports.debug.filter(QStringLiteral("connection closed"));
        QCOMPARE(closes.size(), 1);
        // "Too much data" (1009); Qt may name the frames that were still on their way instead (1002).
        static const QRegularExpression closedByClient(QStringLiteral("code (1009|1002)"));
        QVERIFY2(closedByClient.match(closes.at(0)).hasMatch(), qPrintable(closes.at(0)));
        QCOMPARE(m_reports.announcedDelays(), QList<int>{20});
        QVERIFY(m_fake->streamedFrames() < frames || frames < 8);
        QVERIFY2(residentBytes() - before < 64 * MiB,
                 qPrintable(QStringLiteral("grew by %1 MiB").arg((residentBytes() - before) / MiB)));

        m_clock->advance(20ms);
        WAIT_COMPARE(client.connectionState(), QStringLiteral("connected"));
        WAIT_COMPARE(m_reports.subscribed.size(), 2);
        m_fake->sendEvent(Channel, QStringLiteral("sentinel"), {});
        WAIT_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).name, QStringLiteral("sentinel")); // the big one never reached anyone
    }

    // A text that is not UTF-8 makes Qt close the connection (1007); what the relay sent after it, in the
    // same write, comes from a connection being closed and reaches nobody. The client reconnects after its
    // back-off, and the next event (the sentinel) arrives.
    void eventAfterARefusedFrameReachesNobody()
    {
        PusherClient &client = makeClient(options());
        QStringList received;
        client.bind(Channel, QStringLiteral("seat"),
                    [&](const PusherEvent &e) { received.append(e.data.value_or(None)); });
        QVERIFY(connectSubscribed(client));
        const QJsonObject late = frame(QStringLiteral("seat"), Channel, QStringLiteral("after the refused frame"));
        m_fake->sendTextsInOneWrite({QByteArray("\xff\xfe"), QJsonDocument(late).toJson(QJsonDocument::Compact)});
        WAIT_COMPARE(client.connectionState(), QStringLiteral("reconnecting"));
        m_clock->advance(20ms);
        WAIT_COMPARE(m_reports.subscribed.size(), 2);
        m_fake->sendFrame(frame(QStringLiteral("seat"), Channel, QStringLiteral("sentinel")));
        WAIT_COMPARE(received.size(), 1);
        QCOMPARE(received, QStringList{"sentinel"});
        QVERIFY2(!m_reports.debug.filter(QStringLiteral("code 1007")).isEmpty(), qPrintable(m_reports.debug.join('\n')));
    }

    // A relay that closes every connection with 4200 before establishing it: the first reconnect is
    // immediate, the ones after follow the back-off, and an established connection starts over.
    void reconnectNowLoopBacksOff()
    {
        m_fake->setEstablishOnConnect(false);
        connect(m_fake.get(), &FakeRealtimeServer::clientConnected, this,
                [this] { m_fake->closeConnections(4200, QStringLiteral("Reconnect immediately")); });
        auto o = options();
        o.backoffBase = 20ms;
        o.backoffCap = 100ms;
        PusherClient &client = makeClient(o);
        client.subscribe(Channel);
        client.connectToRelay();

        const QList<int> expected{0, 20, 40, 80, 100, 100};
        for (qsizetype i = 0; i < expected.size(); ++i) {
            WAIT_COMPARE(m_reports.announcedDelays().size(), i + 1);
            QCOMPARE(m_reports.announcedDelays().last(), expected.at(i));
            QCOMPARE(m_reports.attempts(), i + 1);
            if (expected.at(i) > 0) {
                // Not a millisecond early.
                m_clock->advance(std::chrono::milliseconds(expected.at(i) - 1));
                QCOMPARE(m_reports.attempts(), i + 1);
            }
            m_clock->advance(expected.at(i) > 0 ? 1ms : 0ms);
        }
        WAIT_COMPARE(m_fake->connectionCount(), int(expected.size()) + 1);
        WAIT_COMPARE(m_reports.announcedDelays().size(), expected.size() + 1);
        QCOMPARE(m_reports.announcedDelays().last(), 100);

        // Once a connection has lasted, the next 4200 is answered at once again.
        disconnect(m_fake.get(), &FakeRealtimeServer::clientConnected, this, nullptr);
        m_fake->setEstablishOnConnect(true);
        m_clock->advance(100ms);
        WAIT_COMPARE(client.connectionState(), QStringLiteral("connected"));
        WAIT_COMPARE(m_reports.subscribed.size(), 1);
        m_clock->advance(o.steadyAfter);
        m_reports.debug.clear();
        m_fake->closeConnections(4200, QStringLiteral("Reconnect immediately"));
        WAIT_COMPARE(m_reports.announcedDelays(), QList<int>{0});
    }

    // A relay that establishes every connection and ends it as soon as the channel is asked for: each
    // such connection counts as a failed attempt, so half a minute brings a handful of connections,
    // not hundreds. Only the first 4200 is answered at once.
    void shortConnectionsBackOff_data()
    {
        QTest::addColumn<int>("code"); // 0: the connection is cut without a close frame
        QTest::addColumn<QList<int>>("delays");
        QTest::newRow("4200") << 4200 << QList<int>{0, 1000, 2000, 4000, 8000, 16000};
        QTest::newRow("4201") << 4201 << QList<int>{0, 1000, 2000, 4000, 8000, 16000};
        QTest::newRow("4100") << 4100 << QList<int>{1000, 2000, 4000, 8000, 16000};
        QTest::newRow("1000") << 1000 << QList<int>{1000, 2000, 4000, 8000, 16000};
        QTest::newRow("cut") << 0 << QList<int>{1000, 2000, 4000, 8000, 16000};
    }
    void shortConnectionsBackOff()
    {
        QFETCH(int, code);
        QFETCH(QList<int>, delays);
        connect(m_fake.get(), &FakeRealtimeServer::frameReceived, this, [this, code](const QJsonObject &f) {
            if (f.value(QStringLiteral("event")).toString() != QStringLiteral("pusher:subscribe"))
                return;
            if (code)
                m_fake->closeConnections(code, QStringLiteral("closed by the test"));
            else
                m_fake->dropConnections();
        });
        auto o = options();
        o.backoffBase = 1s; // the client's own defaults
        o.backoffCap = 30s;
        PusherClient &client = makeClient(o);
        client.subscribe(Channel);
        client.connectToRelay();

        // Each attempt ends and announces its delay; the clock then moves on to the next attempt.
        while (m_clock->now() < 30s && m_reports.attempts() <= 12) {
            WAIT_COMPARE(m_reports.announcedDelays().size(), m_reports.attempts());
            QCOMPARE(m_clock->pending().size(), 1);
            m_clock->advance(std::min(m_clock->pending().first(), 30s - m_clock->now()));
        }
        QCOMPARE(m_reports.announcedDelays(), delays);
        QCOMPARE(m_reports.attempts(), int(delays.size()));
        QCOMPARE(m_fake->connectionCount(), int(delays.size()));
        QCOMPARE(m_fake->countReceived(QStringLiteral("pusher:subscribe")), int(delays.size()));
    }

    // A relay that sends an oversized message on every connection: the back-off keeps growing.
    void oversizedMessageEveryTimeBacksOff()
    {
        PusherClient &client = makeClient(options());
        client.subscribe(Channel);
        client.connectToRelay();
        const QList<int> expected{20, 40, 80, 160, 200, 200};
        for (qsizetype i = 0; i < expected.size(); ++i) {
            WAIT_COMPARE(m_reports.subscribed.size(), i + 1);
            m_fake->streamTextMessage(2 * MiB, 1, true);
            WAIT_COMPARE(m_reports.announcedDelays().size(), i + 1);
            QCOMPARE(m_reports.announcedDelays().last(), expected.at(i));
            m_clock->advance(std::chrono::milliseconds(expected.at(i)));
        }
        WAIT_COMPARE(client.connectionState(), QStringLiteral("connected"));
        QCOMPARE(m_fake->connectionCount(), int(expected.size()) + 1);
    }

    void deliberateDisconnect_data()
    {
        QTest::addColumn<bool>("waitingToReconnect");
        QTest::newRow("while connected") << false;
        QTest::newRow("while waiting to reconnect") << true;
    }
    void deliberateDisconnect()
    {
        QFETCH(bool, waitingToReconnect);
        auto o = options();
        o.backoffBase = 50ms;
        PusherClient &client = makeClient(o);
        QVERIFY(connectSubscribed(client));
        m_reports.states.clear();

        if (waitingToReconnect) {
            m_fake->dropConnections();
            WAIT_COMPARE(client.connectionState(), QStringLiteral("reconnecting"));
            client.disconnectFromRelay();
            QCOMPARE(m_reports.states, QStringList({"disconnected", "reconnecting", "disconnected"}));
        } else {
            client.disconnectFromRelay();
            WAIT_COMPARE(client.connectionState(), QStringLiteral("disconnected"));
            QCOMPARE(m_reports.states, QStringList({"disconnecting", "disconnected"}));
            WAIT_COMPARE(m_fake->openConnectionCount(), 0);
        }
        // Nothing is left to fire: an hour later there has still been no second attempt.
        QCOMPARE(m_clock->pending(), QList<std::chrono::milliseconds>());
        m_clock->advance(1h);
        QCOMPARE(m_reports.attempts(), 1);
        QCOMPARE(m_fake->connectionCount(), 1);
        QCOMPARE(client.connectionState(), QStringLiteral("disconnected"));

        // Connecting again works, with the channel still remembered.
        client.connectToRelay();
        WAIT_COMPARE(client.connectionState(), QStringLiteral("connected"));
        WAIT_COMPARE(m_reports.subscribed.size(), 2);
    }

    void eventReachesCallback_data()
    {
        QTest::addColumn<QJsonObject>("sent");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("data");
        const QString event = QStringLiteral("reserve-event");
        const QString encoded = QStringLiteral("{\"seat\":\"a101\",\"version\":3}");
        QTest::newRow("JSON-encoded data") << frame(event, Channel, encoded) << Channel << encoded;
        QTest::newRow("object data") << frame(event, Channel, QJsonObject{{"seat", "a101"}, {"version", 3}})
                                     << Channel << encoded;
        QTest::newRow("plain text data")
            << frame(event, Channel, QStringLiteral("홍길동")) << Channel << QStringLiteral("홍길동");
        QTest::newRow("no data") << frame(event, Channel) << Channel << None;
        QTest::newRow("null data") << frame(event, Channel, QJsonValue::Null) << Channel << None;
        QTest::newRow("no channel") << frame(event, QString(), QStringLiteral("x")) << None << "x";
    }
    void eventReachesCallback()
    {
        QFETCH(QJsonObject, sent);
        PusherClient &client = makeClient(options());
        QList<PusherEvent> received;
        client.bind(QStringLiteral("reserve-event"), [&](const PusherEvent &e) { received.append(e); });
        QVERIFY(connectSubscribed(client));

        m_fake->sendFrame(sent);
        WAIT_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).name, QStringLiteral("reserve-event"));
        QTEST(received.at(0).channel.value_or(None), "channel");
        QTEST(received.at(0).data.value_or(None), "data");
    }

    // A backlog of 2,000 frames waiting in the connection (the relay sent them all while this thread
    // could not read) is handled over many turns of the event loop, at most 64 frames a turn, with the
    // window's own work (a zero timer, as the window's repaints and input are) running in between; every
    // event arrives once, in the order sent. The backlog (about 140 KB) fits in what one turn reads from
    // the connection, so only the bound by the frame keeps a turn short.
    void backlogIsHandledOverManyTurns()
    {
        constexpr int Frames = 2000;
        constexpr int FramesPerTurn = 64;
        QCOMPARE(PusherClient::FramesPerTurn, FramesPerTurn);
        ThreadedRelay relay;
        QVERIFY(relay.isStarted());
        PusherClient::Options o = options();
        o.host = relay.relay().host();
        o.extraCaCertificates = relay.relay().caCertificatePath();
        PusherClient &client = makeClient(o);
        QList<int> order;
        order.reserve(Frames);
        int sinceTurn = 0;
        client.bind(Channel, QStringLiteral("n"), [&](const PusherEvent &e) {
            order.append(QJsonDocument::fromJson(e.data.value_or(QString()).toUtf8())[QStringLiteral("n")].toInt(-1));
            ++sinceTurn;
        });
        client.subscribe(Channel);
        client.connectToRelay();
        WAIT_COMPARE(relay.subscribers(Channel), 1);
        WAIT_COMPARE(m_reports.subscribed.size(), 1);

        QList<QJsonObject> payloads;
        for (int n = 0; n < Frames; ++n)
            payloads.append(QJsonObject{{QStringLiteral("n"), n}});
        int turns = 0;
        int mostInATurn = 0;
        QTimer turn;
        connect(&turn, &QTimer::timeout, this, [&] {
            mostInATurn = std::max(mostInATurn, sinceTurn);
            turns += sinceTurn > 0;
            sinceTurn = 0;
        });
        turn.start(0);
        // This thread waits while the relay sends everything: the whole backlog is there before the first read.
        relay.queueBurst(Channel, QStringLiteral("n"), payloads);
        QVERIFY(waitUntil([&] { return order.size() >= Frames; }, 60000));
        turn.stop();
        mostInATurn = std::max(mostInATurn, sinceTurn);

        qInfo("%d frames in %d turns, at most %d in one", Frames, turns, mostInATurn);
        QVERIFY2(mostInATurn <= FramesPerTurn, qPrintable(QString::number(mostInATurn)));
        QVERIFY(turns >= Frames / FramesPerTurn);
        QCOMPARE(order.size(), Frames);
        for (int n = 0; n < Frames; ++n) {
            if (order.at(n) != n)
                QFAIL(qPrintable(QStringLiteral("event %1 arrived as the %2th").arg(order.at(n)).arg(n)));
        }
    }

    // Whatever the relay sends that is not an event is dropped with one line saying so; the connection
    // stays, and the next event (the sentinel) still arrives. A message in several frames is one event,
    // delivered once.
    void survivesMalformedMessages_data()
    {
        QTest::addColumn<QString>("as"); // "text", "binary", "frames" or "frames and pings"
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QStringList>("events"); // names delivered, the sentinel's included
        QTest::addColumn<QStringList>("dropped"); // the debug lines of what was dropped

        const QStringList sentinelOnly{"sentinel"};
        const QStringList notAnObject{"ignored a frame that is not a JSON object"};
        const QByteArray event = QJsonDocument(frame(QStringLiteral("reserve-event"), Channel, EventData))
                                     .toJson(QJsonDocument::Compact);
        QTest::newRow("not JSON") << "text" << QByteArray("hello relay") << 1 << sentinelOnly << notAnObject;
        QTest::newRow("cut JSON") << "text" << event.left(event.size() / 2) << 1 << sentinelOnly << notAnObject;
        QTest::newRow("empty text") << "text" << QByteArray() << 1 << sentinelOnly << notAnObject;
        QTest::newRow("JSON array") << "text" << "[" + event + "]" << 1 << sentinelOnly << notAnObject;
        QTest::newRow("JSON text") << "text" << QByteArray("\"reserve-event\"") << 1 << sentinelOnly << notAnObject;
        QTest::newRow("JSON number") << "text" << QByteArray("42") << 1 << sentinelOnly << notAnObject;
        QTest::newRow("no event name")
            << "text" << QJsonDocument(frame(QString(), Channel, EventData)).toJson(QJsonDocument::Compact) << 1
            << sentinelOnly << QStringList{"ignored a frame without an event name"};
        QTest::newRow("binary") << "binary" << event << 1 << sentinelOnly
                                << QStringList{QStringLiteral("ignored a binary message of %1 bytes").arg(event.size())};
        const QStringList both{"reserve-event", "sentinel"};
        QTest::newRow("one event in five frames") << "frames" << event << 5 << both << QStringList{};
        QTest::newRow("one event in five frames, pings between")
            << "frames and pings" << event << 5 << both << QStringList{};
        QVERIFY(!FakeRealtimeServer::cutsInsideACharacter(event, 5));
    }

    void survivesMalformedMessages()
    {
        QFETCH(QString, as);
        QFETCH(QByteArray, message);
        QFETCH(int, frames);
        PusherClient &client = makeClient(options());
        QList<PusherEvent> received;
        // Bound on the channel and connection-wide: a misread frame would show up on either.
        for (const QString &name : {QStringLiteral("reserve-event"), QStringLiteral("sentinel")}) {
            client.bind(Channel, name, [&](const PusherEvent &e) { received.append(e); });
            client.bind(name, [&](const PusherEvent &e) { received.append(e); });
        }
        QVERIFY(connectSubscribed(client));
        m_reports.debug.clear();
        m_reports.states.clear();

        if (as == "text")
            m_fake->sendText(QString::fromUtf8(message));
        else if (as == "binary")
            m_fake->sendBinary(message);
        else
            m_fake->sendFragmentedText(message, frames, as == "frames and pings");
        m_fake->sendEvent(Channel, QStringLiteral("sentinel"), {});
        // Until the sentinel arrives, or the connection changes (which fails below).
        WAIT_VERIFY((!received.isEmpty() && received.constLast().name == QStringLiteral("sentinel")) ||
                    !m_reports.states.isEmpty());

        // Each event once per binding (channel and connection-wide).
        QCOMPARE(received.size() % 2, 0);
        QStringList names;
        for (qsizetype i = 0; i < received.size(); i += 2) {
            QCOMPARE(received.at(i + 1).name, received.at(i).name);
            names.append(received.at(i).name);
        }
        QTEST(names, "events");
        if (names.size() == 2)
            QCOMPARE(received.at(0).data, std::optional<QString>(EventData));
        QTEST(m_reports.debug.filter(QStringLiteral("ignored")), "dropped");
        QCOMPARE(m_reports.states, QStringList());
        QCOMPARE(client.connectionState(), QStringLiteral("connected"));
        QCOMPARE(m_fake->connectionCount(), 1);
    }

    // The protocol lets a message be cut anywhere, but Qt 6.4's websocket loses a text message cut inside
    // a character, and then closes the connection with 1002 at its next frame: a ping between the
    // pieces, or the next message after the one after it. Relays send each event in one frame; the first
    // check shows when a Qt update mends it, the rest what the client does meanwhile: it says why the
    // connection closed, makes it again after the back-off and subscribes the channel again.
    void messageCutInsideACharacter_data()
    {
        QTest::addColumn<bool>("pings");
        QTest::newRow("next messages after it") << false;
        QTest::newRow("pings between its pieces") << true;
    }
    void messageCutInsideACharacter()
    {
        QFETCH(bool, pings);
        PusherClient &client = makeClient(options());
        QStringList received;
        for (const QString &name : {QStringLiteral("reserve-event"), QStringLiteral("sentinel"),
                                    QStringLiteral("later"), QStringLiteral("reconnected")})
            client.bind(Channel, name, [&](const PusherEvent &e) { received.append(e.name); });
        QVERIFY(connectSubscribed(client));
        m_reports.debug.clear();
        m_reports.states.clear();

        const QByteArray event = QJsonDocument(frame(QStringLiteral("reserve-event"), Channel, EventData))
                                     .toJson(QJsonDocument::Compact);
        // The fewest frames of which one starts inside a character of "홍길동".
        int frames = 2;
        while (!FakeRealtimeServer::cutsInsideACharacter(event, frames))
            ++frames;
        m_fake->sendFragmentedText(event, frames, pings);
        m_fake->sendEvent(Channel, QStringLiteral("sentinel"), {});
        WAIT_VERIFY(received.contains(QStringLiteral("sentinel")) || !m_reports.states.isEmpty());
        QEXPECT_FAIL("", "Qt 6.4 drops a text message cut inside a character", Continue);
        QCOMPARE(received, QStringList({"reserve-event", "sentinel"}));

        m_fake->sendEvent(Channel, QStringLiteral("later"), {});
        WAIT_COMPARE(client.connectionState(), QStringLiteral("reconnecting"));
        // Nothing half-read was taken for a message of its own; the close is said once.
        QCOMPARE(m_reports.debug.filter(QStringLiteral("ignored")), QStringList());
        QCOMPARE(m_reports.debug.filter(QStringLiteral("connection closed (code 1002")).size(), 1);
        QCOMPARE(m_reports.announcedDelays(), QList<int>{20});
        m_clock->advance(20ms);
        WAIT_COMPARE(client.connectionState(), QStringLiteral("connected"));
        WAIT_COMPARE(m_reports.subscribed, QStringList({Channel, Channel}));
        QCOMPARE(m_reports.states, QStringList({"disconnected", "reconnecting", "connected"}));
        QCOMPARE(m_fake->connectionCount(), 2);

        // The new connection delivers, once.
        received.clear();
        m_fake->sendEvent(Channel, QStringLiteral("reconnected"), {});
        WAIT_COMPARE(received, QStringList{"reconnected"});
    }

    void bindingAndUnbinding_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("called");
        QTest::newRow("nothing") << "" << QStringList({"channel", "wide", "wide-other", "count=7"});
        QTest::newRow("unbind one") << "unbind" << QStringList({"wide", "wide-other", "count=7"});
        QTest::newRow("unbind all of a name")
            << "unbindAll name" << QStringList({"channel", "wide-other", "count=7"});
        QTest::newRow("unbind all connection-wide") << "unbindAll" << QStringList({"channel", "count=7"});
        QTest::newRow("unbind the channel") << "unbindChannel" << QStringList({"wide", "wide-other"});
        QTest::newRow("unsubscribe") << "unsubscribe" << QStringList();
    }
    void bindingAndUnbinding()
    {
        QFETCH(QString, operation);
        PusherClient &client = makeClient(options());
        client.connectToRelay();
        WAIT_COMPARE(client.connectionState(), QStringLiteral("connected"));
        // Subscribed while connected: sent at once.
        client.subscribe(Channel);
        client.subscribe(OtherChannel);
        WAIT_COMPARE(m_reports.subscribed.size(), 2);

        QStringList called;
        bool sentinel = false;
        const int channelBinding = client.bind(Channel, QStringLiteral("ev"),
                                               [&](const PusherEvent &) { called.append("channel"); });
        client.bind(QStringLiteral("ev"), [&](const PusherEvent &) { called.append("wide"); });
        client.bind(QStringLiteral("other-ev"), [&](const PusherEvent &) { called.append("wide-other"); });
        client.setSubscriptionCountCallback(Channel,
                                            [&](int n) { called.append(QStringLiteral("count=%1").arg(n)); });
        client.bind(OtherChannel, QStringLiteral("sentinel"), [&](const PusherEvent &) { sentinel = true; });

        if (operation == "unbind")
            client.unbind(channelBinding);
        else if (operation == "unbindAll name")
            client.unbindAll(QStringLiteral("ev"));
        else if (operation == "unbindAll")
            client.unbindAll();
        else if (operation == "unbindChannel")
            client.unbindChannel(Channel);
        else if (operation == "unsubscribe")
            client.unsubscribe(Channel);

        // Sent to the connection whatever it subscribed, like frames already in flight.
        m_fake->sendFrame(frame(QStringLiteral("ev"), Channel, QStringLiteral("{}")));
        m_fake->sendFrame(
            frame(QStringLiteral("ev"), QStringLiteral("never-subscribed"), QStringLiteral("{}")));
        m_fake->sendFrame(frame(QStringLiteral("other-ev"), Channel, QStringLiteral("{}")));
        m_fake->sendFrame(frame(QStringLiteral("pusher_internal:subscription_count"), Channel,
                                QStringLiteral("{\"subscription_count\":7}")));
        m_fake->sendFrame(frame(QStringLiteral("sentinel"), OtherChannel, QStringLiteral("{}")));
        WAIT_VERIFY(sentinel); // frames arrive in order: everything before it has been handled

        QTEST(called, "called");
        QVERIFY(RelaySentinel::flush(*m_fake));
        QCOMPARE(m_fake->countReceived(QStringLiteral("pusher:unsubscribe"), Channel),
                 operation == "unsubscribe" ? 1 : 0);
        QCOMPARE(m_fake->subscriberCount(Channel), operation == "unsubscribe" ? 0 : 1);
    }

    void callbacksMayUnbindAndLeave()
    {
        // A callback that leaves its channel stops the remaining callbacks of that event.
        PusherClient &client = makeClient(options());
        QStringList called;
        client.bind(Channel, QStringLiteral("ev"), [&](const PusherEvent &) {
            called.append("first");
            client.unsubscribeAll();
        });
        client.bind(QStringLiteral("ev"), [&](const PusherEvent &) { called.append("second"); });
        QVERIFY(connectSubscribed(client));
        m_fake->sendEvent(Channel, QStringLiteral("ev"), {});
        WAIT_COMPARE(m_fake->countReceived(QStringLiteral("pusher:unsubscribe"), Channel), 1);
        QCOMPARE(called, QStringList{"first"});
        QCOMPARE(client.channels(), QStringList());
    }

    void refusedSubscriptionIsReportedAndAskedForAgain()
    {
        m_fake->refuseSubscriptions(OtherChannel, std::nullopt, QStringLiteral("Invalid signature"));
        PusherClient &client = makeClient(options());
        bool sentinel = false;
        client.bind(Channel, QStringLiteral("sentinel"), [&](const PusherEvent &) { sentinel = true; });
        client.subscribe(OtherChannel);
        QVERIFY(connectSubscribed(client));

        WAIT_COMPARE(m_reports.errors.size(), 1);
        QCOMPARE(m_reports.errors.at(0).first, std::nullopt);
        QCOMPARE(m_reports.errors.at(0).second, QStringLiteral("Invalid signature"));
        // The other channel goes on; the refused one was never confirmed, and the connection stays.
        m_fake->sendEvent(Channel, QStringLiteral("sentinel"), {});
        WAIT_VERIFY(sentinel);
        QCOMPARE(m_reports.subscribed, QStringList{Channel});
        QCOMPARE(client.connectionState(), QStringLiteral("connected"));
        QCOMPARE(m_fake->subscriberCount(OtherChannel), 0);

        // Still wanted: the next connection asks for it again.
        m_fake->dropConnections();
        WAIT_COMPARE(client.connectionState(), QStringLiteral("reconnecting"));
        m_clock->advance(20ms);
        WAIT_COMPARE(m_reports.subscribed, QStringList({Channel, Channel}));
        WAIT_COMPARE(m_reports.errors.size(), 2);
        QCOMPARE(m_fake->countReceived(QStringLiteral("pusher:subscribe"), OtherChannel), 2);
        QCOMPARE(client.channels(), QStringList({OtherChannel, Channel}));
    }

    void relayErrors_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<int>("code"); // -1: none
        QTest::addColumn<QString>("message");
        QTest::newRow("object with code")
            << QJsonValue(QJsonObject{{"message", "Over capacity"}, {"code", 4100}}) << 4100
            << "Over capacity";
        QTest::newRow("null code") << QJsonValue(
                                          QJsonObject{{"message", "Something"}, {"code", QJsonValue::Null}})
                                   << -1 << "Something";
        QTest::newRow("no code") << QJsonValue(QJsonObject{{"message", "Something"}}) << -1 << "Something";
        QTest::newRow("JSON-encoded text")
            << QJsonValue("{\"message\":\"Application is over quota\",\"code\":4004}") << 4004
            << "Application is over quota";
    }
    void relayErrors()
    {
        QFETCH(QJsonValue, data);
        QFETCH(int, code);
        QFETCH(QString, message);
        PusherClient &client = makeClient(options());
        QVERIFY(connectSubscribed(client));
        m_fake->sendFrame(frame(QStringLiteral("pusher:error"), QString(), data));
        WAIT_COMPARE(m_reports.errors.size(), 1);
        QCOMPARE(m_reports.errors.at(0).first, code < 0 ? std::nullopt : std::optional<int>(code));
        QCOMPARE(m_reports.errors.at(0).second, message);
        // An error alone ends nothing; the relay closes the connection when it means to.
        QCOMPARE(client.connectionState(), QStringLiteral("connected"));
    }
};

QTEST_GUILESS_MAIN(TestPusherClient)
#include "TestPusherClient.moc"
