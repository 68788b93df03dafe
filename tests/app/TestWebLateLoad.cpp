#include "app/HelpView.h"
#include "app/LazyWebPage.h"
#include "app/PageFactory.h"
#include "app/WebModule.h"
#include "campus/ui/MealView.h"
#include "client/BuildConfig.h"
#include "client/SettingsKeys.h"
#include "reserve/ReserveService.h"
#include "reserve/ui/ReserveDetailView.h"
#include "support/ServiceFixture.h"
#include "support/StderrCapture.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

// The app as it starts: this program does not link the web engine. The web library is loaded when the
// first web page is shown, and everything the pages need of it must work after that late start.
namespace {

constexpr int engineTimeoutMs = 60000;

StderrCapture *capture = nullptr;

bool engineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/maps");
    return maps.readAll().contains("libQt6WebEngine");
}

ScriptedAnswer html(const QByteArray &body)
{
    return ScriptedAnswer::raw(200, "<!DOCTYPE html><html><body>" + body + "</body></html>",
                               "text/html; charset=utf-8");
}

bool hasNolayoutCookie(const RecordedRequest &request)
{
    for (const QByteArray &part : request.header("Cookie").split(';')) {
        if (part.trimmed() == "nolayout=true")
            return true;
    }
    return false;
}

} // namespace

