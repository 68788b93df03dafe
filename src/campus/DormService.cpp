#include "campus/DormService.h"

#include "client/ZARNClient.h"

#include <QPointer>

DormService::DormService(QObject *parent)
    : QObject(parent)
{
}

QCoro::Task<void> DormService::fetchDormRequests()
{
    QPointer<DormService> self(this);
    const DataFence::Ticket ticket = m_fence.take();
    DormReservationResponse response = co_await ZARNClient::getDormReservations();
    if (!self || !m_fence.land(ticket))
        co_return;
    m_dormRequests = std::move(response.requests);
    m_satDefault = std::move(response.satDefault);
    m_sunDefault = std::move(response.sunDefault);
    Q_EMIT changed();
}

const QStringList &DormService::slotLabels()
{
    static const QStringList labels{QStringLiteral("오전"), QStringLiteral("오후"), QStringLiteral("1자"),
                                    QStringLiteral("2자"), QStringLiteral("3자")};
    return labels;
}
