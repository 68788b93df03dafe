#include "web/WebLibrary.h"

#include "web/WebAuthSession.h"
#include "web/WebView.h"

#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGRendererInterface>

WebLibrary::WebLibrary()
{
    // Qt 6.4 WebEngine started late (loaded as a plugin, so without AA_ShareOpenGLContexts set before the
    // QApplication) crashes in QOpenGLContext::format() while writing its own start-up log line. With
    // that log category off it starts and renders with software compositing. Fixed upstream in Qt 6.5.
    // This replaces earlier rules set through this function; QT_LOGGING_RULES still applies on top.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    // The engine composites in software here (no shared OpenGL context), and its views draw with Qt Quick's
    // software renderer too: a view drawn through OpenGL would make the window it joins switch to an
    // OpenGL surface, which the window system sees as the window destroyed and made again (unmapped and
    // mapped: a flicker, its stacking and focus lost). Before the first view exists.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Custom schemes must be known before the engine makes its first profile, which only this library
    // does, and only after it is loaded.
    WebAuthSession::registerUrlScheme(QByteArrayLiteral("zarnapp"));
}

void WebLibrary::start(const BuildConfig &config)
{
    BuildConfig::install(config);
}

QWidget *WebLibrary::makeEmbeddedPage(const EmbeddedPage &page, QWidget *parent)
{
    return new WebView(page, parent);
}

std::unique_ptr<WebAuthenticator> WebLibrary::makeAuthenticator(const QList<QSslCertificate> &extraCa)
{
    auto session = std::make_unique<WebAuthSession>();
    session->setExtraCaCertificates(extraCa);
    return session;
}

void WebLibrary::clearWebData()
{
    WebView::clearWebData();
}
