#include "platform/SystemColour.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cmath>

namespace {

// Sets its widget's role again whenever the palette around it changes.
class RoleTint : public QObject {
public:
    RoleTint(QWidget *widget, QPalette::ColorRole role, SystemColour::Hue hue)
        : QObject(widget), m_role(role), m_hue(hue)
    {
        widget->installEventFilter(this);
        apply(widget);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto type = event->type();
        if (type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange ||
            type == QEvent::ParentChange)
            apply(static_cast<QWidget *>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    void apply(QWidget *widget) const
    {
        // The shade is chosen by what the widget stands on: its parent's palette, or the application's.
        const QPalette around =
            widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette();
        const QColor wanted = SystemColour::of(m_hue, around);
        if (widget->testAttribute(Qt::WA_SetPalette) && widget->palette().color(m_role) == wanted &&
            widget->palette().color(QPalette::Window) == around.color(QPalette::Window))
            return;
        // Only this role is set, and only while the widget is enabled: every other role, and the disabled
        // look (a disabled destructive button is as grey as any other), keep following the parent.
        QPalette own;
        own.setColor(QPalette::Active, m_role, wanted);
        own.setColor(QPalette::Inactive, m_role, wanted);
        widget->setPalette(own);
    }

    QPalette::ColorRole m_role;
    SystemColour::Hue m_hue;
};

} // namespace

namespace SystemColour {

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor of(Hue hue, const QPalette &palette)
{
    // Dark shades are light enough for 4.5:1 on the lighter top of a dark button (#4b4b4b), red (the text
    // of destructive buttons) even on a hovered one (#555555); light ones dark enough for it on a light
    // button (#e4e4e4), and so on every background of the same scheme.
    const bool dark = isDark(palette);
    switch (hue) {
    case Hue::Red:
        return dark ? QColor(0xff, 0xbd, 0xb9) : QColor(0xb7, 0x1c, 0x1c);
    case Hue::Green:
        return dark ? QColor(0x4c, 0xd9, 0x64) : QColor(0x18, 0x69, 0x2c);
    case Hue::Yellow:
        return dark ? QColor(0xff, 0xd6, 0x0a) : QColor(0x7a, 0x4f, 0x00);
    case Hue::Blue:
        return dark ? QColor(0x8e, 0xc0, 0xff) : QColor(0x0a, 0x5c, 0xc8);
    case Hue::Purple:
        return dark ? QColor(0xd8, 0xb4, 0xff) : QColor(0x7b, 0x2f, 0xbe);
    }
    return palette.color(QPalette::Text);
}

QColor textOn(const QColor &fill)
{
    // Relative luminance as the contrast guidelines define it; above about 0.18 black has more
    // contrast than white.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = fill.toRgb();
    const double luminance =
        0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
    return luminance > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
}

void tint(QWidget *widget, QPalette::ColorRole role, Hue hue)
{
    new RoleTint(widget, role, hue);
}

} // namespace SystemColour
