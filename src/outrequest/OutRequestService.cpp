#include "outrequest/OutRequestService.h"

#include "client/ZARNClient.h"

#include <QPointer>
#include <algorithm>

OutRequestService::OutRequestService(QObject *parent) : OutRequestService(Clock(), parent) {}

OutRequestService::OutRequestService(Clock clock, QObject *parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

OutRequestService *makeOutRequestService(QObject *parent)
{
    return new OutRequestService(parent);
}

void OutRequestService::setSelectedId(const std::optional<QString> &id)
{
    if (id == m_selectedId)
        return;
    m_selectedId = id;
    Q_EMIT selectedIdChanged();
}

void OutRequestService::setSelectedOutRequest(const std::optional<OutRequest> &request)
{
    // Records carry no equality: every publication is a change (a reload may bring new actions).
    m_selectedOutRequest = request;
    Q_EMIT selectedOutRequestChanged();
}

QCoro::Task<void> OutRequestService::loadRequest(QString id)
{
    QPointer<OutRequestService> self(this);
    const DataFence::Ticket ticket = m_requestFence.take();
    std::optional<OutRequest> loaded = co_await ZARNClient::getOutRequest(id);
    if (!self)
        co_return;
    // Overlapping loads end in any order; only the selection's own answer may be shown, and only the
    // newest: one asked before a save would put back what the save changed.
    if (m_selectedId != id || !m_requestFence.land(ticket))
        co_return;
    setSelectedOutRequest(loaded);
}

void OutRequestService::writeStarted()
{
    m_requestFence.advance();
    m_listFence.advance();
}

QCoro::Task<void> OutRequestService::selectRequest(std::optional<QString> id, bool force)
{
    if (id == m_selectedId && !force)
        co_return;
    setSelectedId(id);
    if (!id) {
        setSelectedOutRequest(std::nullopt);
        co_return;
    }
    co_await loadRequest(*id);
}

QCoro::Task<void> OutRequestService::fetchRequestList(QString type, std::optional<QString> query)
{
    QPointer<OutRequestService> self(this);
    m_requestedType = type;
    const DataFence::Ticket ticket = m_listFence.take();
    QList<OutRequestListItem> list = co_await ZARNClient::getOutRequestList(type, query);
    if (!self)
        co_return;
    // Fetches overlap (a quick change of type, a reload under way, a delete's own reload) and end in any
    // order: a long answer is read on a worker while a short later one is read at once. A late answer
    // would show one type's list under another's name, or a deleted request again.
    if (!m_listFence.land(ticket))
        co_return;
    if (type != QStringLiteral("notended"))
        std::reverse(list.begin(), list.end());
    m_outRequestList = list;
    Q_EMIT outRequestListChanged();
    if (m_selectedType != type) {
        m_selectedType = type;
        Q_EMIT selectedTypeChanged();
    }
}
