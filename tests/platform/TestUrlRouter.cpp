/*
 * Checks how UrlRouter::open sends a link. App-scheme links reach the app link handler as the
 * exact text given. http and https links with a host reach the browser opener as a QUrl, and every
 * other link is refused. makeRouter swaps both outlets for recorders in the fixture's members, and
 * init empties them before each test, so each comparison sees only the calls of one open. open's
 * result is true only when a link was handed on and, for web links, only when the opener said yes.
 */
#include "platform/UrlRouter.h"

#include <QtTest>

// Expected outcome of one row; Refused means open returns false and neither recorder is called.
enum class Route { App, Browser, Refused };
// Lets Route be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Route)

class TestUrlRouter : public QObject {
    Q_OBJECT
    QStringList m_appLinks;
    QList<QUrl> m_browsed;
    // What the recording browser opener returns; open passes it on as its own result.
    bool m_browserAnswer = true;

    // A router whose two ways out are recorded instead of taken.
    std::unique_ptr<UrlRouter> makeRouter()
    {
        auto router = std::make_unique<UrlRouter>();
        router->setAppLinkHandler([this](const QString &link) { m_appLinks.append(link); });
        router->setBrowserOpener([this](const QUrl &url) {
            m_browsed.append(url);
            return m_browserAnswer;
        });
        return router;
    }

private Q_SLOTS:
    void init()
    {
        // QtTest runs init before each test function and each data row, so no row sees another
        // row's calls.
        m_appLinks.clear();
        m_browsed.clear();
        m_browserAnswer = true;
    }

    void routesByScheme_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<Route>("route");
        QTest::addColumn<QUrl>("browsed");

        QTest::newRow("app link") << "zarnapp://open/penalty" << Route::App << QUrl();
        // The scheme is matched without regard to case, yet the handler gets the link text
        // unchanged, capitals included.
        QTest::newRow("app link, text kept exactly") << "ZARNAPP://NOTI-7/Meal?id" << Route::App << QUrl();
        QTest::newRow("app link, noti- host") << "zarnapp://noti-/meal" << Route::App << QUrl();
        QTest::newRow("app link, help") << "zarnapp://open/help" << Route::App << QUrl();
        QTest::newRow("https") << "https://service.example/out?id=abc" << Route::Browser
                               << QUrl("https://service.example/out?id=abc");
        QTest::newRow("http") << "http://service.example" << Route::Browser << QUrl("http://service.example");
        // Web schemes are case-insensitive too; the expected QUrl is lower case because QUrl
        // lower-cases the scheme when it parses.
        QTest::newRow("upper-case web scheme") << "HTTPS://service.example/a" << Route::Browser
                                               << QUrl("https://service.example/a");
        QTest::newRow("korean path") << "https://service.example/위키" << Route::Browser
                                     << QUrl("https://service.example/위키");
        // A web link is refused unless it has both a host and the "//" before it.
        QTest::newRow("web link without host") << "https:///nohost" << Route::Refused << QUrl();
        QTest::newRow("web scheme without slashes") << "https:service.example" << Route::Refused << QUrl();
        QTest::newRow("file") << "file:///etc/passwd" << Route::Refused << QUrl();
        QTest::newRow("javascript") << "javascript:alert(1)" << Route::Refused << QUrl();
        QTest::newRow("mailto") << "mailto:someone@service.example" << Route::Refused << QUrl();
        QTest::newRow("data") << "data:text/html,<b>x</b>" << Route::Refused << QUrl();
        QTest::newRow("ftp") << "ftp://service.example/x" << Route::Refused << QUrl();
        // A scheme that merely starts with the app scheme does not count as the app scheme.
        QTest::newRow("look-alike scheme") << "zarnapps://open/meal" << Route::Refused << QUrl();
        QTest::newRow("no scheme") << "/out?id=1" << Route::Refused << QUrl();
        QTest::newRow("empty") << "" << Route::Refused << QUrl();
    }

    void routesByScheme()
    {
        QFETCH(QString, link);
        QFETCH(Route, route);
        QFETCH(QUrl, browsed);
        auto router = makeRouter();
        QCOMPARE(router->open(link), route != Route::Refused);
        // Each outlet is called exactly once on its own route and never otherwise, so a refused
        // link reaches neither.
        QCOMPARE(m_appLinks, route == Route::App ? QStringList {link} : QStringList {});
        QCOMPARE(m_browsed, route == Route::Browser ? QList<QUrl> {browsed} : QList<QUrl> {});
    }

    void webAddressAsUrl()
    {
        auto router = makeRouter();
        QVERIFY(router->open(QUrl("https://service.example/")));
        QCOMPARE(m_browsed, QList<QUrl> {QUrl("https://service.example/")});
        // The QUrl overload refuses a file URL too, leaving the browser's record at the one
        // earlier call.
        QVERIFY(!router->open(QUrl("file:///etc/passwd")));
        QCOMPARE(m_browsed.size(), 1);
    }

    // Without an app link handler an app link is refused outright; it is not passed to the browser
    // instead.
    void appLinksWithoutHandlerAreRefused()
    {
        UrlRouter router;
        router.setBrowserOpener([this](const QUrl &url) {
            m_browsed.append(url);
            return true;
        });
        QVERIFY(!router.open(QStringLiteral("zarnapp://open/meal")));
        QVERIFY(m_browsed.isEmpty());
    }

    void browserRefusalIsReported()
    {
        auto router = makeRouter();
        m_browserAnswer = false;
        // The opener was still called once; only its false answer makes open report failure.
        QVERIFY(!router->open(QStringLiteral("https://service.example/")));
        QCOMPARE(m_browsed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestUrlRouter)
#include "TestUrlRouter.moc"
