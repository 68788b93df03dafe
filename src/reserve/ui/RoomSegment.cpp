/*
 * A checkable push button that, once checked, draws with its palette's button and button-text
 * colours swapped, and with the sunken and on states cleared so the style paints a raised face in
 * the inverted colours.
 */
#include "reserve/ui/RoomSegment.h"

#include <QStyleOptionButton>
#include <QStylePainter>

RoomSegment::RoomSegment(const QString &text, QWidget *parent) : QPushButton(text, parent) { setCheckable(true); }

void RoomSegment::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (isChecked()) {
        const QColor face = palette().color(QPalette::ButtonText);
        const QColor ink = palette().color(QPalette::Button);
        // The disabled group is left unswapped, so a disabled checked segment uses the ordinary
        // disabled colours.
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            option.palette.setColor(group, QPalette::Button, face);
            option.palette.setColor(group, QPalette::ButtonText, ink);
        }
        // Drawn raised: a sunken face would be shaded darker again.
        option.state &= ~(QStyle::State_Sunken | QStyle::State_On);
        option.state |= QStyle::State_Raised;
    }
    painter.drawControl(QStyle::CE_PushButton, option);
}
