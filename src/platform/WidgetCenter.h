#pragma once

#include "platform/WidgetConfiguration.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// The app's side of its desktop widgets, which live in a separate executable. That executable (there
// is none on Linux yet) publishes the widgets the user has placed as a JSON file in the runtime
// directory:
//
//   $XDG_RUNTIME_DIR/zarnapp/widgets.json     e.g. [{"kind": "MealInfoWidget"}, {"kind": "PenaltyWidget"}]
//
// Each element is an object with a text "kind"; other members are ignored. No file (or no runtime
// directory) means no widget is placed. Reloads of widget timelines are recorded and announced, for
// a future widget executable to follow and for tests to see.
class WidgetCenter : public QObject {
    Q_OBJECT
public:
    static WidgetCenter &shared();

    // Where the widget executable publishes its configurations; empty without a runtime directory.
    static QString configurationsPath();

    // The placed widgets. Throws std::runtime_error when the file exists but cannot be read or is
    // not an array of objects with a text "kind".
    QCoro::Task<QList<WidgetConfiguration>> currentConfigurations() const;

    void reloadTimelines(const QString &kind);
    void reloadAllTimelines();

    // Every reload asked for since the start (or the last clearReloads), oldest first; an absent kind
    // stands for all kinds.
    QList<std::optional<QString>> reloads() const { return m_reloads; }
    void clearReloads() { m_reloads.clear(); }

Q_SIGNALS:
    // `kind` is absent when every kind's timelines were reloaded.
    void timelinesReloaded(const std::optional<QString> &kind);

private:
    WidgetCenter() = default;
    void record(const std::optional<QString> &kind);

    QList<std::optional<QString>> m_reloads;
};
