#pragma once

#include "app/DeferredIconStyle.h"

// Fusion, which draws everything from the palette, with the frames of unchecked check boxes and radio
// buttons in the secondary text colour: Fusion derives them from the window colour, which leaves them
// all but invisible on a dark window and faint on a light one.
// The keyboard's focus is drawn as a solid ring in a colour that stands out (3:1) from the window, the
// fields and the buttons: Fusion's own marks (a half-transparent frame, a darker highlight) are lost on
// a dark window, and it marks no scroll area at all (see FocusRing).
class SchemeStyle : public DeferredIconStyle {
    Q_OBJECT
public:
    SchemeStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    using DeferredIconStyle::polish;
    using DeferredIconStyle::unpolish;

    // The highlight colour, moved towards the text colour until it keeps 3:1 against Window, Base and Button.
    static QColor focusColour(const QPalette &palette);
};
