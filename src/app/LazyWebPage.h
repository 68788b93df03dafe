#pragma once

#include "platform/EmbeddedPage.h"

#include <QPointer>
#include <QWidget>

// Stands where a page's embedded web content goes. The first time it is shown it loads the web library
// and puts the live web view in its place, or, when the library cannot be loaded, a line saying so.
// Every page embedding web content gets one, so finding these under a page finds all its web content.
class LazyWebPage : public QWidget {
    Q_OBJECT
public:
    explicit LazyWebPage(EmbeddedPage page, QWidget *parent = nullptr);

    const EmbeddedPage &page() const { return m_page; }
    // The web view or the error line; null until first shown.
    QWidget *content() const { return m_content; }

public Q_SLOTS:
    // Loads the page again (reloadEmbeddedPage); nothing before it is first shown, when its first load
    // is still to come.
    void reload();

protected:
    void showEvent(QShowEvent *event) override;

private:
    EmbeddedPage m_page;
    QPointer<QWidget> m_content;
    bool m_made = false;
};
