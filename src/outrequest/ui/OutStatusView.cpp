/*
 * Shows a status label as a symbol pixmap beside a plain-text title, both drawn in the label's
 * colour from the current palette. setLabel stores the label and calls redraw, which rebuilds the
 * pixmap, the text and the title's palette. Because the colour comes from the palette, redraw runs
 * again whenever the palette changes.
 */
#include "outrequest/ui/OutStatusView.h"

#include "outrequest/ui/OutSymbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

OutStatusView::OutStatusView(QWidget *parent)
    : QWidget(parent)
    , m_symbol(new QLabel(this))
    , m_title(new QLabel(this))
{
    setObjectName(QStringLiteral("statusLabel"));
    // Plain text keeps a title containing markup from being rendered as rich text.
    m_title->setTextFormat(Qt::PlainText);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_symbol);
    row->addWidget(m_title);
}

void OutStatusView::setLabel(const OutStatusLabel &label)
{
    m_label = label;
    redraw();
}

QString OutStatusView::text() const
{
    return m_title->text();
}

void OutStatusView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A theme switch changes the palette-derived colour, so the symbol and title are recoloured.
    if (event->type() == QEvent::PaletteChange)
        redraw();
}

void OutStatusView::redraw()
{
    const QColor color = OutSymbols::color(m_label.color, palette());
    // The symbol is as tall as one line of the widget's font, so it matches the title.
    const int side = fontMetrics().height();
    m_symbol->setPixmap(OutSymbols::pixmap(m_label.symbol, color, side, devicePixelRatioF()));
    m_title->setText(m_label.title);
    // The symbol says what the title says, for whoever cannot see it.
    m_symbol->setAccessibleName(m_label.title);
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, color);
    m_title->setPalette(p);
}
