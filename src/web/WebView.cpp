#include "web/WebView.h"

#include "client/BuildConfig.h"
#include "platform/Scheduler.h"
#include "platform/UrlRouter.h"
#include "web/EngineTrust.h"
#include "web/ExtraCaVerifier.h"
#include "web/WebConsole.h"

#include <QApplication>
#include <QChildEvent>
#include <QDateTime>
#include <QLabel>
#include <QNetworkCookie>
#include <QPushButton>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// A year of 365.2422 days: how long the embedding cookie lives.
constexpr qint64 cookieLifetimeSeconds = 31'556'926;

// An address may open only a listed host. The host is compared in its encoded (ASCII) form and exactly;
// an entry that carries a port ("host:port", as a local stand-in service has) matches that port only.
// An address without a host passes.
bool hostAllowed(const QUrl &address, const QStringList &allowed)
{
    const QString host = address.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        return true;
    const QString withPort =
        address.port() < 0 ? QString() : host + QLatin1Char(':') + QString::number(address.port());
    return std::any_of(allowed.begin(), allowed.end(), [&](const QString &entry) {
        return entry == host || (!withPort.isEmpty() && entry == withPort);
    });
}

// Any trace of the app's own scheme, in any case, encoded or not: such an address is a signal to the
// app (reported through onNavigation), never a page to load.
bool namesTheApp(const QUrl &address)
{
    static const QString name = QStringLiteral("zarnapp");
    const QByteArray encoded = address.toEncoded();
    return QString::fromLatin1(encoded).contains(name, Qt::CaseInsensitive) ||
           QString::fromUtf8(QByteArray::fromPercentEncoding(encoded)).contains(name, Qt::CaseInsensitive);
}

// What the page itself may load: the web, and the engine's own in-page schemes.
bool loadsInPage(const QUrl &address)
{
    static const QStringList schemes{QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("about"),
                                     QStringLiteral("data"), QStringLiteral("blob")};
    return schemes.contains(address.scheme().toLower());
}

bool decideNavigation(const QUrl &address, const WebView::NavigationHandler &onNavigation,
                      const std::optional<QStringList> &allowedDomain)
{
    if (address.isEmpty())
        return true;
    if (onNavigation)
        onNavigation(address);
    if (allowedDomain && !hostAllowed(address, *allowedDomain))
        return false;
    return !namesTheApp(address);
}

// The live page: asks the policy about every navigation, in every frame. It keeps its own copies of the
// handler and the host list, taken when the live view is made.
class EmbeddedWebPage : public QWebEnginePage {
public:
    EmbeddedWebPage(QWebEngineProfile *profile, WebView::NavigationHandler onNavigation,
                    std::optional<QStringList> allowedDomain, QObject *parent)
        : QWebEnginePage(profile, parent), m_onNavigation(std::move(onNavigation)),
          m_allowedDomain(std::move(allowedDomain))
    {
        // The engine never hands an address of a scheme it does not know to the desktop by itself.
        settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        // A failed load shows our own line (WebView), not the engine's English error page.
        settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        connect(this, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError &error) {
            // Read at each error: the CA file is small and errors are rare.
            const QString pem = BuildConfig::isInstalled() ? BuildConfig::current().extraCaCertificates : QString();
            ExtraCaVerifier::fromFile(pem).decide(error);
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (!decideNavigation(url, m_onNavigation, m_allowedDomain))
            return false;
        if (loadsInPage(url))
            return true;
        // Any other scheme that reaches the decision ("file:" and the like) never loads here; it goes where
        // every link of the app goes, and the router refuses what is not the web.
        UrlRouter::shared().open(url);
        return false;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int,
                                  const QString &) override
    {
        WebConsole::print(level, message);
    }

private:
    WebView::NavigationHandler m_onNavigation;
    std::optional<QStringList> m_allowedDomain;
};

// The app's own scheme is a signal from the page (reported through onNavigation), never a page to load.
// With a handler the engine treats it as a scheme it knows, so a click on such a link is put to the page's
// navigation decision instead of being dropped with every other scheme the engine does not know.
class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

// The engine has no switch for text interaction; a style sheet in our own script world (the page's
// scripts cannot see or undo it) keeps the page's text from being selected. Form fields stay editable.
QWebEngineScript noTextSelectionScript()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("zarnapp-no-text-selection"));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral(
        "(function () {"
        "  var style = document.createElement('style');"
        "  style.textContent = ':not(input):not(textarea):not([contenteditable]) {"
        " -webkit-user-select: none; user-select: none; }';"
        "  (document.head || document.documentElement).appendChild(style);"
        "})();"));
    return script;
}

} // namespace

