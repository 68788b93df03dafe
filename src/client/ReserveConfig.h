#pragma once

#include "client/AreaInfo.h"
#include "client/ReserveState.h"
#include "client/RoomInfo.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The study halls' floor plans, which are data of the program and not of the service: the halls with their
// areas, each area's tables of seats, and every seat id. Each table is built from a document compiled into
// the program on its first use (thread-safe, once) and is read-only afterwards.
class ReserveConfig {
public:
    ReserveConfig() = delete;

    // Area id → layout. The primary layout has all 23 areas (a1–a8, b1–b9, s1–s6).
    static const QHash<QString, AreaInfo> &areaLayoutPrimary();
    // The optimised layout, with spacers between tables: only a1–a8 and b1–b8.
    static const QHash<QString, AreaInfo> &areaLayoutAlternate();
    // Room key ("a", "b", "s", and "*" for all halls) → hall.
    static const QHash<QString, RoomInfo> &roomConfig();
    // The 323 seat ids of the primary layout: areas a1…a8, b1…b9, s1…s6, each table by table, row by row.
    static const QStringList &allSeatIds();

    // The layout a seat map draws for an area, by the "useOptimizedLayouts" setting (0 never optimised, 1 only
    // while the window is waiting or open, anything else always) and the window state. Falls back to the
    // primary layout for areas the optimised one lacks; nullptr when neither has the area.
    static const AreaInfo *areaLayout(const QString &areaId, qint64 useOptimizedLayouts, ReserveState state);
    // The same with the stored setting.
    static const AreaInfo *areaLayout(const QString &areaId, ReserveState state);
};
