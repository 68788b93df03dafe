// The reservation page shown offscreen against the fake relay and the fake service: day choice and
// channel subscription, the snapshot in the grid, live seat events, forced disconnection, refresh
// failures, request results while the seat pane is closed, the layout choice and the seat search.

#include "../ReserveTestData.h"
#include "ManualDelays.h"
#include "client/SettingsKeys.h"
#include "platform/Haptics.h"
#include "reserve/ui/ReserveAreaRow.h"
#include "reserve/ui/ReserveAreaView.h"
#include "reserve/ui/ReserveButton.h"
#include "reserve/ui/ReserveDetailView.h"
#include "reserve/ui/ReserveInfoView.h"
#include "reserve/ui/ReserveLogView.h"
#include "reserve/ui/ReserveSeatPane.h"
#include "reserve/ui/ReserveTableView.h"
#include "reserve/ui/ReserveView.h"
#include "client/BuildConfig.h"
#include "client/ReserveConfig.h"
#include "client/FetcherError.h"
#include "client/ZARNClient.h"
#include "support/DialogButtons.h"
#include "support/FakeRealtimeServer.h"
#include "support/RelaySentinel.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDateEdit>
#include <QLineEdit>
#include <QJsonDocument>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QtTest>

#include <memory>

using namespace ReserveTestData;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(ReserveState)

namespace {

const QString Channel = QStringLiteral("reserve-channel");

// Counts the paint events each watched widget receives.
class PaintCounter : public QObject {
public:
    QHash<QObject *, int> counts;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts[watched];
        return false;
    }
};

QAbstractButton *buttonLabelled(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// The seats drawn at each table of the pane's map, in order: "8 2 8".
QString tableSizes(const ReserveSeatPane &pane)
{
    QStringList sizes;
    for (const ReserveTableView *table : pane.areaView()->tables())
        sizes << QString::number(table->buttons().size());
    return sizes.join(u' ');
}

} // namespace

class TestReserveScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    std::unique_ptr<FakeRealtimeServer> m_relay;
    std::unique_ptr<ReserveService> m_service;
    std::unique_ptr<ReserveView> m_page;
    QStringList m_links;
    const QDateTime m_now = QDateTime::fromString(QStringLiteral("2024-03-05T03:00:00.000Z"), Qt::ISODateWithMs);

    FakeService &fake() { return m_fixture->service(); }
    ReserveService &s() { return *m_service; }

    void answerDay(const QString &key, int version, const QString &seats)
    {
        fake().setAnswer("GET", "/api/v1/reservations/" + key.toLatin1(),
                         ScriptedAnswer::json(200, snapshotJson(version, seats, m_now.addSecs(-60), m_now.addSecs(3600))));
    }

    // The sidebar's part: the model connected (or on its way there), then the page built and shown.
    void openPage(bool waitConnected = true, EmbeddedPageFactory webViews = {})
    {
        PusherClient::Options relay;
        relay.key = QStringLiteral("testkey");
        relay.host = m_relay->host();
        relay.extraCaCertificates = m_relay->caCertificatePath();
        m_service = std::make_unique<ReserveService>(relay, [this] { return m_now; });
        s().connectRealtime();
        if (waitConnected)
            QTRY_COMPARE(s().connectionState(), QStringLiteral("connected"));
        m_page = std::make_unique<ReserveView>(false, s(), m_now, m_now.addSecs(86400), m_now.addSecs(-86400),
                                               ReserveSettings(), std::move(webViews),
                                               [this](const QString &link) { m_links << link; });
        m_page->resize(1200, 800);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }

    // Everything sent before this has reached the fake, whichever connection carried it.
    void flushRequests() { QVERIFY(RequestSentinel::flush(fake())); }

    // Lets the held answer to `POST path` go and waits until the client has read it and what it set off
    // has run.
    bool releaseAndSettle(const QByteArray &path)
    {
        // Read while the reply is alive: the client lets it go right after.
        bool arrived = false;
        QObject context;
        QObject::connect(&ZARNClient::network(), &QNetworkAccessManager::finished, &context,
                         [&](QNetworkReply *reply) { arrived = arrived || reply->url().path() == QString::fromLatin1(path); });
        fake().releaseHeld("POST", path);
        waitUntil([&] { return arrived; });
        flushRequests();
        return arrived;
    }

    // "오늘" chosen and loaded, the seat map of a1 open.
    void openTodayArea()
    {
        answerDay(QStringLiteral("20240305"), 10, QStringLiteral("a106=홍길동 b101=김민수"));
        openPage();
        m_page->choose(QStringLiteral("20240305"));
        QTRY_COMPARE(s().clientState(), ClientState::done);
        s().setSelectedArea(QStringLiteral("a1"));
        QVERIFY(m_page->detail()->seatPane()->areaView());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        m_relay = std::make_unique<FakeRealtimeServer>();
        QVERIFY(m_relay->start());
        Settings::displayImage.set(false);
    }
    void init()
    {
        fake().clearRoutes();
        fake().clearRequests();
        fake().setAnswer("PUT", "/api/v1/analytics/reservelogs", ScriptedAnswer::json(200, QJsonObject{}));
        m_relay->clearReceived();
        m_links.clear();
        Settings::useOptimizedLayouts.remove();
    }
    void cleanup()
    {
        fake().releaseHeld();
        m_relay->setEstablishOnConnect(true);
        m_page.reset();
        m_service.reset();
        QTRY_COMPARE(m_relay->openConnectionCount(), 0);
    }

    void choosingDaysSubscribesOncePerChoice()
    {
        answerDay(QStringLiteral("20240305"), 10, QStringLiteral("a106=홍길동"));
        answerDay(QStringLiteral("20240306"), 3, QStringLiteral("b101=김민수"));
        openPage();
        QCOMPARE(m_page->rowLabels(), (QStringList{"오늘", "내일", "어제"}));

        s().setOffset(1500);
        m_page->choose(QStringLiteral("20240305"));
        QCOMPARE(s().offset(), 0);
        QVERIFY(s().isLoading());
        QVERIFY(m_page->detail());
        QTRY_COMPARE(s().clientState(), ClientState::done);
        QCOMPARE(s().date(), *parseDayKey(QStringLiteral("20240305")));
        QCOMPARE(seatsOf(s()), QStringLiteral("a106=홍길동"));
        QVERIFY(RelaySentinel::flush(*m_relay));
        QCOMPARE(m_relay->countReceived(QStringLiteral("pusher:subscribe"), Channel), 1);
        QCOMPARE(m_relay->countReceived(QStringLiteral("pusher:unsubscribe"), Channel), 0);
        // The screen fetched nothing of its own: one snapshot, loaded after the subscription succeeded.
        QCOMPARE(fake().count("GET", "/api/v1/reservations/20240305"), 1);

        s().setOffset(-20);
        m_page->choose(QStringLiteral("20240306"));
        QCOMPARE(s().offset(), 0);
        QTRY_COMPARE(s().date(), *parseDayKey(QStringLiteral("20240306")));
        QTRY_COMPARE(s().clientState(), ClientState::done);
        QCOMPARE(s().date(), QDateTime::fromString(QStringLiteral("2024-03-05T15:00:00Z"), Qt::ISODate));
        QCOMPARE(seatsOf(s()), QStringLiteral("b101=김민수"));
        QCOMPARE(m_relay->countReceived(QStringLiteral("pusher:subscribe"), Channel), 2);
        QCOMPARE(m_relay->countReceived(QStringLiteral("pusher:unsubscribe"), Channel), 1);
        QCOMPARE(fake().count("GET", "/api/v1/reservations/20240306"), 1);

        // The same row again changes nothing.
        m_page->choose(QStringLiteral("20240306"));
        QVERIFY(RelaySentinel::flush(*m_relay));
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(m_relay->countReceived(QStringLiteral("pusher:subscribe"), Channel), 2);
        QCOMPARE(m_relay->countReceived(QStringLiteral("pusher:unsubscribe"), Channel), 1);
        QCOMPARE(fake().count("GET", "/api/v1/reservations/20240306"), 1);

        // Back to the list: reset, but the realtime connection stays.
        QTest::mouseClick(m_page->detail()->findChild<QAbstractButton *>(QStringLiteral("backButton")), Qt::LeftButton);
        QVERIFY(!s().selectedDate());
        QVERIFY(s().reserveData().isEmpty());
        QCOMPARE(s().connectionState(), QStringLiteral("connected"));
        QTRY_VERIFY(!m_page->detail());
    }

    void snapshotFillsTheGridAndEventsRepaintOneCell()
    {
        openTodayArea();
        ReserveAreaView *area = m_page->detail()->seatPane()->areaView();
        QCOMPARE(area->button(QStringLiteral("a106"))->user(), hong);
        QVERIFY(!area->button(QStringLiteral("a101"))->user());
        QVERIFY(ReserveAreaView::isInteractive(s()));
        QCOMPARE(m_page->detail()->areaRow(QStringLiteral("a1"))->countText(), QStringLiteral("1/15"));

        PaintCounter counter;
        QList<ReserveButton *> buttons;
        for (ReserveTableView *table : area->tables())
            buttons += table->buttons();
        for (ReserveButton *b : buttons)
            b->installEventFilter(&counter);
        // Let the first paint settle: a slow machine may still be drawing the grid for the first time.
        for (int quiet = 0; quiet < 40; ++quiet) {
            counter.counts.clear();
            QTest::qWait(50);
            if (counter.counts.isEmpty())
                break;
        }
        QVERIFY(counter.counts.isEmpty());
        const ReserveButton *before = area->button(QStringLiteral("a101"));

        m_relay->sendEvent(Channel, QStringLiteral("reserve-event"),
                           QJsonObject{{"date", "20240305"}, {"user", userJson(alex)}, {"version", 11}, {"seat", "a101"}});
        QTRY_COMPARE(area->button(QStringLiteral("a101"))->user(), alex);
        QTRY_VERIFY(counter.counts.value(area->button(QStringLiteral("a101"))) > 0);
        // A second event, for a seat of another area, is the sentinel: once it is in the model, whatever the
        // first one set off has run, and the drawing it asked for is done below.
        m_relay->sendEvent(Channel, QStringLiteral("reserve-event"),
                           QJsonObject{{"date", "20240305"}, {"user", userJson(kim)}, {"version", 12}, {"seat", "b105"}});
        QTRY_COMPARE(s().occupant(QStringLiteral("b105")), kim);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // The grid was not rebuilt and no other cell was drawn again.
        QCOMPARE(area->button(QStringLiteral("a101")), before);
        QCOMPARE(m_page->detail()->seatPane()->areaView(), area);
        for (ReserveButton *b : buttons) {
            if (b->seat() != QStringLiteral("a101"))
                QVERIFY2(counter.counts.value(b) == 0, qPrintable(b->seat() + QStringLiteral(" drawn ") +
                                                                  QString::number(counter.counts.value(b))));
        }
        QCOMPARE(m_page->detail()->areaRow(QStringLiteral("a1"))->countText(), QStringLiteral("2/15"));
    }

    // A burst of seat events (reservations, changes and cancellations over areas a1 and a2) with the day's
    // screen open, its area list and a1's seat map shown: at the end every count and every seat drawn is
    // what a model fed the same events holds, and on the way the bars and seats were drawn at most once
    // per frame, never once per event.
    void burstEndsAsAModelFedTheSameEvents()
    {
        openTodayArea();
        ReserveDetailView *detail = m_page->detail();
        ReserveAreaView *area = detail->seatPane()->areaView();
        ReserveService reference(offlineRealtime(), [this] { return m_now; });
        reference.setSelectedDate(QStringLiteral("20240305"));
        reference.applyFetchResult(ReserveDataResponse::fromJson(snapshotJson(10, QStringLiteral("a106=홍길동 b101=김민수"),
                                                                               m_now.addSecs(-60), m_now.addSecs(3600))),
                                   m_now);
        QCOMPARE(seatsOf(reference), seatsOf(s()));

        QStringList pool; // every seat of a1 and a2 but the one taken in the snapshot
        for (const QString &areaId : {QStringLiteral("a1"), QStringLiteral("a2")}) {
            for (const TableInfo &table : ReserveConfig::areaLayoutPrimary().value(areaId).tables) {
                for (const QString &cell : table.data) {
                    if (cell != QStringLiteral("0") && cell != QStringLiteral("gap") && cell != QStringLiteral("a106"))
                        pool.append(cell);
                }
            }
        }
        // 24 students over the pool: each in turn takes a free seat, moves to another or leaves.
        QRandomGenerator random(31);
        QHash<int, QString> seatOf;
        QList<QJsonObject> events;
        for (int i = 0; events.size() < 1500; ++i) {
            const int student = i % 24;
            QStringList free = pool;
            for (const QString &taken : std::as_const(seatOf))
                free.removeOne(taken);
            const QJsonObject user{{"student_id", QString::number(30000 + student)},
                                   {"name", QStringLiteral("학생%1").arg(student)}};
            QJsonObject event{{"date", "20240305"}, {"user", user}, {"version", 11 + int(events.size())}};
            const QString from = seatOf.value(student);
            const QString to = free.at(int(random.bounded(free.size())));
            if (from.isEmpty()) {
                event.insert("seat", to);
                seatOf.insert(student, to);
            } else if (random.bounded(2) == 0) {
                event.insert("type", "change");
                event.insert("seat", QJsonObject{{"from", from}, {"to", to}});
                seatOf.insert(student, to);
            } else {
                event.insert("type", "cancel");
                event.insert("seat", from);
                seatOf.remove(student);
            }
            events.append(event);
        }

        PaintCounter painted;
        QList<QObject *> watched;
        for (const QString &areaId : detail->areaIds())
            watched.append(detail->areaRow(areaId)->findChild<QProgressBar *>());
        for (ReserveTableView *table : area->tables()) {
            for (ReserveButton *b : table->buttons())
                watched.append(b);
        }
        for (QObject *o : std::as_const(watched))
            o->installEventFilter(&painted);
        QElapsedTimer elapsed;
        elapsed.start();
        for (const QJsonObject &event : std::as_const(events)) {
            m_relay->sendEvent(Channel, QStringLiteral("reserve-event"), event);
            reference.handleReserveEvent(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
        }
        QCOMPARE(reference.version(), 10 + events.size());
        QVERIFY(!reference.hasFatalVersionConflict());
        QTRY_COMPARE(s().version(), reference.version());
        QCOMPARE(seatsOf(s()), seatsOf(reference));
        QCOMPARE(s().areaData(), reference.areaData());
        QCOMPARE(s().reservedCount(), reference.reservedCount());
        for (const QString &areaId : detail->areaIds()) {
            const ReserveAreaRow *row = detail->areaRow(areaId);
            QTRY_COMPARE(row->countText(), QStringLiteral("%1/%2").arg(reference.areaData().value(areaId)).arg(row->total()));
        }
        for (ReserveTableView *table : area->tables()) {
            for (ReserveButton *b : table->buttons()) {
                if (b->seat() != QStringLiteral("0"))
                    QTRY_COMPARE(b->user(), reference.occupant(b->seat()));
            }
        }
        // A frame is 16 ms: nothing was drawn more often than the frames that passed, with a little room
        // for the window's own paints.
        const qint64 frames = elapsed.elapsed() / 16 + 3;
        for (QObject *o : std::as_const(watched)) {
            QVERIFY2(painted.counts.value(o) <= frames,
                     qPrintable(QStringLiteral("%1 drawn %2 times in %3 frames")
                                    .arg(o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className())
                                                                   : o->objectName())
                                    .arg(painted.counts.value(o))
                                    .arg(frames)));
        }
    }

    void forcedDisconnectionGoesHome()
    {
        openTodayArea();
        m_relay->sendEvent(Channel, QStringLiteral("disconnect-event"), QJsonObject{});
        QTRY_VERIFY(m_page->detail() && m_page->detail()->alert());
        QMessageBox *alert = m_page->detail()->alert();
        QCOMPARE(alert->windowTitle(), QStringLiteral("연결 해제됨"));
        QCOMPARE(alert->informativeText(), QStringLiteral("강제로 연결이 해제되었습니다. 확인을 누르면 홈 화면으로 이동합니다."));
        // Under the alert the screen says what is so: nothing is connecting.
        QVERIFY(m_page->detail()->connectionLine()->isVisible());
        QCOMPARE(m_page->detail()->connectionLine()->text(), QStringLiteral("연결 해제됨"));
        QTest::mouseClick(buttonLabelled(alert, QStringLiteral("확인")), Qt::LeftButton);
        QCOMPARE(m_links, QStringList{QStringLiteral("zarnapp://open/")});
        QVERIFY(!s().selectedDate());
        QVERIFY(!s().forceDisconnected());
        QVERIFY(s().reserveData().isEmpty());
        QTRY_VERIFY(!m_page->detail());
    }

    void failedRefreshLeavesTheMapUsable()
    {
        openTodayArea();
        fake().setAnswer("GET", "/api/v1/reservations/20240305", ScriptedAnswer::json(500, QJsonObject{}));
        m_page->detail()->pullRefresh();
        QTRY_VERIFY(m_page->detail()->alert());
        QCOMPARE(m_page->detail()->alert()->informativeText(), QStringLiteral("새로고침 중 오류가 발생했습니다."));
        QVERIFY(!s().isLoading());
        QCOMPARE(s().clientState(), ClientState::done);
        QVERIFY(ReserveAreaView::isInteractive(s()));
        QVERIFY(m_page->detail()->seatPane()->areaView()->content()->isEnabled());
        m_page->detail()->alert()->done(0);

        answerDay(QStringLiteral("20240305"), 12, QStringLiteral("a103=Alex"));
        m_page->detail()->pullRefresh();
        QTRY_COMPARE(seatsOf(s()), QStringLiteral("a103=Alex"));
        QCOMPARE(fake().count("GET", "/api/v1/reservations/20240305"), 3);
        QVERIFY(!s().isLoading());
    }

    void failureWhileThePaneIsClosed()
    {
        openTodayArea();
        ManualDelays delays(s());
        ScriptedAnswer refused = ScriptedAnswer::json(409, QJsonObject{});
        refused.delayMs = 200;
        fake().setAnswer("POST", "/api/v1/reservations/20240305", refused);
        ReserveAreaView *area = m_page->detail()->seatPane()->areaView();
        QTest::mouseClick(area->button(QStringLiteral("a101")), Qt::LeftButton);
        QVERIFY(s().isReserving());
        m_page->detail()->setInspectorPresented(false);
        QVERIFY(!s().selectedArea());
        QTRY_VERIFY(s().isReserveFailed());
        QCOMPARE(s().errorMessage(), QStringLiteral("이미 신청된 좌석입니다!"));
        delays.advance(1700ms);
        QVERIFY(!s().isReserveFailed());

        s().setSelectedArea(QStringLiteral("a1"));
        ReserveSeatPane *pane = m_page->detail()->seatPane();
        QVERIFY(!pane->panelVisible());
        QVERIFY(pane->areaView()->content()->isEnabled());
        QVERIFY(pane->areaView()->button(QStringLiteral("a101"))->isEnabled());
    }

    // A seat acted on from the keyboard has the keyboard again once its request is over, so the next key
    // still works on the map.
    void keyboardActionKeepsTheSeatFocused_data()
    {
        QTest::addColumn<QString>("seat");
        QTest::addColumn<QString>("seats"); // the day's occupants
        QTest::addColumn<int>("key");
        QTest::newRow("Space on a free seat") << "a101" << "a106=홍길동" << int(Qt::Key_Space);
        QTest::newRow("Delete on the own seat") << "a102" << "a102=이하늘" << int(Qt::Key_Delete);
    }

    void keyboardActionKeepsTheSeatFocused()
    {
        QFETCH(QString, seat);
        QFETCH(QString, seats);
        QFETCH(int, key);
        const QByteArray path = "/api/v1/reservations/20240305";
        answerDay(QStringLiteral("20240305"), 10, seats);
        openPage();
        m_page->choose(QStringLiteral("20240305"));
        QTRY_COMPARE(s().clientState(), ClientState::done);
        s().setSelectedArea(QStringLiteral("a1"));
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        ReserveButton *button = m_page->detail()->seatPane()->areaView()->button(seat);
        QVERIFY(button && button->isEnabled());
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        fake().setAnswer("POST", path,
                         ScriptedAnswer::held(ScriptedAnswer::json(200, QJsonObject{{"changed", true}, {"change_streak", 3}})));

        QTest::keyClick(button, Qt::Key(key));
        QVERIFY(s().isReserving());
        QVERIFY(!button->hasFocus()); // the map is disabled while the request runs
        WAIT_COMPARE(fake().heldCount(), 1);
        QVERIFY(releaseAndSettle(path));
        QVERIFY(!s().isReserving());
        QVERIFY(button->isEnabled());
        QVERIFY(button->hasFocus());
        QCOMPARE(QApplication::focusWidget(), button);
    }

    void answerLandsOnItsOwnDay_data()
    {
        QTest::addColumn<bool>("tomorrowRequest"); // 내일 has a request of its own running meanwhile
        QTest::newRow("nothing running on 내일") << false;
        QTest::newRow("내일's own request running") << true;
    }

    // A seat clicked on 오늘, then 내일 opened before the answer came: the answer changes nothing of 내일.
    void answerLandsOnItsOwnDay()
    {
        QFETCH(bool, tomorrowRequest);
        const QByteArray today = "/api/v1/reservations/20240305";
        const QByteArray tomorrow = "/api/v1/reservations/20240306";
        openTodayArea();
        answerDay(QStringLiteral("20240306"), 3, QStringLiteral("b101=김민수")); // change streak 2
        fake().setAnswer("POST", today,
                         ScriptedAnswer::held(ScriptedAnswer::json(200, QJsonObject{{"changed", true}, {"change_streak", 7}})));
        fake().setAnswer("POST", tomorrow,
                         ScriptedAnswer::held(ScriptedAnswer::json(200, QJsonObject{{"changed", true}, {"change_streak", 3}})));

        QTest::mouseClick(m_page->detail()->seatPane()->areaView()->button(QStringLiteral("a101")), Qt::LeftButton);
        QVERIFY(s().isReserving());
        WAIT_COMPARE(fake().heldCount(), 1);
        QTest::mouseClick(m_page->detail()->findChild<QAbstractButton *>(QStringLiteral("backButton")), Qt::LeftButton);
        m_page->choose(QStringLiteral("20240306"));
        WAIT_COMPARE(seatsOf(s()), QStringLiteral("b101=김민수"));
        WAIT_COMPARE(s().clientState(), ClientState::done);
        QCOMPARE(s().changeStreak(), 2);
        s().setSelectedArea(QStringLiteral("b1"));
        ReserveSeatPane *pane = m_page->detail()->seatPane();
        // 내일 starts free of 오늘's running request.
        QVERIFY(!s().isReserving());
        QVERIFY(!pane->panelVisible());
        QVERIFY(pane->areaView()->content()->isEnabled());
        if (tomorrowRequest) {
            QTest::mouseClick(pane->areaView()->button(QStringLiteral("b102")), Qt::LeftButton);
            WAIT_COMPARE(fake().heldCount(), 2);
        }
        const QString shownTitle = pane->panelTitle();

        QVERIFY(releaseAndSettle(today));
        QCOMPARE(s().changeStreak(), 2);
        QCOMPARE(s().isReserving(), tomorrowRequest);
        QVERIFY(!s().isReserveSuccessed());
        QVERIFY(!s().isReserveFailed());
        QVERIFY(!s().successMessage());
        QCOMPARE(pane->panelTitle(), shownTitle);
        QCOMPARE(pane->panelVisible(), tomorrowRequest);

        if (tomorrowRequest) {
            // 내일's own answer still lands.
            QVERIFY(releaseAndSettle(tomorrow));
            QCOMPARE(pane->panelTitle(), QStringLiteral("신청 성공"));
            QCOMPARE(pane->panelMessage(), QStringLiteral("7회 더 변경 가능"));
            QCOMPARE(s().changeStreak(), 3);
            QCOMPARE(fake().last("POST", tomorrow)->body, QByteArray(R"({"seat":"b102"})"));
        }
    }

    // The relay not there yet: one line says so, and nothing that needs the snapshot reads as 0 or "none";
    // once connected and loaded, the line goes and the counts are the service's.
    void offlineLineUntilConnectedAndLoaded()
    {
        answerDay(QStringLiteral("20240305"), 10, QStringLiteral("a106=홍길동 b101=김민수"));
        m_relay->setEstablishOnConnect(false);
        openPage(false);
        m_page->choose(QStringLiteral("20240305"));
        ReserveDetailView *detail = m_page->detail();
        QVERIFY(detail);
        QTRY_VERIFY(m_relay->openConnectionCount() == 1); // the socket is open, the relay silent
        QVERIFY(s().connectionState() != QStringLiteral("connected"));
        QVERIFY(detail->connectionLine()->isVisible());
        QCOMPARE(detail->connectionLine()->text(), QStringLiteral("서버에 연결하는 중…"));
        QCOMPARE(detail->areaRow(QStringLiteral("a1"))->countText(), QStringLiteral("-/15"));
        QCOMPARE(detail->areaRow(QStringLiteral("a1"))->barValue(), 0);
        QCOMPARE(detail->infoView()->seatText(), QStringLiteral("-"));

        m_relay->establishPending();
        QTRY_VERIFY(s().hasSnapshot());
        QVERIFY(detail->connectionLine()->isHidden());
        QCOMPARE(detail->areaRow(QStringLiteral("a1"))->countText(), QStringLiteral("1/15"));
        QCOMPARE(detail->areaRow(QStringLiteral("a2"))->countText(), QStringLiteral("0/18"));
        QCOMPARE(detail->infoView()->seatText(), QStringLiteral("없음"));

        // The connection lost again: the line comes back over the counts of the snapshot in place.
        m_relay->dropConnections();
        QTRY_VERIFY(detail->connectionLine()->isVisible());
        QCOMPARE(detail->connectionLine()->text(), QStringLiteral("서버에 연결하는 중…"));
        QCOMPARE(detail->areaRow(QStringLiteral("a1"))->countText(), QStringLiteral("1/15"));
    }

    void serviceDownLineUntilLoaded_data()
    {
        QTest::addColumn<ScriptedAnswer>("failure");
        QTest::newRow("500") << ScriptedAnswer::json(500, QJsonObject{});
        const QByteArray body = QJsonDocument(snapshotJson(10, QStringLiteral("a106=홍길동"), m_now.addSecs(-60),
                                                           m_now.addSecs(3600)))
                                    .toJson(QJsonDocument::Compact);
        QTest::newRow("body cut off") << ScriptedAnswer::cutOff(ScriptedAnswer::raw(200, body, "application/json"),
                                                                body.size() / 2, ScriptedAnswer::Ending::Close);
    }

    // The relay connected but the day's snapshot refused: the line says the seats could not be loaded,
    // the counts stay unknown, and a refresh that loads brings everything back.
    void serviceDownLineUntilLoaded()
    {
        QFETCH(ScriptedAnswer, failure);
        fake().setAnswer("GET", "/api/v1/reservations/20240305", failure);
        openPage();
        m_page->choose(QStringLiteral("20240305"));
        ReserveDetailView *detail = m_page->detail();
        QTRY_VERIFY(s().snapshotFailed());
        QVERIFY(detail->connectionLine()->isVisible());
        QCOMPARE(detail->connectionLine()->text(),
                 QStringLiteral("좌석 정보를 불러오지 못했습니다. 새로고침을 눌러 다시 시도하세요."));
        QCOMPARE(detail->areaRow(QStringLiteral("a1"))->countText(), QStringLiteral("-/15"));
        QCOMPARE(detail->infoView()->seatText(), QStringLiteral("-"));

        answerDay(QStringLiteral("20240305"), 10, QStringLiteral("a106=홍길동"));
        detail->pullRefresh();
        QTRY_VERIFY(s().hasSnapshot());
        QVERIFY(detail->connectionLine()->isHidden());
        QCOMPARE(detail->areaRow(QStringLiteral("a1"))->countText(), QStringLiteral("1/15"));
    }

    void layoutChoice_data()
    {
        QTest::addColumn<qint64>("setting");
        QTest::addColumn<ReserveState>("state");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("tables"); // the seats drawn at each table of the map
        // a2 has five tables of 4, 4, 2, 4, 4 seats, or three of 8, 2, 8 optimised; s3 has one layout.
        const QString primary = QStringLiteral("4 4 2 4 4");
        const QString alternate = QStringLiteral("8 2 8");
        for (const auto &[name, state] : {std::pair{"none", ReserveState::none}, {"waiting", ReserveState::waiting},
                                          {"started", ReserveState::started}, {"ended", ReserveState::ended}}) {
            const bool open = state == ReserveState::waiting || state == ReserveState::started;
            QTest::addRow("0/%s", name) << qint64(0) << state << "a2" << primary;
            QTest::addRow("1/%s", name) << qint64(1) << state << "a2" << (open ? alternate : primary);
            QTest::addRow("2/%s", name) << qint64(2) << state << "a2" << alternate;
            QTest::addRow("5/%s", name) << qint64(5) << state << "a2" << alternate;
            QTest::addRow("2/%s, seminar room falls back", name) << qint64(2) << state << "s3" << "9 9";
        }
    }

    void layoutChoice()
    {
        QFETCH(qint64, setting);
        QFETCH(ReserveState, state);
        QFETCH(QString, area);
        Settings::useOptimizedLayouts.set(setting);
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        model.applyFetchResult(snapshotRecord(1), m_now);
        model.setReserveState(state);
        model.setSelectedArea(area);
        ReserveSeatPane pane(model);
        QTEST(tableSizes(pane), "tables");
    }

    void layoutSettingRedrawsAnOpenMap()
    {
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        model.applyFetchResult(snapshotRecord(1), m_now);
        model.setSelectedArea(QStringLiteral("a2"));
        ReserveSeatPane pane(model);
        QCOMPARE(tableSizes(pane), QStringLiteral("8 2 8")); // alternate: 2×5 with gaps, 1×2, 2×5 with gaps
        Settings::useOptimizedLayouts.set(0);                // as the settings page writes it
        QCOMPARE(tableSizes(pane), QStringLiteral("4 4 2 4 4"));
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QByteArray>("sentQuery"); // empty: nothing sent
        QTest::addColumn<QString>("area");         // the area opened, or empty
        QTest::addColumn<QString>("error");        // the alert's text, or empty

        const ScriptedAnswer none = ScriptedAnswer::json(500, QJsonObject{});
        QTest::newRow("area id") << "a3" << none << QByteArray() << "a3" << "";
        QTest::newRow("seat id") << "b105" << none << QByteArray() << "b1" << "";
        QTest::newRow("name with & # + and Hangul")
            << "홍&#+1" << ScriptedAnswer::json(200, QJsonObject{{"seat", "a712"}})
            << QByteArray("q=%ED%99%8D%26%23%2B1") << "a7" << "";
        QTest::newRow("409") << "김" << ScriptedAnswer::json(409, QJsonObject{}) << QByteArray("q=%EA%B9%80") << ""
                             << "동명이인이 존재합니다. '(이름)1'과 같은 형식을 사용하세요.";
        QTest::newRow("404") << "x" << ScriptedAnswer::json(404, QJsonObject{}) << QByteArray("q=x") << ""
                             << "대상을 찾지 못했습니다.";
        QTest::newRow("422") << "y" << ScriptedAnswer::json(422, QJsonObject{}) << QByteArray("q=y") << ""
                             << "대상이 신청하지 않았습니다.";
        QTest::newRow("500") << "z" << none << QByteArray("q=z") << "" << "알 수 없는 오류가 발생했습니다.";
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QByteArray, sentQuery);
        QFETCH(QString, area);
        QFETCH(QString, error);
        fake().setAnswer("GET", "/api/v1/reservations/20240305/search", answer);
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        model.setDate(m_now);
        ReserveDetailView detail(model, m_now, ReserveSettings());
        detail.resize(1000, 700);
        detail.show();
        detail.searchField()->setText(query);
        QTest::keyClick(detail.searchField(), Qt::Key_Return);
        if (area.isEmpty()) {
            QTRY_VERIFY(detail.alert());
            QCOMPARE(detail.alert()->informativeText(), error);
            QVERIFY(!model.selectedArea());
        } else {
            QTRY_COMPARE(model.selectedArea(), area);
            QVERIFY(detail.isInspectorPresented());
            QVERIFY(!detail.isConsolePresented());
        }
        QCOMPARE(detail.searchField()->text(), QString());
        flushRequests();
        QList<RecordedRequest> sent = fake().requests();
        sent.removeIf([](const RecordedRequest &request) { return request.path() == "/api/v1/probe"; });
        if (sentQuery.isEmpty()) {
            QCOMPARE(sent.size(), 0);
        } else {
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent.first().query(), sentQuery);
        }
    }

    void emptySearchDoesNothing()
    {
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        ReserveDetailView detail(model, m_now, ReserveSettings());
        model.setSelectedArea(QStringLiteral("a2"));
        QVERIFY(detail.isInspectorPresented());
        detail.submitSearch();
        QVERIFY(detail.isInspectorPresented());
        QCOMPARE(model.selectedArea(), QStringLiteral("a2"));
    }

    // A name search answers late, after the student has opened an area themselves: their choice stays.
    void aLateSearchLeavesTheStudentsChoice()
    {
        fake().setAnswer("GET", "/api/v1/reservations/20240305/search",
                         ScriptedAnswer::held(ScriptedAnswer::json(200, QJsonObject{{"seat", "a712"}})));
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        model.setDate(m_now);
        ReserveDetailView detail(model, m_now, ReserveSettings());
        detail.resize(1000, 700);
        detail.show();
        detail.searchField()->setText(QStringLiteral("홍길동"));
        QTest::keyClick(detail.searchField(), Qt::Key_Return);
        QTRY_COMPARE(fake().heldCount(), 1);

        model.setSelectedArea(QStringLiteral("a2")); // as a click on the map does
        // The search's answer has been read before anything is checked: another request's answer may
        // come first.
        bool answered = false;
        QObject guard;
        connect(&ZARNClient::network(), &QNetworkAccessManager::finished, &guard, [&](QNetworkReply *reply) {
            answered = answered || reply->url().path().endsWith(QStringLiteral("/search"));
        });
        fake().releaseHeld();
        QTRY_VERIFY(answered);
        flushRequests();
        QCOMPARE(model.selectedArea(), QStringLiteral("a2"));
        QVERIFY(detail.isInspectorPresented());
        QVERIFY(!detail.alert());
    }

    void logButtonAndInspector()
    {
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        ReserveDetailView detail(model, m_now, ReserveSettings());
        detail.toggleConsole();
        QVERIFY(detail.isInspectorPresented() && detail.isConsolePresented());
        model.setSelectedArea(QStringLiteral("b3"));
        QVERIFY(detail.isInspectorPresented() && !detail.isConsolePresented());
        detail.toggleConsole(); // closes the open pane instead of switching
        QVERIFY(!detail.isInspectorPresented());
        QVERIFY(!model.selectedArea());
    }

    void mapNavigation_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("area");
        QTest::newRow("area link") << "zarnapp://open?id=b4" << "b4";
        QTest::newRow("unknown area") << "zarnapp://open?id=z9" << "";
        QTest::newRow("no id") << "zarnapp://open?room=a" << "";
        QTest::newRow("web address") << "https://example.org/?id=a1" << "";
    }

    void mapNavigation()
    {
        QFETCH(QString, url);
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        ReserveDetailView detail(model, m_now, ReserveSettings());
        detail.handleMapNavigation(QUrl(url));
        QTEST(model.selectedArea().value_or(QString()), "area");
    }

    // At the first window's size (1000 × 680, the sidebar's 250 taken), with every line over the list
    // shown: the web map is the list's first row and scrolls away with it, and three areas stay in view.
    void webMapIsTheFirstRowOfTheList()
    {
        Settings::displayImage.set(true);
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        ReserveDataResponse snapshot = snapshotRecord(1);
        snapshot.isActivatedDevice = false; // the activation warning too
        model.applyFetchResult(snapshot, m_now);
        QWidget window;
        window.resize(1000, 680);
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *sidebar = new QWidget(&window);
        sidebar->setFixedWidth(250);
        layout->addWidget(sidebar);
        QStringList pages;
        auto *detail = new ReserveDetailView(model, m_now, ReserveSettings(), [&](const EmbeddedPage &page, QWidget *parent) {
            pages << page.url.toString();
            return new QWidget(parent);
        });
        layout->addWidget(detail);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(detail->connectionLine()->isVisible());
        QVERIFY(detail->activationButton()->isVisible());

        QListWidget *list = detail->areaList();
        QCOMPARE(pages, QStringList{QStringLiteral("https://") + BuildConfig::current().serviceHost + QStringLiteral("/map?room=a")});
        QVERIFY(detail->webMap());
        QCOMPARE(list->itemWidget(list->item(0)), detail->webMap()->parentWidget());
        QCOMPARE(detail->areaIds(), (QStringList{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"}));
        QCOMPARE(list->count(), 9);
        const int width = list->viewport()->width();
        QTRY_COMPARE(detail->webMap()->height(), qRound(width * ReserveDetailView::ratioFor(width, QStringLiteral("a"))));
        QVERIFY2(list->viewport()->height() >= 3 * detail->areaRow(QStringLiteral("a1"))->height(),
                 qPrintable(QString::number(list->viewport()->height())));
        // The list ends inside the window.
        QVERIFY(list->mapTo(&window, QPoint(0, list->height())).y() <= window.height());

        // Scrolled to its end, the list has moved the map up with it.
        list->scrollToBottom();
        QVERIFY(list->verticalScrollBar()->value() > 0);
        QTRY_COMPARE(detail->webMap()->mapTo(list->viewport(), QPoint(0, 0)).y(), -list->verticalScrollBar()->value());
        QVERIFY(list->visualItemRect(list->item(8)).bottom() <= list->viewport()->height());

        // A room without a map has no map row; a room with one gets its own page.
        model.setSelectedRoom(QStringLiteral("s"));
        QCOMPARE(list->count(), 6);
        QCOMPARE(detail->areaIds().size(), 6);
        model.setSelectedRoom(QStringLiteral("b"));
        QCOMPARE(list->count(), 10);
        QCOMPARE(pages.last(), QStringLiteral("https://") + BuildConfig::current().serviceHost + QStringLiteral("/map?room=b"));
        Settings::displayImage.set(false);
    }

    // The map's page never scrolls inside its row: content taller than the ratio gives (larger text, a
    // narrow list) makes the row as tall as the content; content that fits leaves the ratio's height.
    void webMapRowHoldsTheWholeMap()
    {
        Settings::displayImage.set(true);
        const auto restore = qScopeGuard([] { Settings::displayImage.set(false); });
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        model.applyFetchResult(snapshotRecord(1), m_now);
        EmbeddedPage shown;
        ReserveDetailView detail(model, m_now, ReserveSettings(), [&](const EmbeddedPage &page, QWidget *parent) {
            shown = page;
            return new QWidget(parent);
        });
        detail.resize(700, 700);
        detail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&detail));
        QVERIFY(shown.onContentHeight);
        const int width = detail.areaList()->viewport()->width();
        const int byRatio = qRound(width * ReserveDetailView::ratioFor(width, QStringLiteral("a")));
        QTRY_COMPARE(detail.webMap()->height(), byRatio);

        shown.onContentHeight(byRatio + 40.3); // the page's content, taller than its row
        QTRY_COMPARE(detail.webMap()->height(), byRatio + 41);
        QVERIFY(detail.areaList()->visualItemRect(detail.areaList()->item(0)).height() >= byRatio + 41);

        shown.onContentHeight(byRatio + 41); // the row now holds it: the page reports its view's height
        QCOMPARE(detail.webMap()->height(), byRatio + 41);

        shown.onContentHeight(byRatio); // the page shrank to fit the ratio's height
        QTRY_COMPARE(detail.webMap()->height(), byRatio);
    }

    // A list lower than the map (a large text scale on a small screen) shows
    // the areas, not a map that fills it; the map comes back when the screen has room again.
    void webMapGivesWayToTheAreas()
    {
        Settings::displayImage.set(true);
        const auto restore = qScopeGuard([] { Settings::displayImage.set(false); });
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        model.applyFetchResult(snapshotRecord(1), m_now);
        ReserveDetailView detail(model, m_now, ReserveSettings(),
                                 [](const EmbeddedPage &, QWidget *parent) { return new QWidget(parent); });
        detail.resize(700, 700);
        detail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&detail));
        QListWidget *list = detail.areaList();
        const auto inView = [list](const QString &area) {
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->data(Qt::UserRole + 1).toString() == area)
                    return list->viewport()->rect().contains(list->visualItemRect(list->item(row)));
            return false;
        };
        QTRY_VERIFY(detail.webMap()->isVisible());

        detail.resize(700, list->minimumHeight() + (detail.height() - list->height()) + 40);
        QTRY_VERIFY(!detail.webMap()->isVisible());
        QVERIFY(inView(QStringLiteral("a1")));
        QVERIFY(list->item(0)->isHidden());

        detail.resize(700, 700);
        QTRY_VERIFY(detail.webMap()->isVisible());
        QVERIFY(!list->item(0)->isHidden());
        QVERIFY(list->visualItemRect(list->item(0)).height() >= qRound(list->viewport()->width() * detail.ratio()));
    }

    // Narrower than the toolbar, the column and the seat pane need together (a large text scale on a small
    // screen): none of them is squeezed below what it needs to show whole, and the screen scrolls to show
    // the rest.
    void tooNarrowScrollsRatherThanSqueezes()
    {
        Settings::showAllRooms.set(true);
        const auto restore = qScopeGuard([] { Settings::showAllRooms.set(false); });
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        model.applyFetchResult(snapshotRecord(1), m_now);
        // In a window that cannot grow, as one on a small screen cannot.
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new ReserveDetailView(model, m_now, ReserveSettings());
        ReserveDetailView &detail = *view;
        layout->addWidget(view);
        model.setSelectedArea(QStringLiteral("a8")); // as a search for "a8" does
        QVERIFY(detail.isInspectorPresented() && !detail.isConsolePresented());
        ReserveSeatPane *pane = detail.seatPane();
        QWidget *column = detail.areaList()->parentWidget();
        // Room for the pane, not for the column beside it.
        window.setFixedSize(pane->minimumWidth() + column->minimumWidth() / 2, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QList<QAbstractButton *> rooms = detail.roomPicker()->buttons();
        QCOMPARE(rooms.size(), 4);
        std::sort(rooms.begin(), rooms.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
        for (qsizetype i = 0; i < rooms.size(); ++i) {
            QVERIFY2(rooms[i]->width() >= rooms[i]->sizeHint().width(), qPrintable(rooms[i]->text()));
            if (i > 0)
                QVERIFY2(rooms[i]->x() >= rooms[i - 1]->geometry().right() + 1, qPrintable(rooms[i]->text()));
        }
        QVERIFY(column->width() >= column->minimumWidth());
        QVERIFY(pane->width() >= pane->minimumWidth());
        // The seat map inside the pane holds its seats or scrolls them itself.
        const ReserveAreaView *seats = pane->areaView();
        QVERIFY(seats);
        QVERIFY(seats->widget()->width() <= seats->viewport()->width() || seats->horizontalScrollBar()->isVisible());

        // Scrolled to its end, the screen shows the pane whole.
        auto *scroll = detail.findChild<QScrollArea *>(QStringLiteral("detailScroll"));
        if (scroll)
            scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
        const QRect shown = QRect(pane->mapTo(&detail, QPoint(0, 0)), pane->size());
        QVERIFY2(shown.left() >= 0 && shown.right() < detail.width(),
                 qPrintable(QStringLiteral("pane at %1..%2 of %3").arg(shown.left()).arg(shown.right()).arg(detail.width())));
        QVERIFY(scroll && scroll->horizontalScrollBar()->isVisible());

        // With room for all of it, nothing scrolls.
        window.setFixedSize(scroll->widget()->minimumSizeHint().width() + 40, 700);
        QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
    }

    // At the window's default size (1000 by 680, the sidebar's column beside the page) the screen holds
    // everything whole with either pane open: no control gets less than it needs, nothing lies past the
    // screen's edge and nothing scrolls sideways.
    void defaultSizeShowsEverythingWhole_data()
    {
        QTest::addColumn<bool>("log");
        QTest::newRow("seat map") << false;
        QTest::newRow("log") << true;
    }

    void defaultSizeShowsEverythingWhole()
    {
        QFETCH(bool, log);
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        model.applyFetchResult(snapshotRecord(1), m_now);
        // As the window lays out its content: the sidebar's column (250 to 300) and the page.
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *split = new QSplitter(&window);
        split->setChildrenCollapsible(false);
        auto *sidebar = new QWidget;
        sidebar->setMinimumWidth(250);
        sidebar->setMaximumWidth(300);
        split->addWidget(sidebar);
        auto *view = new ReserveDetailView(model, m_now, ReserveSettings());
        split->addWidget(view);
        split->setStretchFactor(1, 1);
        split->setSizes({250, 750});
        layout->addWidget(split);
        window.resize(1000, 680);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (log)
            view->toggleConsole();
        else
            model.setSelectedArea(QStringLiteral("a1"));
        QVERIFY(view->isInspectorPresented() && view->isConsolePresented() == log);

        auto *scroll = view->findChild<QScrollArea *>(QStringLiteral("detailScroll"));
        // Laid out: the pane open beside the column.
        QTRY_VERIFY(view->inspector()->isVisible() && view->inspector()->width() > 0 &&
                    scroll->widget()->width() >= scroll->viewport()->width());
        QTRY_VERIFY(!scroll || !scroll->horizontalScrollBar()->isVisible());
        QVERIFY(view->inspector()->width() >= view->inspector()->minimumSizeHint().width());
        const QWidget *shownPane = log ? static_cast<QWidget *>(view->logView()) : view->seatPane();
        QVERIFY(shownPane->width() >= shownPane->minimumWidth());
        QVERIFY(view->areaList()->parentWidget()->width() >= view->areaList()->parentWidget()->minimumWidth());
        // Every control the screen lays out itself (not the rows and seats that its lists scroll).
        QStringList cut;
        for (QWidget *part : view->findChildren<QWidget *>()) {
            if (!part->isVisibleTo(view) || part->isWindow())
                continue;
            bool inList = false;
            for (QWidget *up = part->parentWidget(); up && up != view && !inList; up = up->parentWidget())
                inList = qobject_cast<QAbstractScrollArea *>(up) && up != scroll;
            if (inList || qobject_cast<QScrollBar *>(part))
                continue;
            const QRect at(part->mapTo(view, QPoint(0, 0)), part->size());
            const QSize least = qobject_cast<QAbstractButton *>(part) ? part->sizeHint() : part->minimumSizeHint();
            if (!view->rect().contains(at) || (least.isValid() && part->width() < least.width()))
                cut << QStringLiteral("%1 %2 at %3..%4 of %5, needs %6")
                           .arg(QString::fromLatin1(part->metaObject()->className()), part->objectName())
                           .arg(at.left()).arg(at.right()).arg(view->width()).arg(least.width());
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        // The list's counts are in view.
        ReserveAreaRow *first = view->areaRow(QStringLiteral("a1"));
        QVERIFY(first);
        const QRect count = first->findChildren<QLabel *>().last()->geometry().translated(first->pos());
        QVERIFY2(view->areaList()->viewport()->rect().contains(count),
                 qPrintable(QStringLiteral("count at %1..%2 of %3").arg(count.left()).arg(count.right())
                                .arg(view->areaList()->viewport()->width())));
    }

    void webMapRatio()
    {
        QCOMPARE(ReserveDetailView::ratioFor(1000, QStringLiteral("a")), 0.30602910602910605);
        QCOMPARE(ReserveDetailView::ratioFor(1000, QStringLiteral("b")), 0.30602910602910605);
        QCOMPARE(ReserveDetailView::ratioFor(600, QStringLiteral("a")), 0.6133333333333333);
        QCOMPARE(ReserveDetailView::ratioFor(600, QStringLiteral("b")), 0.7323383084577114);
    }

    void requestResultHaptics_data()
    {
        QTest::addColumn<bool>("vibration");
        QTest::addColumn<int>("haptics");
        QTest::newRow("on") << true << 2;
        QTest::newRow("off") << false << 0;
    }

    void requestResultHaptics()
    {
        QFETCH(bool, vibration);
        Settings::useVibration.set(vibration);
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        ReserveDetailView detail(model, m_now, ReserveSettings());
        const int before = Haptics::shared().count();
        model.setIsReserveSuccessed(true);
        model.setIsReserveFailed(true);
        model.setIsReserveFailed(false); // only a raised flag counts
        QTEST(Haptics::shared().count() - before, "haptics");
        Settings::useVibration.remove();
    }

    void conflictRefresh()
    {
        openTodayArea();
        fake().setAnswer("GET", "/api/v1/reservations/20240305", ScriptedAnswer::json(401, QJsonObject{}));
        s().setHasFatalVersionConflict(true);
        QTRY_VERIFY(m_page->detail()->alert());
        QMessageBox *alert = m_page->detail()->alert();
        QCOMPARE(alert->informativeText(), QStringLiteral("치명적인 버전 충돌이 발생했습니다. 자세한 내용은 로그를 참고하세요."));
        QCOMPARE(buttonTextsOnEveryDesktop(alert), QStringList({"취소", "새로고침"}));
        QCOMPARE(alert->escapeButton()->text(), QStringLiteral("취소"));
        QTest::mouseClick(buttonLabelled(alert, QStringLiteral("새로고침")), Qt::LeftButton);
        QVERIFY(!s().hasFatalVersionConflict());
        QTRY_VERIFY(m_page->detail()->alert() && m_page->detail()->alert() != alert);
        QCOMPARE(m_page->detail()->alert()->informativeText(), QStringLiteral("세션이 만료되었습니다. 로그아웃하세요."));
        QVERIFY(!s().isLoading());
        QCOMPARE(fake().count("GET", "/api/v1/reservations/20240305"), 2);
    }

    void layoutNotice_data()
    {
        QTest::addColumn<QVariant>("stored"); // the layout setting, or nothing
        QTest::addColumn<bool>("shown");
        QTest::newRow("no value") << QVariant() << true;
        QTest::newRow("2") << QVariant(2) << true;
        QTest::newRow("0") << QVariant(0) << false;
        QTest::newRow("1") << QVariant(1) << false;
    }

    void layoutNotice()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, shown);
        Settings::showInitialReserveMessage.remove();
        if (stored.isValid())
            Settings::useOptimizedLayouts.set(stored.toLongLong());
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        QStringList links;
        ReserveView page(true, model, m_now, m_now.addSecs(86400), m_now.addSecs(-86400), ReserveSettings(), {},
                         [&](const QString &link) { links << link; });
        page.show();
        QCOMPARE(bool(page.notice()), shown);
        if (shown) {
            QCOMPARE(page.notice()->informativeText(),
                     QStringLiteral("최적화된 레이아웃을 기본적으로 사용합니다. 설정에서 변경할 수 있습니다."));
            QCOMPARE(buttonTextsOnEveryDesktop(page.notice()), QStringList({"설정으로 이동", "확인"}));
            // Escape only dismisses; the settings page is opened by its own button alone.
            QPointer<QMessageBox> notice = page.notice();
            QTest::keyClick(notice, Qt::Key_Escape);
            QTRY_VERIFY(!notice || !notice->isVisible());
            QCOMPARE(links, QStringList());
            QCOMPARE(Settings::showInitialReserveMessage.stored(), std::optional<bool>(false));
        }
        QCOMPARE(Settings::showInitialReserveMessage.stored(), std::optional<bool>(false));
    }

    void layoutNoticeSettingsButton()
    {
        Settings::showInitialReserveMessage.remove();
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        QStringList links;
        ReserveView page(true, model, m_now, m_now.addSecs(86400), m_now.addSecs(-86400), ReserveSettings(), {},
                         [&](const QString &link) { links << link; });
        page.show();
        QVERIFY(page.notice());
        QCOMPARE(buttonTextsOnEveryDesktop(page.notice()), QStringList({"설정으로 이동", "확인"}));
        QTest::mouseClick(buttonLabelled(page.notice(), QStringLiteral("설정으로 이동")), Qt::LeftButton);
        QCOMPARE(links, QStringList{QStringLiteral("zarnapp://open/setting")});
        QCOMPARE(Settings::showInitialReserveMessage.stored(), std::optional<bool>(false));
    }

    void pastDayRow()
    {
        QDateTime now = m_now;
        ReserveService model(offlineRealtime(), [&now] { return now; });
        ReserveView page(false, model, m_now, m_now.addSecs(86400), m_now.addSecs(-86400), ReserveSettings());
        QCOMPARE(page.rowTags(), (QStringList{"20240305", "20240306", "20240304"}));
        page.datePicker()->setDate(QDate(2024, 2, 20));
        QCOMPARE(page.rowLabels().at(2), QStringLiteral("2월 20일"));
        QCOMPARE(page.rowTags().at(2), QStringLiteral("20240220"));
        page.datePicker()->setDate(QDate(2023, 12, 31));
        QCOMPARE(page.rowLabels().at(2), QStringLiteral("2023.12.31"));
        // Only days before today in Seoul can be picked, and the limit follows the clock when the page
        // shows again: 00:30 in Seoul is already the next day there.
        QCOMPARE(page.datePicker()->maximumDate(), QDate(2024, 3, 4));
        now = QDateTime::fromString(QStringLiteral("2024-03-05T15:30:00.000Z"), Qt::ISODateWithMs);
        page.show();
        QCOMPARE(page.datePicker()->maximumDate(), QDate(2024, 3, 5));
    }

    void areaRows()
    {
        Settings::showAllRooms.set(true);
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        ReserveDataResponse snapshot = snapshotRecord(1);
        snapshot.areaData = {{QStringLiteral("a1"), 15}, {QStringLiteral("a2"), 14}, {QStringLiteral("a3"), -1}};
        model.applyFetchResult(snapshot, m_now);
        ReserveDetailView detail(model, m_now, ReserveSettings());
        QCOMPARE(detail.roomPicker()->buttons().size(), 4);
        QCOMPARE(detail.areaRow(QStringLiteral("a1"))->countText(), QStringLiteral("15/15"));
        QVERIFY(detail.areaRow(QStringLiteral("a1"))->isFull());
        QVERIFY(!detail.areaRow(QStringLiteral("a2"))->isFull());
        QCOMPARE(detail.areaRow(QStringLiteral("a3"))->barValue(), 0);
        QCOMPARE(detail.areaRow(QStringLiteral("a4"))->countText(), QStringLiteral("0/18"));
        model.setSelectedRoom(QStringLiteral("*"));
        QCOMPARE(detail.areaIds().size(), 23);
        Settings::showAllRooms.set(false);
        QCOMPARE(detail.roomPicker()->buttons().size(), 3);
    }

    // The room changed from the keyboard while the pane shows an area of another room (a search sets
    // only the area): the list highlights no area, a click on any row opens it, and focus stays on the
    // picker, where it was.
    void roomChangedFromTheKeyboard_data()
    {
        QTest::addColumn<bool>("webMap");
        QTest::addColumn<QList<int>>("keys"); // pressed on the picker
        QTest::addColumn<QString>("room");
        for (const bool webMap : {true, false}) {
            const char *map = webMap ? "with the map" : "without the map";
            QTest::addRow("%s: Right, Space", map)
                << webMap << QList<int>{Qt::Key_Right, Qt::Key_Space} << "b";
            QTest::addRow("%s: Right, Right, Left", map)
                << webMap << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Left} << "b";
            QTest::addRow("%s: Right, Right", map)
                << webMap << QList<int>{Qt::Key_Right, Qt::Key_Right} << "s";
        }
    }
    void roomChangedFromTheKeyboard()
    {
        QFETCH(bool, webMap);
        QFETCH(QList<int>, keys);
        QFETCH(QString, room);
        Settings::displayImage.set(webMap);
        const auto restore = qScopeGuard([] { Settings::displayImage.set(false); });
        answerDay(QStringLiteral("20240305"), 10, QStringLiteral("a106=홍길동"));
        // A stand-in for the room's web page that takes the focus as a page does.
        openPage(true, [](const EmbeddedPage &, QWidget *parent) {
            auto *page = new QWidget(parent);
            page->setFocusPolicy(Qt::StrongFocus);
            return page;
        });
        m_page->choose(QStringLiteral("20240305"));
        QTRY_COMPARE(s().clientState(), ClientState::done);
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        ReserveDetailView *detail = m_page->detail();
        QListWidget *areas = detail->areaList();

        detail->searchField()->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(detail->searchField(), QStringLiteral("a8"));
        QTest::keyClick(detail->searchField(), Qt::Key_Return);
        QTRY_COMPARE(s().selectedArea(), QStringLiteral("a8"));
        QVERIFY(detail->isInspectorPresented());
        QCOMPARE(areas->selectedItems().size(), 1);

        // Tab until the picker's chosen room has the focus.
        QAbstractButton *chosen = detail->roomPicker()->checkedButton();
        for (int i = 0; i < 500 && QApplication::focusWidget() != chosen; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : detail, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), chosen);
        for (int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));

        QCOMPARE(s().selectedRoom(), room);
        QCOMPARE(s().selectedArea(), QStringLiteral("a8")); // the pane still shows a8
        QVERIFY(areas->selectedItems().isEmpty());
        QAbstractButton *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        QVERIFY(focused);
        QVERIFY(detail->roomPicker()->buttons().contains(focused));
        QCOMPARE(focused->property("room").toString(), room);

        const QString first = detail->areaIds().first();
        QListWidgetItem *firstRow = nullptr;
        for (int i = 0; i < areas->count() && !firstRow; ++i)
            if (areas->itemWidget(areas->item(i)) == detail->areaRow(first))
                firstRow = areas->item(i);
        QVERIFY(firstRow);
        QTest::mouseClick(areas->viewport(), Qt::LeftButton, {}, areas->visualItemRect(firstRow).center());
        QCOMPARE(s().selectedArea(), first);
        QCOMPARE(areas->selectedItems(), QList<QListWidgetItem *>{firstRow});
    }

    // Contradicted updates (reservations of seats already taken, cancellations of seats nobody held)
    // carry the model's count past the area's seats; the row still shows a count within them, and the
    // conflict is told by its alert.
    void areaCountStaysWithinItsSeats_data()
    {
        QTest::addColumn<bool>("reserve"); // reservations without "from", or cancellations
        QTest::addColumn<int>("events");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bar");
        QTest::addColumn<bool>("full");
        QTest::newRow("forty reservations of a100-a129") << true << 40 << QStringLiteral("15/15") << 15 << true;
        QTest::newRow("three cancellations of empty seats") << false << 3 << QStringLiteral("0/15") << 0 << false;
    }
    void areaCountStaysWithinItsSeats()
    {
        QFETCH(bool, reserve);
        QFETCH(int, events);
        QFETCH(QString, text);
        QFETCH(int, bar);
        QFETCH(bool, full);
        ReserveService model(offlineRealtime(), [this] { return m_now; });
        model.applyFetchResult(snapshotRecord(1), m_now);
        ReserveDetailView detail(model, m_now, ReserveSettings());
        for (int i = 0; i < events; ++i) {
            ReserveUpdate update;
            update.version = 2 + i;
            update.user = kim;
            (reserve ? update.to : update.from) = QStringLiteral("a1%1").arg(i % 30, 2, 10, QLatin1Char('0'));
            model.receiveReserveUpdate(update);
        }
        QVERIFY(model.areaData().value(QStringLiteral("a1")) != bar); // the model's own count is off
        const ReserveAreaRow *row = detail.areaRow(QStringLiteral("a1"));
        QTRY_COMPARE(row->countText(), text);
        QCOMPARE(row->barValue(), bar);
        QCOMPARE(row->isFull(), full);
        QTRY_VERIFY(detail.alert());
        QCOMPARE(detail.alert()->objectName(), QStringLiteral("versionConflictAlert"));
    }
};

QTEST_MAIN(TestReserveScreens)
#include "TestReserveScreens.moc"
