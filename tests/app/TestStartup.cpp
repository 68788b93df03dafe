#include "client/BuildConfig.h"
#include "client/FetcherError.h"
#include "client/SettingsStore.h"
#include "client/ZARNClient.h"
#include "support/RequestSentinel.h"
#include "support/RuntimeDir.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>
#include <functional>
#include <optional>

// The program itself, run as a student would run it, against the fake service.
class TestStartup : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // The program's local socket goes here.
    RuntimeDir m_runtime;
    // The running program and what it has written so far, while runAppUntil runs.
    QProcess *m_app = nullptr;
    QString m_console;

    // Everything the running program has written by now.
    QString consoleNow()
    {
        if (m_app)
            m_console += QString::fromUtf8(m_app->readAll());
        return m_console;
    }

    QString appGroupFile() const
    {
        return m_fixture->configDir() + "/config/zarnapp/" + BuildConfig::current().appGroupId + ".json";
    }

    QProcessEnvironment appEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZARNAPP_BUILD_CONFIG", m_fixture->buildConfigPath());
        env.insert("XDG_CONFIG_HOME", m_fixture->configDir() + "/config");
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // No secret store here: the token comes from the settings file.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_fixture->configDir() + "/no-bus");
        // "shown <ns>" on the console once the first window is on screen.
        env.insert("ZARNAPP_REPORT_SHOWN", "1");
        return env;
    }

    static QString programPath() { return qEnvironmentVariable("ZARNAPP_TEST_BINARY_DIR") + "/zarnapp"; }

    // Starts the program and stops it once `done` holds (or after 30 s), running `whileRunning` first;
    // returns its console output.
    QString runAppUntil(const std::function<bool(const QString &console)> &done,
                        const std::function<void()> &whileRunning = {})
    {
        QProcess p;
        p.setProcessEnvironment(appEnvironment());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(programPath(), {});
        if (!p.waitForStarted(10000))
            return QStringLiteral("<did not start>");
        m_app = &p;
        m_console.clear();
        // The fake answers from this thread's event loop, so wait without blocking it.
        QDeadlineTimer deadline(30000);
        while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QTest::qWait(20);
            if (done(consoleNow()))
                break;
        }
        if (whileRunning && p.state() != QProcess::NotRunning)
            whileRunning();
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
        // What the program sent before it ended is recorded now, not in the next test's count.
        flushRequests();
        const QString console = consoleNow();
        m_app = nullptr;
        return console;
    }

    // A second launch, which hands over to the running window and ends; true once the window took it.
    bool handOverToRunningApp()
    {
        QProcess launch;
        launch.setProcessEnvironment(appEnvironment());
        launch.start(programPath(), {});
        // The fake is not involved: the hand-over goes to the window alone, so blocking here is safe.
        return launch.waitForFinished(20000) && launch.exitStatus() == QProcess::NormalExit && launch.exitCode() == 0;
    }

    // What the program sent before it ended has been recorded: the fake has read all that reached it.
    void flushRequests() { QVERIFY(RequestSentinel::flushReceived(m_fixture->service())); }

    void storeToken(const QString &token)
    {
        QDir().mkpath(QFileInfo(appGroupFile()).absolutePath());
        QFile file(appGroupFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"accessToken", token}}).toJson());
    }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }

    void storedTokenLoadsTheUserWithTheSessionHeaders()
    {
        storeToken("stored-token");
        FakeService &fake = m_fixture->service();
        fake.setAnswer("GET", "/api/v1/userinfo", ScriptedAnswer::json(200, QJsonObject{{"name", "홍길동"}}));

        const QString console = runAppUntil([&](const QString &) { return fake.count("GET", "/api/v1/userinfo") == 1; });
        QVERIFY(!console.contains("stored-token"));
        QCOMPARE(fake.count("GET", "/api/v1/userinfo"), 1);
        const RecordedRequest first = *fake.last("GET", "/api/v1/userinfo");
        QCOMPARE(first.header("Authorization"), QByteArray("Bearer stored-token"));
        QCOMPARE(first.header("Client-Version"), QByteArray("macOS " ZARNAPP_VERSION));
        QCOMPARE(first.header("Device-Id").size(), 36);

        runAppUntil([&](const QString &) { return fake.count("GET", "/api/v1/userinfo") == 2; });
        QCOMPARE(fake.count("GET", "/api/v1/userinfo"), 2);
        QCOMPARE(fake.last("GET", "/api/v1/userinfo")->header("Device-Id"), first.header("Device-Id"));
    }

    void noTokenLoadsNoUser()
    {
        storeToken("");
        FakeService &fake = m_fixture->service();
        fake.clearRequests();
        // The launch's update check goes out once the stored session has been restored (here: found
        // absent), so a request for the user record would have come before it.
        fake.setAnswer("GET", "/api/v1/devices/iosversion", ScriptedAnswer::json(200, QJsonObject{{"has_update", false}}));
        QFile::remove(SettingsStore::standard().filePath());
        bool handedOver = false;
        const QString console = runAppUntil(
            [&](const QString &console) {
                return console.contains("shown ") && fake.count("GET", "/api/v1/devices/iosversion") == 1;
            },
            [&] {
                // The session is restored on the turn after the first frame; a second launch answered by
                // the running window comes later still. What the window sent until it ended is read
                // before runAppUntil returns.
                handedOver = handOverToRunningApp();
            });
        QVERIFY2(handedOver, qPrintable(console));
        QCOMPARE(fake.count("GET", "/api/v1/devices/iosversion"), 1);
        QCOMPARE(fake.count("GET", "/api/v1/userinfo"), 0);
    }

    // The first window does not wait for the launch steps (the notification server and the push layer):
    // they begin once it is on screen.
    void launchStepsFollowTheFirstWindow()
    {
        storeToken("");
        const QString console = runAppUntil([](const QString &console) { return console.contains("Permission granted"); });
        const qsizetype shown = console.indexOf("shown ");
        QVERIFY2(shown >= 0 && shown < console.indexOf("Permission granted"), qPrintable(console));
    }

    void expiredSessionPrintsItsStatus()
    {
        storeToken("old");
        m_fixture->service().setAnswer("GET", "/api/v1/userinfo", ScriptedAnswer::json(401, QJsonObject{}));
        const QString console = runAppUntil([](const QString &console) { return console.contains("401"); });
        QVERIFY2(console.contains("401"), qPrintable(console));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "TestStartup.moc"
