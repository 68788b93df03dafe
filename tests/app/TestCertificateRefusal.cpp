// Every way the app reaches the service refuses a server it cannot trust: the REST client, the realtime
// client and the embedded web view, each against a certificate from an authority nobody trusts and one
// for another host name. Nothing gets past the handshake, so the fakes log no request. A trusted row
// per way shows the same set-up succeeding.

#include "app/WebModule.h"
#include "client/BuildConfig.h"
#include "client/ZARNClient.h"
#include "reserve/PusherClient.h"
#include "support/FakeRealtimeServer.h"
#include "support/ManualRelayClock.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"
#include "support/TestCertificates.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using Identity = TestCertificates::Identity;
Q_DECLARE_METATYPE(Identity)

namespace {

constexpr int engineTimeoutMs = 60000;

enum class Way { Rest, Realtime, WebView };

} // namespace

Q_DECLARE_METATYPE(Way)

class TestCertificateRefusal : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;

    // Points the installed build configuration's service host at `host`; the extra CA stays the test CA.
    void useServiceHost(const QString &host)
    {
        QString error;
        const auto config =
            BuildConfig::loadFile(m_fixture->writeBuildConfig({{QStringLiteral("serviceHost"), host}}), &error);
        QVERIFY2(config, qPrintable(error));
        BuildConfig::install(*config);
    }

    // "ok", "bad:<status>" or "transport:<network error>".
    static QString restOutcome()
    {
        try {
            runTask(ZARNClient::sendRequest(QStringLiteral("GET"), QStringLiteral("probe")));
            return QStringLiteral("ok");
        } catch (const FetcherError &e) {
            return QStringLiteral("bad:%1").arg(e.status());
        } catch (const TransportError &e) {
            return QStringLiteral("transport:%1").arg(int(e.code()));
        }
    }

    void checkRest(Identity identity, bool refused)
    {
        FakeService server;
        server.setIdentity(identity);
        QVERIFY(server.start());
        server.setAnswer("GET", "/api/v1/probe", ScriptedAnswer::json(200, QJsonObject{}));
        useServiceHost(server.host());

        QCOMPARE(restOutcome(), refused ? QStringLiteral("transport:%1").arg(int(QNetworkReply::SslHandshakeFailedError))
                                        : QStringLiteral("ok"));
        QCOMPARE(server.requests().size(), refused ? 0 : 1);
        QCOMPARE(server.connectionCount(), refused ? 0 : 1);
    }

    void checkRealtime(Identity identity, bool refused)
    {
        FakeRealtimeServer relay;
        relay.setIdentity(identity);
        QVERIFY(relay.start());
        PusherClient::Options options;
        options.key = QStringLiteral("testkey");
        options.host = relay.host();
        options.extraCaCertificates = TestCertificates::caCertificatePath();
        // The back-off never runs out: one attempt per row.
        options.clock = std::make_shared<ManualRelayClock>();
        PusherClient client(options);
        QStringList states;
        QStringList debug;
        connect(&client, &PusherClient::connectionStateChanged, &client,
                [&](const QString &, const QString &state) { states << state; });
        connect(&client, &PusherClient::debugMessage, &client, [&](const QString &text) { debug << text; });

        client.connectToRelay();
        if (!refused) {
            WAIT_COMPARE(client.connectionState(), QStringLiteral("connected"));
            QCOMPARE(relay.connectionCount(), 1);
            return;
        }
        // The failed attempt ends in a wait to try again.
        WAIT_COMPARE(client.connectionState(), QStringLiteral("reconnecting"));
        QCOMPARE(states, QStringList({"connecting", "disconnected", "reconnecting"}));
        QVERIFY2(std::any_of(debug.cbegin(), debug.cend(),
                             [](const QString &line) { return line.startsWith(QStringLiteral("TLS errors: ")); }),
                 qPrintable(debug.join(QLatin1Char('\n'))));
        QCOMPARE(relay.connectionCount(), 0);
        QCOMPARE(relay.receivedFrames().size(), 0);
    }

    void checkWebView(Identity identity, bool refused)
    {
        FakeService server;
        server.setIdentity(identity);
        QVERIFY(server.start());
        server.setAnswer("GET", "/page",
                         ScriptedAnswer::raw(200, "<!DOCTYPE html><html><body>page</body></html>",
                                             "text/html; charset=utf-8"));
        useServiceHost(server.host());

        // The page comes from the web library, loaded late as in the app; this test never links the
        // engine, so the engine's view is reached by class name.
        QWidget window;
        QWidget *page = WebModule::pageFactory()(
            EmbeddedPage{QUrl(QStringLiteral("https://%1/page").arg(server.host())), {}, true, std::nullopt}, &window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(page);
        window.show();
        QVERIFY2(WebModule::isLoaded(), qPrintable(WebModule::loadError()));
        const QList<QWidget *> widgets = window.findChildren<QWidget *>();
        const auto view = std::find_if(widgets.begin(), widgets.end(),
                                       [](QWidget *w) { return w->inherits("QWebEngineView"); });
        QVERIFY(view != widgets.end());
        QSignalSpy loads(*view, SIGNAL(loadFinished(bool)));
        QVERIFY(loads.wait(engineTimeoutMs));
        QCOMPARE(loads.first().first().toBool(), !refused);
        QCOMPARE(server.requests().size(), refused ? 0 : 1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        // The web profile's disk storage goes to the test's own folder.
        qputenv("XDG_DATA_HOME", m_fixture->configDir().toUtf8() + "/data");
        qputenv("XDG_CACHE_HOME", m_fixture->configDir().toUtf8() + "/cache");
        QString error;
        QVERIFY2(TestCertificates::ensureAll(&error), qPrintable(error));
    }

    void refusesServersItCannotTrust_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<Identity>("identity");
        QTest::addColumn<bool>("refused");
        const std::pair<Way, const char *> ways[] = {
            {Way::Rest, "REST"}, {Way::Realtime, "realtime"}, {Way::WebView, "web view"}};
        for (const auto &[way, name] : ways) {
            QTest::addRow("%s, trusted", name) << way << Identity::Trusted << false;
            QTest::addRow("%s, unknown CA", name) << way << Identity::UnknownCa << true;
            QTest::addRow("%s, wrong name", name) << way << Identity::WrongName << true;
        }
    }
    void refusesServersItCannotTrust()
    {
        QFETCH(Way, way);
        QFETCH(Identity, identity);
        QFETCH(bool, refused);
        switch (way) {
        case Way::Rest:
            checkRest(identity, refused);
            break;
        case Way::Realtime:
            checkRealtime(identity, refused);
            break;
        case Way::WebView:
            checkWebView(identity, refused);
            break;
        }
    }
};

QTEST_MAIN(TestCertificateRefusal)
#include "TestCertificateRefusal.moc"
