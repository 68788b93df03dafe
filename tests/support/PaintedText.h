#pragma once

#include "support/Contrast.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QTextItem>
#include <QWidget>
#include <memory>

// What a window paints, read back as text runs and the colour each one stands on: every widget is
// rendered (parents first, siblings in stacking order) into a recording paint engine that keeps the
// solid fills, the gradients and the pixmaps drawn so far, and for each text the pen it was drawn with.
// A text over a gradient (a button's face) is measured against the stop it reads worst on. No pixels of
// glyphs are looked at, so neither fonts nor antialiasing change the answer.
class PaintedText {
public:
    struct Run {
        QString text;
        QPointer<QWidget> widget; // the widget whose painting drew it
        QColor colour;            // the pen, blended over what it stands on
        QColor background;
        QRectF box; // where it was drawn, in the window
        double ratio() const { return contrastRatio(colour, background); }
    };

    // Renders `window` and every visible widget in it.
    static QList<Run> of(QWidget *window)
    {
        Device device(window->size());
        device.engine.m_widget = window;
        window->render(&device, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        renderChildren(window, window, device);
        return device.engine.m_runs;
    }

private:
    struct Layer {
        QRectF rect;
        QColor colour;                 // set for solid fills (a gradient's middle stop)
        QList<QColor> shades;          // for gradients: every stop, laid over what was below
        std::shared_ptr<QImage> image; // set for pixmaps: looked up where a text lands
        QRectF source;
    };

    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}

        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        Type type() const override { return QPaintEngine::User; }

        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & DirtyPen)
                m_pen = state.pen();
            if (state.state() & DirtyBrush)
                m_brush = state.brush();
            if (state.state() & DirtyTransform)
                m_transform = state.transform();
            if (state.state() & DirtyOpacity)
                m_opacity = state.opacity();
        }

        void drawRects(const QRectF *rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                fill(m_transform.mapRect(rects[i]));
        }
        void drawRects(const QRect *rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                fill(m_transform.mapRect(QRectF(rects[i])));
        }
        void drawPath(const QPainterPath &path) override { fill(m_transform.mapRect(path.boundingRect())); }
        void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
        {
            if (mode != PolylineMode)
                fill(m_transform.mapRect(QPolygonF(QList<QPointF>(points, points + count)).boundingRect()));
        }
        void drawPixmap(const QRectF &rect, const QPixmap &pixmap, const QRectF &source) override
        {
            m_layers.append(
                {m_transform.mapRect(rect), QColor(), {}, std::make_shared<QImage>(pixmap.toImage()), source});
        }
        void drawImage(const QRectF &rect, const QImage &image, const QRectF &source,
                       Qt::ImageConversionFlags) override
        {
            m_layers.append({m_transform.mapRect(rect), QColor(), {}, std::make_shared<QImage>(image), source});
        }
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}

        void drawTextItem(const QPointF &point, const QTextItem &item) override
        {
            const QRectF box = m_transform.mapRect(
                QRectF(point.x(), point.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
            // The worst of the grounds the text may stand on.
            QColor behind;
            double worst = 0;
            for (const QColor &ground : groundsAt(box.center())) {
                const double ratio = contrastRatio(over(m_pen.color(), ground), ground);
                if (!behind.isValid() || ratio < worst) {
                    behind = ground;
                    worst = ratio;
                }
            }
            m_runs.append({item.text(), m_widget, over(m_pen.color(), behind), behind, box});
        }

        QPointer<QWidget> m_widget;
        QList<Run> m_runs;

    private:
        // A colour with its alpha (and the painter's opacity) laid over an opaque one.
        QColor over(QColor top, const QColor &under) const
        {
            const double a = top.alphaF() * m_opacity;
            return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                                    float(top.greenF() * a + under.greenF() * (1 - a)),
                                    float(top.blueF() * a + under.blueF() * (1 - a)));
        }

        void fill(const QRectF &rect)
        {
            QColor colour;
            QList<QColor> shades;
            const QColor below = colourAt(rect.center());
            switch (m_brush.style()) {
            case Qt::SolidPattern:
                colour = m_brush.color();
                break;
            case Qt::LinearGradientPattern:
            case Qt::RadialGradientPattern:
            case Qt::ConicalGradientPattern: {
                const QGradientStops stops = m_brush.gradient()->stops();
                if (stops.isEmpty())
                    return;
                colour = stops.at(stops.size() / 2).second;
                for (const QGradientStop &stop : stops)
                    shades << over(stop.second, below);
                break;
            }
            default:
                return;
            }
            m_layers.append({rect, over(colour, below), shades, nullptr, {}});
        }

        // The topmost colour at a point: solid fills as they are, pixmaps by their pixel there.
        QColor colourAt(const QPointF &point) const { return groundsAt(point).constFirst(); }

        // The colours a point may show: one, or a gradient's every stop (with what lies over it).
        QList<QColor> groundsAt(const QPointF &point) const
        {
            QList<QColor> grounds{Qt::black};
            int from = 0;
            for (int i = int(m_layers.size()) - 1; i >= 0; --i) {
                const Layer &layer = m_layers.at(i);
                if (!layer.rect.contains(point))
                    continue;
                if (layer.colour.isValid()) {
                    grounds = {layer.colour};
                    grounds << layer.shades;
                    from = i + 1;
                    break;
                }
            }
            // Pixmaps drawn after that fill, in order.
            for (int i = from; i < m_layers.size(); ++i) {
                const Layer &layer = m_layers.at(i);
                if (!layer.image || !layer.rect.contains(point) || layer.rect.isEmpty())
                    continue;
                const QPointF at =
                    layer.source.topLeft() +
                    QPointF((point.x() - layer.rect.left()) * layer.source.width() / layer.rect.width(),
                            (point.y() - layer.rect.top()) * layer.source.height() / layer.rect.height());
                const QPoint pixel(qBound(0, int(at.x()), layer.image->width() - 1),
                                   qBound(0, int(at.y()), layer.image->height() - 1));
                const QColor c = layer.image->pixelColor(pixel);
                const double a = c.alphaF();
                for (QColor &ground : grounds)
                    ground = QColor::fromRgbF(float(c.redF() * a + ground.redF() * (1 - a)),
                                              float(c.greenF() * a + ground.greenF() * (1 - a)),
                                              float(c.blueF() * a + ground.blueF() * (1 - a)));
            }
            return grounds;
        }

        QPen m_pen;
        QBrush m_brush;
        QTransform m_transform;
        qreal m_opacity = 1.0;
        QList<Layer> m_layers;
    };

    class Device : public QPaintDevice {
    public:
        explicit Device(QSize size) : m_size(size) {}
        QPaintEngine *paintEngine() const override { return &engine; }
        mutable Engine engine;

    protected:
        int metric(PaintDeviceMetric metric) const override
        {
            switch (metric) {
            case PdmWidth:
                return m_size.width();
            case PdmHeight:
                return m_size.height();
            case PdmWidthMM:
                return m_size.width() * 254 / 960;
            case PdmHeightMM:
                return m_size.height() * 254 / 960;
            case PdmNumColors:
                return INT_MAX;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(QPaintDevice::devicePixelRatioFScale());
            }
            return 0;
        }

    private:
        QSize m_size;
    };

    static void renderChildren(QWidget *window, QWidget *parent, Device &device)
    {
        for (QObject *object : parent->children()) {
            auto *child = qobject_cast<QWidget *>(object);
            if (!child || child->isWindow() || !child->isVisible())
                continue;
            device.engine.m_widget = child;
            child->render(&device, child->mapTo(window, QPoint()), QRegion(), QWidget::RenderFlags());
            renderChildren(window, child, device);
        }
    }
};
