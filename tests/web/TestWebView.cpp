#include "web/WebView.h"
#include "client/BuildConfig.h"
#include "platform/UrlRouter.h"
#include "web/ExtraCaVerifier.h"
#include "web/WebAuthSession.h"
#include "support/ServiceFixture.h"
#include "support/TestCertificates.h"
#include "platform/AppLink.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QNetworkCookie>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineCertificateError>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QtTest>

#include <QCoroTask>

Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace {

constexpr int engineTimeoutMs = 60000;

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

// Notes every address handed to the desktop for a scheme.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

// Counts how often a widget was shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget *watched) { watched->installEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shown;
        return false;
    }
};

// The page's console lines as the program prints them (category "js").
QStringList g_pageConsole;
void capturePageConsole(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (QByteArrayView(context.category) == "js")
        g_pageConsole << text;
}

// A page that logs, through the console, a warning with every character that drives a terminal and an
// error of a megabyte.
ScriptedAnswer consolePage()
{
    return html("<script>console.warn('m\\u001b[2J|\\r|\\n|\\u0007|\\u009b|\\u202e|\\u2066e');"
                "console.error('big' + 'x'.repeat(1000000));</script>");
}

// `done` is shared: a failed check leaves the test while the attempt still runs.
QCoro::Task<void> signInDetached(WebAuthSession &session, QUrl address, std::shared_ptr<bool> done)
{
    try {
        co_await session.authenticate(address, QStringLiteral("zarnapp"), nullptr);
    } catch (...) {
    }
    *done = true;
}

} // namespace

