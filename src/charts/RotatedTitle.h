#pragma once

#include <QWidget>
#include <optional>

// An axis title read from bottom to top, beside a chart. QtCharts shortens a vertical axis's title to
// an ellipsis when the axis's numbers are narrow (0, 2, 4); this one is always as tall as its text.
class RotatedTitle : public QWidget {
    Q_OBJECT
public:
    explicit RotatedTitle(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // The text is centred on this height (in the widget's coordinates), kept inside the widget; by
    // default the widget's middle.
    void setCentre(std::optional<qreal> y);

    // Where the text is drawn, upright, in the widget's coordinates.
    QRectF textRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    std::optional<qreal> m_centre;
};
