/*
 * Defers the embedded web content until the widget is first shown. showEvent builds, once, either
 * the plugin's embedded page or a plain-text label. It adds that child to the empty layout set up
 * in the constructor. reload passes whatever was made to reloadEmbeddedPage.
 */
#include "app/LazyWebPage.h"

#include "app/WebModule.h"
#include "web/WebPlugin.h"

#include <QLabel>
#include <QVBoxLayout>

LazyWebPage::LazyWebPage(EmbeddedPage page, QWidget *parent) : QWidget(parent), m_page(std::move(page))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void LazyWebPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_made)
        return;
    // Set before building, so later show events, such as after hiding and showing again, never
    // make a second child.
    m_made = true;
    if (WebPlugin *web = WebModule::plugin()) {
        m_content = web->makeEmbeddedPage(m_page, this);
    } else {
        auto *label = new QLabel(WebModule::unavailableText(), this);
        label->setObjectName(QStringLiteral("webUnavailable"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        m_content = label;
    }
    layout()->addWidget(m_content);
    // Shown explicitly because the child joins a parent that is already visible.
    m_content->show();
}

void LazyWebPage::reload()
{
    reloadEmbeddedPage(m_content);
}