class TestWebView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    FakeService &fake() { return m_fixture->service(); }

    // %1 is the service's host, %2 the same fake under another origin.
    QString expand(QString text)
    {
        return text.replace(QStringLiteral("%1"), fake().host()).replace(QStringLiteral("%2"), fake().otherOriginHost());
    }
    QUrl serviceUrl(const QString &path) { return QUrl(QStringLiteral("https://") + fake().host() + path); }

    static QString evaluate(QWebEnginePage *page, const QString &expression)
    {
        auto result = std::make_shared<std::optional<QString>>();
        page->runJavaScript(expression, [result](const QVariant &value) { *result = value.toString(); });
        if (!QTest::qWaitFor([&] { return result->has_value(); }, engineTimeoutMs))
            return QStringLiteral("(no answer)");
        return result->value_or(QStringLiteral("(no answer)"));
    }

    // What the fake received, as "METHOD target", leaving out the engine's own asks for a site icon, which
    // come whenever the engine chooses.
    QStringList pageRequests()
    {
        QStringList seen;
        for (const RecordedRequest &request : fake().requests()) {
            if (request.path() != "/favicon.ico")
                seen << QString::fromLatin1(request.method + ' ' + request.target);
        }
        return seen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        // The profile's disk storage goes to the test's own folder, so it starts empty.
        qputenv("XDG_DATA_HOME", m_fixture->configDir().toUtf8() + "/data");
        qputenv("XDG_CACHE_HOME", m_fixture->configDir().toUtf8() + "/cache");
        // The documentation site is played by the fake too.
        QString error;
        const auto config = BuildConfig::loadFile(
            m_fixture->writeBuildConfig({{QStringLiteral("docsHost"), fake().host()}}), &error);
        QVERIFY2(config, qPrintable(error));
        BuildConfig::install(*config);
        for (const QByteArray path : {"/meal", "/page", "/after", "/intro.html"})
            fake().setAnswer("GET", path, html(path));
    }

    void init() { fake().clearRequests(); }

    // Runs first: the profile is new, so a cookie on the first request can only come from the view.
    void cookieBeforeFirstLoadOfLazyView()
    {
        WebView view(EmbeddedPage{serviceUrl(QStringLiteral("/meal")), {}, true, std::nullopt});
        QCoreApplication::processEvents();
        QVERIFY(!view.view());
        QVERIFY(!view.findChild<QWebEngineView *>());
        QVERIFY(fake().requests().isEmpty());

        QList<QNetworkCookie> stored;
        QObject listening;
        connect(WebView::profile()->cookieStore(), &QWebEngineCookieStore::cookieAdded, &listening,
                [&](const QNetworkCookie &cookie) { stored << cookie; });
        const QDateTime before = QDateTime::currentDateTimeUtc();
        view.show();
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QVERIFY(view.view());

        QTRY_VERIFY_WITH_TIMEOUT(fake().count("GET", "/meal") == 1, engineTimeoutMs);
        const RecordedRequest first = fake().requests().first();
        QCOMPARE(first.target, QByteArray("/meal"));
        QVERIFY2(hasNolayoutCookie(first), first.header("Cookie").constData());

        QTRY_VERIFY(std::any_of(stored.begin(), stored.end(),
                                [](const QNetworkCookie &c) { return c.name() == "nolayout"; }));
        const QNetworkCookie cookie = *std::find_if(stored.begin(), stored.end(),
                                                    [](const QNetworkCookie &c) { return c.name() == "nolayout"; });
        QCOMPARE(cookie.value(), QByteArray("true"));
        QVERIFY(cookie.isSecure());
        QCOMPARE(cookie.path(), QStringLiteral("/"));
        QCOMPARE(cookie.domain(), QStringLiteral("localhost"));
        // 365.2422 days from when the view was made (stored to the second).
        QVERIFY(cookie.expirationDate() >= before.addSecs(31556926 - 1));
        QVERIFY(cookie.expirationDate() <= after.addSecs(31556926 + 1));
    }

    void navigationPolicy_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<std::optional<QStringList>>("allowedDomain");
        QTest::addColumn<bool>("allowed");

        const std::optional<QStringList> any;
        const std::optional<QStringList> docs = QStringList{QStringLiteral("docs.example.com")};
        QTest::newRow("no list, any host") << "https://elsewhere.example/x" << any << true;
        QTest::newRow("listed host") << "https://docs.example.com/intro.html" << docs << true;
        QTest::newRow("unlisted host") << "https://elsewhere.example/" << docs << false;
        QTest::newRow("subdomain of listed host") << "https://sub.docs.example.com/" << docs << false;
        QTest::newRow("no host passes the list") << "about:blank" << docs << true;
        QTest::newRow("app link") << "zarnapp://open/help" << any << false;
        QTest::newRow("app link, upper case") << "ZARNAPP://open/help" << any << false;
        QTest::newRow("app name in query, listed host") << "https://docs.example.com/?next=zarnapp" << docs
                                                        << false;
        QTest::newRow("app name percent-encoded") << "https://docs.example.com/?n=%7Aarnapp" << docs << false;
        QTest::newRow("app name without host") << "data:text/html,zarnapp" << docs << false;
        QTest::newRow("listed host with port")
            << "https://localhost:8443/" << std::optional<QStringList>(QStringList{"localhost:8443"}) << true;
        QTest::newRow("listed host, other port")
            << "https://localhost:9443/" << std::optional<QStringList>(QStringList{"localhost:8443"}) << false;
    }

    void navigationPolicy()
    {
        QFETCH(QString, address);
        QFETCH(std::optional<QStringList>, allowedDomain);
        QFETCH(bool, allowed);
        QList<QUrl> told;
        WebView view(QUrl(), [&](const QUrl &url) { told << url; }, true, allowedDomain);
        QCOMPARE(view.acceptsNavigation(QUrl(address)), allowed);
        // Refused or not, the embedding page hears of it first.
        QCOMPARE(told, QList<QUrl>{QUrl(address)});
    }

    void navigationWithoutAddress()
    {
        bool told = false;
        WebView view(QUrl(), [&](const QUrl &) { told = true; }, true, QStringList{"docs.example.com"});
        QVERIFY(view.acceptsNavigation(QUrl()));
        QVERIFY(!told);
    }

    // Against the fake: a refused address never reaches any server.
    void refusedAddressesAreNotLoaded_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("byPage"); // the page navigates there itself, else the view is asked to
        QTest::addColumn<std::optional<QStringList>>("allowedDomain");
        QTest::addColumn<bool>("loads");

        const std::optional<QStringList> any;
        const std::optional<QStringList> service = QStringList{QStringLiteral("%1")};
        QTest::newRow("other host, no list") << "https://%2/page" << false << any << true;
        QTest::newRow("other host, asked") << "https://%2/page" << false << service << false;
        QTest::newRow("listed host, by the page") << "https://%1/page" << true << service << true;
        QTest::newRow("other host, by the page") << "https://%2/page" << true << service << false;
        QTest::newRow("app name in query, by the page") << "https://%1/page?next=zarnapp://open/help" << true
                                                        << any << false;
    }

    void refusedAddressesAreNotLoaded()
    {
        QFETCH(QString, target);
        QFETCH(bool, byPage);
        QFETCH(std::optional<QStringList>, allowedDomain);
        QFETCH(bool, loads);
        const QUrl address(expand(target));
        if (allowedDomain)
            allowedDomain = QStringList{expand(allowedDomain->first())};
        fake().setAnswer("GET", "/start", html("<script>location.href = '" + address.toEncoded() + "';</script>"));

        QList<QUrl> told;
        WebView view(byPage ? serviceUrl(QStringLiteral("/start")) : address,
                     [&](const QUrl &url) { told << url; }, true, allowedDomain);
        ShowCounter failureLine(view.findChild<QWidget *>(QStringLiteral("loadFailure")));
        view.show();
        if (loads) {
            QTRY_VERIFY_WITH_TIMEOUT(fake().count("GET", "/page") == 1, engineTimeoutMs);
            QCOMPARE(fake().last("GET", "/page")->header("Host"), address.authority().toUtf8());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(told.contains(address), engineTimeoutMs);
        // A later request goes through, so the refused one would have been seen by now.
        view.setUrl(serviceUrl(QStringLiteral("/after")));
        QTRY_VERIFY_WITH_TIMEOUT(fake().count("GET", "/after") == 1, engineTimeoutMs);
        QCOMPARE(fake().count("GET", "/page"), 0);
        // A refusal is no failure: the page stays as it was, without the failure line.
        QCOMPARE(failureLine.shown, 0);
    }

    void redirectIsFollowedOnce()
    {
        fake().setAnswer("GET", "/old", ScriptedAnswer::redirect(serviceUrl(QStringLiteral("/page")).toEncoded()));
        WebView view(EmbeddedPage{serviceUrl(QStringLiteral("/old")), {}, true, std::nullopt});
        view.show();
        QSignalSpy loads(view.view()->page(), &QWebEnginePage::loadFinished);
        QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty(), engineTimeoutMs);
        QCOMPARE(view.view()->url(), serviceUrl(QStringLiteral("/page")));
        // The page now differs from the requested address; the view leaves it there.
        view.setUrl(serviceUrl(QStringLiteral("/after")));
        QTRY_VERIFY_WITH_TIMEOUT(fake().count("GET", "/after") == 1, engineTimeoutMs);
        QCOMPARE(fake().count("GET", "/old"), 1);
        QCOMPARE(fake().count("GET", "/page"), 1);
        // The cookie goes to every path of the service host.
        QVERIFY(hasNolayoutCookie(*fake().last("GET", "/page")));
    }

    // A click on a link of another scheme loads nothing in the view and reaches nothing outside it:
    // neither the desktop's handlers nor the app's own link handler or browser. A bare engine page that
    // lets such addresses out shows the click would otherwise leave.
    void otherSchemesStayInside_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("leavesABarePage");
        QTest::newRow("mailto") << "mailto:someone@example.org" << true;
        QTest::newRow("ssh") << "ssh://someone@example.org/" << true;
        QTest::newRow("custom handler") << "x-custom-handler://do/something" << true;
        QTest::newRow("app link") << "zarnapp://logout" << false;
        // The engine itself keeps web pages away from local files.
        QTest::newRow("file") << "file:///etc/passwd" << false;
    }
    void otherSchemesStayInside()
    {
        QFETCH(QString, target);
        QFETCH(bool, leavesABarePage);
        const QUrl address(target);
        DesktopRecorder desktop;
        const QStringList schemes{"mailto", "ssh", "file", "x-custom-handler", "zarnapp", "http", "https"};
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &desktop, "open");
        QStringList appLinks;
        QList<QUrl> browser;
        UrlRouter::shared().setAppLinkHandler([&](const QString &link) { appLinks << link; });
        UrlRouter::shared().setBrowserOpener([&](const QUrl &url) {
            browser << url;
            return true;
        });
        auto restore = qScopeGuard([&] {
            for (const QString &scheme : schemes)
                QDesktopServices::unsetUrlHandler(scheme);
            UrlRouter::shared().setAppLinkHandler({});
            UrlRouter::shared().setBrowserOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); });
        });
        fake().setAnswer("GET", "/links", html("<a id=l href=\"" + address.toEncoded() + "\">link</a>"));
        const QString click = QStringLiteral("document.getElementById('l').click();");

        if (leavesABarePage) {
            QWebEngineView bare;
            auto *page = new QWebEnginePage(WebView::profile(), &bare);
            page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
            connect(page, &QWebEnginePage::certificateError, page, [](const QWebEngineCertificateError &error) {
                ExtraCaVerifier::fromFile(BuildConfig::current().extraCaCertificates).decide(error);
            });
            bare.setPage(page);
            bare.show();
            QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
            page->load(serviceUrl(QStringLiteral("/links")));
            QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), engineTimeoutMs);
            page->runJavaScript(click);
            QTRY_VERIFY_WITH_TIMEOUT(desktop.opened.contains(address), engineTimeoutMs);
            desktop.opened.clear();
        }

        QList<QUrl> told;
        WebView view(serviceUrl(QStringLiteral("/links")), [&](const QUrl &url) { told << url; }, true, std::nullopt);
        view.show();
        QSignalSpy loads(view.view()->page(), &QWebEnginePage::loadFinished);
        QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty(), engineTimeoutMs);
        loads.clear();
        fake().clearRequests();
        view.view()->page()->runJavaScript(click);
        if (address.scheme() == QStringLiteral("zarnapp"))
            QTRY_VERIFY_WITH_TIMEOUT(told.contains(address), engineTimeoutMs);
        // A later load goes through, so anything the click set off has happened by now.
        view.setUrl(serviceUrl(QStringLiteral("/after")));
        QTRY_VERIFY_WITH_TIMEOUT(fake().count("GET", "/after") == 1, engineTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(view.view()->url(), serviceUrl(QStringLiteral("/after")), engineTimeoutMs);

        QCOMPARE(desktop.opened, QList<QUrl>());
        QCOMPARE(appLinks, QStringList());
        QCOMPARE(browser, QList<QUrl>());
        // Only the later load reached the service: the click fetched nothing, not even the page again.
        const QStringList seen = pageRequests();
        QVERIFY2(seen == QStringList{QStringLiteral("GET /after")}, qPrintable(seen.join(QStringLiteral(", "))));
    }

    // A page that cannot be loaded shows our Korean line instead of the engine's English error page, and
    // comes back once the service answers again: by its own button, or by reload() as the window's refresh
    // and the embedding page's refresh ask.
    void failedLoadShowsOurLineAndRecovers_data()
    {
        QTest::addColumn<bool>("serviceDown");
        QTest::addColumn<ScriptedAnswer>("failing"); // when the service is up
        QTest::addColumn<bool>("byButton");
        const ScriptedAnswer none;
        QTest::newRow("service down, retry button") << true << none << true;
        QTest::newRow("service down, reload") << true << none << false;
        QTest::newRow("answer reset after the head")
            << false << ScriptedAnswer::cutOff(html("cut"), 0, ScriptedAnswer::Ending::Reset) << true;
        QTest::newRow("502 without body") << false << ScriptedAnswer::empty(502) << false;
    }

    void failedLoadShowsOurLineAndRecovers()
    {
        QFETCH(bool, serviceDown);
        QFETCH(ScriptedAnswer, failing);
        QFETCH(bool, byButton);
        FakeService service;
        QVERIFY(service.start());
        const quint16 port = service.port();
        if (serviceDown)
            service.stop();
        else
            service.setAnswer("GET", "/flaky", failing);

        WebView view(EmbeddedPage{QUrl(QStringLiteral("https://localhost:%1/flaky").arg(port)), {}, true,
                                  std::nullopt});
        view.resize(400, 300);
        view.show();
        auto *line = view.findChild<QWidget *>(QStringLiteral("loadFailure"));
        QVERIFY(line);
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), engineTimeoutMs);
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("loadFailureText"))->text(),
                 QStringLiteral("페이지를 불러오지 못했습니다."));
        auto *retry = view.findChild<QPushButton *>(QStringLiteral("retryButton"));
        QCOMPARE(retry->text(), QStringLiteral("다시 시도"));
        QVERIFY(retry->isVisible() && retry->isEnabled());
        // The engine's own page is out of sight, and it made none.
        QVERIFY(!view.view()->isVisible());
        const QString shown = evaluate(view.view()->page(), QStringLiteral("document.body ? document.body.innerText : ''"));
        QVERIFY2(!shown.contains(QStringLiteral("ERR_")), qPrintable(shown));

        // The service is back.
        if (serviceDown)
            QVERIFY(service.start(port));
        service.setAnswer("GET", "/flaky", html("back"));
        const int before = service.count("GET", "/flaky");
        if (byButton) {
            QTest::mouseClick(retry, Qt::LeftButton);
            // A second press while the retry runs does nothing.
            QTest::mouseClick(retry, Qt::LeftButton);
        } else {
            view.reload();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!line->isVisible(), engineTimeoutMs);
        QVERIFY(view.view()->isVisible());
        QCOMPARE(service.count("GET", "/flaky"), before + 1);
        QCOMPARE(evaluate(view.view()->page(), QStringLiteral("document.body.innerText")), QStringLiteral("back"));
    }

    // A page's console messages reach the terminal escaped and cut, from every page class: the embedded
    // pages and the sign-in page.
    void consoleMessagesAreEscaped_data()
    {
        QTest::addColumn<bool>("signIn");
        QTest::newRow("embedded page") << false;
        QTest::newRow("sign-in page") << true;
    }
    void consoleMessagesAreEscaped()
    {
        QFETCH(bool, signIn);
        fake().setAnswer("GET", "/console", consolePage());
        g_pageConsole.clear();
        const QtMessageHandler previous = qInstallMessageHandler(capturePageConsole);
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        const QString warning = QStringLiteral("m\\x1b[2J|\\x0d|\\x0a|\\x07|\\x9b|\\u202e|\\u2066e");
        const auto logged = [&] { return g_pageConsole.contains(warning) && g_pageConsole.size() >= 2; };
        if (signIn) {
            WebAuthSession session;
            session.setExtraCaCertificates({TestCertificates::caCertificate()});
            const auto done = std::make_shared<bool>(false);
            signInDetached(session, serviceUrl(QStringLiteral("/console")), done);
            QTRY_VERIFY2_WITH_TIMEOUT(logged(), qPrintable(AppLink::forConsole(g_pageConsole.join(u'|'))),
                                      engineTimeoutMs);
            session.dialog()->reject();
            QTRY_VERIFY(*done);
        } else {
            WebView view(EmbeddedPage{serviceUrl(QStringLiteral("/console")), {}, true, std::nullopt});
            view.show();
            QTRY_VERIFY2_WITH_TIMEOUT(logged(), qPrintable(AppLink::forConsole(g_pageConsole.join(u'|'))),
                                      engineTimeoutMs);
        }
        QCOMPARE(g_pageConsole.size(), 2);
        const QString big = g_pageConsole.at(g_pageConsole.indexOf(warning) == 0 ? 1 : 0);
        QCOMPARE(big, QStringLiteral("big") + QString(1000 - 3, u'x') + u'…');
    }

    // The page answers a height measurement still under way when the view goes, while it is destroyed;
    // that answer must not reach into the half-destroyed view (the sanitizers see it) nor the page.
    void viewGoesWhileItsHeightIsMeasured()
    {
        int heights = 0;
        EmbeddedPage page{serviceUrl(QStringLiteral("/page")), {}, false, std::nullopt};
        page.onContentHeight = [&heights](double) { ++heights; };
        auto *view = new WebView(page);
        view->resize(300, 200);
        view->show();
        QVERIFY(view->view());
        // Connected after the view's own measurement, so it runs right after that script was sent; the
        // view goes at the next turn of the loop (the engine's signal must end first), before the page's
        // renderer can answer.
        QPointer<WebView> alive(view);
        connect(view->view()->page(), &QWebEnginePage::loadFinished, view, [view] { view->deleteLater(); });
        QTRY_VERIFY_WITH_TIMEOUT(!alive, engineTimeoutMs);
        QCOMPARE(heights, 0);
    }

    void wheelGoesToEnclosingView()
    {
        fake().setAnswer("GET", "/tall", html("<div style='height: 5000px'>tall</div>"));
        QScrollArea area;
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        auto *view = new WebView(serviceUrl(QStringLiteral("/tall")), {}, false, std::nullopt);
        view->setFixedHeight(200);
        layout->addWidget(view);
        layout->addSpacing(2000);
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(300, 300);
        area.show();
        QSignalSpy loads(view->view()->page(), &QWebEnginePage::loadFinished);
        QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty() && view->view()->focusProxy(), engineTimeoutMs);

        QWidget *surface = view->view()->focusProxy();
        const QPointF at(20, 20);
        QWheelEvent wheel(at, surface->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &wheel);
        QVERIFY(area.verticalScrollBar()->value() > 0);
    }
};

int main(int argc, char *argv[])
{
    // As the app does: the web engine must know the app's scheme before the application exists.
    WebAuthSession::registerUrlScheme(QByteArrayLiteral("zarnapp"));
    QApplication app(argc, argv);
    TestWebView test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestWebView.moc"
