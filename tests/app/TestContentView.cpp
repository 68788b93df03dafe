/*
 * Drives the window's root view and the main window through startup, sign-in, sign-out, link
 * handling, update checks and session changes, with time stepped by hand through a ManualScheduler
 * and every HTTP route scripted on the service the fixture runs. Before each test, init clears the
 * shared AuthManager slots and settings and stores "stored-token", so a new RootView or MainWindow
 * restores a session unless the test empties the token first. The tests show the launch screen
 * lasting 1300 ms of that clock and also until the user load ends, a waiting link opening 500 ms
 * after the main list shows, and the push token going out at 3000 ms. RequestSentinel::flush comes
 * before a count of zero, so that no request still on its way is missed.
 */
#include "ManualScheduler.h"

#include "app/ColourScheme.h"
#include "app/ContentView.h"
#include "app/DeepLinkCenter.h"
#include "app/MainList.h"
#include "app/MainWindow.h"
#include "platform/UrlRouter.h"
#include "app/Updater.h"
#include "app/signin/LoginView.h"
#include "campus/ui/DormView.h"
#include "campus/ui/NotificationView.h"
#include "client/AuthManager.h"
#include "client/BuildConfig.h"
#include "client/DateFormat.h"
#include "client/SettingsKeys.h"
#include "client/TokenStore.h"
#include "client/UserService.h"
#include "client/ZARNClient.h"
#include "support/MemorySecretBackend.h"
#include "support/PaintedText.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/StreamCapture.h"
#include "support/TaskRunner.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QMessageBox>
#include <QtTest>

using namespace std::chrono_literals;
using Screen = ContentView::Screen;

// A window's root view with its own session; the links it opens are collected.
struct RootView {
    // Every link the view would open is collected in `opened`, so a test compares that list
    // instead of watching pages change or a browser start.
    RootView()
    {
        view.setOpenLink([this](const QString &link) { opened << link; });
    }
    // Declared before `view`, so the service is built first and destroyed last; the view holds it
    // from its first moment to its last.
    UserService service;
    ContentView view{service};
    QStringList opened;

    // Null whenever the screen shown is not the sign-in screen; callers check for Screen::Login
    // before they use it.
    LoginView *login() const { return qobject_cast<LoginView *>(view.screenWidget()); }
};

// Receives what the window hands to the desktop browser.
class BrowserCatcher : public QObject {
    Q_OBJECT
public:
    // The addresses in the order the slot got them; a test compares the whole list.
    QList<QUrl> urls;
public Q_SLOTS:
    // The slot's name is given as text to QDesktopServices::setUrlHandler in
    // windowTitlesAndHelpMenu, so renaming it breaks that test without a compile error.
    void open(const QUrl &url) { urls << url; }
};

