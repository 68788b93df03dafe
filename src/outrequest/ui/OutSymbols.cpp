/*
 * Loads SVG symbols from resources, caches their raw bytes by name, recolours them by replacing
 * "#000" with the requested colour, and rasterises them to square pixmaps. icon bundles three
 * sizes of the same symbol. The colour helpers map status colours and roles to colours from the
 * given palette.
 */
#include "outrequest/ui/OutSymbols.h"

#include "platform/SystemColour.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

QPixmap OutSymbols::pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio)
{
    // Each drawing is read once; the colour is set in the drawing itself, so white knock-outs (the tick
    // inside a filled circle) stay white.
    static QHash<QString, QByteArray> sources;
    auto source = sources.find(name);
    if (source == sources.end()) {
        QFile file(QStringLiteral(":/out/%1.svg").arg(name));
        // A missing or unreadable file is cached as empty bytes, so the file is not opened again.
        // The renderer then reports invalid and a transparent pixmap is returned.
        source = sources.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    QByteArray svg = *source;
    // The HexRgb name carries no alpha, so the colour's transparency is applied through setOpacity
    // below.
    svg.replace("#000", color.name(QColor::HexRgb).toLatin1());

    // The physical size is the logical size times the ratio: 24 at 2.0 gives 48×48 pixels that
    // still lay out as 24.
    QPixmap result(QSize(size, size) * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return result;
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(0, 0, size, size));
    return result;
}

QIcon OutSymbols::icon(const QString &name, const QColor &color)
{
    QIcon icon;
    // At ratio 2.0 these give 32, 48 and 64 pixel images.
    for (const int size : {16, 24, 32})
        icon.addPixmap(pixmap(name, color, size, 2.0));
    return icon;
}

QColor OutSymbols::color(OutStatusLabel::Color color, const QPalette &palette)
{
    switch (color) {
    case OutStatusLabel::Color::Red:
        return red(palette);
    case OutStatusLabel::Color::Green:
        return SystemColour::of(SystemColour::Hue::Green, palette);
    case OutStatusLabel::Color::Purple:
        return SystemColour::of(SystemColour::Hue::Purple, palette);
    // Primary falls through to the palette's text colour below.
    case OutStatusLabel::Color::Primary: break;
    }
    return palette.color(QPalette::Text);
}

QColor OutSymbols::red(const QPalette &palette)
{
    return SystemColour::of(SystemColour::Hue::Red, palette);
}

QColor OutSymbols::secondary(const QPalette &palette)
{
    return palette.color(QPalette::PlaceholderText);
}
