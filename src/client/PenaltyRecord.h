#pragma once

#include "client/Penalty.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

// One point of the running-total chart. Built locally from the entries, never read from the service.
struct PenaltyRecord {
    QUuid id;
    QDateTime date;
    float totalPoints = 0;

    // Walks the entries from the last to the first (the service lists the newest first), one record per
    // entry with the total up to and including it, then a final record at `now` with the whole sum.
    static QList<PenaltyRecord> runningTotals(const QList<Penalty> &penalties, const QDateTime &now);
};
