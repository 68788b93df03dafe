/*
 * Draws the resource SVG symbols in a single colour, and wraps that drawing in an icon engine that
 * looks the colour up in a palette at every paint. The engine keeps only the name, an optional
 * widget, a role and a Draw function. Each paint or pixmap request goes to that function with the
 * colour for the icon's mode.
 */
#include "platform/SymbolIcon.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QWidget>
#include <QtMath>

namespace {

// A renderer deleted elsewhere leaves a null QPointer here, so the file is parsed again instead of
// a dangling one being used.
QSvgRenderer &rendererFor(const QString &name)
{
    // Parsed once per symbol and owned by the application, which outlives every page.
    static QHash<QString, QPointer<QSvgRenderer>> renderers;
    QPointer<QSvgRenderer> &renderer = renderers[name];
    if (!renderer)
        renderer = new QSvgRenderer(QStringLiteral(":/icons/%1.svg").arg(name), qApp);
    return *renderer;
}

class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString name, const QWidget *widget, QPalette::ColorRole role, SymbolIcon::Draw draw)
        : m_name(std::move(name)), m_widget(widget), m_role(role), m_draw(draw)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The smaller edge is the side, so a wide rect gets a square symbol drawn from its
        // top-left corner.
        const QPixmap drawn = m_draw(m_name, colour(mode), qMin(rect.width(), rect.height()),
                                     painter->device() ? painter->device()->devicePixelRatioF() : 1.0);
        painter->drawPixmap(rect.topLeft(), drawn);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        return m_draw(m_name, colour(mode), qMin(size.width(), size.height()), 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        return m_draw(m_name, colour(mode), qMin(size.width(), size.height()), scale);
    }

    QIconEngine *clone() const override
    {
        return new SymbolIconEngine(m_name, m_widget.data(), m_role, m_draw);
    }
    QString key() const override { return QStringLiteral("zarnapp-symbol"); }

private:
    QColor colour(QIcon::Mode mode) const
    {
        // A widget destroyed before the icon clears the QPointer, and the application palette is
        // used instead.
        const QPalette palette = m_widget ? m_widget->palette() : QGuiApplication::palette();
        switch (mode) {
        case QIcon::Disabled:
            return palette.color(QPalette::Disabled, m_role);
        case QIcon::Selected:
            return palette.color(QPalette::HighlightedText);
        default:
            return palette.color(QPalette::Active, m_role);
        }
    }

    QString m_name;
    QPointer<const QWidget> m_widget;
    QPalette::ColorRole m_role;
    SymbolIcon::Draw m_draw;
};

} // namespace

namespace SymbolIcon {

QPixmap pixmap(const QString &name, const QColor &colour, int side, qreal pixelRatio)
{
    // Example: side 16 at ratio 1.5 gives 24 device pixels; a side of 0 still gives a 1-pixel
    // pixmap.
    const int pixels = qMax(1, qCeil(side * pixelRatio));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        rendererFor(name).render(&painter, QRectF(0, 0, pixels, pixels));
        // SourceIn keeps each pixel's coverage from the SVG and replaces only its colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), colour);
    }
    pixmap.setDevicePixelRatio(pixelRatio);
    return pixmap;
}

QIcon icon(const QString &name, const QWidget *widget, QPalette::ColorRole role, Draw draw)
{
    return QIcon(new SymbolIconEngine(name, widget, role, draw));
}

} // namespace SymbolIcon