class TestWebLateLoad : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    FakeService &fake() { return m_fixture->service(); }
    QUrl serviceUrl(const QString &path) { return QUrl(QStringLiteral("https://") + fake().host() + path); }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        qputenv("XDG_DATA_HOME", m_fixture->configDir().toUtf8() + "/data");
        qputenv("XDG_CACHE_HOME", m_fixture->configDir().toUtf8() + "/cache");
        QString error;
        const auto config = BuildConfig::loadFile(
            m_fixture->writeBuildConfig({{QStringLiteral("docsHost"), fake().host()}}), &error);
        QVERIFY2(config, qPrintable(error));
        BuildConfig::install(*config);
        for (const QByteArray path : {"/meal", "/page", "/after", "/intro.html"})
            fake().setAnswer("GET", path, html(path));
    }

    void init() { fake().clearRequests(); }

    // Runs first. A page is built (as when its sidebar tag is picked) but nothing of the engine is in the
    // process until it is shown; then the library is loaded and the page loads with the service's
    // cookie, over the stand-in service's own CA (handed to the library with the build configuration),
    // which the engine trusts by itself: it logs no failed handshake.
    void engineArrivesWithTheFirstShownPage()
    {
        QVERIFY(!engineMapped());
        MealView meal(PageFactory::webViewFactory());
        QCoreApplication::processEvents();
        QVERIFY(!engineMapped());
        QVERIFY(!WebModule::isLoaded());
        QVERIFY(fake().requests().isEmpty());

        meal.show();
        QVERIFY(WebModule::isLoaded());
        QVERIFY(engineMapped());
        QTRY_VERIFY_WITH_TIMEOUT(fake().count("GET", "/meal") == 1, engineTimeoutMs);
        QVERIFY2(hasNolayoutCookie(*fake().last("GET", "/meal")), fake().last("GET", "/meal")->header("Cookie").constData());
        QVERIFY(!meal.findChild<QWidget *>(QStringLiteral("webUnavailable")));
        // The request came after the handshake, so any line about it is written by now.
        const QByteArray log = capture->text();
        QVERIFY2(!StderrCapture::hasHandshakeFailure(log), log.constData());
    }

    void helpPageOpensOnlyTheDocsHost()
    {
        QCOMPARE(HelpView::page().allowedDomain, std::optional<QStringList>(QStringList{fake().host()}));
        HelpView help;
        help.show();
        QTRY_VERIFY_WITH_TIMEOUT(fake().count("GET", "/intro.html") == 1, engineTimeoutMs);
        QCOMPARE(fake().last("GET", "/intro.html")->target, QByteArray("/intro.html?section=%EC%95%B1"));
    }

    // The navigation policy holds in the late-loaded library: another host outside the list and an
    // address naming the app are reported to the page and never loaded. (The callback scheme itself is
    // caught after a late load by the sign-in tests, TestLoginView.)
    void refusedNavigations_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("other host") << QStringLiteral("https://%2/page");
        QTest::newRow("app name in query") << QStringLiteral("https://%1/page?next=zarnapp://open/help");
    }

    void refusedNavigations()
    {
        QFETCH(QString, target);
        const QUrl address(target.replace(QStringLiteral("%1"), fake().host())
                               .replace(QStringLiteral("%2"), fake().otherOriginHost()));
        fake().setAnswer("GET", "/start", html("<script>location.href = '" + address.toEncoded() + "';</script>"));
        QList<QUrl> told;
        EmbeddedPage page{serviceUrl(QStringLiteral("/start")), [&](const QUrl &url) { told << url; }, true,
                          QStringList{fake().host()}};
        LazyWebPage view(page);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(told.contains(address), engineTimeoutMs);
        // A later page loads, so the refused one would have been asked for by now.
        LazyWebPage after(EmbeddedPage{serviceUrl(QStringLiteral("/after")), {}, true, std::nullopt});
        after.show();
        QTRY_VERIFY_WITH_TIMEOUT(fake().count("GET", "/after") == 1, engineTimeoutMs);
        QCOMPARE(fake().count("GET", "/page"), 0);
    }

    // The room's map fails while the service is away and comes back with the seat page's own refresh
    // (the late-loaded web view, reached through the page's placeholder).
    void seatMapComesBackWithTheSeatRefresh()
    {
        Settings::displayImage.set(true);
        fake().setAnswer("GET", "/map", html("map"));
        const quint16 port = fake().port();
        fake().stop();
        PusherClient::Options offline;
        offline.key = QStringLiteral("testkey");
        offline.host = QStringLiteral("localhost:9");
        ReserveService model(offline, [] { return QDateTime::currentDateTimeUtc(); });
        ReserveDetailView detail(model, QDateTime::currentDateTimeUtc(), ReserveSettings(), PageFactory::webViewFactory());
        detail.resize(1000, 700);
        detail.show();
        QVERIFY(detail.webMap());
        QWidget *failure = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((failure = detail.webMap()->findChild<QWidget *>(QStringLiteral("loadFailure"))) &&
                                     failure->isVisible(),
                                 engineTimeoutMs);
        QCOMPARE(failure->findChild<QLabel *>()->text(), QStringLiteral("페이지를 불러오지 못했습니다."));

        QVERIFY(fake().start(port));
        detail.findChild<QToolButton *>(QStringLiteral("refreshButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(fake().count("GET", "/map") == 1 && !failure->isVisible(), engineTimeoutMs);
        QCOMPARE(fake().last("GET", "/map")->target, QByteArray("/map?room=a"));
        Settings::displayImage.remove();
    }

    // The window stays the one native window when the engine's view first comes into it: the window
    // system sees no unmap and map (no flicker; stacking and focus kept).
    void windowStaysOneNativeWindow()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("자른고등학교"), &window));
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const WId before = window.winId();

        auto *page = new LazyWebPage(EmbeddedPage{serviceUrl(QStringLiteral("/page")), {}, true, std::nullopt});
        layout->addWidget(page);
        page->show();
        QWidget *engineView = nullptr;
        for (QWidget *child : page->findChildren<QWidget *>()) {
            if (child->inherits("QWebEngineView"))
                engineView = child;
        }
        QVERIFY(engineView);
        QSignalSpy loaded(engineView, SIGNAL(loadFinished(bool)));
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), engineTimeoutMs);
        QCOMPARE(loaded.first().first().toBool(), true);
        // The engine's drawing surface is in the window by now.
        const QList<QWidget *> inside = engineView->findChildren<QWidget *>();
        QVERIFY(std::any_of(inside.begin(), inside.end(),
                            [](QWidget *w) { return w->inherits("QQuickWidget") && w->isVisible(); }));
        QCOMPARE(window.winId(), before);
    }
};

int main(int argc, char *argv[])
{
    StderrCapture stderrCapture(QString::fromLocal8Bit(argv[0]) + QStringLiteral(".stderr.log"));
    capture = &stderrCapture;
    QApplication app(argc, argv);
    TestWebLateLoad test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestWebLateLoad.moc"
