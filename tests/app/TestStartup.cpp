#include "client/BuildConfig.h"
#include "support/ServiceFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

// The program itself, run as a student would run it, against the fake service.
class TestStartup : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;

    QString appGroupFile() const
    {
        return m_fixture->configDir() + "/config/zarnapp/" + BuildConfig::current().appGroupId + ".json";
    }

    int runApp(QString *stderrText = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZARNAPP_BUILD_CONFIG", m_fixture->buildConfigPath());
        env.insert("XDG_CONFIG_HOME", m_fixture->configDir() + "/config");
        // No secret store here: the token comes from the settings file.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_fixture->configDir() + "/no-bus");
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("ZARNAPP_TEST_BINARY_DIR") + "/zarnapp", {});
        if (!p.waitForStarted(10000))
            return -100;
        // The fake answers from this thread's event loop, so wait without blocking it.
        QDeadlineTimer deadline(30000);
        while (p.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(20);
        if (p.state() != QProcess::NotRunning)
            return -101;
        if (stderrText)
            *stderrText = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }

    void storedTokenLoadsTheUserWithTheSessionHeaders()
    {
        QDir().mkpath(QFileInfo(appGroupFile()).absolutePath());
        QFile file(appGroupFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"accessToken", "stored-token"}}).toJson());
        file.close();
        FakeService &fake = m_fixture->service();
        fake.setAnswer("GET", "/api/v1/userinfo", ScriptedAnswer::json(200, QJsonObject{{"name", "홍길동"}}));

        QString errors;
        QCOMPARE(runApp(&errors), 0);
        QVERIFY(!errors.contains("stored-token"));
        QCOMPARE(fake.count("GET", "/api/v1/userinfo"), 1);
        const RecordedRequest first = *fake.last("GET", "/api/v1/userinfo");
        QCOMPARE(first.header("Authorization"), QByteArray("Bearer stored-token"));
        QCOMPARE(first.header("Client-Version"), QByteArray("macOS " ZARNAPP_VERSION));
        QCOMPARE(first.header("Device-Id").size(), 36);

        QCOMPARE(runApp(), 0);
        QCOMPARE(fake.count("GET", "/api/v1/userinfo"), 2);
        QCOMPARE(fake.last("GET", "/api/v1/userinfo")->header("Device-Id"), first.header("Device-Id"));
    }

    void noTokenSendsNothing()
    {
        QFile::remove(appGroupFile());
        m_fixture->service().clearRequests();
        QCOMPARE(runApp(), 0);
        QCOMPARE(m_fixture->service().requests().size(), 0);
    }

    void expiredSessionPrintsItsStatus()
    {
        QFile file(appGroupFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"accessToken", "old"}}).toJson());
        file.close();
        m_fixture->service().setAnswer("GET", "/api/v1/userinfo", ScriptedAnswer::json(401, QJsonObject{}));
        QString errors;
        QCOMPARE(runApp(&errors), 1);
        QVERIFY(errors.contains("401"));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "TestStartup.moc"
