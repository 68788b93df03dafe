#pragma once

#include "platform/EmbeddedPage.h"

#include <QWidget>

// The help page: the introduction of the documentation site, embedded. Links to any other host, and
// every "zarnapp" address, do nothing.
class HelpView : public QWidget {
    Q_OBJECT
public:
    // `makeWebView` builds the embedded web view; the web library's (WebModule) when empty.
    explicit HelpView(const EmbeddedPageFactory &makeWebView = {}, QWidget *parent = nullptr);

    // https://<docs host>/intro.html?section=앱 (UTF-8, percent-encoded), scrolling, only the docs host.
    static EmbeddedPage page();

    QWidget *webView() const { return m_webView; }

private:
    QWidget *m_webView = nullptr;
};
