#pragma once

#include "campus/PenaltyChartPlugin.h"

#include <QObject>

// The chart library's plugin object: makes PenaltyChart widgets for the penalties page.
class ChartLibrary : public QObject, public PenaltyChartPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZarnappPenaltyChartPlugin_iid)
    Q_INTERFACES(PenaltyChartPlugin)
public:
    QWidget *makePenaltyChart(QWidget *parent) override;
    void setRecords(QWidget *chart, const QList<PenaltyRecord> &records) override;
};
