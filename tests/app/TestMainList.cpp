// The main list against the fake service: what links select and send, what the sidebar shows, and the
// periodic work (start-up task, update check, analytics schedule, refresh rule and its failures) under
// a clock the test moves.

#include "ManualScheduler.h"

#include "app/ContentView.h"
#include "app/MainList.h"
#include "app/MainWindow.h"
#include "campus/MealService.h"
#include "campus/ui/MealView.h"
#include "client/AuthManager.h"
#include "client/BuildConfig.h"
#include "client/DateFormat.h"
#include "client/SettingsKeys.h"
#include "client/TokenStore.h"
#include "client/UserService.h"
#include "client/ZARNClient.h"
#include "platform/UrlRouter.h"
#include "reserve/ReserveService.h"
#include "support/DialogButtons.h"
#include "support/FakeRealtimeServer.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/StreamCapture.h"
#include "support/TaskRunner.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;
using Badge = MainList::BadgeColor;
using OptText = std::optional<QString>;

namespace {

// 12:00 in Seoul on 2024-05-14.
const QDateTime Start = QDateTime::fromString(QStringLiteral("2024-05-14T03:00:00.000Z"), Qt::ISODateWithMs);

// Baseline user record every session signs in with unless a test passes another; its student id
// and name are what the header line and its spoken name show later.
const QJsonObject StudentJson{{"student_id", "20231"}, {"name", "홍길동"}};

// Builds a user record by laying the given fields over StudentJson: a key in fields replaces the
// baseline's value, a new key is added, and an empty object gives StudentJson unchanged.
QJsonObject withStudent(const QJsonObject &fields)
{
    // Works on a copy, so StudentJson stays the same for every later row and test.
    QJsonObject user = StudentJson;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        user.insert(it.key(), it.value());
    return user;
}

// Stands in for a page's web view: counts the loads asked of it again.
class ReloadCounter : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Number of reload() calls; the refresh test expects exactly one on the page that is shown and
    // ignores pages already left.
    int reloads = 0;
public Q_SLOTS:
    // A slot, so it can be reached through Qt's meta-object system as well as called directly.
    void reload() { ++reloads; }
};

} // namespace

// Qt Test runs each private slot as a test, calling init before and cleanup after each one, and
// initTestCase once before all. The fixture and the relay live for the whole run. The scheduler,
// the clock and the browser record are set up again for every test.
class TestMainList : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // Fake realtime server the lists connect to; started once here, and stopped and started again
    // by selectionFollowsTheReservationPage.
    std::unique_ptr<FakeRealtimeServer> m_relay;
    // Made again in init and dropped in cleanup, so each test's timers start from nothing; tests
    // move it by hand, for example 499 ms and then 1 ms to cross a half-second step.
    std::unique_ptr<ManualScheduler> m_scheduler;
    // What the list's clock returns; init sets it to Start and tests move it forward to cross the
    // refresh and analytics thresholds.
    QDateTime m_now;
    // URLs the router gave to the browser opener, in order; cleared in init, so an alert that
    // opens a page shows up as exactly one entry.
    QList<QUrl> m_browser;

    // Shortcut to the fixture's fake service, where answers are scripted and received requests are
    // counted.
    FakeService &fake() { return m_fixture->service(); }
    // Service host from the build configuration; used both as the expected sidebar section title
    // and to build links to the service.
    QString host() const { return BuildConfig::current().serviceHost; }

    // A signed-in session and its main list, with the test's clock and the fake relay.
    struct Session {
        // Declared before list, so the list is destroyed first when a Session goes (members are
        // destroyed in reverse order).
        UserService users;
        // Built last in makeSession, after the user record has arrived.
        std::unique_ptr<MainList> list;
    };

    // With a user record, answers userinfo with it and waits for the refresh, so the list is built
    // for a signed-in student; nullopt skips that and leaves the service in its first, unanswered
    // state, which headerLine checks. webViews is empty unless a test swaps the embedded pages for
    // counters.
    std::unique_ptr<Session> makeSession(std::optional<QJsonObject> user = StudentJson,
                                         EmbeddedPageFactory webViews = {})
    {
        auto session = std::make_unique<Session>();
        if (user) {
            // The answer must be scripted before refreshUser runs, or the request would meet
            // whatever route the fake has.
            fake().setAnswer("GET", "/api/v1/userinfo", ScriptedAnswer::json(200, *user));
            runTask(session->users.refreshUser());
        }
        MainList::Options options;
        // Captures this, not a copy of m_now, so a test that moves m_now after the list is built
        // changes what the list reads.
        options.clock = [this] { return m_now; };
        // Realtime options point at the fake relay and add its CA certificate, so its certificate
        // is accepted.
        PusherClient::Options relay;
        relay.key = QStringLiteral("testkey");
        relay.host = m_relay->host();
        relay.extraCaCertificates = m_relay->caCertificatePath();
        options.realtime = relay;
        options.webViewFactory = std::move(webViews);
        session->list = std::make_unique<MainList>(session->users, options);
        // Forgets the userinfo request and whatever the constructor sent, so the counts a test
        // checks start from the finished session.
        fake().clearRequests();
        return session;
    }

    // Finds the nth row whose TagRole is tag, counting from zero. The same tag can sit on two
    // rows: "release-note" marks both the new-release row and 업데이트 내역, so nth 1 gives the second.
    // Gives nullptr when there are fewer matches.
    QListWidgetItem *row(MainList &list, const QString &tag, int nth = 0)
    {
        for (int i = 0; i < list.sidebar()->count(); ++i) {
            QListWidgetItem *item = list.sidebar()->item(i);
            // nth is compared before it is decreased, and && skips the decrease for other tags, so
            // only matching rows use up the count: with nth 1 the first match makes it 0 and the
            // second match returns.
            if (item->data(MainList::TagRole).toString() == tag && nth-- == 0)
                return item;
        }
        return nullptr;
    }

    QStringList rowTitles(MainList &list)
    {
        QStringList titles;
        // Starts at 1 to skip row 0, the two-line header; section titles and page rows are all
        // included, in sidebar order.
        for (int i = 1; i < list.sidebar()->count(); ++i)
            titles << list.sidebar()->item(i)->text();
        return titles;
    }

    // One "METHOD path" line per request the fake has recorded, in the order they arrived, so
    // tests can compare whole sequences.
    QStringList requestLines()
    {
        QStringList lines;
        for (const RecordedRequest &request : fake().requests())
            lines << QString::fromUtf8(request.method + ' ' + request.path());
        return lines;
    }

    // Everything sent before this has reached the fake, whichever connection carried it.
    void flushRequests() { QVERIFY(RequestSentinel::flush(fake())); }

