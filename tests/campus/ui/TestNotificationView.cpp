#include "campus/ui/NotificationRowDelegate.h"
#include "campus/NotificationService.h"
#include "campus/ui/NotificationView.h"
#include "client/AnswerDecode.h"
#include "client/UserService.h"
#include "client/ZARNClient.h"
#include "platform/UrlRouter.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"
#include "support/WriteEnding.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

namespace {

QJsonObject notificationJson(const QString &id, const QString &title, const QString &href)
{
    return {{"_id", id},
            {"date", "2024-05-14T03:00:00.000Z"},
            {"title", title},
            {"content", title + QStringLiteral(" 내용")},
            {"href", href}};
}

QJsonArray threeNotifications()
{
    return {notificationJson("n1", "급식 안내", "/meal"), notificationJson("n2", "공지", "https://example.org/notice"),
            notificationJson("n3", "링크 없음", "")};
}

QStringList ids(const NotificationService &service)
{
    QStringList list;
    for (const Notification &notification : service.notifications())
        list << notification.notificationId;
    return list;
}

QStringList rowIds(QListWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->data(NotificationRowDelegate::IdRole).toString();
    return rows;
}

// How long a long list may take to be filled in and laid out: bounded by the test's own limit
// (tests/campus/CMakeLists.txt, five times longer under the sanitizers), not by a shorter guess.
#if defined(__SANITIZE_ADDRESS__)
constexpr int LayoutWaitMs = 300'000;
#else
constexpr int LayoutWaitMs = 60'000;
#endif

} // namespace

