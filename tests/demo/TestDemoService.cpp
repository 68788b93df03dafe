#include <QProcess>
#include <QtTest>

// The demo service as scripts/run-demo starts it.
class TestDemoService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A port it cannot honour (not a number, or one whose next port the realtime relay cannot take) is
    // refused with the way to choose others, never swapped for a random one.
    void refusesAPortItCannotUse_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("not a number") << QStringLiteral("abc");
        QTest::newRow("the last port") << QStringLiteral("65535");
        QTest::newRow("past the last port") << QStringLiteral("70000");
        QTest::newRow("any port") << QStringLiteral("0");
    }
    void refusesAPortItCannotUse()
    {
        QFETCH(QString, port);
        QProcess service;
        service.start(QStringLiteral(DEMO_SERVICE), {QStringLiteral("--port"), port});
        QVERIFY(service.waitForFinished(30000));
        QCOMPARE(service.exitStatus(), QProcess::NormalExit);
        QCOMPARE(service.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(service.readAllStandardError()),
                 QStringLiteral(
                     "demo service: the port must be a number from 1 to 65534, not \"%1\"; choose other "
                     "ports with ZARNAPP_DEMO_PORT=<port> ./scripts/run-demo (it uses <port> and <port>+1)\n")
                     .arg(port));
        QVERIFY(service.readAllStandardOutput().isEmpty()); // it never said it was running
    }
};

QTEST_GUILESS_MAIN(TestDemoService)
#include "TestDemoService.moc"
