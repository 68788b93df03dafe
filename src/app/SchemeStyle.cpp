#include "app/SchemeStyle.h"

#include <QStyleFactory>
#include <QStyleOption>
#include <memory>

SchemeStyle::SchemeStyle() : DeferredIconStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void SchemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const
{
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
