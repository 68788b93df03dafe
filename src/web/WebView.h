#pragma once

#include "platform/EmbeddedPage.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;
class QWebEngineProfile;
class QWebEngineView;

// One web page of the school's service embedded in a page of the window. The web engine view is made
// the first time the widget is shown, never before, and every embedded page shares one persistent
// browser profile. Before the first load the profile gets the cookie "nolayout" = "true" for the
// service's host, which tells the service to leave out its own page frame.
//
// Navigation policy: `onNavigation` hears of every address the page tries to open, then the address is
// refused when it names a host outside `allowedDomain` (when given) or when its text contains
// "zarnapp" in any way. A refused navigation leaves the current page in place and reports nothing.
//
// A page that cannot be loaded (the service unreachable, an answer cut off or failing, no answer in
// time) shows a short Korean line of ours with a "다시 시도" button in place of the engine's own error
// page; reload() does what the button does.
class WebView : public QWidget {
    Q_OBJECT
public:
    using NavigationHandler = std::function<void(const QUrl &)>;

    explicit WebView(const EmbeddedPage &page, QWidget *parent = nullptr);
    WebView(QUrl url, NavigationHandler onNavigation, bool allowScroll,
            std::optional<QStringList> allowedDomain, QWidget *parent = nullptr);
    ~WebView() override;

    QUrl url() const { return m_url; }
    // A request to show `url`: it is loaded once for this call, also when it is the address already
    // requested (that is how an embedding page brings the page back after the user followed a link).
    // The view never reloads by itself when the page moves elsewhere (a redirect, a link).
    void setUrl(const QUrl &url);

    // Whether the last load failed, so the failure line shows instead of the page.
    bool loadFailed() const { return m_loadFailed; }

    bool allowScroll() const { return m_allowScroll; }
    const std::optional<QStringList> &allowedDomain() const { return m_allowedDomain; }

    // The navigation-policy decision for one address the page tries to open: tells `onNavigation`
    // (unless the address is empty), then answers whether it may load.
    bool acceptsNavigation(const QUrl &address) const;

    // The live web engine view; null until the widget is first shown.
    QWebEngineView *view() const;

    // The one persistent profile of the process, shared by every embedded page (made on first use).
    static QWebEngineProfile *profile();
    // Drops the profile's HTTP cache (disk and memory). Cookies and other site data stay.
    static void clearWebData();

    // How long one requested load may take before it is stopped.
    static constexpr int loadTimeoutMs = 60'000;

    static QString loadFailureText() { return QStringLiteral("페이지를 불러오지 못했습니다."); }
    static QString retryText() { return QStringLiteral("다시 시도"); }

public Q_SLOTS:
    // Loads `url` again, wherever the page has gone since; nothing before the view is first shown (its
    // first load is on its way then). The window's refresh and the embedding page's own refresh call it.
    void reload();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeLiveView();
    void setEmbeddingCookie();
    void load();
    void watchForWheel(QObject *child);
    void handWheelToParent(const QWheelEvent &event);
    void showLoadFailure(bool failed);

    QUrl m_url;
    NavigationHandler m_onNavigation;
    std::function<void(double height)> m_onContentHeight;
    bool m_allowScroll = true;
    std::optional<QStringList> m_allowedDomain;
    QPointer<QWebEngineView> m_view;
    QPointer<QObject> m_viewObject; // the same view, for event filtering without a downcast
    QWidget *m_failure = nullptr; // the failure line and its retry button
    QPushButton *m_retry = nullptr;
    bool m_loadFailed = false;
    quint64 m_loadGeneration = 0;
    bool m_firstLoadPending = false;
};
