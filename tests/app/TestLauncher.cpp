#include "platform/ClaimLock.h"
#include "platform/LinkHandOver.h"
#include "support/RuntimeDir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDataStream>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>

namespace {

QString program()
{
    return qEnvironmentVariable("ZARNAPP_TEST_BINARY_DIR") + QStringLiteral("/zarnapp");
}

// Which of the window side's libraries a process has mapped (with `withBus`, the D-Bus ones too).
QStringList windowLibrariesOf(qint64 pid, bool withBus = false)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("<maps not readable>")};
    const QByteArray text = maps.readAll();
    QList<QByteArray> names {"libQt6Gui", "libQt6Widgets", "libzarnapp_gui", "libQt6WebEngine"};
    if (withBus)
        names << "libQt6DBus" << "libdbus-1";
    QStringList found;
    for (const QByteArray &name : std::as_const(names)) {
        if (text.contains(name))
            found << QString::fromLatin1(name);
    }
    return found;
}

} // namespace

// The running instance as the bus sees it: takes links and looks at who handed them in.
class BusOwner : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zarn.zarnapp.SingleInstance")
public:
    QStringList links;
    QStringList librariesOfSender;

public Q_SLOTS:
    Q_SCRIPTABLE void HandOver(const QString &, qlonglong, const QStringList &handedOver)
    {
        const uint pid = connection().interface()->servicePid(message().service());
        librariesOfSender = windowLibrariesOf(pid);
        links << (handedOver.isEmpty() ? QStringList {QStringLiteral("<activate>")} : handedOver);
    }
};

// Every connection made to the bus, in the order the bus announces them.
class BusConnections : public QObject {
    Q_OBJECT
public:
    QStringList made;

public Q_SLOTS:
    void nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
    {
        if (name.startsWith(u':') && oldOwner.isEmpty() && !newOwner.isEmpty())
            made << name;
    }
};

// The program's launcher: a later launch hands its link over without loading the window side.
class TestLauncher : public QObject {
    Q_OBJECT
    RuntimeDir m_runtime;

    // What a running window holds for its whole life; the stand-ins below hold it too.
    static std::unique_ptr<ClaimLock> holdRunningLock()
    {
        auto lock = std::make_unique<ClaimLock>(LinkHandOver::runningPathFor(LinkHandOver::defaultServiceName()));
        return lock->tryLock(0) ? std::move(lock) : nullptr;
    }

