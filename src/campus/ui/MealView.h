#pragma once

#include "platform/EmbeddedPage.h"

#include <QWidget>

// The sidebar's meal page: the service's own meal page "/meal", embedded. It does not use MealService.
class MealView : public QWidget {
    Q_OBJECT
public:
    // `makeWebView` builds the embedded web view; without one the page stays empty.
    explicit MealView(const EmbeddedPageFactory &makeWebView = {}, QWidget *parent = nullptr);

    // What the page embeds: https://<service host>/meal, scrolling, every host allowed, navigation ignored.
    static EmbeddedPage page();

    // The embedded web view; null without a factory.
    QWidget *webView() const { return m_webView; }

private:
    QWidget *m_webView = nullptr;
};
