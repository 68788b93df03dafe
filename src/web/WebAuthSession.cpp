#include "web/WebAuthSession.h"

#include "web/EngineTrust.h"
#include "web/ExtraCaVerifier.h"
#include "web/WebConsole.h"
#include "platform/WebAuthError.h"

#include <QAction>
#include <QCoroSignal>
#include <QDialog>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <functional>
#include <optional>

namespace {

bool isCallback(const QUrl &url, const QString &callbackScheme)
{
    return url.scheme().compare(callbackScheme, Qt::CaseInsensitive) == 0;
}

// The page may reach the callback in ways the navigation hook never hears of (a redirect answering a
// form, a script navigation), so the attempt's own profile also watches the engine's requests. A frame
// inside the page cannot answer for the page, and nothing but a navigation of the page itself counts.
class CallbackInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    CallbackInterceptor(QString callbackScheme, std::function<void(const QUrl &)> onCallback)
        : m_callbackScheme(std::move(callbackScheme)), m_onCallback(std::move(onCallback))
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!isCallback(info.requestUrl(), m_callbackScheme))
            return;
        info.block(true);
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            m_onCallback(info.requestUrl());
    }

private:
    QString m_callbackScheme;
    std::function<void(const QUrl &)> m_onCallback;
};

// The scheme's handler on the attempt's profile: the engine loads nothing from it. Whatever reaches it
// has passed the interceptor, which already took the callback or refused the request.
class CallbackSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

// Catches the navigation to the callback scheme before the engine tries to load it, where the engine
// asks (a link, the first address).
class AuthPage : public QWebEnginePage {
public:
    AuthPage(QWebEngineProfile *profile, QString callbackScheme, std::function<void(const QUrl &)> onCallback)
        : QWebEnginePage(profile), m_callbackScheme(std::move(callbackScheme)),
          m_onCallback(std::move(onCallback))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (!isCallback(url, m_callbackScheme))
            return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
        // A frame inside the page cannot answer for the page itself.
        if (isMainFrame)
            m_onCallback(url);
        return false;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int,
                                  const QString &) override
    {
        WebConsole::print(level, message);
    }

private:
    QString m_callbackScheme;
    std::function<void(const QUrl &)> m_onCallback;
};

// One attempt's window. The profile is the attempt's own, so no cookie or callback outlives it; the
// view and the page go before the profile, as the engine requires.
class AuthDialog : public QDialog {
public:
    AuthDialog(const QString &callbackScheme, const QList<QSslCertificate> &extraCa,
               std::function<void(const QUrl &)> onCallback, QWidget *parent)
        : QDialog(parent), m_profile(new QWebEngineProfile), m_interceptor(callbackScheme, onCallback),
          m_page(new AuthPage(m_profile, callbackScheme, onCallback)), m_view(new QWebEngineView)
    {
        m_profile->setUrlRequestInterceptor(&m_interceptor);
        m_profile->installUrlSchemeHandler(callbackScheme.toLatin1(), &m_schemeHandler);
        // Nothing of another scheme goes to the desktop from here.
        m_page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        setAttribute(Qt::WA_DeleteOnClose);
        resize(480, 640);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
        m_view->setPage(m_page);
        connect(m_page, &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
        // Escape cancels as closing the window does, also while the page has the keyboard (the engine
        // keeps the key from the dialog's own handling).
        auto *cancel = new QAction(this);
        cancel->setShortcut(QKeySequence(Qt::Key_Escape));
        cancel->setShortcutContext(Qt::WindowShortcut);
        connect(cancel, &QAction::triggered, this, &QDialog::reject);
        addAction(cancel);
        connect(m_page, &QWebEnginePage::certificateError, this,
                [verifier = ExtraCaVerifier(extraCa)](const QWebEngineCertificateError &error) {
                    verifier.decide(error);
                });
    }

    ~AuthDialog() override
    {
        delete m_view;
        delete m_page;
        delete m_profile;
    }

    void load(const QUrl &address) { m_page->load(address); }

private:
    QWebEngineProfile *m_profile;
    CallbackInterceptor m_interceptor;
    CallbackSchemeHandler m_schemeHandler;
    AuthPage *m_page;
    QWebEngineView *m_view;
};

} // namespace

// Lives in the awaiting coroutine's frame, so the wait ends even when the dialog is already gone.
class WebAuthAttempt : public QObject {
    Q_OBJECT
public:
    void finish(std::optional<QUrl> callback)
    {
        if (m_done)
            return;
        m_done = true;
        m_callback = std::move(callback);
        Q_EMIT finished();
    }

    bool isDone() const { return m_done; }
    const std::optional<QUrl> &callback() const { return m_callback; }

Q_SIGNALS:
    void finished();

private:
    bool m_done = false;
    std::optional<QUrl> m_callback;
};

WebAuthSession::WebAuthSession(QObject *parent) : QObject(parent) {}

WebAuthSession::~WebAuthSession()
{
    // The attempt under way ends as cancelled.
    delete m_dialog.data();
}

void WebAuthSession::registerUrlScheme(const QByteArray &scheme)
{
    QWebEngineUrlScheme urlScheme(scheme);
    urlScheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(urlScheme);
}

QCoro::Task<QUrl> WebAuthSession::authenticate(QUrl address, QString callbackScheme, QWidget *parent)
{
    if (!address.isValid() ||
        (address.scheme() != QStringLiteral("https") && address.scheme() != QStringLiteral("http")))
        throw WebAuthError(WebAuthError::Reason::InvalidAddress);
    delete m_dialog.data();
    // Before the attempt's profile exists: the engine then accepts the extra authorities' chains itself.
    EngineTrust::trustAuthorities(m_extraCa);

    WebAuthAttempt attempt;
    QPointer<WebAuthAttempt> guard(&attempt);
    auto *dialog = new AuthDialog(
        callbackScheme, m_extraCa,
        [guard](const QUrl &url) {
            if (guard)
                guard->finish(url);
        },
        parent);
    m_dialog = dialog;
    connect(dialog, &QDialog::finished, &attempt, [&attempt] { attempt.finish(std::nullopt); });
    connect(dialog, &QObject::destroyed, &attempt, [&attempt] { attempt.finish(std::nullopt); });
    dialog->load(address);
    dialog->open();

    QPointer<QDialog> open(dialog);
    if (!attempt.isDone())
        co_await qCoro(&attempt, &WebAuthAttempt::finished);
    // The callback is caught inside the engine's navigation handling; close the page only now.
    if (open)
        open->accept();
    if (!attempt.callback())
        throw WebAuthError(WebAuthError::Reason::Cancelled);
    co_return *attempt.callback();
}

#include "WebAuthSession.moc"
