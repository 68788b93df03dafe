#include "outrequest/OutRequestService.h"

#include "client/SessionService.h"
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

OutRequestService &OutRequestService::of(UserService &session)
{
    return sessionService<OutRequestService>(session);
}

void OutRequestService::forgetSession()
{
    m_requestFence.advance();
    m_listFence.advance();
    m_failures.sessionEnded();
    setSelectedId(std::nullopt);
    setSelectedOutRequest(std::nullopt);
    m_outRequestList.clear();
    Q_EMIT outRequestListChanged();
}

void OutRequestService::setSelectedId(const std::optional<QString> &id)
{
    if (id == m_selectedId)
        return;
    m_selectedId = id;
    ++m_selections;
    Q_EMIT selectedIdChanged();
}

void OutRequestService::setSelectedOutRequest(const std::optional<OutRequest> &request)
{
    // Records carry no equality: every publication is a change (a reload may bring new actions).
    m_selectedOutRequest = request;
    Q_EMIT selectedOutRequestChanged();
}

QCoro::Task<OutRequestService::Load> OutRequestService::loadRequest(QString id)
{
    QPointer<OutRequestService> self(this);
    const DataFence::Ticket ticket = m_requestAsked = m_requestFence.take();
    std::optional<OutRequest> loaded;
    try {
        loaded = co_await ZARNClient::getOutRequest(id);
    } catch (...) {
        // A failure outranks nothing; it decides only while nothing newer has.
        if (self && m_selectedId == id && m_requestFence.admits(ticket)) {
            Q_EMIT selectionLoadFinished(true);
            throw;
        }
        co_return Load::Dropped;
    }
    if (!self)
        co_return Load::Dropped;
    // Overlapping loads end in any order; only the selection's own answer may be shown, and none asked
    // before a write: it would put back what the write changed.
    if (m_selectedId != id || !m_requestFence.land(ticket))
        co_return Load::Dropped;
    setSelectedOutRequest(loaded);
    Q_EMIT selectionLoadFinished(false);
    co_return Load::Landed;
}

QCoro::Task<OutRequestService::Load> OutRequestService::selectRequest(std::optional<QString> id, bool force)
{
    if (id != m_selectedId || force) {
        setSelectedId(id);
        if (id)
            co_return co_await loadRequest(*id);
        setSelectedOutRequest(std::nullopt);
    }
    // Nothing to load: what is published stands.
    Q_EMIT selectionLoadFinished(false);
    co_return Load::Landed;
}

QCoro::Task<OutRequestService::Load> OutRequestService::fetchRequestList(QString type, std::optional<QString> query)
{
    QPointer<OutRequestService> self(this);
    m_requestedType = type;
    const DataFence::Ticket ticket = m_listAsked = m_listFence.take();
    QList<OutRequestListItem> list;
    try {
        list = co_await ZARNClient::getOutRequestList(type, query);
    } catch (...) {
        if (self && type == m_requestedType && m_listFence.admits(ticket)) {
            Q_EMIT listLoadFinished(true);
            throw;
        }
        co_return Load::Dropped;
    }
    if (!self)
        co_return Load::Dropped;
    // Fetches overlap (a quick change of type, a reload under way, a write's own reload) and end in any
    // order: a long answer is read on a worker while a short later one is read at once. Only the type
    // last asked for is shown, and no list asked before a write (a deleted request would come back).
    if (type != m_requestedType || !m_listFence.land(ticket))
        co_return Load::Dropped;
    if (type != QStringLiteral("notended"))
        std::reverse(list.begin(), list.end());
    m_outRequestList = list;
    Q_EMIT outRequestListChanged();
    if (m_selectedType != type) {
        m_selectedType = type;
        Q_EMIT selectedTypeChanged();
    }
    Q_EMIT listLoadFinished(false);
    co_return Load::Landed;
}

QCoro::Task<void> OutRequestService::write(QCoro::Task<void> sending, std::function<void()> taken, bool listFailureTold)
{
    // Tasks start at once: a write the client refused before sending has ended already.
    if (sending.isReady()) {
        co_await std::move(sending);
        co_return;
    }
    QPointer<OutRequestService> self(this);
    m_requestFence.advance();
    m_listFence.advance();
    std::exception_ptr failure;
    try {
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    const DataFence::Ticket requestMark = m_requestAsked;
    const DataFence::Ticket listMark = m_listAsked;
    if (!failure && taken)
        taken();
    // Settles: the page ends on what the service holds, whatever the write's ending was.
    std::exception_ptr reloadFailure;
    if (self && m_selectedId && m_requestAsked == requestMark) {
        try {
            QCoro::Task<Load> loading = loadRequest(*m_selectedId);
            co_await std::move(loading);
        } catch (...) {
            reloadFailure = std::current_exception();
        }
    }
    if (self && m_listAsked == listMark) {
        try {
            QCoro::Task<Load> loading = fetchRequestList(m_requestedType, std::nullopt);
            co_await std::move(loading);
        } catch (...) {
            if (!reloadFailure && listFailureTold)
                reloadFailure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    if (reloadFailure)
        std::rethrow_exception(reloadFailure);
}

namespace {

QCoro::Task<void> storeInto(QCoro::Task<QString> post, QString *storedId)
{
    *storedId = co_await std::move(post);
}

} // namespace

// Nothing that the callee destroys is built inside a co_await below: g++ 12 destroys such temporaries
// twice when they are passed by value to a coroutine.

QCoro::Task<QString> OutRequestService::saveRequest(OutRequestDraftFields fields, bool force,
                                                    std::function<void(const QString &)> stored)
{
    QPointer<OutRequestService> self(this);
    const quint64 edited = m_selections;
    QString storedId;
    std::function<void()> taken = [&] {
        if (stored)
            stored(storedId);
        // The stored request is what the editor now shows; a row chosen meanwhile stays chosen.
        if (self && m_selections == edited)
            setSelectedId(storedId);
    };
    QCoro::Task<void> writing = write(storeInto(ZARNClient::postOutRequest(fields, force), &storedId), taken);
    co_await std::move(writing);
    co_return storedId;
}

QCoro::Task<void> OutRequestService::deleteRequest(QString id, std::function<void()> deleted)
{
    return write(ZARNClient::deleteOutRequest(id), std::move(deleted));
}

QCoro::Task<void> OutRequestService::joinRequest(QString id)
{
    return write(ZARNClient::joinOutRequest(id), {});
}

QCoro::Task<void> OutRequestService::leaveRequest(QString id)
{
    return write(ZARNClient::leaveOutRequest(id), {});
}

QCoro::Task<void> OutRequestService::updateParticipants(QString id, QStringList added, QStringList removed)
{
    // The participant manager tells what the reload of the request met; the list shows for itself.
    return write(ZARNClient::updateOutRequestUsers(id, added, removed), {}, false);
}