WebView::WebView(const EmbeddedPage &page, QWidget *parent)
    : WebView(page.url, page.onNavigation, page.allowScroll, page.allowedDomain, parent)
{
    m_onContentHeight = page.onContentHeight;
}

WebView::WebView(QUrl url, NavigationHandler onNavigation, bool allowScroll,
                 std::optional<QStringList> allowedDomain, QWidget *parent)
    : QWidget(parent), m_url(std::move(url)), m_onNavigation(std::move(onNavigation)),
      m_allowScroll(allowScroll), m_allowedDomain(std::move(allowedDomain))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_failure = new QWidget(this);
    m_failure->setObjectName(QStringLiteral("loadFailure"));
    auto *failureLayout = new QVBoxLayout(m_failure);
    auto *text = new QLabel(loadFailureText(), m_failure);
    text->setObjectName(QStringLiteral("loadFailureText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    m_retry = new QPushButton(retryText(), m_failure);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    connect(m_retry, &QPushButton::clicked, this, &WebView::reload);
    failureLayout->addStretch();
    failureLayout->addWidget(text);
    failureLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    failureLayout->addStretch();
    m_failure->hide();
    layout->addWidget(m_failure);
}

WebView::~WebView()
{
    // The page goes with the view, both before the shared profile (which lives until the application).
    // The pointer is cleared first: the page answers its pending scripts while it is destroyed, when the
    // view is already half gone.
    delete std::exchange(m_view, nullptr).data();
}

QWebEngineProfile *WebView::profile()
{
    // A named profile keeps cookies and the HTTP cache on disk; the engine's default profile would
    // forget them. Made on first use, so nothing of the engine starts with the app.
    static QPointer<QWebEngineProfile> shared;
    if (!shared) {
        // Before the engine verifies anything: it then accepts the extra authorities' chains itself.
        const QString pem = BuildConfig::isInstalled() ? BuildConfig::current().extraCaCertificates : QString();
        EngineTrust::trustAuthorities(ExtraCaVerifier::fromFile(pem).certificates());
        shared = new QWebEngineProfile(QStringLiteral("zarnapp"), qApp);
        const QByteArray appScheme = QByteArrayLiteral("zarnapp");
        // Only a scheme registered before the engine started can have a handler.
        if (QWebEngineUrlScheme::schemeByName(appScheme).name() == appScheme)
            shared->installUrlSchemeHandler(appScheme, new AppSchemeHandler(shared));
    }
    return shared;
}

void WebView::clearWebData()
{
    profile()->clearHttpCache();
}

QWebEngineView *WebView::view() const
{
    return m_view;
}

void WebView::setUrl(const QUrl &url)
{
    m_url = url;
    if (m_view)
        load();
}

void WebView::reload()
{
    if (m_view)
        load();
}

void WebView::showLoadFailure(bool failed)
{
    m_loadFailed = failed;
    m_retry->setEnabled(true);
    // The keyboard stays on the page: on the retry button while the line shows, on the page after it.
    QWidget *focus = QApplication::focusWidget();
    const bool retryHadFocus = focus && (focus == m_failure || m_failure->isAncestorOf(focus));
    const bool pageHadFocus = focus && m_view && (focus == m_view || m_view->isAncestorOf(focus));
    m_failure->setVisible(failed);
    if (m_view)
        m_view->setVisible(!failed);
    if (failed && (pageHadFocus || retryHadFocus))
        m_retry->setFocus();
    else if (!failed && retryHadFocus && m_view)
        m_view->setFocus();
}

bool WebView::acceptsNavigation(const QUrl &address) const
{
    return decideNavigation(address, m_onNavigation, m_allowedDomain);
}

void WebView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_view)
        makeLiveView();
}

