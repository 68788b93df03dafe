#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// The colours that carry a meaning (destructive red, positive green, ...), each in a shade that keeps
// 4.5:1 against the window, base and button colours of a light or a dark palette.
namespace SystemColour {

enum class Hue { Red, Green, Yellow, Blue, Purple };

bool isDark(const QPalette &palette);
// `hue` in the shade that reads on `palette`.
QColor of(Hue hue, const QPalette &palette);
// The text colour for a label on `fill`: white, or black where white would not read (the light shades).
QColor textOn(const QColor &fill);
// Keeps `role` of `widget` in `hue` while it is enabled, now and after every change of colour scheme; the
// other roles, and the role while disabled, follow the widget's parent as before.
void tint(QWidget *widget, QPalette::ColorRole role, Hue hue);

} // namespace SystemColour