class TestContentView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // Made again in init and dropped in cleanup, so each test's advance() calls start on a new
    // clock.
    std::unique_ptr<ManualScheduler> m_clock;
    FakeService &fake() { return m_fixture->service(); }

    // A delay keeps the user load pending in real time: with 400 ms, the restore is still loading
    // after the clock has been advanced by 1300 ms.
    void answerUser(int delayMs = 0)
    {
        ScriptedAnswer answer =
            ScriptedAnswer::json(200, QJsonObject{{"name", "홍길동"}, {"student_id", "20231"}});
        answer.delayMs = delayMs;
        fake().setAnswer("GET", "/api/v1/userinfo", answer);
    }

    // The id also serves as the title; the date and the "/meal" href are the same for every row
    // built here.
    static QJsonObject notification(const QString &id)
    {
        return QJsonObject{{"_id", id}, {"date", "2024-05-14T03:00:00.000Z"}, {"title", id}, {"href", "/meal"}};
    }

    // 알림 chosen in the sidebar of the main list shown, as a click there does.
    static NotificationView *notificationPage(RootView &root)
    {
        // Null unless the main list is the screen shown, so the caller's QVERIFY(page) fails
        // instead of crashing.
        auto *list = qobject_cast<MainList *>(root.view.screenWidget());
        if (!list)
            return nullptr;
        // "noti" is the sidebar key for the notifications page; selecting it builds the page that
        // page() then returns.
        list->setSelected(QStringLiteral("noti"));
        return qobject_cast<NotificationView *>(list->page());
    }

    // Restores a stored session and runs the launch animation to its end: the main list shows.
    void showMainList(RootView &root)
    {
        // The user load ends in real time, so it is waited for first; only after it has ended does
        // a 1300 ms advance reach the main list.
        QTRY_VERIFY(!root.service.isLoading());
        m_clock->advance(1300ms);
        QCOMPARE(root.view.screen(), Screen::Main);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // One fixture for all tests: its service keeps one address while init clears its routes
        // and requests before each test.
        m_fixture = std::make_unique<ServiceFixture>();
        // The store's load runs to its end once, before any test sets or reads a token.
        runTask(TokenStore::instance().load());
    }

    void init()
    {
        // A new clock per test; views a test builds take their timers from this one.
        m_clock = std::make_unique<ManualScheduler>();
        fake().clearRoutes();
        fake().clearRequests();
        // The access token, the waiting link and the push token live in a shared object and would
        // otherwise carry over from one test to the next.
        AuthManager::shared().setAccessToken(std::nullopt);
        AuthManager::shared().setDeeplink(std::nullopt);
        AuthManager::shared().setFirebaseToken(std::nullopt);
        // With this false, a restore goes straight to the main list; tests that want the
        // getting-started pages set it again.
        Settings::showGettingStarted.set(false);
        Settings::darkMode.remove();
        // The default for every test: a stored session the view restores with a GET of
        // /api/v1/userinfo.
        TokenStore::instance().setToken(QStringLiteral("stored-token"));
    }

    // Dropping the clock here means no timer of a finished test can fire during the next one.
    void cleanup() { m_clock.reset(); }

    void fastRestoreWaitsForTheWholeAnimation()
    {
        answerUser();
        RootView root;
        QCOMPARE(root.view.screen(), Screen::Launch);
        QTRY_VERIFY(root.service.loggedIn());
        QTRY_VERIFY(!root.service.isLoading());
        // The restore sends the stored token as a bearer token.
        QCOMPARE(fake().last("GET", "/api/v1/userinfo")->header("Authorization"),
                 QByteArray("Bearer stored-token"));

        // 1299 ms still shows the launch screen and one more millisecond shows the main list, so
        // the switch happens exactly at 1300 ms.
        m_clock->advance(1299ms);
        QCOMPARE(root.view.screen(), Screen::Launch);
        m_clock->advance(1ms);
        QCOMPARE(root.view.screen(), Screen::Main);
    }

    // The user answer comes after 400 ms of real time, so the full 1300 ms of the clock pass while
    // the load still runs.
    void slowRestoreKeepsTheLaunchViewUntilItEnds()
    {
        answerUser(400);
        RootView root;
        m_clock->advance(1300ms);
        QCOMPARE(root.view.screen(), Screen::Launch);
        QVERIFY(root.service.isLoading());
        // No further advance is needed: the main list follows as soon as the late answer ends the
        // load.
        QTRY_COMPARE(root.view.screen(), Screen::Main);
    }

    void gettingStartedComesBeforeTheMainList()
    {
        // With the setting absent, the restored session shows the getting-started pages before the
        // main list.
        Settings::showGettingStarted.remove();
        answerUser();
        RootView root;
        QTRY_VERIFY(!root.service.isLoading());
        m_clock->advance(1300ms);
        QCOMPARE(root.view.screen(), Screen::GettingStarted);
        // finishButton is found by object name; renaming it in the pages breaks this lookup.
        root.view.screenWidget()->findChild<QPushButton *>("finishButton")->click();
        QCOMPARE(root.view.screen(), Screen::Main);
    }

    // With an empty token no restore request is sent, and the sign-in screen comes with no error
    // text and no quit button.
    void emptyTokenShowsSignInWithoutError()
    {
        TokenStore::instance().setToken(QString());
        RootView root;
        QTRY_VERIFY(!root.service.isLoading());
        m_clock->advance(1299ms);
        QCOMPARE(root.view.screen(), Screen::Launch);
        m_clock->advance(1ms);
        QCOMPARE(root.view.screen(), Screen::Login);
        QVERIFY(!root.login()->findChild<QLabel *>("errorLabel")->isVisibleTo(root.login()));
        QVERIFY(!root.login()->findChild<QPushButton *>("quitButton")->isVisibleTo(root.login()));
        // The sentinel goes through the same service after anything the view sent, so once it is
        // flushed a count of one proves the view sent nothing.
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(fake().requests().size(), 1); // the sentinel's own
    }

    // On screen, as in the app: the sign-in screen follows at once, not a frame of the launch screen.
    void signOutShowsSignInWithoutASecondAnimation()
    {
        answerUser();
        RootView root;
        // Shown on screen with a real size, so the check covers the painted app and not only the
        // screen value.
        root.view.resize(800, 600);
        root.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root.view));
        showMainList(root);
        // Logging out switches to the sign-in screen at once, without another 1300 ms launch, and
        // empties the stored token.
        root.service.logout();
        QCOMPARE(root.view.screen(), Screen::Login);
        QCOMPARE(TokenStore::instance().token(), QString());
    }

    // One row per startup failure: whether the service is unreachable, its answer, the error text
    // shown, whether a quit button shows and whether the stored token survives.
    void startupErrors_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("quitButton");
        QTest::addColumn<bool>("tokenKept");

        const QString unknown = QStringLiteral("알 수 없는 오류가 발생했습니다.");
        // The service is stopped, so the request fails to connect; the token is kept and no quit
        // button is offered.
        QTest::newRow("no connection")
            << true << ScriptedAnswer()
            << "서버 연결에 실패했습니다. 인터넷 연결을 확인하고 앱을 다시 시작해 보세요." << false << true;
        QTest::newRow("500") << false << ScriptedAnswer::json(500, QJsonObject{})
                             << "서버 오류가 발생했습니다." << true << true;
        QTest::newRow("418") << false << ScriptedAnswer::json(418, QJsonObject{{"message", "beta"}})
                             << "TestFlight 베타가 종료되었습니다. 사이트에 접속해서 정식 앱을 설치하세요."
                             << true << true;
        // A 401 is the only row that clears the token, in all three places where it is kept.
        QTest::newRow("401") << false << ScriptedAnswer::json(401, QJsonObject{{"message", "expired"}})
                             << "로그인하지 않았거나 세션이 만료되었습니다." << false << false;
        // The service's message is shown as it is written; the markup stays visible because the
        // label is checked to use plain text.
        QTest::newRow("403 with a text message")
            << false << ScriptedAnswer::json(403, QJsonObject{{"message", "<b>점검</b> 중입니다"}})
            << "<b>점검</b> 중입니다" << true << true;
        // Neither a missing body nor a message that is not text is shown; both fall back to the
        // unknown-error text.
        QTest::newRow("403 without body") << false << ScriptedAnswer::empty(403) << unknown << true << true;
        QTest::newRow("403 with a number message")
            << false << ScriptedAnswer::json(403, QJsonObject{{"message", 42}}) << unknown << true << true;
    }

    void startupErrors()
    {
        QFETCH(bool, offline);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, text);
        QFETCH(bool, quitButton);
        QFETCH(bool, tokenKept);

        // Kept so the service can be started again on the same port, where the fixture's later
        // tests expect it.
        const quint16 port = fake().port();
        if (offline)
            fake().stop();
        else
            fake().setAnswer("GET", "/api/v1/userinfo", answer);
        // The status of a failed restore goes to the console.
        if (!offline)
            QTest::ignoreMessage(QtInfoMsg, QByteArray::number(answer.status).constData());

        // The view is built only after the route or the stopped service is in place, since it
        // sends its restore request at once.
        RootView root;
        QTRY_VERIFY(!root.service.isLoading());
        // Started again only after the failed load has ended, so the restore saw no connection.
        if (offline)
            QVERIFY(fake().start(port));
        m_clock->advance(1300ms);
        QCOMPARE(root.view.screen(), Screen::Login);
        QVERIFY(!root.service.loggedIn());

        const auto *error = root.login()->findChild<QLabel *>("errorLabel");
        QVERIFY(error->isVisibleTo(root.login()));
        QCOMPARE(error->text(), text);
        QCOMPARE(error->textFormat(), Qt::PlainText);
        QCOMPARE(root.login()->findChild<QPushButton *>("quitButton")->isVisibleTo(root.login()), quitButton);

        // A kept token must match in the token store, the settings value and AuthManager; a
        // cleared one must be empty in the first two and absent in the third.
        const QString token = tokenKept ? QStringLiteral("stored-token") : QString();
        QCOMPARE(TokenStore::instance().token(), token);
        QCOMPARE(Settings::accessToken.value(), token);
        QCOMPARE(AuthManager::shared().accessToken(),
                 tokenKept ? std::optional<QString>(token) : std::nullopt);
    }

    // The link is set in AuthManager and announced, as a notification tap does both.
    void notificationTapWhileMainListShowsOpensOnce()
    {
        answerUser();
        RootView root;
        // Before the main list shows, nobody takes the link from the announcement.
        AuthManager::shared().setDeeplink(QStringLiteral("zarnapp://open/meal"));
        // Posted during the launch: nothing opens and the slot keeps the link; the test clears it
        // by hand so it cannot open 500 ms after the main list.
        DeepLinkCenter::shared().post({{"deeplink", "zarnapp://open/meal"}});
        QVERIFY(root.opened.isEmpty());
        QVERIFY(AuthManager::shared().deeplink());
        AuthManager::shared().setDeeplink(std::nullopt);

        showMainList(root);
        AuthManager::shared().setDeeplink(QStringLiteral("zarnapp://open/out?id=7"));
        DeepLinkCenter::shared().post({{"deeplink", "zarnapp://open/out?id=7"}});
        // On the main list the announcement opens the link at once and clears the slot.
        QCOMPARE(root.opened, QStringList{"zarnapp://open/out?id=7"});
        QVERIFY(!AuthManager::shared().deeplink());
        // Three more seconds open nothing, so the 500 ms wait for a waiting link does not open it
        // a second time.
        m_clock->advance(3000ms);
        QCOMPARE(root.opened.size(), 1);
    }

    void notificationLinkTexts_data()
    {
        // A QVariant column, so the value posted can be something other than text, as in the last
        // row.
        QTest::addColumn<QVariant>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("link") << QVariant("zarnapp://open/penalty") << true;
        QTest::newRow("web link") << QVariant("https://example.org/notice") << true;
        // The host is passed on as written, mixed case included; the comparison with toString()
        // would fail on a lowered host.
        QTest::newRow("notification host kept as written") << QVariant("zarnapp://noti-AbC/meal") << true;
        QTest::newRow("empty") << QVariant("") << false;
        // A text that does not parse as an address opens nothing, like an empty one or a number.
        QTest::newRow("not an address") << QVariant("http://exa mple.org/%zz") << false;
        QTest::newRow("not text") << QVariant(42) << false;
    }

    void notificationLinkTexts()
    {
        QFETCH(QVariant, link);
        QFETCH(bool, opens);
        answerUser();
        RootView root;
        showMainList(root);
        AuthManager::shared().setDeeplink(QStringLiteral("zarnapp://open/meal"));
        // The link posted here is what is opened, not the one stored in the slot just before.
        DeepLinkCenter::shared().post({{"deeplink", link}});
        QCOMPARE(root.opened.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(root.opened.first(), link.toString());
        // The slot is cleared whether or not the posted link opened.
        QVERIFY(!AuthManager::shared().deeplink());
    }

    // A link already waiting when the view is built opens exactly 500 ms after the main list
    // shows: 499 ms open nothing, the next millisecond opens it.
    void pendingLinkOpensHalfASecondAfterTheMainList()
    {
        AuthManager::shared().setDeeplink(QStringLiteral("zarnapp://open/dorm"));
        answerUser();
        RootView root;
        showMainList(root);
        QVERIFY(root.opened.isEmpty());
        m_clock->advance(499ms);
        QVERIFY(root.opened.isEmpty());
        m_clock->advance(1ms);
        QCOMPARE(root.opened, QStringList{"zarnapp://open/dorm"});
        QVERIFY(!AuthManager::shared().deeplink());
    }

    // "zarnapp <link>" with no instance running: the link waits like a tap that launched the app.
    void linkGivenAtStart_data()
    {
        QTest::addColumn<bool>("storedSession");
        QTest::newRow("stored session: opened") << true;
        QTest::newRow("no stored session: dropped at the sign-in screen") << false;
    }

    void linkGivenAtStart()
    {
        QFETCH(bool, storedSession);
        if (!storedSession)
            TokenStore::instance().setToken(QString());
        answerUser();
        RootView root;
        // Held during the launch; whether it opens depends on the screen the launch ends on.
        root.view.holdStartLink(QStringLiteral("zarnapp://noti-42/penalty"));
        if (storedSession) {
            showMainList(root);
            m_clock->advance(499ms);
            QVERIFY(root.opened.isEmpty());
            m_clock->advance(1ms);
            QCOMPARE(root.opened, QStringList{"zarnapp://noti-42/penalty"});
            // Opening the start link leaves no waiting link in AuthManager.
            QVERIFY(!AuthManager::shared().deeplink());
            return;
        }
        QTRY_VERIFY(!root.service.isLoading());
        m_clock->advance(1300ms);
        QCOMPARE(root.view.screen(), Screen::Login);
        // On the sign-in screen the start link is gone and nothing waits in the slot.
        QVERIFY(!AuthManager::shared().deeplink());
        // Signed in afterwards: the link does not act on that session.
        AuthManager::shared().setAccessToken(QStringLiteral("new-token"));
        // Signing in here is a new token plus a user refresh, which switches the screen to the
        // main list without a launch.
        runTask(root.service.refreshUser());
        QCOMPARE(root.view.screen(), Screen::Main);
        // Three seconds on the new session's main list open nothing, so the dropped start link
        // never comes back.
        m_clock->advance(3000ms);
        QVERIFY(root.opened.isEmpty());
    }

    // A tap during the launch replaces the start link in the one slot; it survives the sign-in.
    void tapAfterAStartLinkWaitsThroughTheSignIn()
    {
        // No stored session, so the launch ends on the sign-in screen.
        TokenStore::instance().setToken(QString());
        answerUser();
        RootView root;
        root.view.holdStartLink(QStringLiteral("zarnapp://open/penalty"));
        // Set after the start link: the tap replaces it in the one slot, and only the tap survives
        // the sign-in.
        AuthManager::shared().setDeeplink(QStringLiteral("zarnapp://open/dorm"));
        QTRY_VERIFY(!root.service.isLoading());
        m_clock->advance(1300ms);
        QCOMPARE(root.view.screen(), Screen::Login);
        AuthManager::shared().setAccessToken(QStringLiteral("new-token"));
        runTask(root.service.refreshUser());
        QCOMPARE(root.view.screen(), Screen::Main);
        m_clock->advance(500ms);
        // Only the tap opens, 500 ms after the main list, as a waiting link does.
        QCOMPARE(root.opened, QStringList{"zarnapp://open/dorm"});
    }

    void pushTokenGoesOutThreeSecondsAfterTheMainList_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::newRow("known") << std::optional<QString>("push-token");
        QTest::newRow("not known") << std::optional<QString>();
    }

    void pushTokenGoesOutThreeSecondsAfterTheMainList()
    {
        QFETCH(std::optional<QString>, token);
        AuthManager::shared().setFirebaseToken(token);
        // The upload fails, so the end of the test also shows that a failed upload changes no
        // screen.
        fake().setAnswer("PUT", "/api/v1/devices", ScriptedAnswer::json(500, QJsonObject{}));
        answerUser();
        RootView root;
        showMainList(root);
        // At 2999 ms nothing has gone out; the flush makes sure no PUT is still on its way.
        m_clock->advance(2999ms);
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(fake().count("PUT", "/api/v1/devices"), 0);
        m_clock->advance(1ms);
        if (token) {
            // At 3000 ms exactly one upload is sent, with the token as a JSON body.
            QTRY_COMPARE(fake().count("PUT", "/api/v1/devices"), 1);
            const RecordedRequest put = *fake().last("PUT", "/api/v1/devices");
            QCOMPARE(put.json(), QJsonValue(QJsonObject{{"token", *token}}));
            QCOMPARE(put.header("Content-Type"), QByteArray("application/json"));
        } else {
            // Without a token nothing is sent, even after the three seconds have passed.
            QVERIFY(RequestSentinel::flush(fake()));
            QCOMPARE(fake().count("PUT", "/api/v1/devices"), 0);
        }
        // The failed upload shows nothing and stays on the main list.
        QCOMPARE(root.view.screen(), Screen::Main);
    }

    // The setting maps to a scheme: absent or "default" follow the system, "dark" is dark, and any
    // other text, "sepia" included, is light.
    void colourSchemeFromDarkMode_data()
    {
        QTest::addColumn<std::optional<QString>>("darkMode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << std::optional<QString>() << "system";
        QTest::newRow("default") << std::optional<QString>("default") << "system";
        QTest::newRow("dark") << std::optional<QString>("dark") << "dark";
        QTest::newRow("light") << std::optional<QString>("light") << "light";
        QTest::newRow("other") << std::optional<QString>("sepia") << "light";
    }

    void colourSchemeFromDarkMode()
    {
        QFETCH(std::optional<QString>, darkMode);
        QFETCH(QString, expected);
        // Left unset for the "absent" row, since init has removed the setting.
        if (darkMode)
            Settings::darkMode.set(*darkMode);
        // Keeps the getting-started pages in the launch's path, so the test can check their
        // colours too.
        Settings::showGettingStarted.set(true);
        answerUser();
        RootView root;
        const auto window = [&] { return root.view.screenWidget()->palette().color(QPalette::Window); };
        const QColor system = ColourScheme::systemPalette().color(QPalette::Window);
        // The app's own window colours, written out.
        const QColor scheme = expected == "system" ? system
                              : expected == "dark" ? QColor(0x1e, 0x1e, 0x1e)
                                                   : QColor(0xf2, 0xf2, 0xf2);
        // The launch screen already uses the chosen scheme.
        QCOMPARE(window(), scheme);
        QTRY_VERIFY(!root.service.isLoading());
        m_clock->advance(1300ms);
        // The getting-started pages follow the system whatever the setting.
        QCOMPARE(root.view.screen(), Screen::GettingStarted);
        QCOMPARE(window(), system);
        // Turning the setting off moves to the main list at once, without the finish button.
        Settings::showGettingStarted.set(false);
        QCOMPARE(root.view.screen(), Screen::Main);
        QCOMPARE(window(), scheme);
    }

    // The setting is watched: a change repaints the screen shown without a restart.
    void darkModeChangeAppliesAtOnce()
    {
        TokenStore::instance().setToken(QString());
        RootView root;
        Settings::darkMode.set(QStringLiteral("dark"));
        // Only checked to be dark, with lightness under 64, and not as an exact colour.
        QVERIFY(root.view.screenWidget()->palette().color(QPalette::Window).lightness() < 64);
        Settings::darkMode.set(QStringLiteral("default"));
        // "default" gives the application's own palette back.
        QCOMPARE(root.view.screenWidget()->palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Window));
    }

    // A keyring without a default collection finds nothing and holds a write behind its own password
    // window: the restore goes on from the file, and the next start asks the keyring again.
    void restoreNeverWaitsOnASecretStoreWrite()
    {
        answerUser();
        // The token is in the settings file; the secret store keeps none yet.
        Settings::accessToken.set(QStringLiteral("file-token"));
        auto held = std::make_unique<MemorySecretBackend>(true);
        // Writes to this store stay pending until released, and none is released in this test.
        held->holdWrites(true);
        // Kept as a raw pointer after ownership moves to the token store, to read the store's
        // counters.
        MemorySecretBackend *keyring = held.get();
        TokenStore::instance().setBackend(std::move(held));
        {
            RootView root;
            // The restore request goes out while the write to the store is still held.
            QTRY_VERIFY(fake().last("GET", "/api/v1/userinfo"));
            QCOMPARE(fake().last("GET", "/api/v1/userinfo")->header("Authorization"),
                     QByteArray("Bearer file-token"));
            // The file token was handed to the store once and is still pending there.
            QCOMPARE(keyring->heldWrites(), 1);
            showMainList(root);
        }

        fake().clearRequests();
        // A second store with held writes, as the next start would find the keyring.
        auto next = std::make_unique<MemorySecretBackend>(true);
        next->holdWrites(true);
        keyring = next.get();
        TokenStore::instance().setBackend(std::move(next));
        {
            RootView root;
            showMainList(root);
            // The next start still restores with the file token.
            QCOMPARE(fake().last("GET", "/api/v1/userinfo")->header("Authorization"),
                     QByteArray("Bearer file-token"));
            // This store got one write of the file token and was never read.
            QCOMPARE(keyring->writes, QStringList({"file-token"}));
            QCOMPARE(keyring->reads, 0);
        }
        // Puts back a store that does not hold writes and loads the token again, so later tests do
        // not inherit a pending write.
        Settings::secretStoreDismissed.remove();
        TokenStore::instance().setBackend(std::make_unique<MemorySecretBackend>(false));
        runTask(TokenStore::instance().load());
    }

    // Before any other window of this test: the updater starts once per process.
    void startUpUpdateCheckWaitsForTheRestoredSession()
    {
        // A 300 ms delay on the user answer lets the order of the two requests show whether the
        // check waited for the session.
        answerUser(300);
        fake().setAnswer("GET", "/api/v1/devices/iosversion",
                         ScriptedAnswer::json(200, QJsonObject{{"has_update", false}}));
        // With no time of a last check, the check is due at once.
        Settings::updaterLastCheckTime.remove();
        Updater &updater = Updater::shared();
        // An empty presenter: any message the updater has shows nothing during the test.
        updater.setPresenter([](const QString &) {});
        updater.setAutomaticallyChecksForUpdates(true);
        QSignalSpy checked(&updater, &Updater::checkFinished);
        {
            MainWindow window;
            // The window must stay alive until the check has finished; it is destroyed at the end
            // of the block.
            QVERIFY(checked.wait());
        }
        updater.setAutomaticallyChecksForUpdates(false);

        // Sent once the stored sign-in is back, with its token.
        QStringList sent;
        // method and path() of every request received, in order, as "METHOD /path".
        for (const RecordedRequest &request : fake().requests())
            sent << QString::fromUtf8(request.method + ' ' + request.path());
        // Exactly these two requests, user first: the version check waits for the restore to end.
        QCOMPARE(sent, QStringList({"GET /api/v1/userinfo", "GET /api/v1/devices/iosversion"}));
        // The check carries the restored session's token.
        QCOMPARE(fake().last("GET", "/api/v1/devices/iosversion")->header("Authorization"),
                 QByteArray("Bearer stored-token"));
    }

    // A start with a newer version on the service, the updater's check and the main list's daily check
    // both due: the service is asked once and the user told once.
    void oneStartAsksForTheVersionOnceAndAlertsOnce()
    {
        answerUser();
        fake().setAnswer("GET", "/api/v1/devices/iosversion",
                         ScriptedAnswer::json(200, QJsonObject{{"has_update", true}}));
        fake().setAnswer("PUT", "/api/v1/analytics/reports", ScriptedAnswer::json(200, QJsonObject{}));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // A meal cache filled today up to a week ahead, so only the version check and the report
        // are due on the main list.
        Settings::mealCacheUpdated.set(dayKey(now));
        Settings::mealCacheLastDate.set(dayKey(now.addDays(7)));
        // The daily check last ran two days ago, so the main list's check is due too.
        Settings::updateChecked.set(dayKey(now.addDays(-2)));
        Settings::analyticsSentDateString.remove();
        // No last check time, so the updater's own check is due as well.
        Settings::updaterLastCheckTime.remove();
        Updater &updater = Updater::shared();
        QStringList told;
        // Every message the updater shows is collected in `told`.
        updater.setPresenter([&told](const QString &text) { told << text; });
        {
            // The updater has started earlier in this process: its check begins as automatic checks go on.
            updater.setAutomaticallyChecksForUpdates(true);
            MainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_VERIFY(!window.userService().isLoading());
            m_clock->advance(1300ms);
            QCOMPARE(window.contentView().screen(), Screen::Main);
            // The report follows the daily check.
            QTRY_COMPARE(fake().count("PUT", "/api/v1/analytics/reports"), 1);
            auto *list = qobject_cast<MainList *>(window.contentView().screenWidget());
            QVERIFY(list);
            // Both checks were due, yet the service was asked only once.
            QCOMPARE(fake().count("GET", "/api/v1/devices/iosversion"), 1);
            // The one alert is the updater's or the main list's warning, never both.
            QCOMPARE(told.size() + (list->updateWarningAlert() ? 1 : 0), 1);
            // The daily check's date is today after the start.
            QCOMPARE(Settings::updateChecked.value(), dayKey(QDateTime::currentDateTimeUtc()));
        }
        updater.setAutomaticallyChecksForUpdates(false);
        updater.setPresenter([](const QString &) {});
    }

    // A web link with no browser to take it says so over the window, with the address to copy; a link
    // that is refused on purpose, or that a browser took, shows nothing.
    void linkWithoutABrowserSaysSo()
    {
        TokenStore::instance().setToken(QString());
        bool browserStarts = false;
        // The opener returns the flag, so the test decides per call whether a browser started.
        UrlRouter::shared().setBrowserOpener([&browserStarts](const QUrl &) { return browserStarts; });
        // The default opener is put back even when a check in the test fails and the function
        // returns early.
        const auto restore = qScopeGuard([] {
            UrlRouter::shared().setBrowserOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); });
        });
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The alert is found by object name among the window's children.
        const auto alerts = [&window] { return window.findChildren<QMessageBox *>(QStringLiteral("linkFailureAlert")); };

        // A javascript: address is refused before any browser is asked, and no alert comes.
        QVERIFY(!UrlRouter::shared().open(QStringLiteral("javascript:alert(1)")));
        browserStarts = true;
        // A browser took the address, so nothing is shown.
        QVERIFY(UrlRouter::shared().open(QStringLiteral("https://docs.example.org/help")));
        QCOMPARE(alerts().size(), 0);

        browserStarts = false;
        QVERIFY(!UrlRouter::shared().open(QStringLiteral("https://docs.example.org/feedback?id=7")));
        // Waited for, since the alert may come after open() returns.
        QTRY_COMPARE(alerts().size(), 1);
        QMessageBox *alert = alerts().first();
        QCOMPARE(alert->text(), QStringLiteral("링크를 열 수 없습니다."));
        QCOMPARE(alert->informativeText(), QStringLiteral("https://docs.example.org/feedback?id=7"));
        // The address shows as plain text, so markup in a link cannot change the alert.
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        QCOMPARE(alert->buttons().size(), 1);
        QCOMPARE(alert->buttons().first()->text(), QStringLiteral("확인"));

        // An address wider than a line of text is drawn whole, not broken after "https://".
        alert->close();
        QTRY_COMPARE(alerts().size(), 0);
        // One address with no spaces, longer than a line of the alert's text.
        const QString wide = QStringLiteral("https://docs.example.org/guides/getting-started/out-requests/"
                                            "sharing-a-request-with-classmates?section=links");
        QVERIFY(!UrlRouter::shared().open(wide));
        QTRY_COMPARE(alerts().size(), 1);
        alert = alerts().first();
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        QStringList drawn;
        // Of all the text painted, only the runs that are part of the address are kept.
        for (const PaintedText::Run &run : PaintedText::of(alert))
            if (wide.contains(run.text))
                drawn << run.text;
        // A single run holding the whole address proves it was drawn unbroken.
        QCOMPARE(drawn, QStringList{wide});
    }

    // The newest link wins: one waiting for the main list (given at start, handed over while the launch
    // screen showed, or a tap's) goes when a newer one comes in the half second before it would open.
    void newerLinkReplacesTheWaitingOne_data()
    {
        // How the older link came to wait: held at start, handed over during the launch, or set in
        // the slot as a tap does.
        QTest::addColumn<QString>("waiting");
        QTest::newRow("start link") << "start";
        QTest::newRow("handed over during the launch") << "launch";
        QTest::newRow("tap that launched the app") << "tap";
    }
    void newerLinkReplacesTheWaitingOne()
    {
        QFETCH(QString, waiting);
        // A 50 ms user answer keeps the launch screen showing while the older link is placed.
        answerUser(50);
        const QString older = QStringLiteral("zarnapp://open/penalty");
        MainWindow window;
        QCOMPARE(window.contentView().screen(), Screen::Launch);
        if (waiting == u"start")
            window.holdStartLinks({older});
        else if (waiting == u"launch")
            window.handleAppLink(older);
        else
            AuthManager::shared().setDeeplink(older);
        QTRY_VERIFY(!window.userService().isLoading());
        m_clock->advance(1300ms);
        QCOMPARE(window.contentView().screen(), Screen::Main);
        auto *list = qobject_cast<MainList *>(window.contentView().screenWidget());
        QVERIFY(list);

        // 200 ms into the 500 ms wait, so the older link has not opened yet.
        m_clock->advance(200ms);
        // The newer link opens at once and clears the slot, so the older one has nowhere left to
        // wait.
        window.handleAppLink(QStringLiteral("zarnapp://open/dorm"));
        QCOMPARE(list->selected(), std::optional<QString>(QStringLiteral("dorm")));
        QVERIFY(!AuthManager::shared().deeplink());
        m_clock->advance(3000ms);
        // Three seconds later the same main list still shows the newer page; the older link never
        // opened.
        QCOMPARE(window.contentView().screenWidget(), list);
        QCOMPARE(list->selected(), std::optional<QString>(QStringLiteral("dorm")));
    }

    // A tap's link waits through the sign-in for the main list; a link from another program on the sign-in
    // screen is not taken (a later launch hears so), and when it comes all the same it drops only itself,
    // said on the console.
    void newerLinkOnTheSignInScreenDropsOnlyItself()
    {
        TokenStore::instance().setToken(QString());
        answerUser();
        MainWindow window;
        // The window takes links during the launch and stops taking them once the sign-in screen
        // shows.
        QVERIFY(window.takesAppLinks()); // kept while the launch screen shows
        QTRY_VERIFY(!window.userService().isLoading());
        m_clock->advance(1300ms);
        QCOMPARE(window.contentView().screen(), Screen::Login);
        QVERIFY(!window.takesAppLinks());
        const QString tap = QStringLiteral("zarnapp://open/penalty");
        // The tap waits in the slot through the sign-in.
        AuthManager::shared().setDeeplink(tap);

        QTemporaryDir dir;
        QString said;
        {
            StreamCapture console(stdout, dir.filePath(QStringLiteral("stdout")));
            // The handed link is dropped and printed as dropped; the tap stays in the slot.
            window.handleAppLink(QStringLiteral("zarnapp://open/dorm"));
            said = QString::fromUtf8(console.text());
        }
        QCOMPARE(said, QStringLiteral("dropped: zarnapp://open/dorm\n"));
        QCOMPARE(AuthManager::shared().deeplink(), std::optional<QString>(tap));

        AuthManager::shared().setAccessToken(QStringLiteral("new-token"));
        runTask(window.userService().refreshUser());
        QCOMPARE(window.contentView().screen(), Screen::Main);
        // With the main list showing, the window takes links again.
        QVERIFY(window.takesAppLinks());
        auto *list = qobject_cast<MainList *>(window.contentView().screenWidget());
        QVERIFY(list);
        m_clock->advance(500ms);
        // The tap opens 500 ms after the main list, as a waiting link does.
        QCOMPARE(list->selected(), std::optional<QString>(QStringLiteral("penalty")));
        QVERIFY(!AuthManager::shared().deeplink());
    }

    // A link handed over while the launch screen shows replaces the start link waiting there: the older
    // one is dropped, printed as every link that no main list takes is, and only the newer one opens.
    void linkHandedOverDuringTheLaunchReplacesTheStartLink()
    {
        answerUser(50);
        MainWindow window;
        QCOMPARE(window.contentView().screen(), Screen::Launch);
        // Held during the launch, then replaced by the link handed over next.
        window.holdStartLinks({QStringLiteral("zarnapp://open/penalty")});
        QTemporaryDir dir;
        QString console;
        {
            StreamCapture capture(stdout, dir.filePath(QStringLiteral("stdout")));
            window.handleAppLink(QStringLiteral("zarnapp://open/dorm"));
            console = QString::fromUtf8(capture.text());
        }
        // The start link is the one printed as dropped, at the moment it is replaced.
        QCOMPARE(console, QStringLiteral("dropped: zarnapp://open/penalty\n"));
        QTRY_VERIFY(!window.userService().isLoading());
        m_clock->advance(1300ms);
        QCOMPARE(window.contentView().screen(), Screen::Main);
        auto *list = qobject_cast<MainList *>(window.contentView().screenWidget());
        QVERIFY(list);
        m_clock->advance(500ms);
        // Only the newer link opens after the usual 500 ms.
        QCOMPARE(list->selected(), std::optional<QString>(QStringLiteral("dorm")));
        QVERIFY(!AuthManager::shared().deeplink());
    }

    // A notification's web link with no browser to take it: one alert, the window's, with the address; the
    // page adds none of its own, and the notification stays.
    void notificationLinkWithoutABrowserAlertsOnce()
    {
        // No browser takes anything during this test; the guard below puts the default opener
        // back.
        UrlRouter::shared().setBrowserOpener([](const QUrl &) { return false; });
        const auto restore = qScopeGuard([] {
            UrlRouter::shared().setBrowserOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); });
        });
        const QString address = QStringLiteral("https://example.org/notice?a=1");
        fake().setAnswer("GET", "/api/v1/notifications",
                         ScriptedAnswer::json(200, QJsonArray{QJsonObject{{"_id", "n1"},
                                                                          {"date", "2024-03-04T05:06:07.000Z"},
                                                                          {"title", "공지"},
                                                                          {"content", "내용"},
                                                                          {"href", address}}}));
        answerUser();
        MainWindow window;
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!window.userService().isLoading());
        m_clock->advance(1300ms);
        auto *list = qobject_cast<MainList *>(window.contentView().screenWidget());
        QVERIFY(list);
        list->setSelected(QStringLiteral("noti"));
        auto *page = qobject_cast<NotificationView *>(list->page());
        QVERIFY(page);
        // Waits for the notification answer before clicking its row.
        QTRY_COMPARE(page->list()->count(), 1);

        QListWidget *rows = page->list();
        // A click on the centre of the first row opens its link, as a user's click does.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(0)).center());
        // Only visible boxes count, so a hidden one left behind does not pass as an alert.
        const auto shown = [&window] {
            QList<QMessageBox *> boxes;
            for (QMessageBox *box : window.findChildren<QMessageBox *>())
                if (box->isVisible())
                    boxes << box;
            return boxes;
        };
        // Exactly one box shows: the window's alert, with no second one from the page.
        QTRY_COMPARE(shown().size(), 1);
        QMessageBox *alert = shown().first();
        QCOMPARE(alert->objectName(), QStringLiteral("linkFailureAlert"));
        QCOMPARE(alert->text(), QStringLiteral("링크를 열 수 없습니다."));
        QCOMPARE(alert->informativeText(), address);
        QVERIFY(!page->presentError());
        // After 확인 nothing else comes up.
        alert->buttons().first()->click();
        QTRY_COMPARE(shown().size(), 0);
        // After the flush the service has answered everything, so a late alert or a delete would
        // have arrived.
        QVERIFY(RequestSentinel::flushReceived(fake()));
        QCOMPARE(shown().size(), 0);
        QCOMPARE(page->list()->count(), 1);
        // The notification stays on the list and on the service.
        QCOMPARE(fake().count("DELETE", "/api/v1/notifications/n1"), 0);
    }

    // The keyboard's habits of the desktop, on the whole window.
    void ctrlQQuitsTheApplication()
    {
        TokenStore::instance().setToken(QString());
        MainWindow window;
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The key is sent after exec() has started, so the quit it causes ends that loop.
        QTimer::singleShot(0, &window, [&window] { QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier); });
        // A quit that does not come stops the loop with another code. The timer ends with this test: one
        // left behind would stop whatever loop a later test runs then (a wait for a task among them).
        QTimer noQuit;
        noQuit.setSingleShot(true);
        // Exit code 7 makes the comparison with 0 fail when no quit came within five seconds.
        connect(&noQuit, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
        noQuit.start(5000);
        // The quit went through the application's normal shutdown signal, exactly once.
        QSignalSpy aboutToQuit(qApp, &QCoreApplication::aboutToQuit);
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(aboutToQuit.size(), 1);
    }

    void refreshKeysRefresh_data()
    {
        // Both keys are checked on the whole window, not on a focused widget.
        QTest::addColumn<QKeyCombination>("key");
        QTest::newRow("F5") << QKeyCombination(Qt::Key_F5);
        QTest::newRow("Ctrl+R") << QKeyCombination(Qt::ControlModifier, Qt::Key_R);
    }

    void refreshKeysRefresh()
    {
        QFETCH(QKeyCombination, key);
        answerUser();
        MainWindow window;
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(!window.userService().isLoading());
        m_clock->advance(1300ms);
        QCOMPARE(window.contentView().screen(), Screen::Main);
        // The refresh is measured as one more user request than before the key press.
        const int before = fake().count("GET", "/api/v1/userinfo");
        // Nothing in the window has the focus yet.
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        QTest::keyClick(&window, key.key(), key.keyboardModifiers());
        // One key press triggers exactly one user refresh.
        QTRY_COMPARE(fake().count("GET", "/api/v1/userinfo"), before + 1);
    }

    void firstWindowFitsTheScreen()
    {
        // With no stored geometry, the first window takes its default size and place.
        Settings::windowGeometry.remove();
        TokenStore::instance().setToken(QString());
        QRect placed;
        {
            MainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            const QRect available = window.screen()->availableGeometry();
            // The whole frame, title bar included, must fit in the screen's available area; the
            // message gives both sizes on failure.
            QVERIFY2(available.contains(window.frameGeometry()),
                     qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(window.frameGeometry().width())
                                    .arg(window.frameGeometry().height()).arg(available.width())
                                    .arg(available.height())));
            // A size different from the default, so the next window's size shows that the closed
            // one was remembered.
            window.resize(window.minimumSize() + QSize(10, 20));
            placed = window.geometry();
            // Closing the window stores its geometry, which the next window reads.
            window.close();
        }
        // The next window comes back where the last one was closed.
        MainWindow next;
        next.show();
        QVERIFY(QTest::qWaitForWindowExposed(&next));
        QCOMPARE(next.size(), placed.size());
        // Removed so no later test opens at this size.
        Settings::windowGeometry.remove();
    }

    void windowTitlesAndHelpMenu()
    {
        TokenStore::instance().setToken(QString());
        MainWindow window;
        // The title follows the screen: one title during the launch and another on the sign-in
        // screen.
        QCOMPARE(window.windowTitle(), QStringLiteral("자른고등학교"));
        QTRY_VERIFY(!window.userService().isLoading());
        m_clock->advance(1300ms);
        QCOMPARE(window.windowTitle(), QStringLiteral("로그인"));

        const QList<QAction *> menus = window.menuBar()->actions();
        // Two menus, file and help, each checked by title.
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->menu()->title(), QStringLiteral("파일"));
        QCOMPARE(menus[0]->menu()->actions().first()->text(), QStringLiteral("종료"));
        QCOMPARE(menus[1]->menu()->title(), QStringLiteral("도움말"));
        const QList<QAction *> entries = menus[1]->menu()->actions();
        QStringList texts;
        // A separator is written as an em dash, so the list compares whole, separators included.
        for (const QAction *entry : entries)
            texts << (entry->isSeparator() ? QStringLiteral("—") : entry->text());
        // The service host comes from the build's configuration, so the test follows whatever host
        // the build uses.
        const QString host = BuildConfig::current().serviceHost;
        QCOMPARE(texts, QStringList({"도움말", "—", host + "으로 이동", "업데이트 확인"}));

        QSignalSpy appLinks(&window, &MainWindow::appLinkRequested);
        // The first help entry asks for the app's own help link through a signal instead of
        // opening anything.
        entries[0]->trigger();
        QCOMPARE(appLinks.size(), 1);
        QCOMPARE(appLinks.first().first().toString(), QStringLiteral("zarnapp://open/help"));

        BrowserCatcher browser;
        // https addresses go to the catcher's open slot for this one trigger, and are handed back
        // to the desktop right after.
        QDesktopServices::setUrlHandler("https", &browser, "open");
        entries[2]->trigger();
        QDesktopServices::unsetUrlHandler("https");
        // The third entry opens the service's home page with a trailing slash.
        QCOMPARE(browser.urls, QList<QUrl>{QUrl("https://" + host + "/")});
    }

    // Delete-all, its answer slow, then "zarnapp://logout", a sign-in again and 알림: the delete sent in
    // the first session still fences the list, so the new page waits for it and lists what the service
    // holds once it has answered, not the rows it was deleting.
    void aWriteBeforeASignOutFencesTheNextSession()
    {
        answerUser();
        // The service as it is: it deletes when it answers.
        QJsonArray stored{notification("n1"), notification("n2"), notification("n3")};
        fake().setHandler("GET", "/api/v1/notifications",
                          [&](const RecordedRequest &) { return ScriptedAnswer::json(200, stored); });
        fake().setAnswer("DELETE", "/api/v1/notifications", ScriptedAnswer::json(200, QJsonObject{}));
        RootView root;
        root.view.resize(900, 600);
        root.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root.view));
        showMainList(root);
        NotificationView *page = notificationPage(root);
        QVERIFY(page);
        QTRY_COMPARE(page->list()->count(), 3);

        // The next delete-all is held, so it is still unanswered at sign-out.
        fake().holdNext("DELETE", "/api/v1/notifications");
        QTest::mouseClick(page->deleteAllButton(), Qt::LeftButton);
        // The delete has reached the service before the sign-out starts.
        QTRY_COMPARE(fake().heldCount(), 1);
        qobject_cast<MainList *>(root.view.screenWidget())->handleOpenURL(QStringLiteral("zarnapp://logout"));
        QCOMPARE(root.view.screen(), Screen::Login);

        // Signed in again (the new token stored, the session restored with it), then 알림.
        TokenStore::instance().setToken(QStringLiteral("second-token"));
        // Marks the service as loading, as a start with a stored token does, before showMainList
        // waits for that load and the launch time.
        root.service.setIsLoading(true);
        showMainList(root);
        page = notificationPage(root);
        QVERIFY(page);
        QVERIFY(RequestSentinel::flush(fake()));
        // The new session's page keeps loading while the first session's delete is still held, and
        // shows none of the old rows.
        QVERIFY(page->displayLoading());
        QCOMPARE(page->list()->count(), 0);

        // The service answers the delete and drops its rows, so the reload after it finds nothing.
        stored = QJsonArray{};
        fake().releaseHeld();
        QTRY_VERIFY(!page->displayLoading());
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(page->list()->count(), 0);
        // With no rows, the page shows its empty view, not a list.
        QCOMPARE(page->findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("emptyContentView"));
    }

    // A write's failure is told to the session that made it, over whatever page it has open (벌점 확인),
    // never to the next one: a delete-all or a dormitory save, its answer slow, the page left for 벌점
    // 확인 or "zarnapp://logout", a sign-in again and 벌점 확인; then the service fails the write.
    void aWriteFailureIsToldOnlyToItsSession_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<QStringList>("alerts");
        // The text each write's failure shows in the session that made it.
        const QStringList deleteAll{"오류가 발생했습니다."};
        const QStringList save{"토요일 기본값: 알 수 없는 오류가 발생했습니다."};
        QTest::newRow("delete-all, same session") << "delete-all" << false << deleteAll;
        QTest::newRow("delete-all, next session") << "delete-all" << true << QStringList();
        QTest::newRow("dormitory save, same session") << "dormitory save" << false << save;
        QTest::newRow("dormitory save, next session") << "dormitory save" << true << QStringList();
    }
    void aWriteFailureIsToldOnlyToItsSession()
    {
        QFETCH(QString, write);
        QFETCH(bool, signedOut);
        QFETCH(QStringList, alerts);
        answerUser();
        const bool deleteAll = write == QStringLiteral("delete-all");
        // Each write has its method, its path and the GET it makes after it ends.
        const QByteArray method = deleteAll ? "DELETE" : "POST";
        const QByteArray path = deleteAll ? "/api/v1/notifications" : "/api/v1/dormreservations/sat";
        const QByteArray reload = deleteAll ? "/api/v1/notifications" : "/api/v1/dormreservations";
        fake().setAnswer("GET", "/api/v1/notifications",
                         ScriptedAnswer::json(200, QJsonArray{notification("n1"), notification("n2")}));
        // Five flags each for Saturday and Sunday; the save below sends Saturday's.
        const QJsonObject defaults{{"sat", QJsonArray{0, 1, 0, 0, 0}}, {"sun", QJsonArray{0, 0, 0, 1, 1}}};
        fake().setAnswer("GET", "/api/v1/dormreservations",
                         ScriptedAnswer::json(200, QJsonObject{{"data", QJsonArray{}}, {"default", defaults}}));
        fake().setAnswer("GET", "/api/v1/penalties",
                         ScriptedAnswer::json(200, QJsonObject{{"data", QJsonArray{}}, {"positive", 0},
                                                               {"negative", 0}, {"effective", 0}}));
        // The write is held and then fails with 500 once released.
        fake().setAnswer(method, path, ScriptedAnswer::held(ScriptedAnswer::json(500, QJsonObject{})));
        RootView root;
        root.view.resize(900, 600);
        root.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root.view));
        showMainList(root);
        auto *list = qobject_cast<MainList *>(root.view.screenWidget());
        if (deleteAll) {
            NotificationView *page = notificationPage(root);
            QVERIFY(page);
            QTRY_COMPARE(page->list()->count(), 2);
            QTest::mouseClick(page->deleteAllButton(), Qt::LeftButton);
        } else {
            list->setSelected(QStringLiteral("dorm"));
            auto *page = qobject_cast<DormView *>(list->page());
            QVERIFY(page);
            QTRY_VERIFY(!page->displayLoading());
            // Saturday is chosen, its first flag turned on and the draft saved, which sends the
            // POST held above.
            page->setSelection(QStringLiteral("sat"));
            page->setDraftFlag(0, true);
            page->saveButton()->click();
        }
        // The write has reached the service and waits there.
        QTRY_COMPARE(fake().heldCount(), 1);

        if (signedOut) {
            list->handleOpenURL(QStringLiteral("zarnapp://logout"));
            QCOMPARE(root.view.screen(), Screen::Login);
            TokenStore::instance().setToken(QStringLiteral("second-token"));
            root.service.setIsLoading(true);
            showMainList(root);
            // The sign-in built a new main list, so the one found before is gone.
            list = qobject_cast<MainList *>(root.view.screenWidget());
        }
        list->setSelected(QStringLiteral("penalty"));
        // Every row ends on the penalty page, so an alert there can only come from the write's own
        // session.
        QCOMPARE(list->page()->objectName(), QStringLiteral("penaltyPage"));

        // The reload count before the release, so one more marks that the write has ended.
        const int reloads = fake().count("GET", reload);
        fake().releaseHeld();
        // The write has ended once the load it asks for afterwards has been answered.
        QTRY_COMPARE(fake().count("GET", reload), reloads + 1);
        QVERIFY(RequestSentinel::flush(fake()));
        QStringList shown;
        // The texts of every visible alert over the root view.
        for (QMessageBox *alert : root.view.findChildren<QMessageBox *>())
            if (alert->isVisible())
                shown << alert->text();
        // The same session gets its one alert; the next session gets none.
        QCOMPARE(shown, alerts);
    }

    // What one session loaded is never shown to the next when the next one's first load fails: neither
    // the list it showed nor the answer to a load of it that comes late.
    void theNextSessionNeverSeesTheLastOnesList_data()
    {
        QTest::addColumn<bool>("lateAnswer");
        QTest::newRow("the list the ended session showed") << false;
        QTest::newRow("an answer of the ended session, late") << true;
    }
    void theNextSessionNeverSeesTheLastOnesList()
    {
        QFETCH(bool, lateAnswer);
        answerUser();
        QJsonArray stored{notification("first-1"), notification("first-2")};
        // Captured by reference, so the next session's answer comes from the reassignment below.
        fake().setHandler("GET", "/api/v1/notifications",
                          [&](const RecordedRequest &) { return ScriptedAnswer::json(200, stored); });
        RootView root;
        root.view.resize(900, 600);
        root.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root.view));
        showMainList(root);
        NotificationView *page = notificationPage(root);
        QVERIFY(page);
        QTRY_COMPARE(page->list()->count(), 2);
        if (lateAnswer) {
            // The refresh of the first session stays unanswered until after the sign-out and the
            // next sign-in.
            fake().holdNext("GET", "/api/v1/notifications");
            QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
            QTRY_COMPARE(fake().heldCount(), 1);
        }
        qobject_cast<MainList *>(root.view.screenWidget())->handleOpenURL(QStringLiteral("zarnapp://logout"));
        QCOMPARE(root.view.screen(), Screen::Login);

        // Signed in again; the new session's first load fails.
        TokenStore::instance().setToken(QStringLiteral("second-token"));
        stored = QJsonArray{notification("second-1")};
        // Only the next GET fails; later ones answer with `stored`.
        fake().answerNextWith("GET", "/api/v1/notifications", ScriptedAnswer::json(500, QJsonObject{}));
        root.service.setIsLoading(true);
        showMainList(root);
        page = notificationPage(root);
        QVERIFY(page);
        QTRY_VERIFY(!page->displayLoading());
        // The first session's answer arrives only after the new page has shown its failed load.
        if (lateAnswer)
            fake().releaseHeld();
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(page->list()->count(), 0);
        // The page shows its load error, with none of the first session's rows and none from the
        // late answer.
        QCOMPARE(page->findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("loadErrorView"));
    }
};

// Builds the application and runs every private slot in the order they are declared, with init and
// cleanup around each one.
QTEST_MAIN(TestContentView)
#include "TestContentView.moc"
