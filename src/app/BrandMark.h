#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// The school's logo and name, drawn the same way by the launch view and the sign-in screen so that
// they keep their place when one screen gives way to the other.
class BrandMark {
public:
    static QString schoolName() { return QStringLiteral("자른고등학교"); }
    static constexpr int logoSize = 112;

    // The "LogoIcon" drawing scaled into `target`.
    static void paintLogo(QPainter &painter, const QRectF &target);

    // Where `paint` sets the name, for the same `centre`, `titleX` and `y`.
    static QRectF titleRect(const QWidget &widget, QPointF centre, qreal titleX, qreal y);

    // Draws, around `centre`, the logo moved by (logoX, y) and the bold name starting `titleX` from
    // the centre (moved by y too), with the name at `titleOpacity`. Colours and font follow `widget`.
    static void paint(QPainter &painter, const QWidget &widget, QPointF centre, qreal logoX, qreal titleX,
                      qreal y, qreal titleOpacity);
};
