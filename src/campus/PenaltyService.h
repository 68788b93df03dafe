#pragma once

#include "client/Penalty.h"
#include "client/PenaltyRecord.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <functional>

// The penalty page's data: the entries, the running-total chart points and the totals. Everything a
// fetch brings is assigned together and announced once.
class PenaltyService : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // `clock` dates the chart's last point; the system clock when empty.
    explicit PenaltyService(Clock clock = {}, QObject *parent = nullptr);

    const QList<Penalty> &penalties() const { return m_penalties; }
    const QList<PenaltyRecord> &penaltyRecords() const { return m_penaltyRecords; }
    // The sum of every entry's points, added up here (never shown).
    float totalPenalties() const { return m_totalPenalties; }
    // The service's own totals.
    float totalPositivePenalties() const { return m_totalPositivePenalties; }
    float totalNegativePenalties() const { return m_totalNegativePenalties; }
    float totalEffectivePenalties() const { return m_totalEffectivePenalties; }
    // Whether an answer has been published: until then the fields are the empty initial values, which
    // are no student's record.
    bool hasLoaded() const { return m_fetchPublished > 0; }

    // Loads the entries and publishes them with their running totals. Throws what the request threw;
    // nothing changes then. Fetches may overlap: one answered after a later one was published is dropped.
    QCoro::Task<void> fetch();

Q_SIGNALS:
    void changed();

private:
    Clock m_clock;
    quint64 m_fetchesStarted = 0;
    // The fetch whose answer is shown; fetches are numbered as started.
    quint64 m_fetchPublished = 0;
    QList<Penalty> m_penalties;
    QList<PenaltyRecord> m_penaltyRecords;
    float m_totalPenalties = 0;
    float m_totalPositivePenalties = 0;
    float m_totalNegativePenalties = 0;
    float m_totalEffectivePenalties = 0;
};
