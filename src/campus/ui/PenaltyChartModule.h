#pragma once

#include "client/PenaltyRecord.h"

#include <QList>
#include <QString>
#include <functional>

class QWidget;

// How a penalties page gets its chart: the real one from the chart library, or in tests one made
// directly.
struct PenaltyChartFactory {
    std::function<QWidget *(QWidget *parent)> make;
    std::function<void(QWidget *chart, const QList<PenaltyRecord> &records)> setRecords;
};

// Loads the chart library (src/charts) the first time a penalties page is built. A missing or broken
// library leaves a line of text where the chart would be; the rest of the page works.
class PenaltyChartModule {
public:
    static PenaltyChartFactory factory();
    static bool isLoaded();
    // What the page shows in the chart's place when the library cannot be loaded.
    static QString unavailableText();
    // Tests: load this file instead of searching, and forget an earlier failed load.
    static void setLibraryFileForTesting(const QString &file);
};
