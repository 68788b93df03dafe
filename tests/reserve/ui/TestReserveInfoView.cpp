// The info strip's countdown and own seat, the clock-offset text, and the log view.

#include "../ReserveTestData.h"
#include "client/SettingsKeys.h"
#include "platform/Haptics.h"
#include "reserve/ui/AdjustTimeView.h"
#include "reserve/ui/OnlineCountView.h"
#include "reserve/ui/ReserveInfoView.h"
#include "reserve/ui/ReserveLogModel.h"
#include "reserve/ui/ReserveLogView.h"
#include "support/ServiceFixture.h"
#include "support/WaitUntil.h"

#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace ReserveTestData;

// Checks the info strip, the clock-offset view and the log view of a ReserveService whose clock is
// the settable m_now. makeService loads a day whose window runs one hour from m_start, received at
// the given time, so a test sets m_now first and the service's state follows from where m_now lies
// in that window. The views read the same m_now, so a test moves the clock and calls tick to step
// the countdown with no real timer. Haptics are counted by a shared counter that tests read as
// differences. init removes the vibration setting, so each test starts from its default.
class TestReserveInfoView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    const QDateTime m_start = QDateTime::fromString(QStringLiteral("2024-03-05T03:00:00.000Z"), Qt::ISODateWithMs);
    // One hour: 3600 s, so 50 ms after the start 3599.95 s are left.
    const QDateTime m_end = m_start.addSecs(3600);
    // Unset until a test assigns it; the lambdas read it at each call, not when they are made.
    QDateTime m_now;

    // A loaded day whose window runs from m_start to m_end, the own student on b312.
    std::unique_ptr<ReserveService> makeService(const QDateTime &arrivedAt)
    {
        auto s = std::make_unique<ReserveService>(offlineRealtime(), [this] { return m_now; });
        ReserveDataResponse snapshot = snapshotRecord(1);
        snapshot.available = true;
        snapshot.startTime = m_start;
        snapshot.endTime = m_end;
        s->applyFetchResult(snapshot, arrivedAt);
        return s;
    }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    // With the setting removed, haptics fire, as countdownCarriesTheWindow expects.
    void init() { Settings::useVibration.remove(); }

    void formatLeftTime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // 3725.9 s is 1 h 2 min 5 s; the fraction is dropped, not rounded.
        QTest::newRow("3725.9") << 3725.9 << "01:02:05";
        QTest::newRow("zero") << 0.0 << "00:00:00";
        // A negative time shows as zero.
        QTest::newRow("negative") << -3.5 << "00:00:00";
        // Hours neither wrap at 24 nor stop at two digits.
        QTest::newRow("100 hours") << 360000.0 << "100:00:00";
    }
    void formatLeftTime()
    {
        QFETCH(double, seconds);
        QTEST(ReserveInfoView::formatLeftTime(seconds), "text");
    }

    void countdownCarriesTheWindow()
    {
        // 10.2 s before the window opens.
        m_now = m_start.addMSecs(-10200);
        auto s = makeService(m_now);
        QCOMPARE(s->reserveState(), ReserveState::waiting);
        ReserveInfoView view(*s, [this] { return m_now; });
        const int before = Haptics::shared().count();

        view.tick(); // 10.2 s: long timer
        QCOMPARE(view.leftTime(), 10.2);
        QVERIFY(!view.usingShortTimer());
        QCOMPARE(view.timer().interval(), ReserveInfoView::longInterval);
        QCOMPARE(s->leftTime(), 10.2);
        // 10.2 s is within 30 s, so the countdown is red.
        QVERIFY(view.countdownIsRed());

        // Falling under 10 s switches to the short interval and fires one haptic.
        m_now = m_start.addMSecs(-9900); // 9.9 s: short timer, one haptic
        view.tick();
        QVERIFY(view.usingShortTimer());
        QCOMPARE(view.timer().interval(), ReserveInfoView::shortInterval);
        QCOMPARE(Haptics::shared().count(), before + 1);
        // 9.85 s is still whole second 9, so no new haptic.
        m_now = m_start.addMSecs(-9850); // same whole second: none
        view.tick();
        QCOMPARE(Haptics::shared().count(), before + 1);
        // 8.9 s reaches second 8: a second haptic.
        m_now = m_start.addMSecs(-8900);
        view.tick();
        QCOMPARE(Haptics::shared().count(), before + 2);

        // The offset moves the service's time back 5 s: 8.9 + 5 = 13.9 s left, above 10 s.
        s->setOffset(-5000); // back above 10 s: long timer again
        view.tick();
        QVERIFY(!view.usingShortTimer());
        QCOMPARE(view.timer().interval(), ReserveInfoView::longInterval);
        s->setOffset(0);

        // 3600 − 0.05 = 3599.95 s, shown cut to 00:59:59.
        m_now = m_start.addMSecs(50); // zero passed: started, counting to the end
        view.tick();
        QCOMPARE(s->reserveState(), ReserveState::started);
        QCOMPARE(view.leftTime(), 3599.95);
        QCOMPARE(view.countdownText(), QStringLiteral("00:59:59"));
        QVERIFY(!view.countdownIsRed());

        // 10 ms after the end the time left clamps to zero.
        m_now = m_end.addMSecs(10);
        view.tick();
        QCOMPARE(s->reserveState(), ReserveState::ended);
        QCOMPARE(view.leftTime(), 0.0);
        QCOMPARE(s->leftTime(), 0.0);
        QCOMPARE(view.countdownText(), QStringLiteral("마감됨"));
        // The count reached at the end is the baseline for checking that nothing fires later.
        const int ended = Haptics::shared().count();
        m_now = m_end.addSecs(5);
        view.tick(); // nothing moves after the end
        QCOMPARE(s->reserveState(), ReserveState::ended);
        QCOMPARE(Haptics::shared().count(), ended);
    }

    void noHapticsWithVibrationOff()
    {
        Settings::useVibration.set(false);
        m_now = m_start.addMSecs(-9900);
        auto s = makeService(m_now);
        ReserveInfoView view(*s, [this] { return m_now; });
        const int before = Haptics::shared().count();
        for (int i = 0; i < 5; ++i) {
            m_now = m_now.addMSecs(1000);
            view.tick();
        }
        QVERIFY(view.usingShortTimer());
        QCOMPARE(Haptics::shared().count(), before);
    }

    void thirtySecondsIsRed()
    {
        m_now = m_start.addSecs(-30);
        auto s = makeService(m_now);
        ReserveInfoView view(*s, [this] { return m_now; });
        view.tick();
        QVERIFY(view.countdownIsRed());
        // 30.5 s is no longer red, while 30 s is.
        m_now = m_start.addMSecs(-30500);
        view.tick();
        QVERIFY(!view.countdownIsRed());
    }

    void ownSeatAndWarning()
    {
        m_now = m_start;
        auto s = std::make_unique<ReserveService>(offlineRealtime(), [this] { return m_now; });
        ReserveInfoView view(*s, [this] { return m_now; });
        // No snapshot yet: the own seat is not known, which is not "none".
        QCOMPARE(view.seatText(), QStringLiteral("-"));
        QCOMPARE(view.countdownText(), QStringLiteral("-"));
        // With the own seat unknown, selecting it selects nothing.
        view.selectReservedSeat();
        QVERIFY(!s->selectedArea());
        s->applyFetchResult(snapshotRecord(1, QStringLiteral("a106=홍길동")), m_now);
        // A loaded day without the own student shows "없음", unlike the "-" before any load.
        QCOMPARE(view.seatText(), QStringLiteral("없음"));
        s->applyFetchResult(snapshotRecord(1, QStringLiteral("b312=이하늘")), m_now);
        QCOMPARE(view.seatText(), QStringLiteral("b312"));
        QTest::mouseClick(view.findChild<QWidget *>(QStringLiteral("reservedSeatBlock")), Qt::LeftButton);
        // The area is the seat's first two characters: b312 in b3.
        QCOMPARE(s->selectedArea(), QStringLiteral("b3"));
        QCOMPARE(s->selectedSeat(), QStringLiteral("b312"));

        // No warning is a single space, not an empty string.
        QCOMPARE(view.warningText(), QStringLiteral(" "));
        // An update that conflicts with the loaded day raises the version-conflict warning.
        s->receiveReserveUpdate(ReserveUpdate{5, alex, std::nullopt, QStringLiteral("a101")});
        QCOMPARE(view.warningText(), QStringLiteral("버전 충돌이 발생했습니다. 이 경고가 계속 보인다면 새로고침하세요."));
    }

    void offsetText_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("text");
        // A zero offset shows the calibration instructions instead of a difference.
        QTest::newRow("0") << qint64(0)
                           << "처음에는 보정값이 부정확할 수 있으니 여러 번 눌러야 합니다. 앱이 백그라운드로 이동하거나 다른 "
                              "메뉴로 이동하면 보정이 초기화됩니다.";
        QTest::newRow("1500") << qint64(1500) << "시간차: +1500ms";
        QTest::newRow("-20") << qint64(-20) << "시간차: -20ms";
        // 5,000,000,000 exceeds 32 bits and still prints in full.
        QTest::newRow("beyond 32 bits") << qint64(5'000'000'000) << "시간차: +5000000000ms";
    }
    void offsetText()
    {
        QFETCH(qint64, offset);
        ReserveService s(offlineRealtime());
        AdjustTimeView view(s);
        s.setOffset(offset);
        QTEST(view.text(), "text");
    }

    void calibrationStoresTheMeasuredOffset()
    {
        m_fixture->service().setHandler("GET", "/api/v1/adjust-time", [](const RecordedRequest &) {
            // The handler answers with a server clock 60 s ahead of this machine.
            const qint64 server = QDateTime::currentMSecsSinceEpoch() + 60'000;
            return ScriptedAnswer::json(200, QJsonObject{{"serverTimestamp", server}});
        });
        ReserveService s(offlineRealtime());
        AdjustTimeView view(s);
        QTest::mouseClick(view.button(), Qt::LeftButton);
        QTRY_VERIFY(s.offset() != 0);
        // The measured offset may miss 60,000 ms by the request's round trip, allowed up to 5 s.
        QVERIFY(qAbs(s.offset() - 60'000) < 5'000);
    }

    void logView()
    {
        m_now = m_start;
        ReserveService s(offlineRealtime(), [this] { return m_now; });
        ReserveLogView view(s);
        view.resize(320, 400);
        view.show();
        QVERIFY(view.showsEmptyText());
        QCOMPARE(view.findChild<OnlineCountView *>()->onlineText(), QStringLiteral("현재 1명 온라인"));
        QVERIFY(view.remainingText().isEmpty());

        QSignalSpy inserted(view.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(view.model(), &QAbstractItemModel::modelReset);
        ReserveDataResponse snapshot = snapshotRecord(0);
        snapshot.changeStreak = 12; // above the limit of 10
        s.applyFetchResult(snapshot, m_now);
        s.setReserveState(ReserveState::started);
        WAIT_VERIFY(!view.showsEmptyText());
        // 10 − 12 = −2: a streak past the limit shows a negative count.
        QCOMPARE(view.remainingText(), QStringLiteral("남은 변경 횟수: -2회"));
        // Enough lines to show they are appended at the end (and one data conflict among them). The rows
        // follow the log once per frame: each update between two frames adds its row in that frame.
        constexpr int updates = 40;
        inserted.clear();
        for (int i = 1; i <= updates; ++i) {
            s.receiveReserveUpdate(ReserveUpdate{i, alex, std::nullopt, QStringLiteral("a101")});
            // Waiting after each update puts it in its own frame, which gives one insertion per
            // update below.
            WAIT_COMPARE(view.model()->rowCount(), int(s.logs().size()));
        }
        QCOMPARE(reset.size(), 0); // appended, never reset
        QCOMPARE(inserted.size(), updates); // one insertion per frame that saw the log change
        const QModelIndex last = view.model()->index(view.model()->rowCount() - 1);
        QCOMPARE(last.data().toString(), s.logs().last().text);
        // An ordinary line is white; the conflict line below is red (0xff, 0x45, 0x3a).
        QCOMPARE(last.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white));
        int conflict = -1;
        for (int i = 0; i < s.logs().size() && conflict < 0; ++i) {
            if (s.logs().at(i).text.contains(QStringLiteral("오류: 데이터 충돌")))
                conflict = i;
        }
        QVERIFY(conflict >= 0);
        QCOMPARE(view.model()->index(conflict).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0xff, 0x45, 0x3a));
        QVERIFY(!view.list()->wordWrap());
        // What the view asks for, not what the machine's fonts make of it: fontconfig declares no fixed
        // pitch for some monospaced families (Noto Sans Mono), so the matched font's pitch proves nothing.
        const QFont lineFont = view.model()->index(0).data(Qt::FontRole).value<QFont>();
        QVERIFY2(lineFont.fixedPitch() || lineFont.styleHint() == QFont::Monospace ||
                     lineFont.styleHint() == QFont::TypeWriter || lineFont.families().contains(QStringLiteral("monospace")),
                 qPrintable(lineFont.toString()));
    }
};

QTEST_MAIN(TestReserveInfoView)
#include "TestReserveInfoView.moc"
