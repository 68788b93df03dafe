/*
 * Drives NotificationCenter against a FakeNotificationServer on the session bus. The test slots
 * run in declaration order and share m_server: the first runs with no server, the second creates
 * it, later ones reuse it, and the last test replaces it. deliver emits a server signal, from the
 * server's own connection or from a second "impostor" connection, and waits on SignalWatch's
 * counter. Each test can therefore read its notificationResponse spy right after deliver returns.
 */
#include "platform/NotificationCenter.h"
#include "support/FakeNotificationServer.h"
#include "support/SessionBus.h"
#include "support/TaskRunner.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QtTest>

// Counts every ActionInvoked and NotificationClosed that reaches this process, whoever sent it. Once it
// has seen a signal, the centre (on the same connection) has been handed it too.
class SignalWatch : public QObject {
    Q_OBJECT
public:
    // deliver compares this counter with its value taken before each send.
    int seen = 0;
public Q_SLOTS:
    void onSignal() { ++seen; }
};

class TestNotificationCenter : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeNotificationServer> m_server;
    // This is a separate connection with its own unique name, so the signals it sends come from a
    // sender that does not own the notification service.
    std::optional<QDBusConnection> m_impostor;
    SignalWatch m_watch;

    // Sends a signal (as the server, or as the impostor) and waits until this process has it.
    void deliver(bool fromImpostor, const QString &member, const QVariantList &arguments)
    {
        const int before = m_watch.seen;
        QVERIFY(fromImpostor ? FakeNotificationServer::emitSignalFrom(*m_impostor, member, arguments)
                             : m_server->emitSignal(member, arguments));
        // The counter must rise by exactly one, so a stray extra signal fails the test.
        QTRY_COMPARE(m_watch.seen, before + 1);
        QCoreApplication::processEvents();
    }

    // A centre that has asked for permission, as the app does at launch, and so knows the server.
    std::unique_ptr<NotificationCenter> makeCenter()
    {
        auto center = std::make_unique<NotificationCenter>();
        // A failure only warns; presentOne then yields 0, which the checks on its id reject.
        if (!runTask(center->requestAuthorization()))
            qWarning("the fake notification server did not answer");
        return center;
    }

    static uint presentOne(NotificationCenter &center, const QVariantMap &userInfo)
    {
        // value_or(0) maps a refused present (std::nullopt) to id 0.
        return runTask(center.present(QStringLiteral("새 알림"), QStringLiteral("본문"), userInfo)).value_or(0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION_BUS();
        // The fake server must be the only owner of the service name, or its ids and signals would
        // mix with another server's.
        QVERIFY2(!QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.Notifications"),
                 "a notification server is already on this bus: run the test on a private one (dbus-run-session)");
        // The empty service argument filters no sender, which is why impostor signals are counted
        // too.
        for (const char *member : {"ActionInvoked", "NotificationClosed"})
            QVERIFY(QDBusConnection::sessionBus().connect(QString(), "/org/freedesktop/Notifications",
                                                          "org.freedesktop.Notifications", member, &m_watch,
                                                          SLOT(onSignal())));
        m_impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "impostor");
        QVERIFY(m_impostor->isConnected());
    }

    // Runs first: no server exists yet.
    void noServerMeansNoPermission()
    {
        NotificationCenter center;
        QVERIFY(!runTask(center.requestAuthorization()));
        QCOMPARE(runTask(center.present("제목", "본문", {})), std::nullopt);
    }

    void answeringServerMeansPermission()
    {
        // This server is kept for every later test until aNewServerDoesNotInheritOurIds replaces
        // it.
        m_server = std::make_unique<FakeNotificationServer>();
        QVERIFY(m_server->isRunning());
        NotificationCenter center;
        QVERIFY(runTask(center.requestAuthorization()));
    }

    void presentsASilentBannerWithADefaultAction()
    {
        auto center = makeCenter();
        // The server's list accumulates over the tests, so the check counts from here.
        const int before = m_server->notified().size();
        QVERIFY(presentOne(*center, {{"deeplink", "zarnapp://open/meal"}}) != 0);
        const auto notified = m_server->notified();
        QCOMPARE(notified.size(), before + 1);
        QCOMPARE(notified.last().summary, QStringLiteral("새 알림"));
        QCOMPARE(notified.last().body, QStringLiteral("본문"));
        // The freedesktop actions list alternates keys and labels, so the default action needs a
        // key and a label.
        QVERIFY(notified.last().actions.size() >= 2);
        QCOMPARE(notified.last().actions.at(0), QStringLiteral("default"));
        QCOMPARE(notified.last().hints.value("suppress-sound"), QVariant(true));
    }

    void clickGivesOurRecordOnce()
    {
        auto center = makeCenter();
        QSignalSpy responses(center.get(), &NotificationCenter::notificationResponse);
        const QVariantMap userInfo{{"deeplink", "zarnapp://open/penalty"}, {"n", 3}};
        const uint id = presentOne(*center, userInfo);

        deliver(false, "ActionInvoked", {id, QStringLiteral("default")});
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses.at(0).at(0).toMap(), userInfo);
        // true marks the default action taken; a dismissal reports false.
        QCOMPARE(responses.at(0).at(1).toBool(), true);

        // The close that follows a click, and a repeated click, change nothing.
        deliver(false, "NotificationClosed", {id, uint(2)});
        deliver(false, "ActionInvoked", {id, QStringLiteral("default")});
        QCOMPARE(responses.size(), 1);
    }

    void dismissalIsAResponseWithoutTheDefaultAction()
    {
        auto center = makeCenter();
        QSignalSpy responses(center.get(), &NotificationCenter::notificationResponse);
        const QVariantMap userInfo{{"deeplink", "zarnapp://open/dorm"}};
        const uint id = presentOne(*center, userInfo);

        deliver(false, "NotificationClosed", {id, uint(2)});
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses.at(0).at(0).toMap(), userInfo);
        QCOMPARE(responses.at(0).at(1).toBool(), false);
    }

    void foreignSignalsAreIgnored_data()
    {
        QTest::addColumn<bool>("fromImpostor");
        QTest::addColumn<uint>("idOffset");
        // Offset 100 makes the signal name an id this centre never issued.
        QTest::newRow("id we did not issue") << false << 100u;
        // Offset 0 keeps the real id, but the signal comes from the impostor connection.
        QTest::newRow("sender that does not own the name") << true << 0u;
    }
    void foreignSignalsAreIgnored()
    {
        QFETCH(bool, fromImpostor);
        QFETCH(uint, idOffset);
        auto center = makeCenter();
        QSignalSpy responses(center.get(), &NotificationCenter::notificationResponse);
        const QVariantMap userInfo{{"deeplink", "zarnapp://open/out"}};
        const uint id = presentOne(*center, userInfo);

        deliver(fromImpostor, "ActionInvoked", {id + idOffset, QStringLiteral("default")});
        deliver(fromImpostor, "NotificationClosed", {id + idOffset, uint(2)});
        QCOMPARE(responses.size(), 0);

        // Our notification is still answered when its own server reports the click.
        deliver(false, "ActionInvoked", {id, QStringLiteral("default")});
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses.at(0).at(0).toMap(), userInfo);
    }

    void aNewServerDoesNotInheritOurIds()
    {
        auto center = makeCenter();
        QSignalSpy responses(center.get(), &NotificationCenter::notificationResponse);
        const uint id = presentOne(*center, {{"deeplink", "zarnapp://open/reserve"}});

        // The server restarts; the new one counts its ids from the start again.
        m_server.reset();
        m_server = std::make_unique<FakeNotificationServer>();
        QVERIFY(m_server->isRunning());
        // The centre asks again and so learns the new server; ids it held from the old one must no
        // longer match.
        QVERIFY(runTask(center->requestAuthorization()));
        deliver(false, "ActionInvoked", {id, QStringLiteral("default")});
        QCOMPARE(responses.size(), 0);
    }

    // Destroying the server releases the service name on the bus.
    void cleanupTestCase() { m_server.reset(); }
};

QTEST_GUILESS_MAIN(TestNotificationCenter)
#include "TestNotificationCenter.moc"
