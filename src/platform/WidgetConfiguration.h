#pragma once

#include <QString>

// One placed widget of the app, as the widget centre reports it.
struct WidgetConfiguration {
    // The widget's kind, e.g. "MealInfoWidget" or "PenaltyWidget".
    QString kind;

    bool operator==(const WidgetConfiguration &) const = default;
};
