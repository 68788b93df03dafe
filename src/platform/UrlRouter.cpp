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

bool UrlRouter::open(const QString &link)
{
    const std::optional<AppLink> parts = AppLink::parse(link);
    if (!parts)
        return false;
    const QString scheme = parts->normalizedScheme();
    if (scheme == u"zarnapp") {
        if (!m_appLinkHandler)
            return false;
        m_appLinkHandler(link);
        return true;
    }
    if (scheme == u"http" || scheme == u"https") {
        // The browser gets what QUrl makes of it; a web address without a host has nowhere to go.
        const QUrl url(link.trimmed());
        if (!url.isValid() || url.scheme() != scheme || url.host().isEmpty() || !parts->host
            || parts->host->isEmpty())
            return false;
        if (m_browserOpener && m_browserOpener(url))
            return true;
        Q_EMIT browserUnavailable(url);
        return false;
    }
    return false;
}
