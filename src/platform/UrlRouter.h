#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

// Every link the app opens goes through here:
// - "zarnapp" links (any case of the scheme) go to the app's own link handler, in-process and
//   synchronously, as the exact text (never through QUrl, which would fold the host's case);
// - http and https links with a host go to the desktop's browser;
// - every other scheme (file:, javascript:, mailto:, …) and every text that is no link is refused.
// open() says whether the link was handed on; a refused link opens nothing and leaves no trace. route()
// also tells a refused link from a web link that no browser took, which browserUnavailable has reported.
class UrlRouter : public QObject {
    Q_OBJECT
public:
    using AppLinkHandler = std::function<void(const QString &link)>;
    using BrowserOpener = std::function<bool(const QUrl &url)>;

    static UrlRouter &shared();

    // The opener defaults to QDesktopServices::openUrl.
    explicit UrlRouter(QObject *parent = nullptr);

    // Set by the window that interprets app links; without one, app links are refused.
    void setAppLinkHandler(AppLinkHandler handler) { m_appLinkHandler = std::move(handler); }
    void setBrowserOpener(BrowserOpener opener) { m_browserOpener = std::move(opener); }

    enum class Outcome {
        Opened,    // handed to the app's link handler or to a browser
        Refused,   // no link, a scheme we do not open, or no app link handler
        NoBrowser, // a fine web link that no browser took: browserUnavailable has said so
    };
    Outcome route(const QString &link);
    bool open(const QString &link) { return route(link) == Outcome::Opened; }
Q_SIGNALS:
    // A web link was fine but no browser could be started for it: the window tells the user.
    void browserUnavailable(const QUrl &url);

public:
    // For web addresses already held as QUrl; app links should be passed as text.
    bool open(const QUrl &url) { return open(url.toString(QUrl::FullyEncoded)); }

private:
    AppLinkHandler m_appLinkHandler;
    BrowserOpener m_browserOpener;
};
