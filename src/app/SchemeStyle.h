#pragma once

#include "app/DeferredIconStyle.h"

// Fusion, which draws everything from the palette, with the frames of unchecked check boxes and radio
// buttons in the secondary text colour: Fusion derives them from the window colour, which leaves them
// all but invisible on a dark window and faint on a light one.
class SchemeStyle : public DeferredIconStyle {
    Q_OBJECT
public:
    SchemeStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};
