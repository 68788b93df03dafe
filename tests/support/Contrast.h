#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

// Text contrast as the accessibility guidelines define it: (L1 + 0.05) / (L2 + 0.05) of the relative
// luminances, from 1 (none) to 21 (black on white).
inline double relativeLuminance(const QColor &colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

inline double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour a widget's text is drawn in: its palette's foreground role (active group).
inline QColor foregroundOf(const QWidget *widget)
{
    return widget->palette().color(QPalette::Active, widget->foregroundRole());
}

// The colour behind a widget: the nearest widget (itself included) that fills its background, with the
// role it fills with; the window's Window colour when none does.
inline QColor backgroundBehind(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(QPalette::Active, w->backgroundRole());
    }
    return widget->palette().color(QPalette::Active, QPalette::Window);
}
