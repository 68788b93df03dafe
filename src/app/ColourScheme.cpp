#include "app/ColourScheme.h"

#include "app/SchemeStyle.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

struct Colours {
    QColor window, text, base, button, secondary, disabled, highlight, link;
};

QPalette makePalette(const Colours &c)
{
    // The two-colour constructor derives the frame shades (Light, Mid, Dark, Shadow) the style draws with.
    QPalette p(c.button, c.window);
    p.setColor(QPalette::WindowText, c.text);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.button);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::BrightText, c.text);
    p.setColor(QPalette::ButtonText, c.text);
    p.setColor(QPalette::ToolTipBase, c.base);
    p.setColor(QPalette::ToolTipText, c.text);
    p.setColor(QPalette::PlaceholderText, c.secondary);
    p.setColor(QPalette::Highlight, c.highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, c.link);
    p.setColor(QPalette::LinkVisited, c.link);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, c.disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, c.button);
    return p;
}

QPalette &captured()
{
    static QPalette palette = QGuiApplication::palette();
    return palette;
}

QString &systemStyle()
{
    static QString name = qApp ? QApplication::style()->name() : QString();
    return name;
}

// The desktop's style behind the app's proxy, not the light and dark schemes' Fusion.
bool isSystemStyle(QStyle *style)
{
    const auto *proxy = qobject_cast<DeferredIconStyle *>(style);
    return proxy && !qobject_cast<SchemeStyle *>(style) && proxy->baseStyle()->name() == systemStyle();
}

// Qt 6.4 keeps every role of the old application palette in widgets that already exist (each copied it
// with all roles marked as set), so a change of scheme is handed down the widget trees by hand: parents
// first, widgets with a palette of their own keep what they set.
void inheritApplicationPalette(QWidget *widget)
{
    if (!widget->testAttribute(Qt::WA_SetPalette))
        widget->setPalette(QPalette());
    for (QObject *child : widget->children()) {
        if (auto *childWidget = qobject_cast<QWidget *>(child); childWidget && !childWidget->isWindow())
            inheritApplicationPalette(childWidget);
    }
}

double luminance(const QColor &colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

using ColourScheme::contrast;

// `colour` as it shows when painted over `ground` (a translucent role is blended, as the painter does).
QColor over(const QColor &colour, const QColor &ground)
{
    const double a = colour.alphaF();
    return QColor::fromRgbF(float(colour.redF() * a + ground.redF() * (1 - a)),
                            float(colour.greenF() * a + ground.greenF() * (1 - a)),
                            float(colour.blueF() * a + ground.blueF() * (1 - a)));
}

// `colour`, moved towards `target` in small steps until it keeps 4.5:1 (with a margin for rounding)
// against every ground; `target` is the role's strong counterpart (the text colour, or black or white).
QColor readableOn(const QColor &colour, const QList<QColor> &grounds, const QColor &target)
{
    constexpr double Wanted = 4.6;
    const QColor start = over(colour, grounds.first());
    for (int step = 0; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor c = QColor::fromRgbF(float(start.redF() + (target.redF() - start.redF()) * t),
                                          float(start.greenF() + (target.greenF() - start.greenF()) * t),
                                          float(start.blueF() + (target.blueF() - start.blueF()) * t));
        if (std::all_of(grounds.cbegin(), grounds.cend(), [&](const QColor &g) { return contrast(c, g) >= Wanted; }))
            return step == 0 ? colour : c;
    }
    return target;
}

// The desktop's palette where it falls short of 4.5:1 for text, changed there only: a desktop without a
// theme gives secondary text a half-transparent gray (4:1 on white) and white on a light blue highlight.
QPalette readable(QPalette palette)
{
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        const QColor window = palette.color(group, QPalette::Window);
        const QColor base = palette.color(group, QPalette::Base);
        palette.setColor(group, QPalette::PlaceholderText,
                         readableOn(palette.color(group, QPalette::PlaceholderText), {base, window},
                                    palette.color(group, QPalette::Text)));
        // The selection's fill darkens (or lightens) under its text, which stays as the desktop has it.
        const QColor selected = palette.color(group, QPalette::HighlightedText);
        const QColor away = luminance(selected) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
        const QColor fill = palette.color(group, QPalette::Highlight);
        if (contrast(selected, fill) < 4.6)
            palette.setColor(group, QPalette::Highlight, readableOn(fill, {selected}, away));
        palette.setColor(group, QPalette::Link, readableOn(palette.color(group, QPalette::Link), {base, window},
                                                           palette.color(group, QPalette::Text)));
    }
    return palette;
}

} // namespace

namespace ColourScheme {

std::optional<QPalette> paletteFor(const QString &darkMode)
{
    if (darkMode == QStringLiteral("dark"))
        return makePalette({QColor(0x1e, 0x1e, 0x1e), QColor(0xf0, 0xf0, 0xf0), QColor(0x2a, 0x2a, 0x2a),
                            QColor(0x3a, 0x3a, 0x3a), QColor(0xa8, 0xa8, 0xad), QColor(0x80, 0x80, 0x80),
                            QColor(0x2a, 0x64, 0xc8), QColor(0x58, 0xa6, 0xff)});
    if (darkMode == QStringLiteral("default"))
        return std::nullopt;
    // "light", and any value this version does not know.
    return makePalette({QColor(0xf2, 0xf2, 0xf2), QColor(0x1a, 0x1a, 0x1a), Qt::white,
                            QColor(0xe4, 0xe4, 0xe4), QColor(0x5f, 0x5f, 0x64), QColor(0x9a, 0x9a, 0x9a),
                            QColor(0x2a, 0x64, 0xc8), QColor(0x0a, 0x5c, 0xc8)});
}

QPalette systemPalette()
{
    // Every role marked as set, so that a widget given it keeps it whatever the application's scheme.
    QPalette palette = readable(captured());
    palette.setResolveMask(~QPalette::ResolveMask(0));
    return palette;
}

void apply(const QString &darkMode)
{
    // Both are read before the first change, so "default" can go back to them.
    captured();
    systemStyle();
    const auto palette = paletteFor(darkMode);
    if (palette) {
        // Fusion draws everything from the palette; some desktop styles keep their own colours.
        if (!qobject_cast<SchemeStyle *>(QApplication::style()))
            QApplication::setStyle(new SchemeStyle);
    } else if (!systemStyle().isEmpty() && !isSystemStyle(QApplication::style())) {
        // The desktop's style itself, through the app's proxy (see DeferredIconStyle).
        QApplication::setStyle(new DeferredIconStyle(QStyleFactory::create(systemStyle())));
    }
    const QPalette chosen = palette.value_or(readable(captured()));
    QApplication::setPalette(chosen);
    QToolTip::setPalette(chosen);
    for (QWidget *window : QApplication::topLevelWidgets())
        inheritApplicationPalette(window);
}

bool isDark(const QPalette &palette) { return palette.color(QPalette::Window).lightness() < 128; }

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace ColourScheme
