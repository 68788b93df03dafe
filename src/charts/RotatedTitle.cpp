/*
 * Draws a string turned a quarter-turn counter-clockwise, sized to its text: one line height wide
 * and the text's advance tall, each plus padding. setCentre stores a wanted vertical midpoint and
 * repaints only when it changes; textRect clamps that midpoint so the text stays inside, and
 * paintEvent rotates the painter about that rect's centre.
 */
#include "charts/RotatedTitle.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
constexpr int padding = 2;
}

RotatedTitle::RotatedTitle(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void RotatedTitle::setCentre(std::optional<qreal> y)
{
    if (m_centre == y)
        return;
    m_centre = y;
    update();
}

QSize RotatedTitle::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.height())) + 2 * padding,
                 int(std::ceil(metrics.horizontalAdvance(m_text))) + 2 * padding);
}

QRectF RotatedTitle::textRect() const
{
    const QFontMetricsF metrics(font());
    const qreal length = metrics.horizontalAdvance(m_text);
    // The middle of the text goes to the centre asked for, moved so the whole text stays inside.
    const qreal half = length / 2 + padding;
    // std::clamp needs its low bound not above its high one; the max keeps that when the widget is
    // shorter than the text, which then starts at the top. With height 100 and half 22, a centre
    // of 90 becomes 78.
    const qreal centre = std::clamp(m_centre.value_or(height() / 2.0), half, std::max(half, height() - half));
    return QRectF(width() / 2.0 - metrics.height() / 2, centre - length / 2, metrics.height(), length);
}

void RotatedTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRectF upright = textRect();
    painter.translate(upright.center());
    // The upright rect is tall and narrow, so the drawing rect swaps its width and height.
    painter.rotate(-90);
    painter.drawText(QRectF(-upright.height() / 2, -upright.width() / 2, upright.height(), upright.width()),
                     Qt::AlignCenter | Qt::TextDontClip, m_text);
}
