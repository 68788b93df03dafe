#include "charts/PenaltyChart.h"

#include "charts/RotatedTitle.h"
#include "client/DateFormat.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>

const QColor PenaltyChart::lineColor = QColor(255, 45, 85);

namespace {

// QDateTimeAxis labels in the machine's zone; give it the Seoul wall-clock time so the days shown are
// the school's, whatever the machine's zone.
qint64 axisTime(const QDateTime &date)
{
    const QDateTime seoul = date.toTimeZone(seoulTimeZone());
    return QDateTime(seoul.date(), seoul.time(), Qt::LocalTime).toMSecsSinceEpoch();
}

constexpr qint64 dayMs = 24LL * 60 * 60 * 1000;

// The labels name days, so ticks stand more than a day apart (25 h, for a day that a clock change makes
// longer): over a span of a few days, five ticks would show one day twice.
int dateTickCount(qint64 spanMs)
{
    constexpr qint64 spacing = 25LL * 60 * 60 * 1000;
    return int(std::clamp<qint64>(spanMs / spacing + 1, 2, 5));
}

} // namespace

PenaltyChart::PenaltyChart(QWidget *parent)
    : QWidget(parent)
    , m_chart(new QChart)
    , m_series(new QLineSeries)
    , m_dateAxis(new QDateTimeAxis)
    , m_valueAxis(new QValueAxis)
{
    setObjectName(QStringLiteral("penaltyChart"));
    m_chart->legend()->hide();
    m_chart->setBackgroundVisible(false);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_chart->addSeries(m_series);
    m_dateAxis->setTitleText(QStringLiteral("일자"));
    m_dateAxis->setFormat(QStringLiteral("M/d"));
    m_valueAxis->setTitleText(QStringLiteral("총 벌점"));
    // Drawn beside the chart instead: QtCharts cuts it to "…" when the axis's numbers are narrow.
    m_valueAxis->setTitleVisible(false);
    m_valueAxis->setLabelFormat(QStringLiteral("%g"));
    m_chart->addAxis(m_dateAxis, Qt::AlignBottom);
    m_chart->addAxis(m_valueAxis, Qt::AlignLeft);
    m_series->attachAxis(m_dateAxis);
    m_series->attachAxis(m_valueAxis);
    QPen pen(lineColor);
    pen.setWidthF(2.5);
    m_series->setPen(pen);
    m_series->setPointsVisible(true);

    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setMinimumHeight(200);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setStyleSheet(QStringLiteral("background: transparent"));
    m_valueTitle = new RotatedTitle(m_valueAxis->titleText(), this);
    m_valueTitle->setObjectName(QStringLiteral("valueAxisTitle"));
    m_valueTitle->setFont(m_valueAxis->titleFont());
    // Level with the middle of the plot, as the axis would put it.
    // Level with the middle of the plot, as the axis would put it. The view keeps the chart at its own
    // size, so the chart's coordinates are the viewport's.
    connect(m_chart, &QChart::plotAreaChanged, this, [this](const QRectF &plot) {
        const QPoint middle = m_view->viewport()->mapTo(this, QPoint(0, qRound(plot.center().y())));
        m_valueTitle->setCentre(m_valueTitle->mapFrom(this, middle).y());
    });
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);
    layout->addWidget(m_valueTitle);
    layout->addWidget(m_view, 1);
    setMinimumHeight(216);
    applyPalette();
    setRecords({});
}

void PenaltyChart::setRecords(const QList<PenaltyRecord> &records)
{
    QList<QPointF> points;
    points.reserve(records.size());
    for (const PenaltyRecord &record : records)
        points.append(QPointF(double(axisTime(record.date)), double(record.totalPoints)));
    m_series->replace(points);

    if (points.isEmpty()) {
        const qint64 now = axisTime(QDateTime::currentDateTimeUtc());
        m_dateAxis->setRange(QDateTime::fromMSecsSinceEpoch(now - dayMs), QDateTime::fromMSecsSinceEpoch(now + dayMs));
        m_dateAxis->setTickCount(dateTickCount(2 * dayMs));
        m_valueAxis->setRange(-1, 1);
        return;
    }
    const auto [minX, maxX] = std::minmax_element(points.cbegin(), points.cend(),
                                                  [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    const auto [minY, maxY] = std::minmax_element(points.cbegin(), points.cend(),
                                                  [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
    qint64 from = qint64(minX->x());
    qint64 to = qint64(maxX->x());
    // A single day (or a single point) still gets a span to draw in.
    if (to - from < dayMs) {
        from -= dayMs;
        to += dayMs;
    }
    const qint64 margin = (to - from) / 20;
    m_dateAxis->setRange(QDateTime::fromMSecsSinceEpoch(from - margin), QDateTime::fromMSecsSinceEpoch(to + margin));
    m_dateAxis->setTickCount(dateTickCount(to - from + 2 * margin));
    m_dateAxis->setFormat(QDateTime::fromMSecsSinceEpoch(from).date().year() ==
                                  QDateTime::fromMSecsSinceEpoch(to).date().year()
                              ? QStringLiteral("M/d")
                              : QStringLiteral("yy.M.d"));

    double low = std::min(0.0, minY->y());
    double high = std::max(0.0, maxY->y());
    if (high - low < 1) {
        low -= 1;
        high += 1;
    }
    // Room above and below the line, keeping zero on the axis.
    const double headroom = (high - low) * 0.1;
    if (high > 0)
        high += headroom;
    if (low < 0)
        low -= headroom;
    m_valueAxis->setRange(low, high);
    m_valueAxis->applyNiceNumbers();
}

void PenaltyChart::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyPalette();
    QWidget::changeEvent(event);
}

void PenaltyChart::applyPalette()
{
    const QColor text = palette().color(QPalette::WindowText);
    QColor grid = text;
    grid.setAlphaF(0.15);
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(m_dateAxis), static_cast<QAbstractAxis *>(m_valueAxis)}) {
        axis->setLabelsBrush(text);
        axis->setTitleBrush(text);
        axis->setGridLineColor(grid);
        axis->setLinePenColor(grid);
    }
}
