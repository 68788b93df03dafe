/*
 * Exercises UserService against a fake service started once for the whole run by ServiceFixture,
 * with the token store loaded before any test. Each test builds its own UserService, scripts the
 * answer to GET /api/v1/userinfo on the fake, and drives refreshUser and logout through runTask.
 * ChangeLog is attached after any setup it should not see, and it records the order of the four
 * change signals as short words. The fake's held and next-only answers let two refreshes, or a
 * refresh and a sign-out, overlap in a chosen order.
 */
#include "client/AuthManager.h"
#include "client/SettingsKeys.h"
#include "client/TokenStore.h"
#include "client/UserService.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QtTest>

#include "client/FetcherError.h"

// Records the order in which a UserService announces its changes.
class ChangeLog : public QObject {
public:
    // Each signal becomes one word by reading the service's state when the signal fires, so the
    // log shows the new value and not just that a change happened. The lambdas capture s by
    // reference, so the log must not outlive the service.
    explicit ChangeLog(UserService &s)
    {
        connect(&s, &UserService::userChanged, this, [this] { events << "user"; });
        connect(&s, &UserService::loggedInChanged, this, [this, &s] { events << (s.loggedIn() ? "loggedIn" : "loggedOut"); });
        connect(&s, &UserService::isRefreshingChanged, this,
                [this, &s] { events << (s.isRefreshing() ? "refreshing" : "refreshed"); });
        connect(&s, &UserService::isLoadingChanged, this, [this, &s] { events << (s.isLoading() ? "loading" : "loaded"); });
    }
    QStringList events;
};

