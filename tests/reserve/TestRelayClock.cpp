// The realtime client's timers on Qt's clock: starting a running timer starts it over, to a later end or
// to an earlier one, and a stopped one never fires.

#include "reserve/RelayClock.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace std::chrono_literals;

// Drives the clock's real timers through Qt's event loop, so each check waits in real time and
// allows slack in its bounds.
class TestRelayClock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startingAgainStartsOver_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        // Started for 200 ms, then again 100 ms later for 200 ms: keeping the first end would fire
        // about 100 ms after the restart, below the lower bound checked below.
        QTest::newRow("to a later end") << 200 << 200;
        // A 5000 ms timer restarted for 50 ms must fire near 50 ms; keeping the first end would
        // put it at about 4900 ms, past the 2050 ms upper bound.
        QTest::newRow("to an earlier end") << 5000 << 50;
    }
    void startingAgainStartsOver()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        int fired = 0;
        QElapsedTimer since;
        qint64 firedAfter = -1;
        auto timer = RelayClock::system()->createTimer(
            [&] {
                ++fired;
                firedAfter = since.elapsed();
            },
            true);
        timer->start(std::chrono::milliseconds(first));
        QTest::qWait(100);
        // Started just before the restart so firedAfter is measured from the second start, not the
        // first.
        since.start();
        timer->start(std::chrono::milliseconds(second));
        QVERIFY(timer->isActive());
        QVERIFY(waitUntil([&] { return fired > 0; }, first + second + 5000));
        QCOMPARE(fired, 1);
        QVERIFY2(firedAfter >= second, qPrintable(QString::number(firedAfter)));
        QVERIFY2(firedAfter < second + 2000, qPrintable(QString::number(firedAfter)));
        QVERIFY(!timer->isActive());
    }

    void stoppedNeverFires()
    {
        int fired = 0;
        auto stopped = RelayClock::system()->createTimer([&] { ++fired; }, true);
        auto sentinel = RelayClock::system()->createTimer([] {}, true);
        stopped->start(50ms);
        stopped->start(60ms);
        stopped->stop();
        QVERIFY(!stopped->isActive());
        sentinel->start(200ms); // ends after the stopped one would have
        QVERIFY(waitUntil([&] { return !sentinel->isActive(); }, 5000));
        QCOMPARE(fired, 0);
    }
};

QTEST_MAIN(TestRelayClock)
#include "TestRelayClock.moc"
