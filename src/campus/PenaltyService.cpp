#include "campus/PenaltyService.h"

#include "client/ZARNClient.h"

#include <QPointer>

PenaltyService::PenaltyService(Clock clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

QCoro::Task<void> PenaltyService::fetch()
{
    QPointer<PenaltyService> self(this);
    const quint64 fetch = ++m_fetchesStarted;
    const PenaltyResponse response = co_await ZARNClient::getPenalties();
    // An answer to an older fetch that comes after a newer one's is older data: it is not shown.
    if (!self || fetch < m_fetchPublished)
        co_return;
    m_fetchPublished = fetch;
    QList<PenaltyRecord> records = PenaltyRecord::runningTotals(response.penalties, m_clock());
    m_penalties = response.penalties;
    m_totalPenalties = records.last().totalPoints;
    m_penaltyRecords = std::move(records);
    m_totalPositivePenalties = response.positive;
    m_totalNegativePenalties = response.negative;
    m_totalEffectivePenalties = response.effective;
    Q_EMIT changed();
}