class TestUserService : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    FakeService &fake() { return m_fixture->service(); }

    // Every later GET of the user record answers 200 with this name and a fixed student id, until
    // another answer is set on the same path.
    void answerUser(const QString &name)
    {
        fake().setAnswer("GET", "/api/v1/userinfo",
                         ScriptedAnswer::json(200, QJsonObject{{"name", name}, {"student_id", "20231"}}));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        runTask(TokenStore::instance().load());
    }
    // Recorded requests start from zero in every test, so the count of two in the refresh test
    // covers only that test's calls.
    void init() { fake().clearRequests(); }

    void startsLoadingAndSignedOut()
    {
        UserService s;
        QVERIFY(s.isLoading());
        QVERIFY(!s.loggedIn());
        // A new service already reports itself refreshing before any refresh has run, which is why
        // the first refresh below logs no "refreshing".
        QVERIFY(s.isRefreshing());
        QVERIFY(!s.user());
        QCOMPARE(s.accessToken(), QString());
    }

    void refreshPublishesTheUserBeforeItEnds()
    {
        UserService s;
        ChangeLog log(s);
        answerUser("홍길동");
        runTask(s.refreshUser());
        // The user is published before the signed-in flag, and both come before the refresh ends.
        QCOMPARE(log.events, QStringList({"user", "loggedIn", "refreshed"}));
        QCOMPARE(s.user()->name, QStringLiteral("홍길동"));

        log.events.clear();
        answerUser("김민수");
        runTask(s.refreshUser());
        // The signed-in flag does not change on a second refresh, so only the refreshing pair and
        // the user signal appear.
        QCOMPARE(log.events, QStringList({"refreshing", "user", "refreshed"}));
        QCOMPARE(s.user()->name, QStringLiteral("김민수"));
        QVERIFY(s.loggedIn());
        QVERIFY(s.isLoading()); // loading is the root view's to end
        QCOMPARE(fake().count("GET", "/api/v1/userinfo"), 2);
    }

    void failedRefreshKeepsTheSession()
    {
        UserService s;
        answerUser("홍길동");
        runTask(s.refreshUser());
        // The log starts after the first refresh, so it records only the failing refresh.
        ChangeLog log(s);
        fake().setAnswer("GET", "/api/v1/userinfo", ScriptedAnswer::json(401, QJsonObject{{"message", "expired"}}));
        try {
            runTask(s.refreshUser());
            QFAIL("expected a failure");
        } catch (const FetcherError &e) {
            QVERIFY(e.isBadStatus());
            QCOMPARE(e.status(), 401);
        }
        // A 401 ends the refresh with just its two state changes: no user and no loggedOut event,
        // so the earlier user and session stay.
        QCOMPARE(log.events, QStringList({"refreshing", "refreshed"}));
        QVERIFY(s.loggedIn());
        QCOMPARE(s.user()->name, QStringLiteral("홍길동"));
    }

    void logoutClearsBothTokensAndKeepsTheUser()
    {
        UserService s;
        answerUser("홍길동");
        runTask(s.refreshUser());
        // Loading is ended by hand here, so that the logout's switch back to loading shows in the
        // log.
        s.setIsLoading(false);
        s.setAccessToken(QStringLiteral("stored"));
        AuthManager::shared().setAccessToken(QStringLiteral("stored"));
        // Setting the token on AuthManager also writes it to the stored settings, which logout
        // must clear as well.
        QCOMPARE(Settings::accessToken.value(), QStringLiteral("stored"));

        ChangeLog log(s);
        s.logout();
        // The second logout emits nothing: the log still holds exactly one loggedOut and one
        // loading.
        s.logout();
        QCOMPARE(log.events, QStringList({"loggedOut", "loading"}));
        QVERIFY(!AuthManager::shared().accessToken());
        QCOMPARE(s.accessToken(), QString());
        QCOMPARE(Settings::accessToken.value(), QString());
        QVERIFY(!s.loggedIn());
        QVERIFY(s.isLoading());
        // The user record survives the sign-out; only the tokens and the session flags are
        // cleared.
        QCOMPARE(s.user()->name, QStringLiteral("홍길동"));
    }

    // A reload of the user on its way when the student signs out comes back afterwards: it never signs
    // them back in.
    void aLateRefreshNeverUndoesASignOut()
    {
        UserService s;
        answerUser("홍길동");
        runTask(s.refreshUser());
        s.setIsLoading(false);
        // The fake keeps a held answer until releaseHeld, so this refresh stays pending across the
        // sign-out.
        fake().setAnswer("GET", "/api/v1/userinfo",
                         ScriptedAnswer::held(ScriptedAnswer::json(200, QJsonObject{{"name", "홍길동"}})));
        QCoro::Task<void> refresh = s.refreshUser();
        // Waits until the request has reached the fake; logging out before that would not overlap
        // a refresh that is really in flight.
        QVERIFY(QTest::qWaitFor([&] { return fake().heldCount() == 1; }));

        s.logout();
        // The success answer is released only after logout, so it reaches a signed-out service. It
        // must end the refresh without signing in or restoring a token.
        fake().releaseHeld();
        runTask(std::move(refresh));
        QVERIFY(!s.loggedIn());
        QVERIFY(!s.isRefreshing());
        QVERIFY(s.isLoading());
        QCOMPARE(s.accessToken(), QString());
    }

    // Two loads of the user on their way: the older answer comes last. It is dropped once the newer one
    // has landed; when the newer one failed it outranks nothing, and the older lands.
    void anOlderRecordNeverUndoesANewerOne_data()
    {
        // With 200 the newer name stays; with 500 the newer load lands nothing, and the older
        // answer's name is applied.
        QTest::addColumn<int>("newerStatus");
        QTest::addColumn<QString>("name");
        QTest::newRow("newer landed") << 200 << "새 이름";
        QTest::newRow("newer failed") << 500 << "옛 이름";
    }
    void anOlderRecordNeverUndoesANewerOne()
    {
        QFETCH(int, newerStatus);
        QFETCH(QString, name);
        UserService s;
        fake().setAnswer("GET", "/api/v1/userinfo", ScriptedAnswer::json(200, QJsonObject{{"name", "옛 이름"}}));
        // Only the next request is held, so the older refresh waits while the newer one gets the
        // answer set by answerNextWith.
        fake().holdNext("GET", "/api/v1/userinfo");
        QCoro::Task<void> older = s.refreshUser();
        QVERIFY(QTest::qWaitFor([&] { return fake().heldCount() == 1; }));
        fake().answerNextWith("GET", "/api/v1/userinfo",
                              ScriptedAnswer::json(newerStatus, QJsonObject{{"name", "새 이름"}}));
        // In the 500 row this refresh throws; the failure is swallowed because only the final
        // record is checked.
        try {
            runTask(s.refreshUser());
        } catch (...) {
        }
        // The older answer is released only after the newer refresh has finished, so it always
        // arrives last.
        fake().releaseHeld();
        runTask(std::move(older));
        QVERIFY(s.loggedIn());
        QCOMPARE(s.user()->name, name);
    }
};

QTEST_GUILESS_MAIN(TestUserService)
#include "TestUserService.moc"
