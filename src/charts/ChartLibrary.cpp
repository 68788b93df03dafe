#include "charts/ChartLibrary.h"

#include "charts/PenaltyChart.h"

QWidget *ChartLibrary::makePenaltyChart(QWidget *parent)
{
    return new PenaltyChart(parent);
}

void ChartLibrary::setRecords(QWidget *chart, const QList<PenaltyRecord> &records)
{
    // Only charts made here come back; the library's own class, so no cast across libraries.
    static_cast<PenaltyChart *>(chart)->setRecords(records);
}
