// The day's snapshot from the fake service: where the window stands, one fetch at a time, failures that
// leave the day usable, and snapshots that arrive for a day no longer shown.

#include "ReserveTestData.h"
#include "client/FetcherError.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QtTest>

#include <memory>

using namespace ReserveTestData;

// Registers ReserveState so window_data can use it as a QTest column type.
Q_DECLARE_METATYPE(ReserveState)

class TestReserveSnapshot : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // 09:00 on 5 March in Seoul.
    const QDateTime m_now = QDateTime::fromString(QStringLiteral("2024-03-05T00:00:00.000Z"), Qt::ISODateWithMs);

    FakeService &fake() { return m_fixture->service(); }

    // Unlike the requests test, no snapshot is applied here; setDate picks the day whose route the
    // fetch requests.
    std::unique_ptr<ReserveService> makeService()
    {
        auto s = std::make_unique<ReserveService>(offlineRealtime(), [this] { return m_now; });
        s->setDate(m_now);
        return s;
    }

    // The route ends with the day key, so answers for different days sit on different routes and
    // can be scripted side by side.
    static QByteArray pathOf(const QDateTime &day) { return "/api/v1/reservations/" + dayKey(day).toLatin1(); }

    void answer(const QDateTime &day, qint64 version, const QString &seats, int delayMs = 0)
    {
        // The window opened 60 s before the clock's instant and closes 600 s after it; a nonzero
        // delayMs holds the answer back, so the fetch stays in flight while the test acts.
        ScriptedAnswer a = ScriptedAnswer::json(200, snapshotJson(version, seats, m_now.addSecs(-60), m_now.addSecs(600)));
        a.delayMs = delayMs;
        fake().setAnswer("GET", pathOf(day), a);
    }

    // Fetches, and lets the snapshot be applied as the event loop would.
    void load(ReserveService &s)
    {
        runTask(s.fetchReserveData());
        // QTRY_COMPARE keeps processing events until the state reads done or it times out, because
        // the fetched snapshot is applied after the task returns.
        QTRY_COMPARE(s.clientState(), ClientState::done);
    }

    static int linesWith(const ReserveService &s, const QString &text) { return int(logLines(s).filter(text).size()); }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    void init()
    {
        fake().clearRoutes();
        fake().clearRequests();
    }

    // opensIn and closesIn are seconds from the clock's instant and offset is milliseconds; the
    // countdown subtracts offset/1000 from the seconds left, so a waiting row with opensIn 90 and
    // offset 1500 gives 90 − 1.5 = 88.5.
    void window_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("opensIn");
        QTest::addColumn<int>("closesIn");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<ReserveState>("state");
        QTest::addColumn<double>("leftTime");

        // Each row follows a snapshot whose window opened 42 s later; rows that set no countdown keep 42.
        QTest::newRow("no reservation that day") << false << 90 << 600 << qint64(0) << ReserveState::none << 42.0;
        QTest::newRow("waiting") << true << 90 << 600 << qint64(0) << ReserveState::waiting << 90.0;
        // With the window open, closesIn 600 and offset −2000 give 600 − (−2) = 602.
        QTest::newRow("waiting, service clock 1.5 s ahead") << true << 90 << 600 << qint64(1500) << ReserveState::waiting
                                                            << 88.5;
        QTest::newRow("open") << true << -60 << 600 << qint64(0) << ReserveState::started << 600.0;
        // A start equal to the current instant already counts as started, and the countdown then
        // runs to the close.
        QTest::newRow("opens this instant") << true << 0 << 600 << qint64(0) << ReserveState::started << 600.0;
        QTest::newRow("open, service clock 2 s behind") << true << -60 << 600 << qint64(-2000) << ReserveState::started
                                                        << 602.0;
        // The window is placed by the local clock; only the countdown takes the offset.
        QTest::newRow("open by the local clock, past by the service's") << true << -600 << 1 << qint64(1500)
                                                                        << ReserveState::started << -0.5;
        QTest::newRow("closed") << true << -600 << -60 << qint64(0) << ReserveState::ended << 42.0;
    }

    void window()
    {
        QFETCH(bool, available);
        QFETCH(int, opensIn);
        QFETCH(int, closesIn);
        QFETCH(qint64, offset);
        auto s = makeService();

        // The first snapshot (version 1) opens 42 s ahead with offset 0, which gives the 42 that
        // none and ended rows keep.
        fake().setAnswer("GET", pathOf(m_now),
                         ScriptedAnswer::json(200, snapshotJson(1, {}, m_now.addSecs(42), m_now.addSecs(600))));
        load(*s);
        QCOMPARE(s->leftTime(), 42.0);

        // The offset is set between the two loads, so only the second snapshot's countdown uses
        // it.
        s->setOffset(offset);
        fake().setAnswer("GET", pathOf(m_now),
                         ScriptedAnswer::json(200, snapshotJson(2, "a101=홍길동", m_now.addSecs(opensIn),
                                                                m_now.addSecs(closesIn), available)));
        load(*s);
        QTEST(s->reserveState(), "state");
        QTEST(s->leftTime(), "leftTime");
        QCOMPARE(s->startTime(), m_now.addSecs(opensIn));
        QCOMPARE(s->endTime(), m_now.addSecs(closesIn));
        // The second snapshot replaces the first in every row, whatever state the window ends in.
        QCOMPARE(s->version(), 2);
        QCOMPARE(seatsOf(*s), QStringLiteral("a101=홍길동"));
        QCOMPARE(s->reservedCount(), 1);
        QCOMPARE(s->changeStreak(), 2);
    }

    void oneFetchAtATime()
    {
        auto s = makeService();
        // The 200 ms delay keeps the first GET in flight while the second fetch is asked for.
        answer(m_now, 3, "a101=홍길동", 200);

        auto first = s->fetchReserveData();
        QCOMPARE(s->clientState(), ClientState::fetching);
        // While a fetch is in flight, this call sends no request; the single GET and the single
        // success line below prove that.
        runTask(s->fetchReserveData()); // returns at once
        runTask(std::move(first));
        QTRY_COMPARE(s->clientState(), ClientState::done);
        QCOMPARE(fake().count("GET", pathOf(m_now)), 1);
        QCOMPARE(linesWith(*s, QStringLiteral("데이터 불러오기 성공")), 1);
    }

    void failedFetchLeavesTheDayUsable()
    {
        auto s = makeService();
        // isLoading is set beforehand so the test can show that a failed fetch clears it.
        s->setIsLoading(true);
        fake().setAnswer("GET", pathOf(m_now), ScriptedAnswer::json(500, QJsonObject{}));

        QVERIFY_THROWS_EXCEPTION(FetcherError, runTask(s->fetchReserveData()));
        // A failed first fetch sends the state back to initializing rather than leaving it at
        // fetching, so a later fetch may start.
        QCOMPARE(s->clientState(), ClientState::initializing);
        QVERIFY(!s->isLoading());
        QCOMPARE(logLines(*s).constLast(), QStringLiteral("R 데이터 불러오기 실패: FetcherError.badStatus(500)"));

        // A later refresh fetches again.
        answer(m_now, 5, "a101=홍길동");
        load(*s);
        QCOMPARE(fake().count("GET", pathOf(m_now)), 2);

        // A failed reload of a loaded day keeps the day as it was, updates waiting for a gap included.
        s->receiveReserveUpdate({7, kim, std::nullopt, QStringLiteral("a107")});
        QVERIFY(s->hasVersionConflict());
        // A 200 with an empty body still fails, as runtimeError; because the day was loaded, the
        // state stays done and the queued update survives.
        fake().setAnswer("GET", pathOf(m_now), ScriptedAnswer::empty(200));
        QVERIFY_THROWS_EXCEPTION(FetcherError, runTask(s->fetchReserveData()));
        QCOMPARE(s->clientState(), ClientState::done);
        QCOMPARE(logLines(*s).constLast(), QStringLiteral("R 데이터 불러오기 실패: FetcherError.runtimeError"));
        QVERIFY(s->hasVersionConflict());
        // Version 6 fills the gap: it is applied, then the queued 7 drains, which gives version 7
        // and three seats and clears the conflict.
        s->receiveReserveUpdate({6, alex, std::nullopt, QStringLiteral("a106")});
        QCOMPARE(s->version(), 7);
        QCOMPARE(seatsOf(*s), QStringLiteral("a101=홍길동 a106=Alex a107=김민수"));
        QVERIFY(!s->hasVersionConflict());
    }

    void snapshotOfADayNoLongerShownIsDropped()
    {
        const QDateTime tomorrow = m_now.addDays(1);
        auto s = makeService();
        // Today's answer is delayed 300 ms and tomorrow's is not, so tomorrow loads first and
        // today's snapshot arrives afterwards.
        answer(m_now, 30, "a101=홍길동", 300);
        answer(tomorrow, 4, "b201=김민수");

        s->setSelectedDate(dayKey(m_now));
        auto today = s->fetchReserveData();
        // 내일 is chosen while 오늘 is still loading: the page points the model at it and subscribes anew,
        // and the day's screen fetches.
        s->setSelectedDate(dayKey(tomorrow));
        s->setDate(tomorrow);
        s->connectReserveChannel();
        load(*s);
        // Today's fetch finishes only now, and the posted events are flushed so anything it queued
        // would be applied before the checks; its snapshot must not replace tomorrow's.
        runTask(std::move(today));
        QCoreApplication::sendPostedEvents();

        QCOMPARE(seatsOf(*s), QStringLiteral("b201=김민수"));
        QCOMPARE(s->version(), 4);
        QCOMPARE(linesWith(*s, QStringLiteral("데이터 불러오기 성공")), 1);
        // Today's route was requested once only, by the first fetch.
        QCOMPARE(fake().count("GET", pathOf(m_now)), 1);
    }

    void resetDropsTheSnapshotInFlight()
    {
        auto s = makeService();
        answer(m_now, 30, "a101=홍길동", 200);
        s->connectReserveChannel();
        auto pending = s->fetchReserveData();
        // reset is called while the fetch is still in flight; its result must then be discarded.
        s->reset();
        // Nothing is left waiting for that fetch: another may start at once.
        QCOMPARE(s->clientState(), ClientState::connecting);

        runTask(std::move(pending));
        QCoreApplication::sendPostedEvents();
        // After the pending task ends and posted events run, no seats are shown and no success
        // line is logged, so the old snapshot was ignored.
        QCOMPARE(seatsOf(*s), QString());
        QCOMPARE(s->clientState(), ClientState::connecting);
        QCOMPARE(linesWith(*s, QStringLiteral("데이터 불러오기 성공")), 0);

        // A fresh fetch after the reset loads normally and shows only the new snapshot's seat.
        s->setDate(m_now);
        answer(m_now, 31, "a102=김민수");
        load(*s);
        QCOMPARE(seatsOf(*s), QStringLiteral("a102=김민수"));
    }

    void resetClearsTheDayOnly()
    {
        auto s = makeService();
        // Version 8 with two seats, one of them the own student's; this snapshot leaves
        // isActivatedDevice false, which the reset is expected to turn back to true.
        fake().setAnswer("GET", pathOf(m_now),
                         ScriptedAnswer::json(200, snapshotJson(8, "a101=이하늘 b203=김민수", m_now.addSecs(60),
                                                                m_now.addSecs(600), true, false)));
        s->setSelectedDate(dayKey(m_now));
        s->setSelectedRoom(QStringLiteral("b"));
        s->setSelectedSeat(QStringLiteral("b203"));
        // A nonzero offset shows that reset zeroes it.
        s->setOffset(700);
        load(*s);
        // Version 10 on top of 8 leaves a gap, so the queue and the conflict flag are non-empty
        // before the reset.
        s->receiveReserveUpdate({10, hong, std::nullopt, QStringLiteral("a110")});
        QCOMPARE(s->reservedSeat(), QStringLiteral("a101"));
        QVERIFY(!s->isActivatedDevice());
        const qsizetype lines = s->logs().size();

        // The date is moved three days away to show that reset takes the date back from the
        // service's clock instead of keeping it.
        s->setDate(m_now.addDays(3));
        s->reset();
        QCOMPARE(seatsOf(*s), QString());
        QVERIFY(s->areaData().isEmpty());
        QVERIFY(s->reserveUpdateQueue().isEmpty());
        QVERIFY(!s->hasVersionConflict());
        QCOMPARE(s->date(), m_now);
        QCOMPARE(s->version(), 0);
        QCOMPARE(s->reserveState(), ReserveState::none);
        QCOMPARE(s->leftTime(), 0.0);
        // The room goes back to "a" although "b" was chosen, while selectedSeat, checked below,
        // keeps "b203".
        QCOMPARE(s->selectedRoom(), QStringLiteral("a"));
        QCOMPARE(s->reservedSeat(), std::nullopt);
        QCOMPARE(s->selectedDate(), std::nullopt);
        QCOMPARE(s->offset(), 0);
        QVERIFY(s->isActivatedDevice());
        // Kept: the count, the log, the progress state and the screens' seat choice.
        QCOMPARE(s->reservedCount(), 2);
        QCOMPARE(s->logs().size(), lines);
        QCOMPARE(s->clientState(), ClientState::done);
        QCOMPARE(s->selectedSeat(), QStringLiteral("b203"));
    }
};

QTEST_GUILESS_MAIN(TestReserveSnapshot)
#include "TestReserveSnapshot.moc"
