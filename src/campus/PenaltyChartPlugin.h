#pragma once

#include "client/PenaltyRecord.h"

#include <QList>
#include <QtPlugin>

class QWidget;

// What the penalties page asks of the chart library (src/charts, the only code linking QtCharts). It is
// a plugin loaded when the first penalties page is built (PenaltyChartModule), so a start that never
// shows the chart never pays for QtCharts and its OpenGL libraries.
class PenaltyChartPlugin {
public:
    virtual ~PenaltyChartPlugin() = default;
    // The running total of penalty points over time, as a child of `parent`.
    virtual QWidget *makePenaltyChart(QWidget *parent) = 0;
    // Shows `records` on a chart made by makePenaltyChart.
    virtual void setRecords(QWidget *chart, const QList<PenaltyRecord> &records) = 0;
};

#define ZarnappPenaltyChartPlugin_iid "org.zarnapp.PenaltyChartPlugin/1"
Q_DECLARE_INTERFACE(PenaltyChartPlugin, ZarnappPenaltyChartPlugin_iid)
