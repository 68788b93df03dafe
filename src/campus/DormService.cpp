/*
 * Holds one session's dormitory requests and weekend defaults, loading them through the client and
 * passing each answer through the DataLoads fence, which decides whether it lands. A save marks a
 * write on the fence for its whole run; when the fence says so at its end, it loads again, then
 * rethrows its own failure or the reload's.
 */
#include "campus/DormService.h"

#include "client/SessionService.h"
#include "client/ZARNClient.h"

#include <QPointer>

DormService::DormService(QObject *parent)
    : QObject(parent)
{
}

DormService &DormService::of(UserService &session)
{
    return sessionService<DormService>(session);
}

void DormService::forgetSession()
{
    m_loads.sessionEnded();
    m_failures.sessionEnded();
    m_dormRequests.clear();
    m_satDefault.reset();
    m_sunDefault.reset();
    Q_EMIT changed();
}

QCoro::Task<DormService::LoadEnding> DormService::fetchDormRequests() { return load(nullptr); }

QCoro::Task<DormService::LoadEnding> DormService::load(std::exception_ptr *failure)
{
    const std::optional<DataFence::Ticket> ticket = m_loads.ask();
    // When the fence gives no ticket, the server is not asked and the call ends as Waiting.
    if (!ticket)
        co_return LoadEnding::Waiting;
    QPointer<DormService> self(this);
    std::optional<DormReservationResponse> response;
    try {
        response = co_await ZARNClient::getDormReservations();
    } catch (...) {
        if (failure)
            *failure = std::current_exception();
    }
    // The service may have been destroyed during the await; the QPointer is then null and no
    // member is touched.
    if (!self)
        co_return LoadEnding::Dropped;
    const LoadEnding ending = m_loads.answered(*ticket, response.has_value());
    if (ending == LoadEnding::Landed) {
        m_dormRequests = std::move(response->requests);
        m_satDefault = std::move(response->satDefault);
        m_sunDefault = std::move(response->sunDefault);
        Q_EMIT changed();
    }
    if (ending != LoadEnding::Dropped && m_loads.isSettled())
        Q_EMIT settled();
    co_return ending;
}

QCoro::Task<void> DormService::saveDormRequest(QString day, QList<qint64> flags)
{
    QPointer<DormService> self(this);
    // writeStarted comes before the request and writeEnded after it, even when the request threw,
    // so each start has its end.
    m_loads.writeStarted();
    std::exception_ptr failure;
    try {
        co_await ZARNClient::postDormReservations(day, flags);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (m_loads.writeEnded()) {
        std::exception_ptr reloadFailure;
        const LoadEnding ending = co_await load(&reloadFailure);
        // The save's own failure wins; the reload's is kept only when the save succeeded and the
        // reload ended as Failed.
        if (!failure && ending == LoadEnding::Failed)
            failure = reloadFailure;
    }
    if (failure)
        std::rethrow_exception(failure);
}

const QStringList &DormService::slotLabels()
{
    static const QStringList labels{QStringLiteral("오전"), QStringLiteral("오후"), QStringLiteral("1자"),
                                    QStringLiteral("2자"), QStringLiteral("3자")};
    return labels;
}
