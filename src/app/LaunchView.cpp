/*
 * Drives the splash screen's one animation. Half a second after construction, a 300 ms ease-out
 * moves the logo and text offsets and fades the text in. Every property setter repaints, so
 * paintEvent draws the brand mark at whatever values are current. A second 300 ms timer then
 * forces the end values and, half a second later, emits animationFinished.
 */
#include "app/LaunchView.h"

#include "app/BrandMark.h"
#include "app/EaseOut.h"

#include "platform/Scheduler.h"

#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

using namespace std::chrono_literals;

LaunchView::LaunchView(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(BrandMark::schoolName());
    Scheduler::current().after(500ms, this, [this] { animate(); });
}

void LaunchView::animate()
{
    m_animation = startEaseOut(this, 300, {{"logoOffset", -95}, {"textOffset", -15}, {"textOpacity", 1}});

    // The steps after the animation follow its logical end, not the drawing of its last frame.
    Scheduler::current().after(300ms, this, [this] {
        // The group may already be gone; the QPointer then reads null and stop is skipped.
        if (m_animation)
            m_animation->stop();
        // Writing the end values directly makes the last frame exact even when the animation
        // stopped short of them.
        setLogoOffset(-95);
        setTextOffset(-15);
        setTextOpacity(1);
        Scheduler::current().after(500ms, this, [this] { Q_EMIT animationFinished(); });
    });
}

void LaunchView::setLogoOffset(qreal offset)
{
    m_logoOffset = offset;
    update();
}

void LaunchView::setTextOffset(qreal offset)
{
    m_textOffset = offset;
    update();
}

void LaunchView::setTextOpacity(qreal opacity)
{
    m_textOpacity = opacity;
    update();
}

void LaunchView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    BrandMark::paint(painter, *this, QRectF(rect()).center(), m_logoOffset, m_textOffset, 0, m_textOpacity);
}
