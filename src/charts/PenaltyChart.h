#pragma once

#include "client/PenaltyRecord.h"

#include <QList>
#include <QWidget>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
class RotatedTitle;

// The running total of penalty points over time: dates along "일자", totals up "총 벌점", a pink line.
// The axes always span a visible range, also for a single point or equal totals.
class PenaltyChart : public QWidget {
    Q_OBJECT
public:
    explicit PenaltyChart(QWidget *parent = nullptr);

    void setRecords(const QList<PenaltyRecord> &records);

    QLineSeries *series() const { return m_series; }
    QDateTimeAxis *dateAxis() const { return m_dateAxis; }
    QValueAxis *valueAxis() const { return m_valueAxis; }
    // The value axis's title, drawn beside the chart.
    RotatedTitle *valueTitle() const { return m_valueTitle; }

    static const QColor lineColor;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyPalette();

    QChartView *m_view;
    QChart *m_chart;
    QLineSeries *m_series;
    QDateTimeAxis *m_dateAxis;
    QValueAxis *m_valueAxis;
    RotatedTitle *m_valueTitle;
};
