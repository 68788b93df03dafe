#include "ManualScheduler.h"

#include "app/MainWindow.h"
#include "client/SettingsKeys.h"
#include "client/TokenStore.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QApplication>
#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

// The screens the offscreen platform shows this test: size in device pixels and the desktop's dots per
// inch (96 is a scale factor of 1, 144 is 1.5). A second run adds QT_SCALE_FACTOR on top of these.
struct TestScreen {
    int width;
    int height;
    int dpi;
};
static constexpr TestScreen screens[] = {
    {1920, 1080, 96}, {1600, 1000, 96}, {1600, 1000, 144}, {1366, 768, 120}, {2560, 1440, 192},
    {3840, 2160, 192}, {1024, 600, 144}, {800, 600, 192}, {640, 480, 96},
};

// A geometry as the window saves it (Qt's format 3.0), for a screen that is not there any more.
static QByteArray savedGeometry(const QRect &frame, const QRect &client, int screenNumber, int screenWidth)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << frame << client << qint32(screenNumber)
           << quint8(0) << quint8(0) << qint32(screenWidth) << client;
    return data;
}

static QString describe(const QWidget &window, const QRect &available)
{
    const QRect frame = window.frameGeometry();
    return QStringLiteral("frame %1,%2 %3x%4 on %5,%6 %7x%8 (scale %9)")
        .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
        .arg(available.x()).arg(available.y()).arg(available.width()).arg(available.height())
        .arg(window.screen()->devicePixelRatio());
}

class TestWindowPlacement : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    std::unique_ptr<ManualScheduler> m_clock;

    static void addScreenRows(const char *situation)
    {
        const QList<QScreen *> all = QGuiApplication::screens();
        for (int i = 0; i < all.size(); ++i)
            QTest::addRow("%s, %dx%d px at %g", situation, screens[i].width, screens[i].height,
                          all[i]->devicePixelRatio())
                << i;
    }

    // Shows a main window on the screen and checks that all of it, frame and minimum included, fits.
    static void verifyFits(MainWindow &window, QScreen *screen)
    {
        window.setScreen(screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect available = screen->availableGeometry();
        QCOMPARE(window.screen(), screen);
        QVERIFY2(available.contains(window.frameGeometry()), qPrintable(describe(window, available)));
        QVERIFY2(window.minimumSize().width() <= available.width()
                     && window.minimumSize().height() <= available.height(),
                 qPrintable(describe(window, available)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), int(std::size(screens)));
        m_fixture = std::make_unique<ServiceFixture>();
        runTask(TokenStore::instance().load());
        // The launch view, never moved on: no page needs the service.
        TokenStore::instance().setToken(QString());
    }

    void init()
    {
        m_clock = std::make_unique<ManualScheduler>();
        Settings::windowGeometry.remove();
    }

    void cleanup()
    {
        Settings::windowGeometry.remove();
        m_clock.reset();
    }

    void firstWindowFits_data()
    {
        QTest::addColumn<int>("screen");
        addScreenRows("first window");
    }

    void firstWindowFits()
    {
        QFETCH(int, screen);
        QScreen *on = QGuiApplication::screens().at(screen);
        MainWindow window;
        verifyFits(window, on);
        // A screen with room gets the window at its natural size, not a shrunk one.
        if (on->availableGeometry().height() >= 900 && on->availableGeometry().width() >= 1200)
            QCOMPARE(window.size(), QSize(1000, 680));
    }

    void rememberedWindowComesBackInside_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QByteArray>("saved");
        const QList<QScreen *> all = QGuiApplication::screens();
        for (int i = 0; i < all.size(); ++i) {
            const QRect available = all[i]->availableGeometry();
            const QString row = QStringLiteral("%1x%2 px at %3").arg(screens[i].width).arg(screens[i].height)
                                    .arg(all[i]->devicePixelRatio());
            // Left on a 4K screen at scale 1, now started on this one.
            const QRect big(available.topLeft() + QPoint(200, 100), QSize(3000, 1900));
            QTest::addRow("from a 4K screen, %s", qPrintable(row))
                << i << savedGeometry(big, big.adjusted(4, 30, -4, -4), i, 3840);
            // Left on a screen as wide as this one but twice as tall.
            const QRect tall(available.topLeft(), QSize(available.width(), available.height() * 2));
            QTest::addRow("from a taller screen, %s", qPrintable(row))
                << i << savedGeometry(tall, tall.adjusted(4, 30, -4, -4), i, all[i]->geometry().width());
            // Left at a size smaller than the window's own minimum, below and right of this screen.
            const QRect small(available.bottomRight() - QPoint(100, 100), QSize(300, 200));
            QTest::addRow("small and off the edge, %s", qPrintable(row))
                << i << savedGeometry(small, small.adjusted(4, 30, -4, -4), i, all[i]->geometry().width());
        }
    }

    void rememberedWindowComesBackInside()
    {
        QFETCH(int, screen);
        QFETCH(QByteArray, saved);
        Settings::windowGeometry.set(saved);
        MainWindow window;
        verifyFits(window, QGuiApplication::screens().at(screen));
    }

    void sizeAndPlaceAreRemembered_data()
    {
        QTest::addColumn<int>("screen");
        addScreenRows("closed at its minimum");
    }

    // The next start brings the window back exactly, even at a minimum that yielded to the screen.
    void sizeAndPlaceAreRemembered()
    {
        QFETCH(int, screen);
        QScreen *on = QGuiApplication::screens().at(screen);
        QRect closedAt;
        {
            MainWindow window;
            verifyFits(window, on);
            window.resize(window.minimumSize());
            QTRY_COMPARE(window.size(), window.minimumSize());
            closedAt = window.geometry();
            window.close();
        }
        MainWindow next;
        verifyFits(next, on);
        QCOMPARE(next.geometry(), closedAt);
    }
};

int main(int argc, char **argv)
{
    // The screens go to the offscreen platform through its configuration file.
    QTemporaryDir dir;
    QJsonArray list;
    int x = 0;
    for (const TestScreen &screen : screens) {
        list.append(QJsonObject{{"name", QStringLiteral("screen-%1").arg(list.size())},
                                {"x", x}, {"y", 0}, {"width", screen.width}, {"height", screen.height},
                                {"logicalDpi", screen.dpi}, {"logicalBpi", 96}, {"dpr", 1}});
        x += screen.width;
    }
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
        qFatal("cannot write the screen configuration");
    file.write(QJsonDocument(QJsonObject{{"screens", list}}).toJson());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));

    QApplication app(argc, argv);
    TestWindowPlacement test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestWindowPlacement.moc"