private Q_SLOTS:
    // Runs once. Later tests rely on the relay having started and on the stored token having
    // loaded before any test sets one.
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        m_relay = std::make_unique<FakeRealtimeServer>();
        QVERIFY(m_relay->start());
        runTask(TokenStore::instance().load());
        // Replaces the opener, so links sent to the browser are only recorded; returning true
        // reports each one as opened.
        UrlRouter::shared().setBrowserOpener([this](const QUrl &url) {
            m_browser << url;
            return true;
        });
    }

    // Puts every test on the same footing: a fresh scheduler, the clock at Start, no routes or
    // requests left over, and none of the settings that gate periodic work or the sidebar.
    void init()
    {
        m_scheduler = std::make_unique<ManualScheduler>();
        m_now = Start;
        m_browser.clear();
        // Without this, an answer scripted by an earlier test would still reply to the same path.
        fake().clearRoutes();
        fake().clearRequests();
        // With no checked version the new-release row shows, as the "never seen" row of
        // rowsAndReleaseNoteRow expects.
        Settings::checkedVersion.remove();
        // No stored check day counts as a first start: updateCheck expects no question to the
        // service then.
        Settings::updateChecked.remove();
        Settings::analyticsSentDateString.remove();
        // The three meal-cache settings are removed, so the cache is due for refresh unless a test
        // marks it fresh.
        Settings::mealCache.remove();
        Settings::mealCacheUpdated.remove();
        Settings::mealCacheLastDate.remove();
    }

    // Drops the scheduler, so timers a test left pending cannot run later.
    void cleanup() { m_scheduler.reset(); }

    // Links

    void handleOpenURL_data()
    {
        // Columns: the link, what the list selects afterwards, the out page's request id
        // afterwards, the path deleted, and whether the student was signed out.
        QTest::addColumn<QString>("link");
        QTest::addColumn<OptText>("selected");
        QTest::addColumn<OptText>("outSelection");
        QTest::addColumn<QByteArray>("deleted"); // the DELETE the fake receives, if any
        QTest::addColumn<bool>("signedOut");

        // The list starts on "user" (no link selects it) with out request "prev".
        const OptText user(QStringLiteral("user"));
        // An empty selection means the home pane is shown; "user" means the link left the
        // selection untouched.
        const OptText home;
        const OptText prev(QStringLiteral("prev"));
        // Rows for links that only change the page: the out selection stays "prev", nothing is
        // deleted and the student stays signed in.
        const auto page = [&](const char *name, const char *link, const char *tag) {
            QTest::newRow(name) << QString::fromUtf8(link) << OptText(tag) << prev << QByteArray() << false;
        };
        page("open/penalty", "zarnapp://open/penalty", "penalty");
        page("open/meal", "zarnapp://open/meal", "meal");
        page("open/reserve", "zarnapp://open/reserve", "reserve");
        page("open/wiki", "zarnapp://open/wiki", "wiki");
        // open/help selects the same "wiki" page as open/wiki.
        page("open/help", "zarnapp://open/help", "wiki");
        page("open/setting", "zarnapp://open/setting", "setting");
        page("open/dorm", "zarnapp://open/dorm", "dorm");
        page("open/feedback", "zarnapp://open/feedback", "feedback");
        page("open/out", "zarnapp://open/out", "out");
        // The expected "meal" shows the path is matched after percent-escapes are resolved.
        page("escaped path", "zarnapp://open/%6Deal", "meal");

        // Rows that land on the out page with the given request id as its selection.
        const auto out = [&](const char *name, const char *link, OptText id) {
            QTest::newRow(name) << QString::fromUtf8(link) << OptText("out") << id << QByteArray() << false;
        };
        out("out?id=abc", "zarnapp://open/out?id=abc", QStringLiteral("abc"));
        // With id given twice, the first value is kept: "9", not "7".
        out("first id counts", "zarnapp://open/out?x=1&id=9&id=7", QStringLiteral("9"));
        // A key with no "=" leaves the earlier selection "prev"; an empty value, on the next row,
        // sets a present but empty id instead.
        out("out?id without value", "zarnapp://open/out?id", prev);
        out("out?id= empty value", "zarnapp://open/out?id=", QString());
        out("out?id=..", "zarnapp://open/out?id=..", QStringLiteral(".."));
        // Escapes in the value are resolved, so %26 reaches the page as "&".
        out("out?id escaped", "zarnapp://open/out?id=a%26b", QStringLiteral("a&b"));

        // Rows that select nothing new: either the home pane or the untouched "user".
        const auto none = [&](const char *name, const char *link, OptText tag) {
            QTest::newRow(name) << QString::fromUtf8(link) << tag << prev << QByteArray() << false;
        };
        // Open links whose path names no page clear the selection to home; paths match
        // case-sensitively, with no trailing slash and dot segments left unresolved.
        none("open without path", "zarnapp://open", home);
        none("open/", "zarnapp://open/", home);
        none("unknown path", "zarnapp://open/other", home);
        none("path case", "zarnapp://open/Meal", home);
        none("trailing slash", "zarnapp://open/meal/", home);
        none("dot segments stay", "zarnapp://open/x/../meal", home);
        // Links not recognised as the app's at all leave "user" in place; scheme and host are
        // compared case-sensitively, so upper case is not the app's.
        none("scheme case", "ZARNAPP://open/meal", user);
        none("host case", "zarnapp://OPEN/meal", user);
        none("other host", "zarnapp://other/meal", user);
        none("no host", "zarnapp:meal", user);
        none("empty host", "zarnapp:///meal", user);
        none("no link", "open/meal", user);
        none("notification host case", "zarnapp://NOTI-42/meal", user);

        // Rows for notification links: the part between "noti-" and the path is the id deleted on
        // the service, and the path then acts as an open link would.
        const auto noti = [&](const char *name, const char *link, OptText tag, QByteArray deleted) {
            QTest::newRow(name) << QString::fromUtf8(link) << tag << prev << deleted << false;
        };
        noti("noti-42/penalty", "zarnapp://noti-42/penalty", OptText("penalty"), "/api/v1/notifications/42");
        // With no path the notification is still deleted and the list goes home.
        noti("noti-42 without path", "zarnapp://noti-42", home, "/api/v1/notifications/42");
        // Empty, "." and ".." ids delete nothing, while their path still selects the page.
        noti("noti- without id", "zarnapp://noti-/meal", OptText("meal"), {});
        noti("noti-..", "zarnapp://noti-../meal", OptText("meal"), {});
        noti("noti-.", "zarnapp://noti-./meal", OptText("meal"), {});
        // A space in the id is percent-encoded in the DELETE path.
        noti("noti-id with a space", "zarnapp://noti-a b/meal", OptText("meal"), "/api/v1/notifications/a%20b");

        // Sign-out links leave the selection as it was; whatever path follows logout is ignored.
        QTest::newRow("logout") << "zarnapp://logout" << user << prev << QByteArray() << true;
        QTest::newRow("logout/meal") << "zarnapp://logout/meal" << user << prev << QByteArray() << true;
        // On the service host, /logout is only an unknown page path: the list goes home and the
        // student stays signed in.
        QTest::newRow("logout on the service host")
            << "https://" + host() + "/logout" << home << prev << QByteArray() << false;

        // Links to the service host select the page named by their path, whatever the scheme.
        const auto web = [&](const char *name, const QString &link, OptText tag) {
            QTest::newRow(name) << link << tag << prev << QByteArray() << false;
        };
        web("https to the service", "https://" + host() + "/dorm", OptText("dorm"));
        web("http to the service", "http://" + host() + "/dorm", OptText("dorm"));
        web("any scheme to the service", "zarnapp://" + host() + "/dorm", OptText("dorm"));
        web("service root", "https://" + host() + "/", home);
        // The same host name without the port is not the service, so nothing changes.
        web("service without port", "https://localhost/dorm", user);
        web("other host", "https://" + m_fixture->service().otherOriginHost() + "/dorm", user);
        // The service's out path takes its id from the query, as the app's out link does.
        QTest::newRow("service out?id=5")
            << "https://" + host() + "/out?id=5" << OptText("out") << OptText("5") << QByteArray() << false;
    }

    void handleOpenURL()
    {
        QFETCH(QString, link);
        QFETCH(OptText, selected);
        QFETCH(OptText, outSelection);
        QFETCH(QByteArray, deleted);
        QFETCH(bool, signedOut);

        auto session = makeSession();
        MainList &list = *session->list;
        // A known starting state, so each row can show whether the link changed the selection or
        // the out id.
        list.setSelected(QStringLiteral("user"));
        list.setInitalOutSelection(QStringLiteral("prev"));

        list.handleOpenURL(link);
        QCOMPARE(list.selected(), selected);
        QCOMPARE(list.initalOutSelection(), outSelection);
        QCOMPARE(!session->users.loggedIn(), signedOut);

        // Waits until everything sent has reached the fake before requests are counted.
        flushRequests();
        if (!deleted.isEmpty())
            QTRY_COMPARE(fake().count("DELETE", deleted), 1);
        QStringList sent = requestLines();
        // Probe requests are dropped, so only what the link sent is compared.
        sent.removeAll(QStringLiteral("GET /api/v1/probe"));
        // The page a link selects loads its own data; only what the link itself sends counts here.
        for (const char *load : {"GET /api/v1/penalties", "GET /api/v1/dormreservations", "GET /api/v1/notifications"})
            sent.removeAll(QString::fromLatin1(load));
        // The out-request page loads its own list and selection when it is shown.
        sent.removeIf([](const QString &line) { return line.startsWith(QStringLiteral("GET /api/v1/outrequests")); });
        // The link sends either nothing or exactly one request, the DELETE of its notification.
        QCOMPARE(sent, deleted.isEmpty() ? QStringList() : QStringList{"DELETE " + QString::fromUtf8(deleted)});
    }

    void linkToTheShownPageRunsNothing()
    {
        auto session = makeSession();
        MainList &list = *session->list;
        // Spy on selection changes, so a second identical link can be shown to change nothing.
        QSignalSpy changes(&list, &MainList::selectedChanged);
        list.handleOpenURL(QStringLiteral("zarnapp://open/meal"));
        // A QPointer becomes null if the page is destroyed, so the comparison below also proves
        // the page was not rebuilt.
        QPointer<QWidget> page = list.page();
        list.handleOpenURL(QStringLiteral("zarnapp://open/meal"));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(list.page(), page.data());
        // A new request id reaches the out page that is already shown.
        list.handleOpenURL(QStringLiteral("zarnapp://open/out?id=1"));
        // Spy made only after the first out link, so it counts just the change from id 1 to id 2.
        QSignalSpy outChanges(&list, &MainList::initalOutSelectionChanged);
        list.handleOpenURL(QStringLiteral("zarnapp://open/out?id=2"));
        QCOMPARE(outChanges.size(), 1);
        QCOMPARE(list.selected(), OptText("out"));
        QCOMPARE(list.initalOutSelection(), OptText("2"));
    }

    // A second launch hands a link over while the window shows its launch screen (the user record on its
    // way, or in and the animation still running). With a stored session it waits, as a link given at
    // start does, and opens once, half a second after the main list first shows; one slot, so a later
    // link replaces it. Without one, the sign-in screen comes first and it is dropped with its line.
    void linkHandedOverOnTheLaunchScreen_data()
    {
        // Columns: whether a token is stored, whether the user record has arrived when the links
        // come, the links handed over, the selection once the main list shows, and how many
        // DELETEs of notification 42 the fake saw.
        QTest::addColumn<bool>("storedSession");
        QTest::addColumn<bool>("userRecordIn"); // when the link comes
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<OptText>("selected"); // afterwards, on the main list
        QTest::addColumn<int>("deleted");      // DELETE notifications/42 sent
        const QStringList noti{"zarnapp://noti-42/penalty"};
        QTest::newRow("stored session, user record on its way")
            << true << false << noti << OptText("penalty") << 1;
        QTest::newRow("stored session, animation running") << true << true << noti << OptText("penalty") << 1;
        // The second link replaces the first in the single slot, so notification 42 is never
        // deleted and the dorm page opens.
        QTest::newRow("stored session, a later link replaces it")
            << true << false << QStringList{"zarnapp://noti-42/penalty", "zarnapp://open/dorm"}
            << OptText("dorm") << 0;
        // Without a stored session nothing is selected and nothing is deleted, even after a later
        // sign-in.
        QTest::newRow("no stored session") << false << true << noti << OptText() << 0;
    }
    void linkHandedOverOnTheLaunchScreen()
    {
        QFETCH(bool, storedSession);
        QFETCH(bool, userRecordIn);
        QFETCH(QStringList, links);
        QFETCH(OptText, selected);
        QFETCH(int, deleted);
        // The userinfo answer is held, so the window stays on its launch screen until the test
        // releases it.
        fake().setAnswer("GET", "/api/v1/userinfo",
                         ScriptedAnswer::held(ScriptedAnswer::json(200, StudentJson)));
        fake().setAnswer("DELETE", "/api/v1/notifications/42", ScriptedAnswer::json(200, QJsonObject{}));
        Settings::showGettingStarted.set(false);
        // An empty token means no stored session: the window goes to the sign-in screen.
        TokenStore::instance().setToken(storedSession ? QStringLiteral("stored-token") : QString());
        MainWindow window;
        // Waits until the window's userinfo request is at the fake and held, so the links come
        // while the record is still on its way.
        if (storedSession)
            QTRY_COMPARE(fake().heldCount(), 1);
        // For rows whose record is already in, the answer is released first; the launch screen
        // still shows afterwards.
        if (userRecordIn) {
            fake().releaseHeld();
            QTRY_VERIFY(!window.userService().isLoading());
        }
        QCOMPARE(window.contentView().screen(), ContentView::Screen::Launch);
        // The temporary directory holds the file stdout is captured to.
        QTemporaryDir dir;
        QString console;
        {
            // Everything written to stdout inside this block goes to the file; the text is read
            // before the capture ends with the block.
            StreamCapture capture(stdout, dir.filePath(QStringLiteral("stdout")));
            for (const QString &link : links)
                window.handleAppLink(link);
            // Lets any answer still held go through, then moves the manual clock 1300 ms so the
            // launch screen's timed steps run.
            fake().releaseHeld();
            QTRY_VERIFY(!window.userService().isLoading());
            m_scheduler->advance(1300ms);
            console = QString::fromUtf8(capture.text());
        }
        // The links dropped, each said so on a line of its own: none but one replaced in the slot, or all when
        // the sign-in screen came.
        QStringList printed;
        // Only lines starting with "dropped: " count; mid(9) strips that prefix, which is nine
        // characters long, leaving the link.
        for (const QString &line : console.split(u'\n')) {
            if (line.startsWith(QStringLiteral("dropped: ")))
                printed << line.mid(9);
        }
        // With a stored session, every link but the last is dropped (none when there is only one);
        // without one, all are.
        QCOMPARE(printed, storedSession ? links.mid(0, links.size() - 1) : links);
        if (!storedSession) {
            QCOMPARE(window.contentView().screen(), ContentView::Screen::Login);
            // The sign-in screen left no link waiting.
            QVERIFY(!AuthManager::shared().deeplink());
            // Signed in afterwards: the link does not act on that session.
            window.userService().setAccessToken(QStringLiteral("new-token"));
            AuthManager::shared().setAccessToken(QStringLiteral("new-token"));
            fake().setAnswer("GET", "/api/v1/userinfo", ScriptedAnswer::json(200, StudentJson));
            runTask(window.userService().refreshUser());
        }
        QCOMPARE(window.contentView().screen(), ContentView::Screen::Main);
        auto *list = qobject_cast<MainList *>(window.contentView().screenWidget());
        QVERIFY(list);
        // The kept link opens exactly 500 ms after the main list shows: nothing at 499 ms, the
        // selection at 500 ms.
        m_scheduler->advance(499ms);
        QCOMPARE(list->selected(), OptText());
        m_scheduler->advance(1ms);
        QCOMPARE(list->selected(), selected);
        // Once: nothing is opened again later.
        m_scheduler->advance(3000ms);
        flushRequests();
        QCOMPARE(fake().count("DELETE", "/api/v1/notifications/42"), deleted);
        QVERIFY(!AuthManager::shared().deeplink());
        // Clears the stored and the access token, so later tests do not start with this session.
        TokenStore::instance().setToken(QString());
        AuthManager::shared().setAccessToken(std::nullopt);
    }

    void linkWhileTheMainListIsHiddenIsDropped_data()
    {
        // Every row starts on the sign-in screen; the column keeps the restored-session path
        // available.
        QTest::addColumn<bool>("signedIn"); // a stored session is restored, else the student signs in
        QTest::addColumn<QString>("link");
        QTest::newRow("sign-in screen, sign-out") << false << "zarnapp://logout";
        QTest::newRow("sign-in screen, notification") << false << "zarnapp://noti-42/penalty";
        QTest::newRow("sign-in screen, help") << false << "zarnapp://open/help";
    }
    // Links handed over on the sign-in screen are not kept: once the student signs in, only links
    // given after the main list shows act.
    void linkWhileTheMainListIsHiddenIsDropped()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, link);
        fake().setAnswer("GET", "/api/v1/userinfo", ScriptedAnswer::json(200, StudentJson));
        fake().setAnswer("DELETE", "/api/v1/notifications/42", ScriptedAnswer::json(200, QJsonObject{}));
        fake().setAnswer("DELETE", "/api/v1/notifications/43", ScriptedAnswer::json(200, QJsonObject{}));
        Settings::showGettingStarted.set(false);
        TokenStore::instance().setToken(signedIn ? QStringLiteral("stored-token") : QString());
        MainWindow window;
        // The restored session runs its launch to the main list: the record arrives and the clock
        // moves past the launch steps.
        if (signedIn) {
            QTRY_VERIFY(!window.userService().isLoading());
            m_scheduler->advance(1300ms);
        } else {
            QTRY_VERIFY(!window.userService().isLoading());
            m_scheduler->advance(1300ms);
            // The links below must come while the sign-in screen shows.
            QCOMPARE(window.contentView().screen(), ContentView::Screen::Login);
            // Many, as a script or an impatient student might send them: none is kept.
            for (int i = 0; i < 50; ++i)
                window.handleAppLink(link);
            // The Help menu's link takes the same way.
            UrlRouter::shared().open(QStringLiteral("zarnapp://open/help"));
            // Signing in sets the token on both the user service and the auth manager before the
            // record is fetched.
            window.userService().setAccessToken(QStringLiteral("new-token"));
            AuthManager::shared().setAccessToken(QStringLiteral("new-token"));
            runTask(window.userService().refreshUser());
        }
        QCOMPARE(window.contentView().screen(), ContentView::Screen::Main);
        auto *list = qobject_cast<MainList *>(window.contentView().screenWidget());
        QVERIFY(list);
        // Counts selection changes from here on, so only the link below may cause one.
        QSignalSpy selections(list, &MainList::selectedChanged);

        // A link once the main list shows goes straight to it; when its deletion has reached the service,
        // anything kept from before would have been handed over already.
        window.handleAppLink(QStringLiteral("zarnapp://noti-43/dorm"));
        // QTRY, because the DELETE is sent after handleAppLink returns.
        QTRY_COMPARE(fake().count("DELETE", "/api/v1/notifications/43"), 1);
        flushRequests();
        // Notification 42, from the links on the sign-in screen, was never deleted.
        QCOMPARE(fake().count("DELETE", "/api/v1/notifications/42"), 0);
        QVERIFY(window.userService().loggedIn());
        // The same list widget is still shown: the link did not rebuild the main screen or sign
        // the student out.
        QCOMPARE(window.contentView().screenWidget(), list);
        QCOMPARE(selections.size(), 1);
        QCOMPARE(list->selected(), OptText("dorm"));

        // Links the app opens itself reach it too.
        UrlRouter::shared().open(QStringLiteral("zarnapp://open/help"));
        // The router's own open reaches the shown list, and help selects "wiki".
        QCOMPARE(list->selected(), OptText("wiki"));
        // Clears both tokens, so later tests do not start signed in.
        TokenStore::instance().setToken(QString());
        AuthManager::shared().setAccessToken(std::nullopt);
    }

    // Sidebar

    void rowsAndReleaseNoteRow_data()
    {
        // The release-note row shows unless the stored version equals the current 2.2.0 exactly: a
        // missing, empty, older or newer value all bring it back.
        QTest::addColumn<OptText>("checkedVersion");
        QTest::addColumn<bool>("extraRow");
        QTest::newRow("never seen") << OptText() << true;
        QTest::newRow("empty") << OptText("") << true;
        QTest::newRow("older") << OptText("2.1.1") << true;
        QTest::newRow("current") << OptText("2.2.0") << false;
        QTest::newRow("newer") << OptText("2.3.0") << true;
    }

    void rowsAndReleaseNoteRow()
    {
        QFETCH(OptText, checkedVersion);
        QFETCH(bool, extraRow);
        // Set only when the row gives a value; otherwise it stays removed by init.
        if (checkedVersion)
            Settings::checkedVersion.set(*checkedVersion);
        auto session = makeSession();
        MainList &list = *session->list;

        // Section titles are rows too: the service host heads the pages, then 사용자 and 기타, and the
        // new-release row sits right under 알림.
        QStringList expected{"알림"};
        if (extraRow)
            expected << "v2.2.0 업데이트됨";
        expected << host() << "벌점 확인" << "자습 신청" << "기숙사 신청" << "외출 신청" << "급식"
                 << "사용자" << "사용자 정보" << "앱 설정"
                 << "기타" << "도움말" << "피드백" << "업데이트 내역";
        QCOMPARE(rowTitles(list), expected);
        // The column title above the sidebar is the service host as well.
        QCOMPARE(list.findChild<QLabel *>("columnTitle")->text(), host());
        if (extraRow) {
            QListWidgetItem *extra = row(list, "release-note");
            // The new-release row carries the badge "1", shown prominently.
            QCOMPARE(extra->data(MainList::BadgeRole).toString(), QStringLiteral("1"));
            QVERIFY(extra->data(MainList::BadgeProminentRole).toBool());
        }
    }

    void seeingTheNotesRemovesTheRowButKeepsThePage()
    {
        auto session = makeSession();
        MainList &list = *session->list;
        // Selecting the row's item is enough for the list to follow it.
        row(list, "release-note", 0)->setSelected(true);
        QCOMPARE(list.selected(), OptText("release-note"));
        QPointer<QWidget> page = list.page();

        // What the release-notes page does when it is shown.
        Settings::checkedVersion.set(QStringLiteral("2.2.0"));
        // Storing the version removes the row, but the page and the selection stay; the highlight
        // moves to the other row with the same tag, 업데이트 내역.
        QVERIFY(!rowTitles(list).contains("v2.2.0 업데이트됨"));
        QCOMPARE(list.selected(), OptText("release-note"));
        QCOMPARE(list.page(), page.data());
        QCOMPARE(list.sidebar()->selectedItems(), QList<QListWidgetItem *>{row(list, "release-note")});
        QCOMPARE(list.sidebar()->selectedItems().first()->text(), QStringLiteral("업데이트 내역"));
    }

    // Up onto the new-release row opens the notes and the row goes; the keyboard stays where the
    // student was, so Down goes back to the row they came from.
    void leavingTheNewReleaseRowKeepsThePlace()
    {
        auto session = makeSession();
        MainList &list = *session->list;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Starts on penalty, the row under the host's section title, with keyboard focus on the
        // sidebar.
        list.setSelected(QStringLiteral("penalty"));
        list.sidebar()->setFocus();
        // Up from penalty passes over the host title and lands on the new-release row, which opens
        // the notes.
        QTest::keyClick(list.sidebar(), Qt::Key_Up);
        QCOMPARE(list.selected(), OptText("release-note"));
        // What the release-notes page does when it is shown.
        Settings::checkedVersion.set(QStringLiteral("2.2.0"));
        QVERIFY(!rowTitles(list).contains("v2.2.0 업데이트됨"));
        QCOMPARE(list.selected(), OptText("release-note"));
        // With the row gone, the current item is 알림, the row that was above it.
        QCOMPARE(list.sidebar()->currentItem(), row(list, "noti"));

        // Down from 알림 passes over the host title back to penalty, the row the student came from.
        QTest::keyClick(list.sidebar(), Qt::Key_Down);
        QCOMPARE(list.selected(), OptText("penalty"));
        QCOMPARE(list.sidebar()->currentItem(), row(list, "penalty"));
    }

    void badges_data()
    {
        // Columns: the user record, the penalty badge and its colour, the unread badge and whether
        // it is prominent, and the seat badge.
        QTest::addColumn<std::optional<QJsonObject>>("user");
        QTest::addColumn<QString>("penalty");
        QTest::addColumn<Badge>("penaltyColor");
        QTest::addColumn<QString>("notifications");
        QTest::addColumn<bool>("notificationsProminent");
        QTest::addColumn<QString>("seat");

        // Wraps a row's fields over StudentJson into the optional user column.
        const auto user = [](const QJsonObject &fields) { return std::optional<QJsonObject>(withStudent(fields)); };
        // Without a user record the badges still show: "0점" in the default colour and "없음" for the
        // seat.
        QTest::newRow("no user") << std::optional<QJsonObject>() << "0점" << Badge::Default << "0" << false << "없음";
        // Penalty colours by points: below zero green, exactly 0 primary, above 0 and below 20
        // default, from 20 up to below 30 yellow, from 30 up red; 12.5 is default and 29.5 still
        // yellow.
        QTest::newRow("-2") << user({{"penalty_points", -2}}) << "-2점" << Badge::Green << "0" << false << "없음";
        QTest::newRow("0") << user({{"penalty_points", 0}}) << "0점" << Badge::Primary << "0" << false << "없음";
        QTest::newRow("12.5") << user({{"penalty_points", 12.5}}) << "12.5점" << Badge::Default << "0" << false
                              << "없음";
        QTest::newRow("20") << user({{"penalty_points", 20}}) << "20점" << Badge::Yellow << "0" << false << "없음";
        QTest::newRow("29.5") << user({{"penalty_points", 29.5}}) << "29.5점" << Badge::Yellow << "0" << false
                              << "없음";
        QTest::newRow("30") << user({{"penalty_points", 30}}) << "30점" << Badge::Red << "0" << false << "없음";
        // 0.1 shows as "0.1점", with no digits from floating-point rounding.
        QTest::newRow("0.1 in six digits") << user({{"penalty_points", 0.1}}) << "0.1점" << Badge::Default << "0"
                                           << false << "없음";
        // The unread badge is prominent only above zero; the seat badge shows the reserved seat's
        // name.
        QTest::newRow("3 unread, a seat") << user({{"unread_notifications", 3}, {"reserved_seat", "a106"}}) << "0점"
                                          << Badge::Primary << "3" << true << "a106";
        QTest::newRow("0 unread") << user({{"unread_notifications", 0}}) << "0점" << Badge::Primary << "0" << false
                                  << "없음";
    }

    void badges()
    {
        QFETCH(std::optional<QJsonObject>, user);
        QFETCH(QString, penalty);
        QFETCH(Badge, penaltyColor);
        QFETCH(QString, notifications);
        QFETCH(bool, notificationsProminent);
        QFETCH(QString, seat);

        auto session = makeSession(user);
        MainList &list = *session->list;
        QListWidgetItem *penaltyRow = row(list, "penalty");
        QCOMPARE(penaltyRow->data(MainList::BadgeRole).toString(), penalty);
        QCOMPARE(penaltyRow->data(MainList::BadgeColorRole).value<Badge>(), penaltyColor);
        QListWidgetItem *notiRow = row(list, "noti");
        QCOMPARE(notiRow->data(MainList::BadgeRole).toString(), notifications);
        QCOMPARE(notiRow->data(MainList::BadgeProminentRole).toBool(), notificationsProminent);
        QListWidgetItem *seatRow = row(list, "reserve");
        QCOMPARE(seatRow->data(MainList::BadgeRole).toString(), seat);
        // The seat badge is green in every row, "없음" included.
        QCOMPARE(seatRow->data(MainList::BadgeColorRole).value<Badge>(), Badge::Green);
    }

    // A screen reader reads each row as it is drawn: the header's two lines, a row's title with its badge.
    void sidebarRowsAreNamedByWhatTheyShow()
    {
        // The record gives every badge a value, so each spoken name has its badge after a comma.
        auto session = makeSession(
            withStudent({{"unread_notifications", 2}, {"penalty_points", 6.5}, {"reserved_seat", "a106"}}));
        MainList &list = *session->list;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The table interface is what gives access to single cells; without it the spoken names
        // below cannot be read.
        QAccessibleInterface *sidebar = QAccessible::queryAccessibleInterface(list.sidebar());
        QVERIFY(sidebar && sidebar->tableInterface());
        const auto spoken = [&](QListWidgetItem *item) {
            // A missing cell reads as "<no cell>", so the comparison fails showing that instead of
            // crashing.
            QAccessibleInterface *cell = sidebar->tableInterface()->cellAt(list.sidebar()->row(item), 0);
            return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
        };
        // The header row is spoken as its two lines joined by a comma.
        QCOMPARE(spoken(list.sidebar()->item(0)), QStringLiteral("자른고등학교, 20231 홍길동"));
        QCOMPARE(spoken(row(list, "noti")), QStringLiteral("알림, 2"));
        QCOMPARE(spoken(row(list, "release-note")), QStringLiteral("v2.2.0 업데이트됨, 1"));
        QCOMPARE(spoken(row(list, "penalty")), QStringLiteral("벌점 확인, 6.5점"));
        QCOMPARE(spoken(row(list, "reserve")), QStringLiteral("자습 신청, a106"));
        QCOMPARE(spoken(row(list, "dorm")), QStringLiteral("기숙사 신청"));
        // The second release-note row, 업데이트 내역, has no badge, so only its title is spoken.
        QCOMPARE(spoken(row(list, "release-note", 1)), QStringLiteral("업데이트 내역"));

        // The names follow the record.
        fake().setAnswer("GET", "/api/v1/userinfo",
                         ScriptedAnswer::json(200, withStudent({{"unread_notifications", 0}, {"penalty_points", 7}})));
        runTask(session->users.refreshUser());
        QCOMPARE(spoken(row(list, "noti")), QStringLiteral("알림, 0"));
        QCOMPARE(spoken(row(list, "penalty")), QStringLiteral("벌점 확인, 7점"));
        QCOMPARE(spoken(row(list, "reserve")), QStringLiteral("자습 신청, 없음"));
    }

    void headerLine()
    {
        // A fresh session is refreshing until its first answer.
        auto session = makeSession(std::nullopt);
        MainList &list = *session->list;
        // Reads the label again on each call, so every check sees the current text.
        const auto line = [&] { return list.findChild<QLabel *>("userLine")->text(); };
        QCOMPARE(list.findChild<QLabel *>("schoolLine")->text(), QStringLiteral("자른고등학교"));
        QCOMPARE(line(), QStringLiteral("새로고침 중..."));

        fake().setAnswer("GET", "/api/v1/userinfo", ScriptedAnswer::json(500, QJsonObject{}));
        // A 500 answer makes refreshUser throw FetcherError, and the line changes to the loading
        // text, which starts with a space.
        QVERIFY_THROWS_EXCEPTION(FetcherError, runTask(session->users.refreshUser()));
        QCOMPARE(line(), QStringLiteral(" 불러오는 중..."));

        fake().setAnswer("GET", "/api/v1/userinfo",
                         ScriptedAnswer::json(200, withStudent({{"unread_notifications", 2}})));
        // A good answer puts the student id and name on the line and the unread count on the 알림
        // badge.
        runTask(session->users.refreshUser());
        QCOMPARE(line(), QStringLiteral("20231 홍길동"));
        QCOMPARE(row(list, "noti")->data(MainList::BadgeRole).toString(), QStringLiteral("2"));
    }

    void pages_data()
    {
        // Columns: the tag set, the title expected on both the page and the list, and whether a
        // row is highlighted.
        QTest::addColumn<OptText>("tag");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("highlighted");
        QTest::newRow("none") << OptText() << "홈" << false;
        QTest::newRow("home") << OptText("home") << "홈" << false;
        QTest::newRow("meal") << OptText("meal") << "급식" << true;
        QTest::newRow("wiki") << OptText("wiki") << "도움말" << true;
        // A tag with no page becomes its own title, and markup in it is not interpreted.
        QTest::newRow("other text") << OptText("<b>x</b>") << "<b>x</b>" << false;
    }

    void pages()
    {
        QFETCH(OptText, tag);
        QFETCH(QString, title);
        QFETCH(bool, highlighted);
        auto session = makeSession();
        MainList &list = *session->list;
        // Starts on dorm, so every row's selection is a change, including to none.
        list.setSelected(QStringLiteral("dorm"));
        list.setSelected(tag);
        // The page's window title is also the list's window title.
        QCOMPARE(list.page()->windowTitle(), title);
        QCOMPARE(list.windowTitle(), title);
        // No tag and "home" both give the home page.
        if (!tag || *tag == "home")
            QCOMPARE(list.page()->objectName(), QStringLiteral("homePage"));
        if (tag == "meal")
            QVERIFY(qobject_cast<MealView *>(list.page()));
        // A tag with no page of its own is shown as a label carrying the title as plain text.
        if (auto *label = qobject_cast<QLabel *>(list.page())) {
            QCOMPARE(label->text(), title);
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        // No row is highlighted for the home pane or a tag without row.
        QCOMPARE(list.sidebar()->selectedItems().size(), highlighted ? 1 : 0);
    }

    void clickingARowSelectsItsPage()
    {
        auto session = makeSession();
        MainList &list = *session->list;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QWidget *viewport = list.sidebar()->viewport();
        const auto click = [&](QListWidgetItem *item) {
            // Clicks the centre of the item's rect, which is in viewport coordinates, so the click
            // goes to the viewport.
            QTest::mouseClick(viewport, Qt::LeftButton, {}, list.sidebar()->visualItemRect(item).center());
        };
        click(row(list, "feedback"));
        QCOMPARE(list.selected(), OptText("feedback"));
        QCOMPARE(list.windowTitle(), QStringLiteral("피드백"));
        // The header and the section titles choose nothing; the page stays.
        click(list.sidebar()->item(0));
        click(list.sidebar()->findItems("기타", Qt::MatchExactly).first());
        QCOMPARE(list.selected(), OptText("feedback"));
        QCOMPARE(list.sidebar()->selectedItems(), QList<QListWidgetItem *>{row(list, "feedback")});
    }

    // The keyboard reaches every page: Up and Down pass over the section titles, Home and End go to the
    // first and the last page, and at either end the choice stays.
    void sidebarKeys_data()
    {
        // Columns: the page chosen first, the key pressed, and the page chosen and current
        // afterwards.
        QTest::addColumn<QString>("from"); // empty: no page chosen yet
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("down across the host's title") << "noti" << int(Qt::Key_Down) << "penalty";
        QTest::newRow("down across 사용자") << "meal" << int(Qt::Key_Down) << "user";
        QTest::newRow("up across 사용자") << "user" << int(Qt::Key_Up) << "meal";
        QTest::newRow("up across the host's title") << "penalty" << int(Qt::Key_Up) << "noti";
        // At either end the key does nothing: Up on the first page and Down on the last keep the
        // choice.
        QTest::newRow("up at the first page") << "noti" << int(Qt::Key_Up) << "noti";
        QTest::newRow("down at the last page") << "release-note" << int(Qt::Key_Down) << "release-note";
        QTest::newRow("home") << "out" << int(Qt::Key_Home) << "noti";
        QTest::newRow("end") << "penalty" << int(Qt::Key_End) << "release-note";
        // End works with no page chosen yet, going to the last page.
        QTest::newRow("end with no page chosen") << "" << int(Qt::Key_End) << "release-note";
    }

    void sidebarKeys()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        Settings::checkedVersion.set(QStringLiteral("2.2.0")); // no second release-notes row
        auto session = makeSession();
        MainList &list = *session->list;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        if (!from.isEmpty())
            list.setSelected(from);
        list.sidebar()->setFocus();
        // The key is stored as an int in the data and turned back into Qt::Key here.
        QTest::keyClick(list.sidebar(), Qt::Key(key));
        QCOMPARE(list.selected(), OptText(to));
        // The keyboard's current item moves with the choice.
        QCOMPARE(list.sidebar()->currentItem(), row(list, to));
    }

    // On 홈, Tab from the refresh button above the list puts the keyboard on the first page's row without
    // opening it; Return, Enter or Space opens it, as they do on every other row.
    void tabIntoTheSidebarThenOpen_data()
    {
        // Keypad Enter is sent with KeypadModifier, as the keypad sends it.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    }

    void tabIntoTheSidebarThenOpen()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Settings::checkedVersion.set(QStringLiteral("2.2.0")); // no second release-notes row
        auto session = makeSession();
        MainList &list = *session->list;
        list.show();
        // The window must be active for focus and the Tab key to go where a student's would.
        QApplication::setActiveWindow(&list);
        QVERIFY(QTest::qWaitForWindowActive(&list));
        auto *refresh = list.findChild<QToolButton *>("refreshButton");
        // Focus comes by Tab, as when a student tabs onto the refresh button.
        refresh->setFocus(Qt::TabFocusReason);
        // Tab moves focus to the sidebar and makes 알림 current, but the list stays on 홈 with
        // nothing selected.
        QTest::keyClick(refresh, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list.sidebar());
        QCOMPARE(list.sidebar()->currentItem(), row(list, "noti"));
        QCOMPARE(list.selected(), OptText());
        QCOMPARE(list.windowTitle(), QStringLiteral("홈"));

        // The key opens the current row, which also becomes the only highlighted one.
        QTest::keyClick(list.sidebar(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(list.selected(), OptText("noti"));
        QCOMPARE(list.windowTitle(), QStringLiteral("알림"));
        QCOMPARE(list.sidebar()->selectedItems(), QList<QListWidgetItem *>{row(list, "noti")});
        // Pressed again on the open page, it stays.
        QPointer<QWidget> page = list.page();
        QTest::keyClick(list.sidebar(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The same page widget is kept; a rebuilt page would leave the QPointer pointing
        // elsewhere.
        QCOMPARE(list.page(), page.data());
    }

    // Periodic work

    void startupTaskOrder_data()
    {
        // Columns: whether the meal cache is due, the meals answer, and the request lines expected
        // in order.
        QTest::addColumn<bool>("cacheDue");
        QTest::addColumn<ScriptedAnswer>("meals");
        QTest::addColumn<QStringList>("expected");
        const QString meals = "GET /api/v1/meals";
        const QString update = "GET /api/v1/devices/iosversion";
        const QString report = "PUT /api/v1/analytics/reports";
        // A failed meal refresh skips the update check, but the analytics report is still sent.
        QTest::newRow("meal refresh fails: no update check")
            << true << ScriptedAnswer::json(500, QJsonObject{}) << QStringList{meals, report};
        QTest::newRow("meal refresh succeeds")
            << true << ScriptedAnswer::json(200, QJsonObject{{"20240514", QJsonArray{"a", "b", "c"}}})
            << QStringList{meals, update, report};
        // With the cache fresh the meals answer is never used and the task begins with the update
        // check.
        QTest::newRow("meal cache fresh") << false << ScriptedAnswer() << QStringList{update, report};
    }

    void startupTaskOrder()
    {
        QFETCH(bool, cacheDue);
        QFETCH(ScriptedAnswer, meals);
        QFETCH(QStringList, expected);
        // The cache counts as fresh when it was updated today and reaches a week ahead.
        if (!cacheDue) {
            Settings::mealCacheUpdated.set(dayKey(m_now));
            Settings::mealCacheLastDate.set(dayKey(m_now.addDays(7)));
        }
        fake().setAnswer("GET", "/api/v1/meals", meals);
        fake().setAnswer("GET", "/api/v1/devices/iosversion",
                         ScriptedAnswer::json(200, QJsonObject{{"has_update", false}}));
        fake().setAnswer("PUT", "/api/v1/analytics/reports", ScriptedAnswer::json(200, QJsonObject{}));
        // Yesterday's check day makes the update check due, as in updateCheck.
        const QString yesterday = dayKey(m_now.addDays(-1));
        Settings::updateChecked.set(yesterday);

        auto session = makeSession();
        // Shown: the task starts, once.
        session->list->show();
        QTRY_COMPARE(fake().count("PUT", "/api/v1/analytics/reports"), 1);
        session->list->hide();
        session->list->show();
        flushRequests();
        QStringList sent = requestLines();
        sent.removeAll(QStringLiteral("GET /api/v1/probe"));
        QCOMPARE(sent, expected);
        // The check day moves to today only in rows where the update check ran.
        QCOMPARE(Settings::updateChecked.value(), expected.contains("GET /api/v1/devices/iosversion")
                                                      ? dayKey(m_now)
                                                      : yesterday);
    }

    void updateCheck_data()
    {
        // Columns: the stored check day, the service's answer, whether the service was asked, and
        // whether the update warning is raised.
        QTest::addColumn<OptText>("stored");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("alert");

        const ScriptedAnswer yes = ScriptedAnswer::json(200, QJsonObject{{"has_update", true}});
        const OptText yesterday = dayKey(Start.addDays(-1));
        // A first start, today, a later day and text that is not a day key are not asked about.
        QTest::newRow("first start") << OptText() << yes << false << false;
        QTest::newRow("today") << OptText(dayKey(Start)) << yes << false << false;
        QTest::newRow("later day") << OptText(dayKey(Start.addDays(1))) << yes << false << false;
        QTest::newRow("not a day key") << OptText("yesterday") << yes << false << false;
        // A past day key makes the check due, however long ago.
        QTest::newRow("yesterday, update") << yesterday << yes << true << true;
        QTest::newRow("long ago, update") << OptText("20190101") << yes << true << true;
        // Only a 200 answer whose object has has_update as boolean true raises the warning;
        // numbers, text, a bare true, non-JSON bodies and failures do not.
        QTest::newRow("no update") << yesterday << ScriptedAnswer::json(200, QJsonObject{{"has_update", false}})
                                   << true << false;
        QTest::newRow("a number") << yesterday << ScriptedAnswer::json(200, QJsonObject{{"has_update", 1}}) << true
                                  << false;
        QTest::newRow("a text") << yesterday << ScriptedAnswer::json(200, QJsonObject{{"has_update", "true"}})
                                << true << false;
        QTest::newRow("no member") << yesterday << ScriptedAnswer::json(200, QJsonObject{}) << true << false;
        QTest::newRow("bare true") << yesterday << ScriptedAnswer::json(200, true) << true << false;
        QTest::newRow("not JSON") << yesterday << ScriptedAnswer::raw(200, "yes", "text/plain") << true << false;
        QTest::newRow("failure") << yesterday << ScriptedAnswer::json(500, QJsonObject{{"has_update", true}})
                                 << true << false;
    }

    void updateCheck()
    {
        QFETCH(OptText, stored);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, asked);
        QFETCH(bool, alert);
        if (stored)
            Settings::updateChecked.set(*stored);
        fake().setAnswer("GET", "/api/v1/devices/iosversion", answer);
        auto session = makeSession();
        // Runs the check directly and waits for it, without going through the start-up task.
        runTask(session->list->checkServerUpdate());
        QCOMPARE(fake().count("GET", "/api/v1/devices/iosversion"), asked ? 1 : 0);
        QCOMPARE(session->list->presentUpdateWaning(), alert);
        // The check day is today after every row, including rows that did not ask and failed
        // answers.
        QCOMPARE(Settings::updateChecked.stored(), OptText(dayKey(m_now)));
    }

    void optionalUpdateAlert()
    {
        // Yesterday's check day makes the check due.
        Settings::updateChecked.set(dayKey(m_now.addDays(-1)));
        fake().setAnswer("GET", "/api/v1/devices/iosversion",
                         ScriptedAnswer::json(200, QJsonObject{{"has_update", true}}));
        auto session = makeSession();
        runTask(session->list->checkServerUpdate());
        QMessageBox *box = session->list->updateWarningAlert();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("업데이트가 필요함"));
        QCOMPARE(box->text(), QStringLiteral("업데이트가 발견되었습니다. (상단 메뉴>도움말>업데이트 확인을 통해서도 "
                                             "앱을 업데이트할 수 있습니다)"));
        // Window-modal: it blocks the list's window, not the whole application.
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        // The buttons are compared as every desktop would lay them out, in this order.
        QCOMPARE(buttonTextsOnEveryDesktop(box), QStringList({"무시", "업데이트 페이지로 이동"}));
        // Escape presses 무시.
        QCOMPARE(box->escapeButton()->text(), QStringLiteral("무시"));

        // Ignoring does nothing else.
        for (QAbstractButton *button : box->buttons())
            if (button->text() == "무시")
                button->click();
        // Ignoring closes the warning without opening a browser page or signing out.
        QVERIFY(!session->list->presentUpdateWaning());
        QVERIFY(m_browser.isEmpty());
        QVERIFY(session->users.loggedIn());
    }

    void analyticsSchedule_data()
    {
        // Columns: the stored send moment, and whether a report is sent now.
        QTest::addColumn<OptText>("stored");
        QTest::addColumn<bool>("sent");
        // The moment ms before Start, in ISO form; a negative ms gives a moment in the future.
        const auto ago = [](qint64 ms) { return OptText(formatISODate(Start.addMSecs(-ms))); };
        QTest::newRow("never sent") << OptText() << true;
        // A stored value that is not a full moment counts as never sent.
        QTest::newRow("not a moment") << OptText("2024-05-01") << true;
        QTest::newRow("4 days ago") << ago(4 * 86400 * 1000LL) << false;
        // The limit is 432,000 s, five days of 86,400 s: exactly five days is not yet due, and one
        // millisecond more is.
        QTest::newRow("432,000 s ago") << ago(432000 * 1000LL) << false;
        QTest::newRow("432,000 s and 1 ms ago") << ago(432000 * 1000LL + 1) << true;
        QTest::newRow("432,001 s ago") << ago(432001 * 1000LL) << true;
        // A moment in the future is not due.
        QTest::newRow("in the future") << ago(-86400 * 1000LL) << false;
    }

    void analyticsSchedule()
    {
        QFETCH(OptText, stored);
        QFETCH(bool, sent);
        if (stored)
            Settings::analyticsSentDateString.set(*stored);
        // The moment is stored before the upload starts, and stays although the upload fails.
        OptText storedAtUpload;
        // Records the stored moment as the upload arrives and answers 500, so the test can show
        // the moment was written first and kept through the failure.
        fake().setHandler("PUT", "/api/v1/analytics/reports", [&](const RecordedRequest &) {
            storedAtUpload = Settings::analyticsSentDateString.stored();
            return ScriptedAnswer::json(500, QJsonObject{});
        });
        auto session = makeSession();
        runTask(session->list->sendAnalyticsIfDue());
        QCOMPARE(fake().count("PUT", "/api/v1/analytics/reports"), sent ? 1 : 0);
        const OptText now = formatISODate(m_now);
        // When sent, the stored moment becomes now despite the 500; otherwise the stored value, or
        // its absence, is left as it was.
        QCOMPARE(Settings::analyticsSentDateString.stored(), sent ? now : stored);
        if (sent)
            QCOMPARE(storedAtUpload, now);
    }

    void selectionFollowsTheReservationPage()
    {
        // A relay of its own: the lists of earlier tests may have left half-open connections behind.
        m_relay->stop();
        QVERIFY(m_relay->start());
        auto session = makeSession();
        MainList &list = *session->list;
        list.setSelected(QStringLiteral("reserve"));
        // Selecting the reservation page opens exactly one connection to the relay, with no extra
        // ones.
        QTRY_COMPARE(m_relay->openConnectionCount(), 1);
        QCOMPARE(m_relay->connectionCount(), 1);
        // Leaving the page closes it.
        list.setSelected(QStringLiteral("meal"));
        QTRY_COMPARE(m_relay->openConnectionCount(), 0);
        // A deep link is a selection like a click.
        list.handleOpenURL(QStringLiteral("zarnapp://open/reserve"));
        QTRY_COMPARE(m_relay->openConnectionCount(), 1);
        // "open/" clears the selection to the home pane, which also closes the connection.
        list.handleOpenURL(QStringLiteral("zarnapp://open/"));
        QTRY_COMPARE(m_relay->openConnectionCount(), 0);
    }

    void refreshRule_data()
    {
        // Columns: how long after Start the clock is when a page is selected, and whether that
        // selection refreshes.
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("899 s") << 899'000LL << false;
        // The rule is strictly more than 900 s since the last update: exactly 900 s does not
        // refresh, 900.001 s does.
        QTest::newRow("900 s") << 900'000LL << false;
        QTest::newRow("900.001 s") << 900'001LL << true;
        QTest::newRow("901 s") << 901'000LL << true;
    }

    void refreshRule()
    {
        QFETCH(qint64, ms);
        QFETCH(bool, refreshes);
        auto session = makeSession();
        MainList &list = *session->list;
        // Answers the meals of 2024-05-14, the day of Start, for the meal page the refresh loads.
        fake().setAnswer("GET", "/api/v1/meals/20240514", ScriptedAnswer::json(200, QJsonArray{"a", "b", "c"}));
        // The clock moves before the selection, which is when the list compares it with the last
        // update, Start from when the session was built.
        m_now = Start.addMSecs(ms);
        list.setSelected(QStringLiteral("meal"));
        flushRequests();
        if (!refreshes) {
            QCOMPARE(fake().count("GET", "/api/v1/userinfo"), 0);
            QCOMPARE(list.lastUpdated(), Start);
            return;
        }
        // Waits until the meal has loaded, so the counts below include the refresh's requests.
        QTRY_VERIFY(list.mealService().currentMeal());
        QCOMPARE(fake().count("GET", "/api/v1/userinfo"), 1);
        QCOMPARE(fake().count("GET", "/api/v1/meals/20240514"), 1);
        // The refresh sets the last update to the clock's current time.
        QCOMPARE(list.lastUpdated(), m_now);
        // The refresh moved the time: the next selection soon after does not refresh again.
        m_now = m_now.addSecs(899);
        list.setSelected(QStringLiteral("dorm"));
        flushRequests();
        QCOMPARE(fake().count("GET", "/api/v1/userinfo"), 1);
    }

    void refreshFailures_data()
    {
        // Columns: the userinfo answer, the meals answer, whether meals were asked for, and the
        // outcome.
        QTest::addColumn<ScriptedAnswer>("user");
        QTest::addColumn<ScriptedAnswer>("meal");
        QTest::addColumn<bool>("mealAsked");
        QTest::addColumn<QString>("outcome"); // "update", "signed out", or the error alert's text
        const ScriptedAnswer fine = ScriptedAnswer::json(200, StudentJson);
        const ScriptedAnswer meal = ScriptedAnswer::json(200, QJsonArray{"a", "b", "c"});
        const QString fallback = QStringLiteral("새로고침 중 오류가 발생했습니다.");
        // A 406 from userinfo brings the mandatory-update alert and the meal is not asked for.
        QTest::newRow("406") << ScriptedAnswer::json(406, QJsonObject{{"message", "old"}}) << meal << false << "update";
        // A 401 signs the student out, with no error alert.
        QTest::newRow("401") << ScriptedAnswer::json(401, QJsonObject{{"message", "expired"}}) << meal << false
                             << "signed out";
        // A text message becomes the alert's text as it stands, markup included.
        QTest::newRow("500 with a message")
            << ScriptedAnswer::json(500, QJsonObject{{"message", "<b>점검</b> 중"}}) << meal << false << "<b>점검</b> 중";
        // Without a body, with a message that is not text, or with a 200 that is not JSON, the
        // alert shows the fallback text.
        QTest::newRow("500 without body") << ScriptedAnswer::empty(500) << meal << false << fallback;
        QTest::newRow("500 with a number message")
            << ScriptedAnswer::json(500, QJsonObject{{"message", 3}}) << meal << false << fallback;
        QTest::newRow("500 with an empty message")
            << ScriptedAnswer::json(500, QJsonObject{{"message", ""}}) << meal << false << "none";
        QTest::newRow("200 without JSON") << ScriptedAnswer::raw(200, "ok", "text/plain") << meal << false << fallback;
        // When userinfo succeeds, the meal's failure decides the outcome: its message for 503, the
        // update alert for 406.
        QTest::newRow("meal 503") << fine << ScriptedAnswer::json(503, QJsonObject{{"message", "급식 점검"}}) << true
                                  << "급식 점검";
        QTest::newRow("meal 406") << fine << ScriptedAnswer::json(406, QJsonObject{}) << true << "update";
    }

    void refreshFailures()
    {
        QFETCH(ScriptedAnswer, user);
        QFETCH(ScriptedAnswer, meal);
        QFETCH(bool, mealAsked);
        QFETCH(QString, outcome);
        auto session = makeSession();
        MainList &list = *session->list;
        fake().setAnswer("GET", "/api/v1/userinfo", user);
        fake().setAnswer("GET", "/api/v1/meals/20240514", meal);
        // Runs the refresh directly and waits for it to finish.
        runTask(list.refresh());

        // A failed user refresh leaves the meal alone.
        QCOMPARE(fake().count("GET", "/api/v1/meals/20240514"), mealAsked ? 1 : 0);
        QCOMPARE(!session->users.loggedIn(), outcome == "signed out");
        QCOMPARE(list.presentUpdateError(), outcome == "update");
        // Every outcome but the update alert and sign-out shows the error alert.
        const bool errorAlert = outcome != "update" && outcome != "signed out";
        QCOMPARE(list.presentError(), errorAlert);
        if (errorAlert) {
            QMessageBox *box = list.errorAlert();
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("오류"));
            QCOMPARE(box->text(), outcome);
            // Plain text, so a message's markup is shown and not interpreted.
            QCOMPARE(box->textFormat(), Qt::PlainText);
            // Pressing OK clears the error state.
            box->button(QMessageBox::Ok)->click();
            QVERIFY(!list.presentError());
        }
        if (outcome == "update") {
            // The mandatory-update alert: its one button opens the update page and signs out.
            QMessageBox *box = list.updateErrorAlert();
            QVERIFY(box);
            QCOMPARE(box->text(), QStringLiteral("필수 업데이트가 발견되었습니다. (상단 메뉴>도움말>업데이트 확인을 "
                                                 "통해서도 앱을 업데이트할 수 있습니다)"));
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->buttons().first()->text(), QStringLiteral("업데이트 페이지로 이동"));
            box->buttons().first()->click();
            QCOMPARE(m_browser, QList<QUrl>{QUrl("https://docs.invalid/start-app.html")});
            QVERIFY(!session->users.loggedIn());
            QVERIFY(!list.presentUpdateError());
        }
    }

    void refreshWithoutConnection()
    {
        auto session = makeSession();
        // Keeps the port, so the fake starts again where later tests and the client expect it.
        const quint16 port = fake().port();
        fake().stop();
        // The refresh runs while nothing listens, then the fake is started again.
        runTask(session->list->refresh());
        QVERIFY(fake().start(port));
        // The connection failure shows the fallback text, and the student stays signed in.
        QVERIFY(session->list->presentError());
        QCOMPARE(session->list->errorAlert()->text(), QStringLiteral("새로고침 중 오류가 발생했습니다."));
        QVERIFY(session->users.loggedIn());
    }

    // The refresh also loads the shown page's web content again: after a failed load while the service
    // was away, the page comes back without being left and chosen again.
    void refreshReloadsThePageWebContent_data()
    {
        // Columns: the page shown when refreshing, and whether the refresh comes from the button.
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("byButton"); // else the window's refresh action (F5, Ctrl+R)
        QTest::newRow("meal, button") << "meal" << true;
        QTest::newRow("meal, F5") << "meal" << false;
        QTest::newRow("help, F5") << "wiki" << false;
    }

    void refreshReloadsThePageWebContent()
    {
        QFETCH(QString, page);
        QFETCH(bool, byButton);
        QList<QPointer<ReloadCounter>> made;
        // Every embedded page is a counter; made keeps them as QPointers, which become null when a
        // page is deleted.
        auto session = makeSession(StudentJson, [&made](const EmbeddedPage &, QWidget *parent) {
            auto *web = new ReloadCounter(parent);
            made << web;
            return web;
        });
        MainList &list = *session->list;
        // Meal, then another page, then the page itself, so two embedded pages are made in both
        // cases: meal twice, or meal and then help.
        list.setSelected(QStringLiteral("meal"));
        list.setSelected(page == QStringLiteral("meal") ? QStringLiteral("user") : page);
        list.setSelected(page);
        QCOMPARE(made.size(), 2);
        // The page left before is going; only the shown one's content matters.
        QTRY_VERIFY(!made.first());
        if (byButton)
            list.findChild<QToolButton *>("refreshButton")->click();
        else
            list.findChild<QAction *>("refreshAction")->trigger();
        // Only the shown page's content is loaded again, once.
        QCOMPARE(made.last()->reloads, 1);
        // The same refresh also asks for the user record again.
        QTRY_COMPARE(fake().count("GET", "/api/v1/userinfo"), 1);
    }

    void refreshButtonRefreshes()
    {
        auto session = makeSession();
        // Only 10 s after Start, well within 900 s: the button refreshes regardless of the
        // selection rule.
        m_now = Start.addSecs(10);
        session->list->findChild<QToolButton *>("refreshButton")->click();
        QTRY_COMPARE(fake().count("GET", "/api/v1/userinfo"), 1);
        // The refresh sets the last update to the clock's time.
        QCOMPARE(session->list->lastUpdated(), m_now);
    }
};

// QTEST_MAIN makes the test program's main; the moc include is needed because this .cpp declares
// Q_OBJECT classes.
QTEST_MAIN(TestMainList)
#include "TestMainList.moc"
