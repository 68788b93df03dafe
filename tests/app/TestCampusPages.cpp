// The notification, penalty and dormitory pages as the main list shows them: built on selection, told
// when they are shown and left, routing notification links through the window's link handler, and a
// chosen stay's slots as they are painted.
#include "ManualScheduler.h"

#include "app/ColourScheme.h"
#include "app/MainList.h"
#include "campus/ui/DormRowDelegate.h"
#include "campus/ui/DormView.h"
#include "campus/ui/NotificationRowDelegate.h"
#include "campus/ui/NotificationView.h"
#include "campus/ui/PenaltyView.h"
#include "client/TokenStore.h"
#include "client/UserService.h"
#include "client/ZARNClient.h"
#include "platform/UrlRouter.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"

#include <QListWidget>
#include <QMessageBox>
#include <QScopeGuard>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

const QDateTime Start = QDateTime::fromString(QStringLiteral("2024-05-14T03:00:00.000Z"), Qt::ISODateWithMs);

QJsonObject notification(const QString &id, const QString &href)
{
    return {{"_id", id}, {"date", "2024-05-13T03:00:00.000Z"}, {"title", id}, {"content", "내용"}, {"href", href}};
}

} // namespace

class TestCampusPages : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    std::unique_ptr<ManualScheduler> m_scheduler;
    QList<QUrl> m_browser;

    FakeService &fake() { return m_fixture->service(); }

    struct Session {
        UserService users;
        std::unique_ptr<MainList> list;
    };

    std::unique_ptr<Session> makeSession(qint64 unread)
    {
        auto session = std::make_unique<Session>();
        fake().setAnswer("GET", "/api/v1/userinfo",
                         ScriptedAnswer::json(200, QJsonObject{{"student_id", "20231"},
                                                               {"name", "홍길동"},
                                                               {"unread_notifications", unread}}));
        runTask(session->users.refreshUser());
        MainList::Options options;
        options.clock = [] { return Start; };
        options.webViewFactory = EmbeddedPageFactory{};
        session->list = std::make_unique<MainList>(session->users, options);
        MainList *list = session->list.get();
        UrlRouter::shared().setAppLinkHandler([list](const QString &link) { list->handleOpenURL(link); });
        fake().clearRequests();
        return session;
    }

    // The main list on screen with its notification page open and listing `rows` rows; null when it
    // does not come to that.
    NotificationView *shownNotificationPage(MainList &list, int rows)
    {
        list.resize(900, 600);
        list.show();
        if (!QTest::qWaitForWindowExposed(&list))
            return nullptr;
        list.setSelected(QStringLiteral("noti"));
        auto *page = qobject_cast<NotificationView *>(list.page());
        if (!page || !waitUntil([&] { return page->list()->count() == rows; }))
            return nullptr;
        return page;
    }

    QString notiBadge(MainList &list)
    {
        for (int i = 0; i < list.sidebar()->count(); ++i) {
            QListWidgetItem *item = list.sidebar()->item(i);
            if (item->data(MainList::TagRole).toString() == QStringLiteral("noti"))
                return item->data(MainList::BadgeRole).toString();
        }
        return QStringLiteral("no row");
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        runTask(TokenStore::instance().load());
        UrlRouter::shared().setBrowserOpener([this](const QUrl &url) {
            m_browser << url;
            return true;
        });
    }

    void init()
    {
        m_scheduler = std::make_unique<ManualScheduler>();
        m_browser.clear();
        fake().clearRoutes();
        fake().clearRequests();
    }

    void cleanup()
    {
        fake().releaseHeld();
        UrlRouter::shared().setAppLinkHandler({});
        m_scheduler.reset();
    }

    void badgeClearedByAGoodFirstLoad_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("badge");
        QTest::newRow("answered") << 200 << "0";
        QTest::newRow("refused") << 500 << "3"; // nothing was seen
    }
    void badgeClearedByAGoodFirstLoad()
    {
        QFETCH(int, status);
        QFETCH(QString, badge);
        fake().setAnswer("GET", "/api/v1/notifications",
                         ScriptedAnswer::json(status, status == 200 ? QJsonValue(QJsonArray{notification("a", "/meal")})
                                                                    : QJsonValue(QJsonObject{})));
        auto session = makeSession(3);
        MainList &list = *session->list;
        QCOMPARE(notiBadge(list), QStringLiteral("3"));
        list.setSelected(QStringLiteral("noti"));
        auto *page = qobject_cast<NotificationView *>(list.page());
        QVERIFY(page);
        QTRY_VERIFY(!page->displayLoading()); // the load has ended
        QCOMPARE(notiBadge(list), badge);
        QCOMPARE(fake().count("GET", "/api/v1/notifications"), 1);
    }

    // "/meal" becomes the app link, which the main list routes to the meal page; the notification is
    // deleted on the service although its page is gone by then.
    void serviceLinkSelectsItsPage()
    {
        fake().setAnswer("GET", "/api/v1/notifications",
                         ScriptedAnswer::json(200, QJsonArray{notification("a", "/meal"), notification("b", "")}));
        fake().setAnswer("DELETE", "/api/v1/notifications/a", ScriptedAnswer::json(200, QJsonObject{}));
        auto session = makeSession(2);
        MainList &list = *session->list;
        NotificationView *page = shownNotificationPage(list, 2);
        QVERIFY(page);
        QPointer<NotificationView> guard(page);

        QListWidget *rows = page->list();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(0)).center());

        QCOMPARE(list.selected(), std::optional<QString>(QStringLiteral("meal")));
        QTRY_COMPARE(fake().count("DELETE", "/api/v1/notifications/a"), 1);
        QTRY_VERIFY(!guard); // the old page went away without trouble
        QVERIFY(m_browser.isEmpty());
    }

    // Each page loads once when it is shown; an answer that arrives after the page was left is dropped.
    void pagesLoadWhenShown_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("pageName");
        QTest::newRow("penalty") << "penalty" << QByteArray("/api/v1/penalties") << "penaltyPage";
        QTest::newRow("dorm") << "dorm" << QByteArray("/api/v1/dormreservations") << "dormPage";
        QTest::newRow("noti") << "noti" << QByteArray("/api/v1/notifications") << "notificationPage";
    }
    void pagesLoadWhenShown()
    {
        QFETCH(QString, tag);
        QFETCH(QByteArray, path);
        QFETCH(QString, pageName);
        fake().setAnswer("GET", path, ScriptedAnswer::held(ScriptedAnswer::json(500, QJsonObject{})));
        auto session = makeSession(0);
        MainList &list = *session->list;
        // The page's own answers: the window asks other things of the service meanwhile.
        int answered = 0;
        QObject counting;
        connect(&ZARNClient::network(), &QNetworkAccessManager::finished, &counting, [&](QNetworkReply *reply) {
            if (reply->url().path().toLatin1() == path)
                ++answered;
        });
        list.setSelected(tag);
        QCOMPARE(list.page()->objectName(), pageName);
        QTRY_COMPARE(fake().heldCount(), 1);
        QCOMPARE(fake().count("GET", path), 1);
        QPointer<QWidget> page(list.page());
        // Left before the answer: the page goes, the answer finds nothing to touch.
        list.setSelected(QStringLiteral("setting"));
        QTRY_VERIFY(!page);
        QCOMPARE(answered, 0);
        fake().releaseHeld();
        QTRY_COMPARE(answered, 1);
        QCoreApplication::processEvents();
        QCOMPARE(fake().count("GET", path), 1);
    }

    // A chosen stay as the window paints it at scale 1, in either scheme: on the selection's fill a set
    // slot and an unset one differ over the whole height of the label, not by a line across it (which
    // merges with the glyphs' own strokes). Read from the pixels of the same row painted with the slot
    // set and unset, whatever the font.
    void setAndUnsetSlotsDifferOnAChosenRow_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("day");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("flag"); // its value when set
        for (const char *scheme : {"light", "dark"}) {
            QTest::addRow("%s, 12/19 오전", scheme) << scheme << "20241219" << 0 << 1;
            QTest::addRow("%s, 12/19 오후", scheme) << scheme << "20241219" << 1 << 1;
            QTest::addRow("%s, 12/20 오후 stored as 2", scheme) << scheme << "20241220" << 1 << 2;
        }
    }
    void setAndUnsetSlotsDifferOnAChosenRow()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, day);
        QFETCH(int, slot);
        QFETCH(int, flag);
        ColourScheme::apply(scheme);
        const auto restore = qScopeGuard([] { ColourScheme::apply(QStringLiteral("default")); });
        const auto stay = [](const QString &date, const QString &type, const QJsonArray &flags) {
            return QJsonObject{{"date", date}, {"type", type}, {"data", flags}};
        };
        fake().setAnswer("GET", "/api/v1/dormreservations",
                         ScriptedAnswer::json(200, QJsonObject{{"data", QJsonArray{stay("20241219", "sat", {1, 0, 1, 0, 0}),
                                                                                   stay("20241220", "sun", {0, 2, 0, 0, 0})}},
                                                               {"default", QJsonObject{{"sat", QJsonArray{0, 0, 0, 0, 0}},
                                                                                       {"sun", QJsonArray{0, 0, 0, 0, 0}}}}}));
        auto session = makeSession(0);
        MainList &list = *session->list;
        list.resize(1000, 700);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setSelected(QStringLiteral("dorm"));
        auto *page = qobject_cast<DormView *>(list.page());
        QVERIFY(page);
        QTRY_VERIFY(!page->isLoading() && !page->displayLoading());
        QListWidget *stays = page->list();
        QListWidgetItem *row = nullptr;
        for (int i = 0; i < stays->count() && !row; ++i)
            if (stays->item(i)->data(DormRowDelegate::DateRole).toString() == day)
                row = stays->item(i);
        QVERIFY(row);
        QTest::mouseClick(stays->viewport(), Qt::LeftButton, {}, stays->visualItemRect(row).center());
        QVERIFY(row->isSelected());

        const auto paintedWith = [&](int value) {
            QVariantList flags = row->data(DormRowDelegate::FlagsRole).toList();
            flags[slot] = value;
            row->setData(DormRowDelegate::FlagsRole, flags);
            const QImage image = stays->viewport()->grab(stays->visualItemRect(row)).toImage();
            return image.convertToFormat(QImage::Format_RGB32);
        };
        const QVariantList stored = row->data(DormRowDelegate::FlagsRole).toList();
        const QImage set = paintedWith(flag);
        const QImage unset = paintedWith(0);
        row->setData(DormRowDelegate::FlagsRole, stored);
        QCOMPARE(set.devicePixelRatio(), 1.0);

        // Where the two differ: the slot's label.
        int left = set.width(), right = -1;
        QSet<int> differing;
        for (int y = 0; y < set.height(); ++y)
            for (int x = 0; x < set.width(); ++x)
                if (set.pixel(x, y) != unset.pixel(x, y)) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                    differing << y;
                }
        QVERIFY2(right >= 0, "set and unset look the same");
        // The label's lines of ink on the unset row, in those columns: the fill is the row's commonest colour.
        QHash<QRgb, int> counts;
        for (int y = 0; y < unset.height(); ++y)
            for (int x = 0; x < unset.width(); ++x)
                ++counts[unset.pixel(x, y)];
        const QRgb fill = std::max_element(counts.cbegin(), counts.cend()).key();
        const auto inked = [&](int y) {
            for (int x = left; x <= right; ++x) {
                const QRgb c = unset.pixel(x, y);
                if (qMax(qMax(qAbs(qRed(c) - qRed(fill)), qAbs(qGreen(c) - qGreen(fill))), qAbs(qBlue(c) - qBlue(fill))) > 64)
                    return true;
            }
            return false;
        };
        // The run of inked lines that the difference touches most: the label's own line of text.
        int bestHeight = 0, bestCovered = 0;
        for (int y = 0; y < unset.height();) {
            if (!inked(y)) {
                ++y;
                continue;
            }
            int covered = 0, top = y;
            for (; y < unset.height() && inked(y); ++y)
                covered += differing.contains(y) ? 1 : 0;
            if (covered > bestCovered) {
                bestCovered = covered;
                bestHeight = y - top;
            }
        }
        QVERIFY(bestHeight > 0);
        QVERIFY2(bestCovered * 4 >= bestHeight * 3,
                 qPrintable(QStringLiteral("the slot differs on %1 of the label's %2 lines").arg(bestCovered).arg(bestHeight)));
    }

    // Delete-all, then 벌점 확인 and (or not) back to 알림 while the service holds its answer. The page
    // made meanwhile shows the delete-all running and asks for nothing; afterwards it lists what the
    // service holds. A failure shows on the page the student has open, whichever it is.
    void deleteAllOutlivesItsPage_data()
    {
        QTest::addColumn<bool>("comeBack");
        QTest::addColumn<int>("status");
        QTest::newRow("back on 알림, accepted") << true << 200;
        QTest::newRow("back on 알림, refused") << true << 500;
        QTest::newRow("on 벌점 확인, accepted") << false << 200;
        QTest::newRow("on 벌점 확인, refused") << false << 500;
    }
    void deleteAllOutlivesItsPage()
    {
        QFETCH(bool, comeBack);
        QFETCH(int, status);
        const QJsonArray four{notification("n1", "/meal"), notification("n2", "/out"),
                              notification("n3", "/penalty"), notification("n4", "/dorm")};
        // The service as it is: it deletes when it answers.
        QJsonArray stored = four;
        fake().setHandler("GET", "/api/v1/notifications",
                          [&](const RecordedRequest &) { return ScriptedAnswer::json(200, stored); });
        fake().setAnswer("DELETE", "/api/v1/notifications",
                         ScriptedAnswer::held(ScriptedAnswer::json(status, QJsonObject{})));
        fake().setAnswer(
            "GET", "/api/v1/penalties",
            ScriptedAnswer::json(
                200,
                QJsonObject{{"data", QJsonArray{}}, {"positive", 0}, {"negative", 0}, {"effective", 0}}));
        auto session = makeSession(4);
        MainList &list = *session->list;
        NotificationView *first = shownNotificationPage(list, 4);
        QVERIFY(first);

        QTest::mouseClick(first->deleteAllButton(), Qt::LeftButton);
        QTRY_COMPARE(fake().heldCount(), 1);
        list.setSelected(QStringLiteral("penalty"));
        if (comeBack)
            list.setSelected(QStringLiteral("noti"));
        auto *page = qobject_cast<NotificationView *>(list.page());
        QCOMPARE(bool(page), comeBack);
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(fake().count("GET", "/api/v1/notifications"), 1); // none while the delete-all runs
        QCOMPARE(fake().count("DELETE", "/api/v1/notifications"), 1);
        if (page) {
            QVERIFY(page->displayLoading());
            QCOMPARE(page->list()->count(), 0);
            QVERIFY(!page->deleteAllButton()->isEnabled());
            QVERIFY(!page->refreshButton()->isEnabled());
        }

        if (status == 200)
            stored = QJsonArray{};
        QSignalSpy answered(&ZARNClient::network(), &QNetworkAccessManager::finished);
        fake().releaseHeld();
        const QStringList left = status == 200 ? QStringList{} : QStringList{"n1", "n2", "n3", "n4"};
        if (page) {
            QTRY_VERIFY(!page->displayLoading());
            QStringList rows;
            for (int i = 0; i < page->list()->count(); ++i)
                rows << page->list()->item(i)->data(NotificationRowDelegate::IdRole).toString();
            QCOMPARE(rows, left);
            QCOMPARE(page->presentError(), status != 200);
            QVERIFY(page->deleteAllButton()->isEnabled());
            QCOMPARE(fake().count("GET", "/api/v1/notifications"), 2);
            QVERIFY(list.findChildren<QMessageBox *>().size() == (status != 200 ? 1 : 0));
            if (status != 200)
                QCOMPARE(page->errorAlert()->text(), QStringLiteral("오류가 발생했습니다."));
            return;
        }
        // Nothing of the delete-all remains to show once its answer has been read and a later one too.
        QTRY_VERIFY(!answered.isEmpty());
        QVERIFY(RequestSentinel::flush(fake()));
        const QList<QMessageBox *> alerts = list.findChildren<QMessageBox *>();
        QCOMPARE(alerts.size(), status != 200 ? 1 : 0);
        if (status != 200) {
            QCOMPARE(alerts.first()->text(), QStringLiteral("오류가 발생했습니다."));
            QCOMPARE(alerts.first()->windowTitle(), QStringLiteral("오류"));
            QVERIFY(alerts.first()->isVisible());
            alerts.first()->close();
        }
        QCOMPARE(list.page()->objectName(), QStringLiteral("penaltyPage"));
        list.setSelected(QStringLiteral("noti"));
        page = qobject_cast<NotificationView *>(list.page());
        QTRY_VERIFY(!page->displayLoading());
        QCOMPARE(page->list()->count(), left.size());
        QVERIFY(!page->presentError());
    }
};

QTEST_MAIN(TestCampusPages)
#include "TestCampusPages.moc"
