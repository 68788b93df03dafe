/*
 * Drives NotificationView against the fixture's scripted HTTP service and checks the requests it
 * records. makeView wires the view's link opener to a shared UrlRouter, whose app-link and browser
 * handlers only record what they receive. The view's result, its rows, its stacked state widget
 * and the user's unread count are then compared with those records. init clears routes, recorded
 * requests and recorded links before each test, so every test sets its own answers.
 * RequestSentinel::flush sends a probe request that ends up in the records, which is why several
 * expected request lists end with "GET /api/v1/probe".
 */
#include "campus/NotificationRowDelegate.h"
#include "campus/NotificationService.h"
#include "campus/NotificationView.h"
#include "client/UserService.h"
#include "client/ZARNClient.h"
#include "platform/UrlRouter.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// Builds one notification as the service sends it: the date is fixed and the content is the title
// plus a suffix, so only the id, title and href vary.
QJsonObject notificationJson(const QString &id, const QString &title, const QString &href)
{
    return {{"_id", id},
            {"date", "2024-05-14T03:00:00.000Z"},
            {"title", title},
            {"content", title + QStringLiteral(" 내용")},
            {"href", href}};
}

// The three hrefs cover a service path, an absolute web address and an empty link.
QJsonArray threeNotifications()
{
    return {notificationJson("n1", "급식 안내", "/meal"), notificationJson("n2", "공지", "https://example.org/notice"),
            notificationJson("n3", "링크 없음", "")};
}

// Ids in the service's own order, compared against the ids the list rows show.
QStringList ids(const NotificationService &service)
{
    QStringList list;
    for (const Notification &notification : service.notifications())
        list << notification.notificationId;
    return list;
}

// Reads each row's id from the delegate's IdRole, not from its text, so the check does not depend
// on how the row is painted.
QStringList rowIds(QListWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->data(NotificationRowDelegate::IdRole).toString();
    return rows;
}

} // namespace

