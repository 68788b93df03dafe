#pragma once

#include "outrequest/OutRequestStatusLabel.h"

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>

// The out-request screens' symbol drawings (":/out/<name>.svg"), drawn in one colour of the current
// palette so that they read in light and dark themes alike.
class OutSymbols {
public:
    OutSymbols() = delete;

    static QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString &name, const QColor &color);
    // The palette's text colour, or the label's red, green or purple.
    static QColor color(OutStatusLabel::Color color, const QPalette &palette);
    // The red of destructive buttons, in the shade that reads on `palette`.
    static QColor red(const QPalette &palette);
    static QColor secondary(const QPalette &palette);
};