void WebView::makeLiveView()
{
    m_view = new QWebEngineView(this);
    m_viewObject = m_view.data();
    auto *page = new EmbeddedWebPage(profile(), m_onNavigation, m_allowedDomain, m_view);
    page->scripts().insert(noTextSelectionScript());
    m_view->setPage(page);
    layout()->addWidget(m_view);
    if (m_onContentHeight) {
        // The document's own height, not the engine's contents size, which is never less than the view:
        // a row sized from that would only ever grow. Measured again whenever either may have changed;
        // CSS pixels times the page's zoom are the widget's units.
        const auto measure = [this, page] {
            page->runJavaScript(QStringLiteral("document.documentElement.getBoundingClientRect().height"),
                                [self = QPointer<WebView>(this)](const QVariant &height) {
                                    // A page destroyed with the script pending answers with nothing.
                                    if (height.isValid() && self && self->m_view && height.canConvert<double>())
                                        self->m_onContentHeight(height.toDouble() * self->m_view->zoomFactor());
                                });
        };
        connect(page, &QWebEnginePage::contentsSizeChanged, this, measure);
        connect(page, &QWebEnginePage::loadFinished, this, measure);
    }
    if (!m_allowScroll) {
        // The engine draws into a child widget that it may replace; watch every child it adds.
        m_view->installEventFilter(this);
        for (QObject *child : m_view->children())
            watchForWheel(child);
    }
    connect(page, &QWebEnginePage::loadFinished, this, [this] { ++m_loadGeneration; });
    // Only a failure counts: a load stopped or replaced by the next one, or a navigation the policy
    // refused, leaves the page as it is.
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            showLoadFailure(true);
        else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            showLoadFailure(false);
        else if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus)
            m_retry->setEnabled(true);
    });

    setEmbeddingCookie();
    // The first load starts just after the view is in place, behind the cookie handed to the store.
    m_firstLoadPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A setUrl() in between has loaded already.
            if (m_view && m_firstLoadPending)
                load();
        },
        Qt::QueuedConnection);
}

void WebView::setEmbeddingCookie()
{
    // Without a service host there is nothing to set it for; the page loads without it.
    if (!BuildConfig::isInstalled() || BuildConfig::current().serviceHost.isEmpty())
        return;
    const QUrl origin(QStringLiteral("https://") + BuildConfig::current().serviceHost + QStringLiteral("/"));
    if (!origin.isValid() || origin.host().isEmpty())
        return;
    QNetworkCookie cookie(QByteArrayLiteral("nolayout"), QByteArrayLiteral("true"));
    // No domain attribute: the cookie is the service host's alone, not its subdomains'.
    cookie.setPath(QStringLiteral("/"));
    cookie.setSecure(true);
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(cookieLifetimeSeconds));
    profile()->cookieStore()->setCookie(cookie, origin);
}

void WebView::load()
{
    m_firstLoadPending = false;
    // While the line shows, it stays until this load ends; a second press meanwhile does nothing. The
    // keyboard waits on the line meanwhile (a disabled button would hand it to the next widget).
    if (m_retry->hasFocus())
        m_failure->setFocus();
    m_retry->setEnabled(false);
    QWebEngineHttpRequest request(m_url);
    // Cached data may be used only after the server confirms it is current.
    request.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=0"));
    m_view->load(request);
    // A load that has not finished in time is stopped and counts as failed. Any finished load moves the
    // generation on, so a later navigation is never stopped by this one's timer.
    const quint64 generation = ++m_loadGeneration;
    Scheduler::current().after(std::chrono::milliseconds(loadTimeoutMs), m_view, [this, generation] {
        if (m_view && m_loadGeneration == generation) {
            m_view->stop();
            showLoadFailure(true);
        }
    });
}

void WebView::watchForWheel(QObject *child)
{
    if (child->isWidgetType())
        child->installEventFilter(this);
}

bool WebView::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as plain objects: the view may be half destroyed when its last events arrive.
    QObject *view = m_viewObject;
    if (view && watched == view && event->type() == QEvent::ChildAdded) {
        watchForWheel(static_cast<QChildEvent *>(event)->child());
    } else if (!m_allowScroll && event->type() == QEvent::Wheel && view && watched->parent() == view) {
        // The page never scrolls itself: the enclosing view gets the wheel instead.
        handWheelToParent(*static_cast<QWheelEvent *>(event));
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void WebView::handWheelToParent(const QWheelEvent &event)
{
    // Up the ancestors until one takes it, as Qt itself passes on an ignored wheel event.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        QWheelEvent forwarded(w->mapFromGlobal(event.globalPosition()), event.globalPosition(),
                              event.pixelDelta(), event.angleDelta(), event.buttons(), event.modifiers(),
                              event.phase(), event.inverted(), Qt::MouseEventNotSynthesized,
                              event.pointingDevice());
        QCoreApplication::sendEvent(w, &forwarded);
        if (forwarded.isAccepted() || w->isWindow())
            break;
    }
}