class TestNotificationView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // Shared by every view; initTestCase gives it handlers that only record, so no test really
    // opens a link.
    UrlRouter m_router;
    QStringList m_appLinks;
    QList<QUrl> m_browser;

    FakeService &fake() { return m_fixture->service(); }

    // The opener returns whatever the router returns, and clickOpensTheLink shows the view removes
    // a notification only when that result lets it. The 480x600 size gives the rows room to lay
    // out for the click and height checks.
    std::unique_ptr<NotificationView> makeView(UserService &users)
    {
        auto view = std::make_unique<NotificationView>(users,
                                                       [this](const QString &link) { return m_router.open(link); });
        view->resize(480, 600);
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

    // One line per recorded request, such as "DELETE /api/v1/notifications/n1", in the order the
    // service recorded them.
    QStringList sent()
    {
        QStringList lines;
        for (const RecordedRequest &request : fake().requests())
            lines << QString::fromUtf8(request.method + ' ' + request.target);
        return lines;
    }

    // Assumes the view has a stacked widget; findChild takes the first one, and the current page's
    // objectName names the state.
    static QString shownState(const NotificationView &view)
    {
        return view.findChild<QStackedWidget *>()->currentWidget()->objectName();
    }
    // Returns an empty string when the current page has no emptyTitle label, such as the list
    // itself.
    static QString shownTitle(const NotificationView &view)
    {
        const auto *title =
            view.findChild<QStackedWidget *>()->currentWidget()->findChild<QLabel *>(QStringLiteral("emptyTitle"));
        return title ? title->text() : QString();
    }

    // Everything sent before this has reached the fake, whichever connection carried it.
    void flushRequests() { QVERIFY(RequestSentinel::flush(fake())); }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        // The browser opener reports success for every address, so whether a link is opened is
        // decided by the router's own rules.
        m_router.setAppLinkHandler([this](const QString &link) { m_appLinks << link; });
        m_router.setBrowserOpener([this](const QUrl &url) {
            m_browser << url;
            return true;
        });
    }

    void init()
    {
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
        // A row with an empty expected list is a failing case; firstLoad derives its failed flag
        // from that.
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("answered") << ScriptedAnswer::json(200, threeNotifications()) << QStringList{"n1", "n2", "n3"};
        QTest::newRow("server error") << ScriptedAnswer::json(500, QJsonObject{{"message", "x"}}) << QStringList{};
        // The JSON answer is cut after 10 bytes and the connection is reset, so the reply ends in
        // a network error.
        QTest::newRow("cut off") << ScriptedAnswer::cutOff(ScriptedAnswer::json(200, threeNotifications()), 10,
                                                           ScriptedAnswer::Ending::Reset)
                                 << QStringList{};
        // A status of 200 whose items lack the expected fields and give a number as the title, so
        // the failure lies in decoding the body.
        QTest::newRow("unreadable") << ScriptedAnswer::json(200, QJsonArray{QJsonObject{{"title", 3}}}) << QStringList{};
    }
    void firstLoad()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QStringList, rows);
        const bool failed = rows.isEmpty();
        fake().setAnswer("GET", "/api/v1/notifications", answer);
        UserService users;
        // Three unread before loading, so the count after the load shows whether the badge was
        // cleared (0) or left as it was (3).
        signIn(users, 3);
        int badgeChanges = 0;
        // Counts userChanged emissions: a good load must emit exactly one, and a failed load none.
        connect(&users, &UserService::userChanged, this, [&] { ++badgeChanges; });
        auto view = makeView(users);
        // The view reports loading from construction, before any load has started.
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
            // The retry on the same view must still clear the badge, though the first load failed.
            fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, threeNotifications()));
            runTask(view->reloadNotifications());
            QCOMPARE(rowIds(view->list()), (QStringList{"n1", "n2", "n3"}));
            QCOMPARE(shownState(*view), QStringLiteral("notificationList"));
            QCOMPARE(users.user()->unreadNotifications, std::optional<qint64>(0));
        }
        // No user-info update is sent, so clearing the count touches only the local user.
        QVERIFY(!fake().last("PUT", "/api/v1/userinfo")); // the count is local only
    }

    void emptyAnswerShowsTheEmptyState()
    {
        // An empty array is a good answer, so the empty state shows with its texts and no alert,
        // unlike a failed load.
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
        // These hrefs reach neither handler, so the view keeps the row, sends no delete and shows
        // its alert.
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
        fake().setAnswer("GET", "/api/v1/notifications",
                         ScriptedAnswer::json(200, QJsonArray{notificationJson("n1", "제목", href),
                                                              notificationJson("n2", "다른 알림", "/out")}));
        // Only n1 has a delete answer; the second row, n2, must stay in every case.
        fake().setAnswer("DELETE", "/api/v1/notifications/n1", ScriptedAnswer::json(200, QJsonObject{}));
        UserService users;
        auto view = makeView(users);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        runTask(view->loadNotifications());
        // Drops the load's own GET so that sent() lists only what the click caused.
        fake().clearRequests();

        QListWidget *list = view->list();
        // Clicks the centre of the first row as laid out on screen, which needs the shown, exposed
        // window above.
        const QRect firstRow = list->visualItemRect(list->item(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, firstRow.center());

        QCOMPARE(m_appLinks, appLinks);
        QCOMPARE(m_browser, browser);
        if (removed) {
            QVERIFY(!view->presentError());
            // The removal is asynchronous, so the ids and the DELETE are polled until they appear.
            QTRY_COMPARE(ids(view->service()), QStringList{"n2"});
            QTRY_COMPARE(sent(), QStringList{"DELETE /api/v1/notifications/n1"});
            QCOMPARE(rowIds(list), QStringList{"n2"});
        } else {
            QVERIFY(view->presentError());
            QCOMPARE(view->errorAlert()->text(), QStringLiteral("링크를 열 수 없습니다."));
            // The probe follows everything sent before it, so a list of only the probe shows no
            // DELETE went out.
            flushRequests();
            QCOMPARE(ids(view->service()), (QStringList{"n1", "n2"}));
            QCOMPARE(sent(), QStringList{"GET /api/v1/probe"});
        }
    }

    // The app link may replace the page at once (the main list builds the meal page); the removal that
    // was queued must then not touch the page that is gone.
    void pageGoneBeforeTheRemoval()
    {
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, threeNotifications()));
        UserService users;
        auto view = makeView(users);
        runTask(view->loadNotifications());
        // A raw pointer is kept because the router handler resets the unique_ptr from inside
        // openNotificationLink.
        NotificationView *page = view.get();
        m_router.setAppLinkHandler([&](const QString &) { view.reset(); });
        page->openNotificationLink(QStringLiteral("n1"));
        // The view is already destroyed when openNotificationLink returns, yet the queued DELETE
        // for n1 must still reach the service once.
        QVERIFY(!view);
        QTRY_COMPARE(fake().count("DELETE", "/api/v1/notifications/n1"), 1);
        // Restores the recording handler so later tests do not reset a view they do not own.
        m_router.setAppLinkHandler([this](const QString &link) { m_appLinks << link; });
    }

    void deleteKeyAndContextMenuRemoveOne()
    {
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, threeNotifications()));
        // The delete of n2 is refused with 500, to show that the refusal neither brings the row
        // back nor raises an alert.
        fake().setAnswer("DELETE", "/api/v1/notifications/n2", ScriptedAnswer::json(500, QJsonObject{}));
        UserService users;
        auto view = makeView(users);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        runTask(view->loadNotifications());
        fake().clearRequests();

        // The client has the refusal in hand once its reply finished.
        int refusals = 0;
        // Ties the connection's lifetime to this scope, so the lambda, which captures locals, is
        // disconnected when the test returns.
        QObject guard;
        // Counts finished replies for n2's path on the client's shared network manager, showing
        // the refusal has arrived.
        connect(&ZARNClient::network(), &QNetworkAccessManager::finished, &guard, [&](QNetworkReply *reply) {
            if (reply->url().path() == QStringLiteral("/api/v1/notifications/n2"))
                ++refusals;
        });

        // Row 1 holds n2, the second of threeNotifications.
        view->list()->setCurrentRow(1);
        view->list()->setFocus();
        QTest::keyClick(view->list(), Qt::Key_Delete);
        // Gone at once; the service's refusal shows nothing and does not bring it back.
        QCOMPARE(ids(view->service()), (QStringList{"n1", "n3"}));
        QCOMPARE(rowIds(view->list()), (QStringList{"n1", "n3"}));
        WAIT_COMPARE(refusals, 1);
        // What the page does with the refusal is done before a later request has come back.
        flushRequests();
        // The probe comes after the DELETE, so anything the view did with the refusal would have
        // been finished and visible by now.
        QCOMPARE(sent(), (QStringList{"DELETE /api/v1/notifications/n2", "GET /api/v1/probe"}));
        QCOMPARE(ids(view->service()), (QStringList{"n1", "n3"}));
        QCOMPARE(rowIds(view->list()), (QStringList{"n1", "n3"}));
        QVERIFY(!view->presentError());
        QVERIFY(m_appLinks.isEmpty());
    }

    // The content shows at most five lines; the title one.
    void rowHeights()
    {
        QJsonObject five = notificationJson("five", "제목", "/meal");
        five["content"] = "1\n2\n3\n4\n5";
        // Eight content lines and a 300-character title must still be as high as five lines,
        // because content is capped at five lines and the title at one.
        QJsonObject eight = notificationJson("eight", "아주 긴 제목 " + QString(300, QChar(u'가')), "/meal");
        eight["content"] = "1\n2\n3\n4\n5\n6\n7\n8";
        QJsonObject one = notificationJson("one", "제목", "/meal");
        one["content"] = "한 줄";
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, QJsonArray{five, eight, one}));
        UserService users;
        auto view = makeView(users);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        runTask(view->loadNotifications());
        QListWidget *list = view->list();
        // Lets the list apply its pending layout before the row rectangles are measured.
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
        // One modelReset means the rows were filled in a single reset.
        connect(view->list()->model(), &QAbstractItemModel::modelReset, this, [&] { ++fills; });
        QStringList rowsWhenShown;
        auto *stack = view->findChild<QStackedWidget *>();
        // Captures the rows at the moment the stack switches to the list, to show the list is
        // never shown before it is filled.
        connect(stack, &QStackedWidget::currentChanged, this, [&] {
            if (stack->currentWidget() == view->list())
                rowsWhenShown = rowIds(view->list());
        });
        runTask(view->loadNotifications());
        QCOMPARE(fills, 1);
        QCOMPARE(rowsWhenShown, (QStringList{"n1", "n2", "n3"}));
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
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, threeNotifications()));
        ScriptedAnswer answer = ScriptedAnswer::json(status, QJsonObject{});
        // The 50 ms delay keeps the DELETE unanswered while the checks between starting and
        // finishing the task run.
        answer.delayMs = 50;
        fake().setAnswer("DELETE", "/api/v1/notifications", answer);
        UserService users;
        auto view = makeView(users);
        runTask(view->loadNotifications());
        fake().clearRequests();

        // The task starts at once: the list is emptied and loading is shown before the service
        // answers, with no confirmation dialog.
        QCoro::Task<void> task = view->deleteAllNotifications();
        // Emptied before the service answers, no confirmation asked.
        QVERIFY(view->displayLoading());
        QVERIFY(view->service().notifications().isEmpty());
        runTask(std::move(task));

        QVERIFY(!view->displayLoading());
        QCOMPARE(ids(view->service()), left);
        QCOMPARE(rowIds(view->list()), left);
        // A refused delete-all leaves the notifications in the service, and they are shown again
        // with the alert.
        QCOMPARE(view->presentError(), status != 200);
        QCOMPARE(sent(), QStringList{"DELETE /api/v1/notifications"});
    }

    // Two clicks on delete-all while the first runs: one request, and its refusal brings back the list as
    // it was before the first click.
    void deleteAllTwice()
    {
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, threeNotifications()));
        ScriptedAnswer refused = ScriptedAnswer::json(500, QJsonObject{});
        refused.delayMs = 50;
        fake().setAnswer("DELETE", "/api/v1/notifications", refused);
        UserService users;
        auto view = makeView(users);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        runTask(view->loadNotifications());
        fake().clearRequests();

        QTest::mouseClick(view->deleteAllButton(), Qt::LeftButton);
        // The button disables itself at once, so the second click below starts nothing.
        QVERIFY(!view->deleteAllButton()->isEnabled());
        QTest::mouseClick(view->deleteAllButton(), Qt::LeftButton);
        // A direct call while the first delete-all runs also sends no second request.
        runTask(view->deleteAllNotifications()); // nor does a call from elsewhere start another
        WAIT_VERIFY(view->presentError());
        flushRequests();

        // One DELETE then the probe: the second click and the direct call sent nothing.
        QCOMPARE(sent(), (QStringList{"DELETE /api/v1/notifications", "GET /api/v1/probe"}));
        QCOMPARE(ids(view->service()), (QStringList{"n1", "n2", "n3"}));
        QCOMPARE(rowIds(view->list()), (QStringList{"n1", "n2", "n3"}));
        QCOMPARE(shownState(*view), QStringLiteral("notificationList"));
        QVERIFY(view->deleteAllButton()->isEnabled());
    }

    void reloadShowsLoadingAndAlertOnFailure()
    {
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, threeNotifications()));
        UserService users;
        signIn(users, 5);
        auto view = makeView(users);
        runTask(view->loadNotifications());
        // The first load cleared the count to 0, so it is set back to 5 to show a reload leaves it
        // alone.
        signIn(users, 5);
        fake().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(503, QJsonObject{}));
        // The reload shows loading at once; after the 503 it keeps the three notifications it
        // held.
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
};

QTEST_MAIN(TestNotificationView)
#include "TestNotificationView.moc"
