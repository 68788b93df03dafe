/*
 * Tests the AppDelegate's launch and notification handling against the process-wide AuthManager
 * and DeepLinkCenter. Each test builds a LaunchedDelegate and then drives its push layer or a
 * FakeNotificationServer. It then checks the token and deeplink AuthManager keeps, what
 * DeepLinkCenter posts, and the lines written to the captured console. Because AuthManager
 * outlives each test, init() clears its deeplink and token first.
 */
#include "app/AppDelegate.h"
#include "app/DeepLinkCenter.h"
#include "client/AuthManager.h"
#include "platform/NotificationCenter.h"
#include "platform/PushMessaging.h"
#include "support/FakeNotificationServer.h"
#include "support/SessionBus.h"
#include "support/TaskRunner.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

// A launched delegate over its own notification centre and push layer, with its console caught.
struct LaunchedDelegate {
    NotificationCenter notifications;
    PushMessaging push;
    AppDelegate delegate{notifications, push};
    QStringList console;

    LaunchedDelegate()
    {
        // The console writer is set before finishLaunching, so the lines written during launch are
        // caught.
        delegate.setConsoleWriter([this](const QString &line) { console << line; });
        runTask(delegate.finishLaunching());
    }
};

class TestAppDelegate : public QObject {
    Q_OBJECT

    static void resetAuthManager()
    {
        AuthManager::shared().setDeeplink(std::nullopt);
        AuthManager::shared().setFirebaseToken(std::nullopt);
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION_BUS();
    }
    void init() { resetAuthManager(); }

    void launchAsksPermissionThenRegisters_data()
    {
        QTest::addColumn<bool>("serverAnswers");
        QTest::newRow("notification server answers") << true;
        QTest::newRow("no notification server") << false;
    }
    void launchAsksPermissionThenRegisters()
    {
        QFETCH(bool, serverAnswers);
        std::unique_ptr<FakeNotificationServer> server;
        if (serverAnswers)
            server = std::make_unique<FakeNotificationServer>();
        // The granted flag starts as the opposite of the expected answer, so the comparison after
        // launch shows that launching wrote it. When there is no server, the answer is false.
        AuthManager::shared().setPushPermissionGranted(!serverAnswers);

        LaunchedDelegate app;
        QCOMPARE(AuthManager::shared().pushPermissionGranted(), serverAnswers);
        // Registration follows whatever the answer, and fails: this desktop has no push relay.
        QTRY_COMPARE(app.console.size(), 2);
        QCOMPARE(app.console.at(0), serverAnswers ? QStringLiteral("Permission granted: true")
                                                  : QStringLiteral("Permission granted: false"));
        QVERIFY(app.console.at(1).startsWith("Failed to register for remote notifications: "));
        // The registration error must carry some text after its fixed prefix.
        QVERIFY(app.console.at(1).size() > QStringLiteral("Failed to register for remote notifications: ").size());
        QCOMPARE(AuthManager::shared().firebaseToken(), std::nullopt);
    }

    void registrationTokenIsKeptButNeverPrinted()
    {
        LaunchedDelegate app;
        // Each injected token replaces the last one, and a null token clears what AuthManager
        // keeps.
        app.push.injectRegistrationToken(QStringLiteral("push-token-123"));
        QCOMPARE(AuthManager::shared().firebaseToken(), QStringLiteral("push-token-123"));
        app.push.injectRegistrationToken(QStringLiteral("push-token-456"));
        QCOMPARE(AuthManager::shared().firebaseToken(), QStringLiteral("push-token-456"));
        app.push.injectRegistrationToken(std::nullopt);
        QCOMPARE(AuthManager::shared().firebaseToken(), std::nullopt);
        // The wait succeeds only at exactly two lines, so none of the three tokens may have added
        // a line of its own.
        QTRY_COMPARE(app.console.size(), 2); // permission and registration lines only
        for (const QString &line : app.console)
            QVERIFY(!line.contains("push-token"));
    }

