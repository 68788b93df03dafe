/*
 * Sends a link where it can be opened: zarnapp links to the handler the app installs, web links to
 * the browser, and refuses the rest.
 */
#include "platform/UrlRouter.h"

#include "platform/AppLink.h"

#include <QDesktopServices>

UrlRouter &UrlRouter::shared()
{
    static UrlRouter *router = new UrlRouter;
    return *router;
}

UrlRouter::UrlRouter(QObject *parent)
    : QObject(parent)
    , m_browserOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

UrlRouter::Outcome UrlRouter::route(const QString &link)
{
    const std::optional<AppLink> parts = AppLink::parse(link);
    if (!parts)
        return Outcome::Refused;
    const QString scheme = parts->normalizedScheme();
    if (scheme == u"zarnapp") {
        // Without a handler, an app link is refused rather than reported as opened.
        if (!m_appLinkHandler)
            return Outcome::Refused;
        m_appLinkHandler(link);
        return Outcome::Opened;
    }
    if (scheme == u"http" || scheme == u"https") {
        // The browser gets what QUrl makes of it; a web address without a host has nowhere to go.
        const QUrl url(link.trimmed());
        if (!url.isValid() || url.scheme() != scheme || url.host().isEmpty() || !parts->host
            || parts->host->isEmpty())
            return Outcome::Refused;
        if (m_browserOpener && m_browserOpener(url))
            return Outcome::Opened;
        Q_EMIT browserUnavailable(url);
        return Outcome::NoBrowser;
    }
    return Outcome::Refused;
}
