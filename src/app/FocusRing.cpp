/*
 * Draws a scroll area's focus frame from a child widget laid on top of it. A filter on the area
 * re-checks geometry and visibility on focus and resize changes, and paintEvent asks the style for
 * its focus rectangle, set up from the area's state.
 */
#include "app/FocusRing.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

FocusRing::FocusRing(QAbstractScrollArea *area) : QWidget(area), m_area(area)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // The area's FocusIn, FocusOut and Resize events drive follow through this filter.
    area->installEventFilter(this);
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Resize:
        follow();
        break;
    default:
        break;
    }
    // The base call returns false, so every event still reaches the area.
    return QWidget::eventFilter(watched, event);
}

void FocusRing::follow()
{
    // Qt sets WA_KeyboardFocusChange on the window once focus has moved by keyboard, so a mouse
    // click into the area leaves the ring hidden.
    const bool shown = m_area->hasFocus() && m_area->window()->testAttribute(Qt::WA_KeyboardFocusChange);
    if (shown) {
        setGeometry(m_area->rect());
        // Above the viewport and the scroll bars, whichever came last.
        raise();
    }
    setVisible(shown);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QStyleOptionFocusRect option;
    // initFrom copies the area's state, palette and direction, so the frame matches the area's own
    // look.
    option.initFrom(m_area);
    option.rect = rect();
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}
