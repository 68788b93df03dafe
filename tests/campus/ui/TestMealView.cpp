/*
 * Tests a meal page that gets its web view from a factory it is given, asking it once for an
 * embedded page at the service's meal address. The test keeps what the factory was asked for and
 * routes desktop URL handlers to a catcher, to show that the page's navigation handler opens
 * nothing and sends nothing. It then checks that the made widget fills the shown page, and that a
 * page built without a factory has no web view.
 */
#include "campus/ui/MealView.h"
#include "client/FetcherError.h"
#include "client/ZARNClient.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QDesktopServices>
#include <QLayout>
#include <QtTest>

// Receives what would go to the desktop's handlers.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // URLs in the order the desktop services handed them over.
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

class TestMealView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }

    void embedsTheServiceMealPage()
    {
        QList<EmbeddedPage> asked;
        QWidget *made = nullptr;
        // Keeps each request and the widget it returns, so the widget can later be compared with
        // view.webView().
        MealView view([&](const EmbeddedPage &page, QWidget *parent) {
            asked << page;
            return made = new QWidget(parent);
        });

        QCOMPARE(view.windowTitle(), QStringLiteral("급식"));
        QCOMPARE(view.minimumWidth(), 300);

        QCOMPARE(asked.size(), 1);
        const EmbeddedPage &page = asked.first();
        QCOMPARE(page.url, QUrl(QStringLiteral("https://%1/meal").arg(m_fixture->service().host())));
        QVERIFY(page.allowScroll);
        QVERIFY(!page.allowedDomain);
        QVERIFY(page.onNavigation);
        // Navigation is the web view's alone: the page opens nothing itself, asks nothing of the service
        // and keeps its web view.
        UrlCatcher opened;
        // Cleared here so that only requests caused by the navigations, plus the flush's own
        // probe, are counted.
        m_fixture->service().clearRequests();
        for (const char *scheme : {"https", "http", "zarnapp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "open");
        for (const char *link : {"zarnapp://open/meal", "https://example.org/", "zarnapp://noti-x/penalty"})
            page.onNavigation(QUrl(QString::fromLatin1(link)));
        // Whatever the navigations started has happened once a later request has been answered.
        QVERIFY(RequestSentinel::flush(m_fixture->service()));
        for (const char *scheme : {"https", "http", "zarnapp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        QCOMPARE(opened.urls, QList<QUrl>());
        QStringList sent;
        for (const RecordedRequest &request : m_fixture->service().requests())
            sent << QString::fromUtf8(request.method + ' ' + request.target);
        // Only the flush's probe: the three navigations reached the service with nothing.
        QCOMPARE(sent, QStringList{"GET /api/v1/probe"});
        QCOMPARE(asked.size(), 1);

        // The web view fills the page.
        QCOMPARE(view.webView(), made);
        QCOMPARE(made->parentWidget(), &view);
        view.resize(420, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The view is 420 wide, above its 300 minimum, so this expects 0,0,420,500.
        QCOMPARE(made->geometry(), view.rect());
    }

    void withoutAWebViewThePageStaysEmpty()
    {
        MealView view;
        QCOMPARE(view.webView(), nullptr);
        QCOMPARE(view.windowTitle(), QStringLiteral("급식"));
    }
};

QTEST_MAIN(TestMealView)
#include "TestMealView.moc"