    void tapOpensOnlyATextLinkOnClick_data()
    {
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<bool>("defaultAction");
        QTest::addColumn<QString>("expectedLink"); // empty: nothing stored or posted

        // The extra "aps" key sits beside the link and takes no part in the outcome.
        const QVariantMap withLink{{"deeplink", "zarnapp://open/out?id=7"}, {"aps", QVariantMap{}}};
        QTest::newRow("click with a link") << withLink << true << "zarnapp://open/out?id=7";
        QTest::newRow("web link") << QVariantMap{{"deeplink", "https://example.org/meal"}} << true
                                  << "https://example.org/meal";
        // The rows show that a link is taken only on the default action and only when "deeplink"
        // holds text. A web address counts too, while a number, a QUrl value, another key or a
        // dismissal leaves nothing.
        QTest::newRow("dismissal") << withLink << false << "";
        QTest::newRow("number") << QVariantMap{{"deeplink", 42}} << true << "";
        QTest::newRow("url object, not text") << QVariantMap{{"deeplink", QUrl("zarnapp://open/meal")}} << true << "";
        QTest::newRow("missing") << QVariantMap{{"link", "zarnapp://open/meal"}} << true << "";
    }
    void tapOpensOnlyATextLinkOnClick()
    {
        QFETCH(QVariantMap, userInfo);
        QFETCH(bool, defaultAction);
        QFETCH(QString, expectedLink);
        LaunchedDelegate app;
        // The spy is made after launch, so it counts only posts caused by this tap.
        QSignalSpy posted(&DeepLinkCenter::shared(), &DeepLinkCenter::deepLinkReceived);

        app.push.injectNotificationTap(userInfo, defaultAction);

        if (expectedLink.isEmpty()) {
            QCOMPARE(AuthManager::shared().deeplink(), std::nullopt);
            QCOMPARE(posted.size(), 0);
        } else {
            QCOMPARE(AuthManager::shared().deeplink(), expectedLink);
            QCOMPARE(posted.size(), 1);
            // The posted map holds the deeplink key alone, without the other keys of the
            // notification's data.
            QCOMPARE(posted.at(0).at(0).toMap(), QVariantMap({{"deeplink", expectedLink}}));
        }
    }

    void desktopNotificationClickTakesTheSamePath()
    {
        FakeNotificationServer server;
        LaunchedDelegate app;
        QSignalSpy posted(&DeepLinkCenter::shared(), &DeepLinkCenter::deepLinkReceived);
        // present() yields the id the fake server assigned; a missing id means the notification
        // was not shown.
        const std::optional<uint> id =
            runTask(app.notifications.present("새 알림", "본문", {{"deeplink", "zarnapp://open/penalty"}}));
        QVERIFY(id);

        // The "default" action key is how the server reports a click on the notification itself.
        QVERIFY(server.emitSignal("ActionInvoked", {*id, QStringLiteral("default")}));
        QTRY_COMPARE(posted.size(), 1);
        QCOMPARE(AuthManager::shared().deeplink(), QStringLiteral("zarnapp://open/penalty"));

        // The server's close after the click does not post again.
        AuthManager::shared().setDeeplink(std::nullopt);
        // The close, with reason 2, and a repeated click on the same id follow, and neither may
        // post or store a link.
        QVERIFY(server.emitSignal("NotificationClosed", {*id, uint(2)}));
        QVERIFY(server.emitSignal("ActionInvoked", {*id, QStringLiteral("default")}));
        QVERIFY(runTask(app.notifications.requestAuthorization())); // a round trip after both signals
        QCOMPARE(posted.size(), 1);
        QCOMPARE(AuthManager::shared().deeplink(), std::nullopt);
    }
};

// A GUI-less main is enough because these tests make no widgets.
QTEST_GUILESS_MAIN(TestAppDelegate)
#include "TestAppDelegate.moc"