    QProcessEnvironment environment(bool withBus) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        if (!withBus)
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + m_runtime.filePath("no-bus"));
        return env;
    }

    // Runs the launcher to its end while this thread's event loop keeps answering.
    static int runToEnd(QProcess &process, const QString &path, const QStringList &arguments, QByteArray *errors = nullptr)
    {
        process.start(path, arguments);
        if (!process.waitForStarted(10000))
            return -1;
        QDeadlineTimer deadline(20000);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(10);
        if (errors)
            *errors = process.readAllStandardError();
        return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit ? process.exitCode()
                                                                                                        : -2;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        QVERIFY(QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // Where the launcher will look for the running instance's socket.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void handsOverOnTheBusWithoutWindowLibraries()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        BusOwner owner;
        QVERIFY(bus.registerObject(LinkHandOver::objectPath(), &owner, QDBusConnection::ExportScriptableSlots));
        QVERIFY(bus.registerService(LinkHandOver::defaultServiceName()));
        const auto running = holdRunningLock();
        QVERIFY(running);

        QProcess launch;
        launch.setProcessEnvironment(environment(true));
        QCOMPARE(runToEnd(launch, program(), {QStringLiteral("zarnapp://home"), QStringLiteral("--not-a-link")}), 0);
        QCOMPARE(owner.links, QStringList {QStringLiteral("zarnapp://home")});
        QCOMPARE(owner.librariesOfSender, QStringList {});

        bus.unregisterService(LinkHandOver::defaultServiceName());
        bus.unregisterObject(LinkHandOver::objectPath());
    }

    void handsOverOnTheSocketWithoutWindowLibraries()
    {
        const QString path = LinkHandOver::socketPathFor(LinkHandOver::defaultServiceName());
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(server.listen(path));
        QStringList links, libraries;
        connect(&server, &QLocalServer::newConnection, this, [&] {
            QLocalSocket *socket = server.nextPendingConnection();
            ucred peer {};
            socklen_t length = sizeof peer;
            QCOMPARE(::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length), 0);
            // Without a bus, not even the D-Bus libraries are loaded.
            libraries = windowLibrariesOf(peer.pid, true);
            connect(socket, &QLocalSocket::readyRead, socket, [&, socket] {
                QDataStream in(socket);
                in.setVersion(QDataStream::Qt_6_0);
                in.startTransaction();
                quint32 magic = 0;
                QString id;
                qint64 deadline = 0;
                in >> magic >> id >> deadline >> links;
                if (!in.commitTransaction())
                    return;
                QCOMPARE(magic, LinkHandOver::socketMagic);
                socket->putChar(LinkHandOver::socketAcknowledgement);
                socket->flush();
            });
        });

        const auto running = holdRunningLock();
        QVERIFY(running);
        QProcess launch;
        launch.setProcessEnvironment(environment(false));
        QCOMPARE(runToEnd(launch, program(), {QStringLiteral("zarnapp://open/meal")}), 0);
        QCOMPARE(links, QStringList {QStringLiteral("zarnapp://open/meal")});
        QCOMPARE(libraries, QStringList {});
    }

    void runningInstanceThatDoesNotAnswerEndsTheLaunch()
    {
        // Accepts, reads, never acknowledges.
        const QString path = LinkHandOver::socketPathFor(LinkHandOver::defaultServiceName());
        QLocalServer server;
        QVERIFY(server.listen(path));
        const auto running = holdRunningLock();
        QVERIFY(running);
        QProcess launch;
        launch.setProcessEnvironment(environment(false));
        QByteArray errors;
        QCOMPARE(runToEnd(launch, program(), {QStringLiteral("zarnapp://open/meal")}, &errors), 1);
        QVERIFY2(errors.contains("did not answer") && errors.contains("zarnapp://open/meal"), errors.constData());
    }

    // With no window running the launch goes straight to its own window: no bus connection of its own
    // first. The window side is left out here, so every connection the bus sees is the launcher's.
    void launchWithNoWindowRunningMakesNoBusConnection()
    {
        QTemporaryDir alone;
        QVERIFY(QFile::copy(program(), alone.filePath("zarnapp")));
        QVERIFY(QDir(alone.path()).mkdir(QStringLiteral("lib")));
        const QString busLibrary = QStringLiteral("/lib/libzarnapp_bus.so");
        QVERIFY(QFile::link(qEnvironmentVariable("ZARNAPP_TEST_BINARY_DIR") + busLibrary, alone.path() + busLibrary));

        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        BusConnections connections;
        QVERIFY(bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), &connections,
                            SLOT(nameOwnerChanged(QString, QString, QString))));

        // A left-over file whose lock nobody holds says the same as none.
        QFile leftover(LinkHandOver::runningPathFor(LinkHandOver::defaultServiceName()));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        QProcess launch;
        launch.setProcessEnvironment(environment(true));
        QByteArray errors;
        QCOMPARE(runToEnd(launch, alone.filePath("zarnapp"), {QStringLiteral("zarnapp://open/meal")}, &errors), 1);
        QVERIFY2(QString::fromUtf8(errors).contains(QStringLiteral("앱 화면 구성 요소를 불러오지 못했습니다")), errors.constData());

        // The bus announces every connection in the order made: once ours is seen, the launcher's would
        // have been.
        const QString sentinelName = QStringLiteral("sentinel");
        const QString sentinel = QDBusConnection::connectToBus(QDBusConnection::SessionBus, sentinelName).baseService();
        QVERIFY(!sentinel.isEmpty());
        QTRY_VERIFY(connections.made.contains(sentinel));
        QDBusConnection::disconnectFromBus(sentinelName);
        QCOMPARE(connections.made, QStringList {sentinel});
        QVERIFY(QFile::remove(leftover.fileName()));
    }

    // A window that holds no running lock (an older one, or one that could not take it) is still found:
    // the window side's own claim hands the link to it, once.
    void windowWithoutTheRunningLockStillGetsTheLink()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        BusOwner owner;
        QVERIFY(bus.registerObject(LinkHandOver::objectPath(), &owner, QDBusConnection::ExportScriptableSlots));
        QVERIFY(bus.registerService(LinkHandOver::defaultServiceName()));

        QProcess launch;
        launch.setProcessEnvironment(environment(true));
        QByteArray errors;
        QCOMPARE(runToEnd(launch, program(), {QStringLiteral("zarnapp://open/out")}, &errors), 0);
        QCOMPARE(owner.links, QStringList {QStringLiteral("zarnapp://open/out")});
        // Handed over by the window side, the launcher having found no lock held.
        QVERIFY2(owner.librariesOfSender.contains(QStringLiteral("libzarnapp_gui")), qPrintable(owner.librariesOfSender.join(u' ')));

        bus.unregisterService(LinkHandOver::defaultServiceName());
        bus.unregisterObject(LinkHandOver::objectPath());
    }

    // A window that can only say its build configuration is unusable opens no link: a later launch with one
    // hears that it was not opened and ends non-zero, on the bus or without it. One without a link brings
    // that window to the front.
    void windowShowingOnlyTheConfigurationAlertTakesNoLink_data()
    {
        QTest::addColumn<bool>("withBus");
        QTest::newRow("session bus") << true;
        QTest::newRow("local socket") << false;
    }
    void windowShowingOnlyTheConfigurationAlertTakesNoLink()
    {
        QFETCH(bool, withBus);
        QTemporaryDir dir;
        QFile config(dir.filePath(QStringLiteral("build-config.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("{\"serviceHost\": \"https://example.org/path\"}");
        config.close();
        QProcessEnvironment env = environment(withBus);
        env.insert(QStringLiteral("ZARNAPP_BUILD_CONFIG"), config.fileName());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QProcess window;
        window.setProcessEnvironment(env);
        window.start(program(), {});
        QVERIFY(window.waitForStarted(10000));
        QByteArray said;
        // Its last line said, the alert is up.
        QTRY_VERIFY_WITH_TIMEOUT((said += window.readAllStandardError()).contains("zarnapp: build configuration"),
                                 20000);
        const auto stop = qScopeGuard([&window] {
            window.kill();
            window.waitForFinished(5000);
        });

        QProcess later;
        later.setProcessEnvironment(env);
        QByteArray errors;
        QCOMPARE(runToEnd(later, program(), {QStringLiteral("zarnapp://open/meal")}, &errors), 1);
        QVERIFY2(errors.contains("did not take the link; not opened:\n  zarnapp://open/meal\n"), errors.constData());
        QProcess bare;
        bare.setProcessEnvironment(env);
        QCOMPARE(runToEnd(bare, program(), {}), 0);
        QCOMPARE(window.state(), QProcess::Running);
    }

    // A window on its sign-in screen takes no link: a later launch with one hears that the window answered
    // and did not take it (not that it did not answer) and ends non-zero; the window says it dropped the link.
    void signedOutWindowTakesNoLink_data()
    {
        QTest::addColumn<bool>("withBus");
        QTest::newRow("session bus") << true;
        QTest::newRow("local socket") << false;
    }
    void signedOutWindowTakesNoLink()
    {
        QFETCH(bool, withBus);
        QTemporaryDir dir;
        QFile config(dir.filePath(QStringLiteral("build-config.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // A service that is not there: signed out, the window asks it nothing before its sign-in screen.
        config.write(R"({"serviceHost": "localhost:1", "docsHost": "localhost:1", "avatarHost": "localhost:1",
                         "oauthClientId": "client0000000001", "oauthClientSecret": "secret000000000000000000001",
                         "realtimeKey": "key", "realtimeCluster": "test", "realtimeHost": "localhost:2"})");
        config.close();
        QProcessEnvironment env = environment(withBus);
        env.insert(QStringLiteral("ZARNAPP_BUILD_CONFIG"), config.fileName());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QProcess window;
        window.setProcessEnvironment(env);
        // The link it starts with waits through the launch screen and is dropped at the sign-in screen.
        window.start(program(), {QStringLiteral("zarnapp://open/penalty")});
        QVERIFY(window.waitForStarted(10000));
        const auto stop = qScopeGuard([&window] {
            window.kill();
            window.waitForFinished(5000);
        });
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += window.readAllStandardOutput()).contains("dropped: zarnapp://open/penalty\n"),
                                 20000);

        QProcess later;
        later.setProcessEnvironment(env);
        QByteArray errors;
        QCOMPARE(runToEnd(later, program(), {QStringLiteral("zarnapp://open/dorm")}, &errors), 1);
        QVERIFY2(errors.contains("zarnapp: the running window answered and did not take the link; not opened:\n"
                                 "  zarnapp://open/dorm\n") &&
                     !errors.contains("did not answer"),
                 errors.constData());
        QTRY_VERIFY_WITH_TIMEOUT((said += window.readAllStandardOutput()).contains("dropped: zarnapp://open/dorm\n"),
                                 10000);
        QCOMPARE(window.state(), QProcess::Running);
    }

    void missingWindowLibraryIsSaidPlainly()
    {
        // The launcher alone, away from the library it loads.
        QTemporaryDir alone;
        QVERIFY(QFile::copy(program(), alone.filePath("zarnapp")));
        QProcess launch;
        launch.setProcessEnvironment(environment(false));
        QByteArray errors;
        QCOMPARE(runToEnd(launch, alone.filePath("zarnapp"), {}, &errors), 1);
        QVERIFY2(QString::fromUtf8(errors).contains(QStringLiteral("앱 화면 구성 요소를 불러오지 못했습니다")), errors.constData());
    }
};

QTEST_GUILESS_MAIN(TestLauncher)
#include "TestLauncher.moc"
