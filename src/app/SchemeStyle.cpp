#include "app/SchemeStyle.h"

#include "app/ColourScheme.h"
#include "app/FocusRing.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <memory>

namespace {

// A ring two pixels wide along the inside of `rect`.
void drawRing(QPainter *painter, const QRect &rect, const QColor &colour)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(colour, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 2, 2);
    painter->restore();
}

} // namespace

SchemeStyle::SchemeStyle() : DeferredIconStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QColor SchemeStyle::focusColour(const QPalette &palette)
{
    // A little over 3:1, so that rounding and antialiased edges stay at it.
    constexpr double Wanted = 3.1;
    const QColor start = palette.color(QPalette::Highlight).toRgb();
    const QColor target = palette.color(QPalette::Text).toRgb();
    const QColor grounds[] = {palette.color(QPalette::Window), palette.color(QPalette::Base),
                              palette.color(QPalette::Button)};
    for (int step = 0; step <= 20; ++step) {
        const float t = float(step) / 20.0f;
        const QColor c = QColor::fromRgbF(start.redF() + (target.redF() - start.redF()) * t,
                                          start.greenF() + (target.greenF() - start.greenF()) * t,
                                          start.blueF() + (target.blueF() - start.blueF()) * t);
        if (std::all_of(std::begin(grounds), std::end(grounds),
                        [&](const QColor &g) { return ColourScheme::contrast(c, g) >= Wanted; }))
            return c;
    }
    return target;
}

void SchemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const
{
    if (element == PE_FrameFocusRect) {
        // As Fusion: only once the keyboard has moved the focus, so a click leaves no ring behind.
        if (option->state & State_KeyboardFocusChange)
            drawRing(painter, option->rect, focusColour(option->palette));
        return;
    }
    if (element == PE_FrameLineEdit) {
        DeferredIconStyle::drawPrimitive(element, option, painter, widget);
        // Over Fusion's outline: a field being typed in shows it however the focus came.
        if (option->state & State_HasFocus)
            drawRing(painter, option->rect, focusColour(option->palette));
        return;
    }
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
        DeferredIconStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Fusion draws these frames a little darker than the window colour (×1/1.4, or ×1/1.5 for the
    // round one); handing it a window colour that much lighter than the secondary text makes the frame
    // come out at about the secondary text's own shade, which reads on Window and Base alike.
    std::unique_ptr<QStyleOption> copy;
    if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option))
        copy = std::make_unique<QStyleOptionButton>(*button);
    else if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option))
        copy = std::make_unique<QStyleOptionViewItem>(*item);
    else
        copy = std::make_unique<QStyleOption>(*option);
    copy->palette.setColor(QPalette::Window, option->palette.color(QPalette::PlaceholderText).lighter(140));
    DeferredIconStyle::drawPrimitive(element, copy.get(), painter, widget);
}

void SchemeStyle::polish(QWidget *widget)
{
    DeferredIconStyle::polish(widget);
    // Item views mark their current row instead; every other scroll area is covered by what it shows.
    auto *area = qobject_cast<QAbstractScrollArea *>(widget);
    if (area && !qobject_cast<QAbstractItemView *>(area) &&
        !area->findChild<FocusRing *>(QString(), Qt::FindDirectChildrenOnly))
        new FocusRing(area);
}

void SchemeStyle::unpolish(QWidget *widget)
{
    // The desktop's style, when the scheme goes back to it, draws the focus its own way. The ring goes
    // later: a change of style unpolishes every widget from a list made before, the ring among them.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget)) {
        if (auto *ring = area->findChild<FocusRing *>(QString(), Qt::FindDirectChildrenOnly)) {
            area->removeEventFilter(ring);
            ring->hide();
            ring->setParent(nullptr);
            ring->deleteLater();
        }
    }
    DeferredIconStyle::unpolish(widget);
}