class TestNotificationView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    UrlRouter m_router;
    // As the session holds it: one for every page of a test.
    std::unique_ptr<NotificationService> m_notifications;
    QStringList m_appLinks;
    QList<QUrl> m_browser;

    FakeService &fake() { return m_fixture->service(); }

    std::unique_ptr<NotificationView> makeView(UserService &users)
    {
        auto view = std::make_unique<NotificationView>(
            users, *m_notifications, [this](const QString &link) { return m_router.route(link); });
        view->resize(480, 600);
        return view;
    }

    // A page on screen with its first load done; the fake's log starts after it.
    std::unique_ptr<NotificationView> shownLoadedView(UserService &users)
    {
        auto view = makeView(users);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qWarning("page not exposed");
        runTask(view->loadNotifications());
        fake().clearRequests();
        return view;
    }

    // A session whose user has `unread` unread notifications.
    static void signIn(UserService &users, qint64 unread)
    {
        User user;
        user.studentId = QStringLiteral("20231");
        user.unreadNotifications = unread;
        users.setUser(user);
    }

    QStringList sent()
    {
        QStringList lines;
        for (const RecordedRequest &request : fake().requests())
            lines << QString::fromUtf8(request.method + ' ' + request.target);
        return lines;
    }

    // The service as a stateful fake: GET lists what it holds, DELETE of one id removes it.
    QJsonArray m_stored;
    void serveStored(const QJsonArray &stored)
    {
        m_stored = stored;
        fake().setHandler("GET", "/api/v1/notifications",
                          [this](const RecordedRequest &) { return ScriptedAnswer::json(200, m_stored); });
        for (const QJsonValue &notification : stored) {
            const QString id = notification["_id"].toString();
            fake().setHandler("DELETE", "/api/v1/notifications/" + id.toUtf8(), [this, id](const RecordedRequest &) {
                for (qsizetype i = 0; i < m_stored.size(); ++i) {
                    if (m_stored.at(i)["_id"].toString() == id)
                        m_stored.removeAt(i--);
                }
                return ScriptedAnswer::json(200, QJsonObject{});
            });
        }
    }

    // DELETE "notifications" answers `answer`; the service empties its store when that is a 200.
    void serveDeleteAll(const ScriptedAnswer &answer)
    {
        fake().setHandler("DELETE", "/api/v1/notifications", [this, answer](const RecordedRequest &) {
            if (answer.status == 200)
                m_stored = QJsonArray{};
            return answer;
        });
    }

    static QJsonArray fourNotifications()
    {
        return {notificationJson("n1", "급식 안내", "/meal"), notificationJson("n2", "공지", "/out"),
                notificationJson("n3", "벌점", "/penalty"), notificationJson("n4", "기숙사", "/dorm")};
    }

    // Rows 0 to count - 1, their ids "row<n>".
    static QJsonArray manyNotifications(int count)
    {
        QJsonArray rows;
        for (int row = 0; row < count; ++row)
            rows.append(notificationJson(QStringLiteral("row%1").arg(row), QStringLiteral("알림 %1").arg(row), "/meal"));
        return rows;
    }

    static QString shownState(const NotificationView &view)
    {
        return view.findChild<QStackedWidget *>()->currentWidget()->objectName();
    }
    static QString shownTitle(const NotificationView &view)
    {
        const auto *title =
            view.findChild<QStackedWidget *>()->currentWidget()->findChild<QLabel *>(QStringLiteral("emptyTitle"));
        return title ? title->text() : QString();
    }

    // Everything sent before this has reached the fake, whichever connection carried it.
    void flushRequests() { QVERIFY(RequestSentinel::flush(fake())); }

    // A list long enough to be read off the GUI thread: ids "row0" to "row999".
    static QJsonArray longList()
    {
        const QJsonArray rows = manyNotifications(1000);
        if (QJsonDocument(rows).toJson(QJsonDocument::Compact).size() < AnswerDecode::offThreadFrom)
            qFatal("the long list is too short to be read off the GUI thread");
        return rows;
    }

    // Runs `then` once, as soon as the next answer to a list request has come in whole: before the
    // client has read it.
    void whenListAnswered(std::function<void()> then)
    {
        auto *once = new QObject(this);
        auto fired = std::make_shared<bool>(false);
        connect(&ZARNClient::network(), &QNetworkAccessManager::finished, once,
                [once, fired, then = std::move(then)](QNetworkReply *reply) {
                    const bool get = reply->operation() == QNetworkAccessManager::GetOperation ||
                                     reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == "GET";
                    if (*fired || !get || reply->url().path() != QStringLiteral("/api/v1/notifications"))
                        return;
                    *fired = true;
                    once->deleteLater();
                    then();
                });
    }

    // The service's next answer to `path` (a single DELETE, or DELETE "notifications") is `ending`'s;
    // when it is taken, the stored list changes first.
    void answerDeleteWith(const QByteArray &path, const WriteEnding &ending)
    {
        const QString id = path.mid(QByteArray("/api/v1/notifications/").size());
        fake().setHandler("DELETE", path, [this, ending, id, path](const RecordedRequest &) {
            if (ending.taken) {
                for (qsizetype i = 0; i < m_stored.size(); ++i) {
                    if (path == "/api/v1/notifications" || m_stored.at(i)["_id"].toString() == id)
                        m_stored.removeAt(i--);
                }
            }
            return ending.answer;
        });
    }

    static QStringList storedIds(const QJsonArray &stored)
    {
        QStringList list;
        for (const QJsonValue &notification : stored)
            list << notification["_id"].toString();
        return list;
    }

    // Answers to list requests the client has read so far.
    int m_listAnswers = 0;

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        connect(&ZARNClient::network(), &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
            const bool get = reply->operation() == QNetworkAccessManager::GetOperation ||
                             reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == "GET";
            if (get && reply->url().path() == QStringLiteral("/api/v1/notifications"))
                ++m_listAnswers;
        });
        m_router.setAppLinkHandler([this](const QString &link) { m_appLinks << link; });
        m_router.setBrowserOpener([this](const QUrl &url) {
            m_browser << url;
            return true;
        });
    }

    void cleanup() { fake().releaseHeld(); }

    void init()
    {
        m_notifications = std::make_unique<NotificationService>();
        m_listAnswers = 0;
        fake().clearRoutes();
        fake().clearRequests();
        m_appLinks.clear();
        m_browser.clear();
    }

    // A first load that answers fills the list and clears the badge. One that fails (refused, cut off,
    // unreadable) shows the general alert and the page's error state, not "알림 없음", and leaves the badge;
    // the next good load clears it.
    void firstLoad_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("answered") << ScriptedAnswer::json(200, threeNotifications()) << QStringList{"n1", "n2", "n3"};
        QTest::newRow("server error") << ScriptedAnswer::json(500, QJsonObject{{"message", "x"}}) << QStringList{};
        QTest::newRow("cut off") << ScriptedAnswer::cutOff(ScriptedAnswer::json(200, threeNotifications()), 10,
                                                           ScriptedAnswer::Ending::Reset)
                                 << QStringList{};
        QTest::newRow("unreadable") << ScriptedAnswer::json(200, QJsonArray{QJsonObject{{"title", 3}}}) << QStringList{};
    }
    void firstLoad()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QStringList, rows);
        const bool failed = rows.isEmpty();
        fake().setAnswer("GET", "/api/v1/notifications", answer);
        UserService users;
        signIn(users, 3);
        int badgeChanges = 0;
        connect(&users, &UserService::userChanged, this, [&] { ++badgeChanges; });
        auto view = makeView(users);
        QVERIFY(view->displayLoading());

        runTask(view->loadNotifications());

        QVERIFY(!view->displayLoading());
        QCOMPARE(rowIds(view->list()), rows);
        QCOMPARE(view->presentError(), failed);
        QCOMPARE(shownState(*view), failed ? QStringLiteral("loadErrorView") : QStringLiteral("notificationList"));
        QCOMPARE(users.user()->unreadNotifications, std::optional<qint64>(failed ? 3 : 0));
        QCOMPARE(badgeChanges, failed ? 0 : 1); // observers heard of it
        if (failed) {
            QCOMPARE(view->errorAlert()->text(), QStringLiteral("오류가 발생했습니다."));
            QCOMPARE(view->errorAlert()->windowTitle(), QStringLiteral("오류"));
            QCOMPARE(shownTitle(*view), QStringLiteral("오류가 발생했습니다."));
            fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, threeNotifications()));
            runTask(view->reloadNotifications());
            QCOMPARE(rowIds(view->list()), (QStringList{"n1", "n2", "n3"}));
            QCOMPARE(shownState(*view), QStringLiteral("notificationList"));
            QCOMPARE(users.user()->unreadNotifications, std::optional<qint64>(0));
        }
        QVERIFY(!fake().last("PUT", "/api/v1/userinfo")); // the count is local only
    }

    // Only the page's first list clears the badge: a count that came back after it (a notification
    // arrived, the user record was reloaded) stays through every later list of the page.
    void onlyTheFirstListClearsTheBadge_data()
    {
        QTest::addColumn<QString>("later");
        QTest::newRow("shown again") << "load";
        QTest::newRow("toolbar reload") << "reload";
        QTest::newRow("quiet refresh") << "refresh";
    }
    void onlyTheFirstListClearsTheBadge()
    {
        QFETCH(QString, later);
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, threeNotifications()));
        UserService users;
        signIn(users, 3);
        auto view = makeView(users);
        runTask(view->loadNotifications());
        QCOMPARE(users.user()->unreadNotifications, std::optional<qint64>(0));

        signIn(users, 2);
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, fourNotifications()));
        runTask(later == "load" ? view->loadNotifications()
                : later == "reload" ? view->reloadNotifications()
                                    : view->refreshNotifications());
        QCOMPARE(rowIds(view->list()), (QStringList{"n1", "n2", "n3", "n4"}));
        QCOMPARE(users.user()->unreadNotifications, std::optional<qint64>(2));
    }

    void emptyAnswerShowsTheEmptyState()
    {
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, QJsonArray{}));
        UserService users;
        auto view = makeView(users);
        runTask(view->loadNotifications());
        auto *stack = view->findChild<QStackedWidget *>();
        QCOMPARE(shownState(*view), QStringLiteral("emptyContentView"));
        QCOMPARE(shownTitle(*view), QStringLiteral("알림 없음"));
        QCOMPARE(stack->currentWidget()->findChild<QLabel *>(QStringLiteral("emptyDescription"))->text(),
                 QStringLiteral("알림을 받으면 이곳에 표시됩니다."));
        QVERIFY(!view->presentError());
    }

    // A click opens the link through the router; only links it accepts are removed and deleted.
    void clickOpensTheLink_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QStringList>("appLinks");
        QTest::addColumn<QList<QUrl>>("browser");
        QTest::addColumn<bool>("removed");
        QTest::newRow("service path") << "/meal" << QStringList{"zarnapp://open/meal"} << QList<QUrl>{} << true;
        QTest::newRow("web page") << "https://example.org/notice?a=1" << QStringList{}
                                  << QList<QUrl>{QUrl("https://example.org/notice?a=1")} << true;
        QTest::newRow("empty") << "" << QStringList{} << QList<QUrl>{} << false;
        QTest::newRow("local file") << "file:///etc/passwd" << QStringList{} << QList<QUrl>{} << false;
        QTest::newRow("network share") << "smb://server/share" << QStringList{} << QList<QUrl>{} << false;
        QTest::newRow("other handler") << "steam://run/1" << QStringList{} << QList<QUrl>{} << false;
        QTest::newRow("no link at all") << "그냥 글자" << QStringList{} << QList<QUrl>{} << false;
    }
    void clickOpensTheLink()
    {
        QFETCH(QString, href);
        QFETCH(QStringList, appLinks);
        QFETCH(QList<QUrl>, browser);
        QFETCH(bool, removed);
        serveStored(QJsonArray{notificationJson("n1", "제목", href), notificationJson("n2", "다른 알림", "/out")});
        UserService users;
        auto view = shownLoadedView(users);

        QListWidget *list = view->list();
        const QRect firstRow = list->visualItemRect(list->item(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, firstRow.center());

        QCOMPARE(m_appLinks, appLinks);
        QCOMPARE(m_browser, browser);
        if (removed) {
            QVERIFY(!view->presentError());
            QTRY_COMPARE(ids(view->service()), QStringList{"n2"});
            // The list is asked again once the service has answered the delete.
            QTRY_COMPARE(sent(), (QStringList{"DELETE /api/v1/notifications/n1", "GET /api/v1/notifications"}));
            WAIT_VERIFY(view->service().isSettled());
            QCOMPARE(rowIds(list), QStringList{"n2"});
        } else {
            QVERIFY(view->presentError());
            QCOMPARE(view->errorAlert()->text(), QStringLiteral("링크를 열 수 없습니다."));
            flushRequests();
            QCOMPARE(ids(view->service()), (QStringList{"n1", "n2"}));
            QCOMPARE(sent(), QStringList{"GET /api/v1/probe"});
        }
    }

    // A web link that no browser takes is said once, by the window the router tells (with the address):
    // the page shows no alert of its own, and the notification stays.
    void webLinkWithoutABrowserIsLeftToTheWindow()
    {
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, threeNotifications()));
        m_router.setBrowserOpener([](const QUrl &) { return false; });
        const auto restore = qScopeGuard([this] {
            m_router.setBrowserOpener([this](const QUrl &url) {
                m_browser << url;
                return true;
            });
        });
        QSignalSpy unavailable(&m_router, &UrlRouter::browserUnavailable);
        UserService users;
        auto view = shownLoadedView(users);

        QListWidget *list = view->list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QCOMPARE(unavailable.size(), 1);
        QCOMPARE(unavailable.first().first().toUrl(), QUrl("https://example.org/notice"));
        QVERIFY(!view->presentError());
        QVERIFY(!view->errorAlert());
        flushRequests();
        QCOMPARE(ids(view->service()), (QStringList{"n1", "n2", "n3"}));
        QCOMPARE(sent(), QStringList{"GET /api/v1/probe"});
    }

    // The app link may replace the page at once (the main list builds the meal page); the removal that
    // was queued must then not touch the page that is gone.
    void pageGoneBeforeTheRemoval()
    {
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, threeNotifications()));
        UserService users;
        auto view = makeView(users);
        runTask(view->loadNotifications());
        NotificationView *page = view.get();
        m_router.setAppLinkHandler([&](const QString &) { view.reset(); });
        page->openNotificationLink(QStringLiteral("n1"));
        QVERIFY(!view);
        QTRY_COMPARE(fake().count("DELETE", "/api/v1/notifications/n1"), 1);
        m_router.setAppLinkHandler([this](const QString &link) { m_appLinks << link; });
    }

    void deleteKeyAndContextMenuRemoveOne()
    {
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, threeNotifications()));
        fake().setAnswer("DELETE", "/api/v1/notifications/n2", ScriptedAnswer::json(500, QJsonObject{}));
        UserService users;
        auto view = shownLoadedView(users);

        // The client has the refusal in hand once its reply finished.
        int refusals = 0;
        QObject guard;
        connect(&ZARNClient::network(), &QNetworkAccessManager::finished, &guard, [&](QNetworkReply *reply) {
            if (reply->url().path() == QStringLiteral("/api/v1/notifications/n2"))
                ++refusals;
        });

        view->list()->setCurrentRow(1);
        view->list()->setFocus();
        QTest::keyClick(view->list(), Qt::Key_Delete);
        // Gone at once; the service's refusal shows nothing, and the list asked after it shows what the
        // service still holds.
        QCOMPARE(ids(view->service()), (QStringList{"n1", "n3"}));
        QCOMPARE(rowIds(view->list()), (QStringList{"n1", "n3"}));
        WAIT_COMPARE(refusals, 1);
        WAIT_VERIFY(view->service().isSettled());
        flushRequests();
        QCOMPARE(sent(), (QStringList{"DELETE /api/v1/notifications/n2", "GET /api/v1/notifications",
                                      "GET /api/v1/probe"}));
        QCOMPARE(ids(view->service()), (QStringList{"n1", "n2", "n3"}));
        QCOMPARE(rowIds(view->list()), (QStringList{"n1", "n2", "n3"}));
        QVERIFY(!view->presentError());
        QVERIFY(m_appLinks.isEmpty());
    }

    // A refresh on its way when one notification is deleted was asked before the delete: its answer,
    // late, does not bring the row back. The list is asked again once the service has answered the
    // delete, and shows what the service holds.
    void deleteWhileARefreshIsOnItsWay()
    {
        serveStored(fourNotifications());
        UserService users;
        auto view = shownLoadedView(users);
        fake().holdNext("GET", "/api/v1/notifications");
        QCoro::Task<void> refreshing = view->refreshNotifications();
        WAIT_COMPARE(fake().heldCount(), 1);

        view->list()->setCurrentRow(1);
        view->list()->setFocus();
        QTest::keyClick(view->list(), Qt::Key_Delete);
        const QStringList kept{"n1", "n3", "n4"};
        QCOMPARE(rowIds(view->list()), kept);
        // The list asked again after the service's answer to the delete.
        WAIT_COMPARE(fake().count("GET", "/api/v1/notifications"), 2);
        fake().releaseHeld();
        runTask(std::move(refreshing));
        QCOMPARE(rowIds(view->list()), kept);
        QCOMPARE(ids(view->service()), kept);
        flushRequests();
        QCOMPARE(sent(), (QStringList{"GET /api/v1/notifications", "DELETE /api/v1/notifications/n2",
                                      "GET /api/v1/notifications", "GET /api/v1/probe"}));
        QCOMPARE(rowIds(view->list()), kept);
        QVERIFY(!view->presentError());
    }

    // The content shows at most five lines; the title one.
    void rowHeights()
    {
        QJsonObject five = notificationJson("five", "제목", "/meal");
        five["content"] = "1\n2\n3\n4\n5";
        QJsonObject eight = notificationJson("eight", "아주 긴 제목 " + QString(300, QChar(u'가')), "/meal");
        eight["content"] = "1\n2\n3\n4\n5\n6\n7\n8";
        QJsonObject one = notificationJson("one", "제목", "/meal");
        one["content"] = "한 줄";
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, QJsonArray{five, eight, one}));
        UserService users;
        auto view = shownLoadedView(users);
        QListWidget *list = view->list();
        QCoreApplication::processEvents();
        const int fiveHigh = list->visualItemRect(list->item(0)).height();
        QCOMPARE(list->visualItemRect(list->item(1)).height(), fiveHigh);
        QVERIFY(list->visualItemRect(list->item(2)).height() < fiveHigh);
    }

    // A load fills the list once, and the list is shown only once it holds the rows.
    void loadFillsTheListOnce()
    {
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, threeNotifications()));
        UserService users;
        auto view = makeView(users);
        int fills = 0;
        connect(view->list()->model(), &QAbstractItemModel::modelReset, this, [&] { ++fills; });
        QStringList rowsWhenShown;
        auto *stack = view->findChild<QStackedWidget *>();
        connect(stack, &QStackedWidget::currentChanged, this, [&] {
            if (stack->currentWidget() == view->list())
                rowsWhenShown = rowIds(view->list());
        });
        runTask(view->loadNotifications());
        QCOMPARE(fills, 1);
        QCOMPARE(rowsWhenShown, (QStringList{"n1", "n2", "n3"}));
    }

    // A long list joins the page a part at a time; a change while it does starts the filling again, and
    // the list ends as the service's, in its order, with the student's current row kept.
    void longListFillsInParts()
    {
        const int count = 1800;
        serveStored(manyNotifications(count));
        UserService users;
        auto view = makeView(users);
        runTask(view->loadNotifications());
        QListWidget *list = view->list();
        QVERIFY(list->count() > 0);
        QCOMPARE(shownState(*view), QStringLiteral("notificationList")); // the first rows show at once
        QVERIFY(waitUntil([&] { return list->count() == count; }, LayoutWaitMs));
        list->setCurrentRow(1500);

        view->deleteNotification(QStringLiteral("row3"));
        QVERIFY(list->count() < count - 1);
        view->deleteNotification(QStringLiteral("row1600"));
        QStringList expected;
        for (int row = 0; row < count; ++row) {
            if (row != 3 && row != 1600)
                expected << QStringLiteral("row%1").arg(row);
        }
        QVERIFY(waitUntil([&] { return list->count() == count - 2; }, LayoutWaitMs));
        QCOMPARE(rowIds(list), expected);
        QCOMPARE(list->currentItem()->data(NotificationRowDelegate::IdRole).toString(), QStringLiteral("row1500"));
        // Both removals reach the service before the next test counts what it received.
        QTRY_COMPARE(fake().count("DELETE", "/api/v1/notifications/row3"), 1);
        QTRY_COMPARE(fake().count("DELETE", "/api/v1/notifications/row1600"), 1);
    }

    // A long list is read while the window goes on: what was queued when its answer came runs before
    // the list lands.
    void longListIsReadWhileTheWindowTurns()
    {
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, longList()));
        UserService users;
        auto view = makeView(users);
        qsizetype listedAtTheNextTurn = -1;
        whenListAnswered([&] {
            QMetaObject::invokeMethod(
                this, [&] { listedAtTheNextTurn = view->service().notifications().size(); }, Qt::QueuedConnection);
        });
        runTask(view->loadNotifications());
        QCOMPARE(listedAtTheNextTurn, 0);
        QCOMPARE(view->service().notifications().size(), 1000);
        QCOMPARE(view->service().notifications().last().notificationId, QStringLiteral("row999"));
    }

    // A reload, a quiet refresh or delete-all started while a long list from before is being read wins:
    // the long list never lands.
    void newerRequestWhileALongListIsRead_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("reload") << "reload" << QStringList{"n1", "n2", "n3", "n4"};
        QTest::newRow("refresh") << "refresh" << QStringList{"n1", "n2", "n3", "n4"};
        QTest::newRow("delete all") << "deleteAll" << QStringList{};
    }
    void newerRequestWhileALongListIsRead()
    {
        QFETCH(QString, meanwhile);
        int lists = 0;
        bool deletedAll = false;
        fake().setHandler("GET", "/api/v1/notifications", [&](const RecordedRequest &) {
            return ScriptedAnswer::json(200, ++lists == 1 ? longList() : deletedAll ? QJsonArray{} : fourNotifications());
        });
        fake().setHandler("DELETE", "/api/v1/notifications", [&](const RecordedRequest &) {
            deletedAll = true;
            return ScriptedAnswer::json(200, QJsonObject{});
        });
        UserService users;
        auto view = makeView(users);
        std::optional<QCoro::Task<void>> newer;
        whenListAnswered([&] {
            if (meanwhile == QStringLiteral("reload"))
                newer = view->reloadNotifications();
            else if (meanwhile == QStringLiteral("refresh"))
                newer = view->refreshNotifications();
            else
                newer = view->deleteAllNotifications();
        });
        runTask(view->loadNotifications());
        QVERIFY(newer);
        runTask(std::move(*newer));
        QTEST(ids(view->service()), "listed");
        WAIT_COMPARE(rowIds(view->list()), ids(view->service()));
        QVERIFY(!view->displayLoading());
        QVERIFY(!view->presentError());
    }

    // A page closed while its long list is read is not touched again: the list lands in the session's
    // list, which outlives the page. The badge is still cleared, as after any first load.
    void pageGoneWhileALongListIsRead()
    {
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, longList()));
        UserService users;
        signIn(users, 3);
        auto view = makeView(users);
        int changes = 0;
        connect(m_notifications.get(), &NotificationService::notificationsChanged, this, [&] { ++changes; });
        whenListAnswered([&] { view.reset(); });
        runTask(view->loadNotifications());
        QVERIFY(!view);
        QCOMPARE(changes, 1);
        QCOMPARE(m_notifications->notifications().size(), 1000);
        QCOMPARE(users.user()->unreadNotifications, std::optional<qint64>(0));
    }

    void deleteAll_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("accepted") << 200 << QStringList{};
        // The service still holds them, so the page shows them again beside the alert.
        QTest::newRow("refused") << 500 << QStringList{"n1", "n2", "n3"};
    }
    void deleteAll()
    {
        QFETCH(int, status);
        QFETCH(QStringList, left);
        serveStored(threeNotifications());
        ScriptedAnswer answer = ScriptedAnswer::json(status, QJsonObject{});
        answer.delayMs = 50;
        serveDeleteAll(answer);
        UserService users;
        auto view = makeView(users);
        runTask(view->loadNotifications());
        fake().clearRequests();

        QCoro::Task<void> task = view->deleteAllNotifications();
        // Emptied before the service answers, no confirmation asked.
        QVERIFY(view->displayLoading());
        QVERIFY(view->service().notifications().isEmpty());
        runTask(std::move(task));

        QVERIFY(!view->displayLoading());
        QCOMPARE(ids(view->service()), left);
        QCOMPARE(rowIds(view->list()), left);
        QCOMPARE(view->presentError(), status != 200);
        // The list is asked for again whatever the answer: after a refusal the service may have acted.
        QCOMPARE(sent(), (QStringList{"DELETE /api/v1/notifications", "GET /api/v1/notifications"}));
    }

    // Two clicks on delete-all while the first runs: one request, and after its refusal the list is the
    // service's.
    void deleteAllTwice()
    {
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, threeNotifications()));
        ScriptedAnswer refused = ScriptedAnswer::json(500, QJsonObject{});
        refused.delayMs = 50;
        fake().setAnswer("DELETE", "/api/v1/notifications", refused);
        UserService users;
        auto view = shownLoadedView(users);

        QTest::mouseClick(view->deleteAllButton(), Qt::LeftButton);
        QVERIFY(!view->deleteAllButton()->isEnabled());
        QTest::mouseClick(view->deleteAllButton(), Qt::LeftButton);
        runTask(view->deleteAllNotifications()); // nor does a call from elsewhere start another
        WAIT_VERIFY(view->presentError());
        flushRequests();

        QCOMPARE(sent(), (QStringList{"DELETE /api/v1/notifications", "GET /api/v1/notifications", "GET /api/v1/probe"}));
        QCOMPARE(ids(view->service()), (QStringList{"n1", "n2", "n3"}));
        QCOMPARE(rowIds(view->list()), (QStringList{"n1", "n2", "n3"}));
        QCOMPARE(shownState(*view), QStringLiteral("notificationList"));
        QVERIFY(view->deleteAllButton()->isEnabled());
    }

    // While delete-all runs, a refresh (its button, or the routines the window's refresh calls) waits for
    // it and single deletes are off: afterwards the page lists what the service holds, also when the
    // delete-all failed after one notification was deleted elsewhere meanwhile.
    void refreshDuringDeleteAll_data()
    {
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("accepted, refresh button") << "button" << 200 << QStringList{};
        QTest::newRow("accepted, reload") << "reload" << 200 << QStringList{};
        QTest::newRow("accepted, quiet refresh") << "quiet" << 200 << QStringList{};
        QTest::newRow("refused, one deleted elsewhere") << "" << 500 << QStringList{"n1", "n3", "n4"};
        QTest::newRow("refused, refresh button, one deleted elsewhere")
            << "button" << 500 << QStringList{"n1", "n3", "n4"};
    }
    void refreshDuringDeleteAll()
    {
        QFETCH(QString, refresh);
        QFETCH(int, status);
        QFETCH(QStringList, rows);
        serveStored(fourNotifications());
        fake().setAnswer("DELETE", "/api/v1/notifications", ScriptedAnswer::held(ScriptedAnswer::json(status, QJsonObject{})));
        UserService users;
        auto view = shownLoadedView(users);

        QCoro::Task<void> deleting = view->deleteAllNotifications();
        WAIT_COMPARE(fake().heldCount(), 1);
        QVERIFY(!view->refreshButton()->isEnabled());
        if (refresh == QStringLiteral("button"))
            QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
        else if (refresh == QStringLiteral("reload"))
            runTask(view->reloadNotifications());
        else if (refresh == QStringLiteral("quiet"))
            runTask(view->refreshNotifications());
        view->deleteNotification(QStringLiteral("n3"));
        view->openNotificationLink(QStringLiteral("n1"));
        if (status != 200)
            runTask(ZARNClient::deleteNotificationOnServer(QStringLiteral("n2")));
        flushRequests();
        // Nothing was asked of the service while its delete-all ran.
        QCOMPARE(fake().count("GET", "/api/v1/notifications"), 0);
        QCOMPARE(fake().count("DELETE", "/api/v1/notifications/n3"), 0);
        QCOMPARE(fake().count("DELETE", "/api/v1/notifications/n1"), 0);
        QVERIFY(m_appLinks.isEmpty());

        if (status == 200)
            m_stored = QJsonArray{};
        fake().releaseHeld();
        runTask(std::move(deleting));
        QVERIFY(!view->displayLoading());
        QCOMPARE(ids(view->service()), rows);
        QCOMPARE(rowIds(view->list()), rows);
        QCOMPARE(shownState(*view), rows.isEmpty() ? QStringLiteral("emptyContentView") : QStringLiteral("notificationList"));
        QCOMPARE(view->presentError(), status != 200);
        QVERIFY(view->refreshButton()->isEnabled());
        QVERIFY(view->deleteAllButton()->isEnabled());
        flushRequests();
        // Asked again once, after the delete-all: a refresh that waited is answered by that list.
        QCOMPARE(fake().count("GET", "/api/v1/notifications"), 1);
    }

    // A load that was under way when delete-all began answers after it: the list from before does not
    // come back.
    void loadUnderWayWhenDeleteAllBegins()
    {
        serveStored(fourNotifications());
        serveDeleteAll(ScriptedAnswer::json(200, QJsonObject{}));
        UserService users;
        auto view = makeView(users);
        fake().holdNext("GET", "/api/v1/notifications");
        QCoro::Task<void> loading = view->reloadNotifications();
        WAIT_COMPARE(fake().heldCount(), 1);
        runTask(view->deleteAllNotifications());
        fake().releaseHeld();
        runTask(std::move(loading));
        QVERIFY(!view->displayLoading());
        QCOMPARE(rowIds(view->list()), QStringList{});
        QCOMPARE(shownState(*view), QStringLiteral("emptyContentView"));
    }

    // After a first load that failed, a delete-all leaves the badge: the first list that answers clears
    // it.
    void deleteAllAfterAFailedFirstLoadLeavesTheBadge()
    {
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(500, QJsonObject{}));
        fake().setAnswer("DELETE", "/api/v1/notifications", ScriptedAnswer::json(200, QJsonObject{}));
        UserService users;
        signIn(users, 2);
        auto view = makeView(users);
        runTask(view->loadNotifications());
        QCOMPARE(users.user()->unreadNotifications, std::optional<qint64>(2));
        runTask(view->deleteAllNotifications());
        QCOMPARE(shownState(*view), QStringLiteral("emptyContentView")); // the service holds none
        QCOMPARE(users.user()->unreadNotifications, std::optional<qint64>(2));

        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, fourNotifications()));
        runTask(view->reloadNotifications());
        QCOMPARE(rowIds(view->list()), (QStringList{"n1", "n2", "n3", "n4"}));
        QCOMPARE(users.user()->unreadNotifications, std::optional<qint64>(0));
    }

    // A failed delete-all puts the student back at the row they were reading, far down a long list: past
    // the first two parts the list is filled in by (500 rows a turn).
    void failedDeleteAllKeepsTheListPlace()
    {
        const int count = 1200;
        const int reading = 1100;
        serveStored(manyNotifications(count));
        fake().setAnswer("DELETE", "/api/v1/notifications", ScriptedAnswer::json(500, QJsonObject{}));
        UserService users;
        auto view = shownLoadedView(users);
        QListWidget *list = view->list();
        const auto topRow = [list] {
            const QListWidgetItem *top = list->itemAt(list->viewport()->rect().topLeft());
            return top ? top->data(NotificationRowDelegate::IdRole).toString() : QString();
        };
        // Rows are laid out a batch at a time; the student scrolls once they all are.
        QVERIFY(waitUntil([&] { return list->visualItemRect(list->item(count - 1)).isValid(); }, LayoutWaitMs));
        list->scrollToItem(list->item(reading), QAbstractItemView::PositionAtTop);
        QCOMPARE(topRow(), QStringLiteral("row%1").arg(reading));
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 5);
        const int offset = list->visualItemRect(list->item(reading)).top();
        QVERIFY(offset < 0);

        runTask(view->deleteAllNotifications());
        QVERIFY(view->presentError());
        QVERIFY(waitUntil([&] { return list->count() == count; }, LayoutWaitMs));
        QVERIFY(waitUntil([&] { return topRow() == QStringLiteral("row%1").arg(reading); }, LayoutWaitMs));
        QCOMPARE(list->visualItemRect(list->item(reading)).top(), offset);
    }

    // One notification deleted far down a long list: the list stays where the student was, and the row
    // after the deleted one comes under the pointer.
    void singleDeleteKeepsTheListPlace_data()
    {
        QTest::addColumn<int>("topRow"); // the row at the top of the view
        QTest::newRow("the deleted row under the top one") << 1188;
        QTest::newRow("the deleted row at the top") << 1190;
    }
    void singleDeleteKeepsTheListPlace()
    {
        QFETCH(int, topRow);
        // Past the first two parts the list is filled in by (500 rows a turn).
        const int count = 1200;
        const int deleted = 1190;
        serveStored(manyNotifications(count));
        UserService users;
        auto view = makeView(users);
        view->resize(480, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        runTask(view->loadNotifications());
        QListWidget *list = view->list();
        const auto idAt = [list](const QPoint &point) {
            const QListWidgetItem *item = list->itemAt(point);
            return item ? item->data(NotificationRowDelegate::IdRole).toString() : QString();
        };
        // Rows are laid out a batch at a time; a sanitizer build on a busy machine takes long.
        const auto laidOut = [list](int rows) {
            return list->count() == rows && list->visualItemRect(list->item(rows - 1)).isValid();
        };
        QVERIFY(waitUntil([&] { return laidOut(count); }, LayoutWaitMs));
        list->scrollToItem(list->item(topRow), QAbstractItemView::PositionAtTop);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 5);
        const QPoint top = list->viewport()->rect().topLeft();
        const QPoint pointer = list->visualItemRect(list->item(deleted)).center();
        QVERIFY(list->viewport()->rect().contains(pointer));
        QCOMPARE(idAt(top), QStringLiteral("row%1").arg(topRow));

        list->setFocus();
        list->setCurrentRow(deleted);
        QTest::keyClick(list, Qt::Key_Delete);
        // The list asked again after the delete lands too, and keeps the place as well.
        QVERIFY(waitUntil([&] { return view->service().isSettled(); }, LayoutWaitMs));
        QVERIFY(waitUntil([&] { return laidOut(count - 1); }, LayoutWaitMs));
        QCoreApplication::processEvents();
        QCOMPARE(idAt(pointer), QStringLiteral("row%1").arg(deleted + 1));
        QCOMPARE(idAt(top), QStringLiteral("row%1").arg(topRow == deleted ? deleted + 1 : topRow));
        QTRY_COMPARE(
            fake().count("DELETE", QStringLiteral("/api/v1/notifications/row%1").arg(deleted).toUtf8()), 1);
    }

    void reloadShowsLoadingAndAlertOnFailure()
    {
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, threeNotifications()));
        UserService users;
        signIn(users, 5);
        auto view = makeView(users);
        runTask(view->loadNotifications());
        signIn(users, 5);
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(503, QJsonObject{}));
        QCoro::Task<void> task = view->reloadNotifications();
        QVERIFY(view->displayLoading());
        runTask(std::move(task));
        QVERIFY(!view->displayLoading());
        QVERIFY(view->presentError());
        QCOMPARE(view->errorAlert()->text(), QStringLiteral("오류가 발생했습니다."));
        // The list keeps what it held; only the first load clears the badge.
        QCOMPARE(ids(view->service()), (QStringList{"n1", "n2", "n3"}));
        QCOMPARE(users.user()->unreadNotifications, std::optional<qint64>(5));
    }

    // Every write of the list (a row deleted, a notification opened, one deleted by a "noti-" link as the
    // main list does, delete-all), whatever its ending, with one answer on its way that the service holds
    // back and lets go while the write is still on its way or after it: the page ends on the list the
    // service holds, its loading ended. What is on its way: a refresh asked before the write (the quiet
    // one beside a row's delete or opening, the toolbar's beside the others), the page's first load
    // (rows cannot be deleted or opened while it runs: those rows are left out), or the list asked after
    // another write (a "noti-" link's delete of n4, taken).
    void writeSettles_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<WriteEnding>("ending");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("releasedDuring");
        const auto endings = WriteEnding::each(ScriptedAnswer::json(403, QJsonObject{{"message", "forbidden"}}));
        for (const char *write : {"row", "open", "link", "all"}) {
            for (const auto &[endingName, ending] : endings) {
                for (const char *meanwhile : {"refresh", "first load", "other write's list"}) {
                    const bool onRows = QByteArray(write) == "row" || QByteArray(write) == "open";
                    if (onRows && QByteArray(meanwhile) == "first load")
                        continue;
                    for (const bool during : {true, false}) {
                        QTest::addRow("%s, %s, %s released %s", write, endingName, meanwhile,
                                      during ? "during it" : "after it")
                            << QString::fromLatin1(write) << ending << QString::fromLatin1(meanwhile) << during;
                    }
                }
            }
        }
    }
    void writeSettles()
    {
        QFETCH(QString, write);
        QFETCH(WriteEnding, ending);
        QFETCH(QString, meanwhile);
        QFETCH(bool, releasedDuring);
        serveStored(fourNotifications());
        const QByteArray path = write == QStringLiteral("all")   ? QByteArray("/api/v1/notifications")
                                : write == QStringLiteral("open") ? QByteArray("/api/v1/notifications/n1")
                                                                  : QByteArray("/api/v1/notifications/n2");
        answerDeleteWith(path, ending);
        UserService users;
        std::unique_ptr<NotificationView> view;
        // Holds the next list, answered with what the service holds when it is asked.
        const auto holdNextList = [&] { fake().holdNext("GET", "/api/v1/notifications"); };
        const bool quiet = write == QStringLiteral("row") || write == QStringLiteral("open");
        std::optional<QCoro::Task<void>> loading;
        if (meanwhile == QStringLiteral("first load")) {
            view = makeView(users);
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
            holdNextList();
            loading = view->loadNotifications();
        } else {
            view = shownLoadedView(users);
            if (meanwhile == QStringLiteral("refresh")) {
                holdNextList();
                loading = quiet ? view->refreshNotifications() : view->reloadNotifications();
            } else {
                holdNextList();
                loading = m_notifications->deleteNotification(QStringLiteral("n4"));
                QCOMPARE(rowIds(view->list()), (QStringList{"n1", "n2", "n3"}));
            }
        }
        WAIT_COMPARE(fake().heldCount(), 1);
        const int answersBefore = m_listAnswers;

        // The write, its answer held back too.
        fake().holdNext("DELETE", path);
        std::optional<QCoro::Task<void>> writing;
        if (write == QStringLiteral("row")) {
            view->list()->setCurrentRow(1);
            view->list()->setFocus();
            QTest::keyClick(view->list(), Qt::Key_Delete);
        } else if (write == QStringLiteral("open")) {
            QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {},
                              view->list()->visualItemRect(view->list()->item(0)).center());
            QCOMPARE(m_appLinks, QStringList{"zarnapp://open/meal"});
        } else if (write == QStringLiteral("link")) {
            writing = m_notifications->deleteNotification(QStringLiteral("n2"));
        } else {
            writing = view->deleteAllNotifications();
        }
        WAIT_COMPARE(fake().heldCount(), 2);
        const bool pageLoading = view->displayLoading();

        if (releasedDuring) {
            // The answer from before the write comes while the write is on its way: it is dropped, and
            // it ends nothing.
            const QStringList shown = rowIds(view->list());
            fake().releaseHeld("GET", "/api/v1/notifications");
            WAIT_COMPARE(m_listAnswers, answersBefore + 1);
            flushRequests();
            QCOMPARE(rowIds(view->list()), shown);
            QCOMPARE(view->displayLoading(), pageLoading);
            QVERIFY(!view->service().isSettled());
            QVERIFY(!view->presentError());
            fake().releaseHeld("DELETE", path);
        } else {
            fake().releaseHeld("DELETE", path);
            WAIT_VERIFY(view->service().isSettled());
            fake().releaseHeld("GET", "/api/v1/notifications");
            WAIT_COMPARE(m_listAnswers, answersBefore + 2);
        }
        if (writing)
            runTask(std::move(*writing));
        if (loading)
            runTask(std::move(*loading));
        WAIT_VERIFY(view->service().isSettled() && !view->displayLoading());
        flushRequests();

        const QStringList held = storedIds(m_stored);
        QCOMPARE(ids(view->service()), held);
        QCOMPARE(rowIds(view->list()), held);
        QVERIFY(!view->displayLoading());
        QCOMPARE(shownState(*view), held.isEmpty() ? QStringLiteral("emptyContentView") : QStringLiteral("notificationList"));
        QVERIFY(view->refreshButton()->isEnabled());
        QVERIFY(view->deleteAllButton()->isEnabled());
        // A refused delete-all says so; a single delete's ending is not shown.
        QCOMPARE(view->presentError(), write == QStringLiteral("all") && ending.failed());
    }
};

QTEST_MAIN(TestNotificationView)
#include "TestNotificationView.moc"
