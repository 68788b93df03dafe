#include "app/BrandMark.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

void BrandMark::paintLogo(QPainter &painter, const QRectF &target)
{
    static QSvgRenderer renderer(QStringLiteral(":/images/LogoIcon.svg"));
    renderer.render(&painter, target);
}

namespace {

QFont titleFont(const QWidget &widget)
{
    QFont title = widget.font();
    title.setPixelSize(28);
    title.setBold(true);
    return title;
}

// The name begins just right of the centre line, vertically centred on the logo's line.
QPointF titleOrigin(const QFontMetricsF &metrics, QPointF centre, qreal titleX, qreal y)
{
    return QPointF(centre.x() + titleX + 4, centre.y() + y + (metrics.ascent() - metrics.descent()) / 2);
}

} // namespace

QRectF BrandMark::titleRect(const QWidget &widget, QPointF centre, qreal titleX, qreal y)
{
    const QFontMetricsF metrics(titleFont(widget));
    const QPointF origin = titleOrigin(metrics, centre, titleX, y);
    return QRectF(origin.x(), origin.y() - metrics.ascent(), metrics.horizontalAdvance(schoolName()),
                  metrics.height());
}

void BrandMark::paint(QPainter &painter, const QWidget &widget, QPointF centre, qreal logoX, qreal titleX,
                      qreal y, qreal titleOpacity)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF logoCentre = centre + QPointF(logoX, y);
    paintLogo(painter,
              QRectF(logoCentre - QPointF(logoSize / 2.0, logoSize / 2.0), QSizeF(logoSize, logoSize)));
    // The launch screen's first frames show the logo alone: an invisible name would still load the bold
    // face and shape the text before the window's first frame.
    if (titleOpacity <= 0) {
        painter.restore();
        return;
    }

    const QFont title = titleFont(widget);
    const QPointF origin = titleOrigin(QFontMetricsF(title), centre, titleX, y);
    painter.setFont(title);
    painter.setOpacity(titleOpacity);
    painter.setPen(widget.palette().color(QPalette::WindowText));
    painter.drawText(origin, schoolName());
    painter.restore();
}
