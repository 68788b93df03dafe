#pragma once

#include <QMetaObject>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

// What a page asks of the embedded web view: the address to show and its navigation rules. The web view
// itself lives with the window (it needs the web engine), so pages receive a factory that makes it.
struct EmbeddedPage {
    QUrl url;
    // Told of every address the page tries to open, before the web view decides on it.
    std::function<void(const QUrl &)> onNavigation;
    bool allowScroll = true;
    // When present, only these hosts may be opened; absent allows every host.
    std::optional<QStringList> allowedDomain;
    // Told the height the page's document takes (in the window's units, whatever the view's own height)
    // when it loads and whenever its size may have changed, so that a page that does not scroll can be
    // given all of it.
    std::function<void(double height)> onContentHeight;
};

// Makes the live web view for a page, as a child of `parent`.
using EmbeddedPageFactory = std::function<QWidget *(const EmbeddedPage &page, QWidget *parent)>;

// Loads the page again at its address: what the window's refresh and a page's own refresh do for the
// embedded web content, also after a failed load. Calls the widget's "reload()" slot, the one way into a
// web view that lives in the separately loaded web library; a widget without one is left alone.
inline void reloadEmbeddedPage(QWidget *page)
{
    if (page && page->metaObject()->indexOfSlot("reload()") >= 0)
        QMetaObject::invokeMethod(page, "reload");
}
