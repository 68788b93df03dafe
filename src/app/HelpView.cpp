/*
 * Builds the help widget: a margin-free vertical layout holding one embedded web view, made from
 * the page that page() describes. That page is the documentation host's introduction with a fixed
 * section query, scrolling on, and navigation kept to that same host.
 */
#include "app/HelpView.h"

#include "app/WebModule.h"
#include "client/BuildConfig.h"

#include <QUrlQuery>
#include <QVBoxLayout>

HelpView::HelpView(const EmbeddedPageFactory &makeWebView, QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("도움말"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // An empty factory falls back to the web module's; a null view leaves the layout empty instead
    // of adding a null widget.
    m_webView = (makeWebView ? makeWebView : WebModule::pageFactory())(page(), this);
    if (m_webView)
        layout->addWidget(m_webView);
}

EmbeddedPage HelpView::page()
{
    const QString docsHost = BuildConfig::current().docsHost;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // The configured host may carry a port (a local stand-in site).
    url.setAuthority(docsHost);
    url.setPath(QStringLiteral("/intro.html"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("section"), QStringLiteral("앱"));
    url.setQuery(query);

    EmbeddedPage page;
    page.url = url;
    // Navigations reach a handler that does nothing with them.
    page.onNavigation = [](const QUrl &) {};
    page.allowScroll = true;
    // The allowed list holds exactly the host string used in the URL, port included.
    page.allowedDomain = QStringList{docsHost};
    return page;
}
