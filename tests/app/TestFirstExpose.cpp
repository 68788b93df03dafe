#include "app/FirstExpose.h"

#include <QApplication>
#include <QTest>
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
        window.update();
        QTest::qWait(50);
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
        QTest::qWait(50);
        QCOMPARE(runs, 0);
    }
};

QTEST_MAIN(TestFirstExpose)
#include "TestFirstExpose.moc"
