/*
 * Checks LinkHandOver::sessionBusMayExist against mixes of DBUS_SESSION_BUS_ADDRESS,
 * XDG_RUNTIME_DIR and DISPLAY, each set in this process's environment just before the call. An
 * explicit address decides alone: a unix:path counts only if something is at the path, while
 * abstract, tcp and escaped addresses count as possible. Without an address, a "bus" entry in the
 * runtime directory or a display is enough.
 */
#include "platform/LinkHandOver.h"

#include <QTemporaryDir>
#include <QtTest>

// When a launch may skip loading the bus libraries: only when libdbus surely finds no session bus.
class TestLinkHandOver : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void sessionBusMayExist_data()
    {
        QVERIFY(m_dir.isValid());
        // A regular file is enough for the rows that expect true, so only something being at the
        // path matters here.
        QFile socketStandIn(m_dir.filePath("bus"));
        QVERIFY(socketStandIn.open(QIODevice::WriteOnly));
        const QString there = m_dir.filePath("bus");
        const QString gone = m_dir.filePath("gone");

        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("runtimeDir");
        QTest::addColumn<QString>("display");
        QTest::addColumn<bool>("mayExist");
        QTest::newRow("path that exists") << "unix:path=" + there << "" << "" << true;
        QTest::newRow("path with guid") << "unix:path=" + there + ",guid=0123" << "" << "" << true;
        // A display is set yet the answer is false: once an address is given, the display fallback
        // is not consulted.
        QTest::newRow("path that is gone") << "unix:path=" + gone << "" << ":0" << false;
        QTest::newRow("gone, then one that exists") << "unix:path=" + gone + ";unix:path=" + there << "" << "" << true;
        QTest::newRow("abstract socket") << "unix:abstract=/tmp/dbus-x" << "" << "" << true;
        QTest::newRow("tcp") << "tcp:host=localhost,port=1" << "" << "" << true;
        // Nothing exists at this path, yet it counts as possible because the address carries a
        // %-escape.
        QTest::newRow("escaped path") << "unix:path=/tmp/a%20b" << "" << "" << true;
        // m_dir already holds "bus", so the runtime directory offers a session bus socket.
        QTest::newRow("no address, runtime bus") << "" << m_dir.path() << "" << true;
        QTest::newRow("no address, no runtime bus, display") << "" << gone << ":0" << true;
        QTest::newRow("nothing at all") << "" << gone << "" << false;
    }

    void sessionBusMayExist()
    {
        QFETCH(QString, address);
        QFETCH(QString, runtimeDir);
        QFETCH(QString, display);
        QFETCH(bool, mayExist);
        const auto set = [](const char *name, const QString &value) {
            // An empty column unsets the variable rather than setting it to an empty string, so
            // rows cannot leak into each other.
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value.toUtf8());
        };
        set("DBUS_SESSION_BUS_ADDRESS", address);
        set("XDG_RUNTIME_DIR", runtimeDir);
        set("DISPLAY", display);
        QCOMPARE(LinkHandOver::sessionBusMayExist(), mayExist);
    }
};

QTEST_GUILESS_MAIN(TestLinkHandOver)
#include "TestLinkHandOver.moc"
