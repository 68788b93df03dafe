/*
 * Builds the meal page as a margin-free layout holding the web view the factory makes for page(),
 * or nothing when there is no factory or it returns null.
 */
#include "campus/ui/MealView.h"

#include "client/BuildConfig.h"

#include <QVBoxLayout>

MealView::MealView(const EmbeddedPageFactory &makeWebView, QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("급식"));
    setMinimumWidth(300);

    auto *layout = new QVBoxLayout(this);
    // Zero margins let the embedded view fill the page.
    layout->setContentsMargins(0, 0, 0, 0);
    if (makeWebView) {
        m_webView = makeWebView(page(), this);
        if (m_webView)
            layout->addWidget(m_webView);
    }
}

EmbeddedPage MealView::page()
{
    EmbeddedPage page;
    page.url = QUrl(QStringLiteral("https://") + BuildConfig::current().serviceHost + QStringLiteral("/meal"));
    page.onNavigation = [](const QUrl &) {};
    page.allowScroll = true;
    return page;
}
