#pragma once

#include "campus/EmbeddedPage.h"

#include <QWidget>

class WebView;

// The help page: the introduction of the documentation site, embedded. Links to any other host, and
// every "zarnapp" address, do nothing.
class HelpView : public QWidget {
    Q_OBJECT
public:
    explicit HelpView(QWidget *parent = nullptr);

    // https://<docs host>/intro.html?section=앱 (UTF-8, percent-encoded), scrolling, only the docs host.
    static EmbeddedPage page();

    WebView *webView() const { return m_webView; }

private:
    WebView *m_webView = nullptr;
};
