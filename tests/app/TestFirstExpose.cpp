#include "app/FirstExpose.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Counts the frames it draws.
class CountingWidget : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// Returns once everything queued for the event loop before the call has run: a zero timer that queues
// another, so both posted calls and zero timers queued earlier have had their turn.
void drainQueued()
{
    bool done = false;
    QObject context;
    QTimer::singleShot(0, &context, [&] { QTimer::singleShot(0, &context, [&] { done = true; }); });
    QTRY_VERIFY(done);
}

} // namespace

class TestFirstExpose : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // As the app starts: the work is asked for while the window is built, the window is shown after.
    void waitsForTheFirstFrameOfAWindowBeingShown()
    {
        CountingWidget window;
        window.resize(200, 100);
        int runs = 0, paintsBefore = -1;
        bool exposedThen = false;
        afterFirstFrame(window, [&] {
            ++runs;
            paintsBefore = window.paints;
            exposedThen = window.windowHandle() && window.windowHandle()->isExposed();
        });
        window.show();
        QTRY_COMPARE(runs, 1);
        QVERIFY(exposedThen);
        QVERIFY(paintsBefore >= 1);
        // Shown again: a new first expose of the same window does not run it again.
        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int paintsAgain = window.paints;
        window.update();
        QTRY_VERIFY(window.paints > paintsAgain);
        drainQueued();
        QCOMPARE(runs, 1);
    }

    void runsAtOnceForAWindowOnScreen()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int runs = 0;
        afterFirstFrame(window, [&] { ++runs; });
        QCOMPARE(runs, 1);
    }

    // A view that is never shown (built for a test, or hidden) does not wait for a frame that never comes.
    void runsOnTheNextTurnForAWidgetNotShown()
    {
        QWidget parent;
        auto *child = new QWidget(&parent);
        int runs = 0;
        afterFirstFrame(*child, [&] { ++runs; });
        QCOMPARE(runs, 0);
        QTRY_COMPARE(runs, 1);
    }

    void droppedWithItsWidget()
    {
        int runs = 0;
        {
            QWidget waiting;
            afterFirstFrame(waiting, [&] { ++runs; });
        }
        auto *window = new QWidget;
        window->show();
        afterFirstFrame(*window, [&] { ++runs; });
        QVERIFY(QTest::qWaitForWindowExposed(window));
        delete window;
        drainQueued();
        QCOMPARE(runs, 0);
    }
};

QTEST_MAIN(TestFirstExpose)
#include "TestFirstExpose.moc"
