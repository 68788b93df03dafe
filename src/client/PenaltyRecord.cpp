/*
 * Turns penalty entries into cumulative chart points, from the oldest entry on, ending at the
 * given time.
 */
#include "client/PenaltyRecord.h"

QList<PenaltyRecord> PenaltyRecord::runningTotals(const QList<Penalty> &penalties, const QDateTime &now)
{
    QList<PenaltyRecord> records;
    records.reserve(penalties.size() + 1);
    float total = 0;
    for (auto it = penalties.crbegin(); it != penalties.crend(); ++it) {
        total += it->points;
        records.append(PenaltyRecord{QUuid::createUuid(), it->date, total});
    }
    // With no entries this is the only record, at total 0; e.g. points 2 then -1 (newest first)
    // give totals -1, 1, 1.
    records.append(PenaltyRecord{QUuid::createUuid(), now, total});
    return records;
}
