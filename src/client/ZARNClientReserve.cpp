/*
 * Talks to the service's per-day reservation paths: it loads a day's data, posts a seat choice (or
 * null), searches for a seat or area, activates the device, and measures how far the service's
 * clock is from the local one. On booking, bad statuses become ReserveError; on search, they
 * become ReserveSearchResult kinds. Activation and the clock reading swallow every failure.
 */
#include "client/ZARNClient.h"

#include "client/CheckedNumber.h"
#include "client/DateFormat.h"
#include "client/JsonRead.h"
#include "client/ReserveConfig.h"
#include "client/ReserveError.h"

#include <chrono>
#include <cmath>

namespace {

QString dayPath(const QDateTime &date)
{
    return QStringLiteral("reservations/") + ZARNClient::segment(dayKey(date));
}

double systemSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Seconds × 1000 truncated toward zero; nothing when that leaves the 64-bit range.
std::optional<qint64> millis(double seconds)
{
    return CheckedNumber::truncated(seconds * 1000);
}

// Only a JSON number within 64 bits counts as the service's clock: a true read as 1 ms after 1970 would
// shift every countdown by decades.
std::optional<qint64> serverTimestamp(const QJsonValue &v)
{
    return CheckedNumber::integer(v);
}

} // namespace

QCoro::Task<ReserveDataResponse> ZARNClient::getReservationData(QDateTime date)
{
    co_return ReserveDataResponse::fromBody(co_await sendRequestForBody(QStringLiteral("GET"), dayPath(date)));
}

QCoro::Task<std::pair<bool, qint64>> ZARNClient::postReservation(QDateTime date, std::optional<QString> seat)
{
    // An absent seat is sent as an explicit JSON null rather than by leaving the key out.
    const QJsonObject body{{QStringLiteral("seat"), seat ? QJsonValue(*seat) : QJsonValue(QJsonValue::Null)}};
    Json answer;
    try {
        answer = co_await sendRequestWithBody(QStringLiteral("POST"), dayPath(date), body, false);
    } catch (const FetcherError &e) {
        // Failures without a status, such as a transport error, propagate unchanged; a status is
        // mapped by ReserveError::fromStatus.
        if (!e.isBadStatus())
            throw;
        throw ReserveError::fromStatus(e.status());
    }
    const QJsonValue json = required(answer);
    const QJsonValue changed = JsonRead::at(json, {u"changed"});
    co_return std::pair<bool, qint64>{changed.isBool() && changed.toBool(),
                                      JsonRead::integer(JsonRead::at(json, {u"change_streak"}))};
}

QCoro::Task<ReserveSearchResult> ZARNClient::searchReservation(QDateTime date, QString query)
{
    // Ids of the built-in layout need no service; the comparison is exact on purpose.
    if (query.isEmpty())
        co_return ReserveSearchResult::noMatch();
    // Areas are checked before seats, so an id in both lists is answered as an area.
    if (ReserveConfig::areaLayoutPrimary().contains(query))
        co_return ReserveSearchResult::areaMatch(query);
    if (ReserveConfig::allSeatIds().contains(query))
        co_return ReserveSearchResult::seatMatch(query);

    // Stays 0 when the failure carries no status or is not a FetcherError at all, which lands in
    // failed; a 409, say, becomes duplicateName.
    int status = 0;
    try {
        const QJsonValue json = required(co_await sendRequest(
            QStringLiteral("GET"), dayPath(date) + QStringLiteral("/search?q=") + queryValue(query)));
        co_return ReserveSearchResult::seatMatch(JsonRead::text(JsonRead::at(json, {u"seat"})));
    } catch (const FetcherError &e) {
        status = e.isBadStatus() ? e.status() : 0;
    } catch (...) {
    }
    switch (status) {
    case 404: co_return ReserveSearchResult::noMatch();
    case 409: co_return ReserveSearchResult::duplicateName();
    case 422: co_return ReserveSearchResult::notReserved();
    default: co_return ReserveSearchResult::failed();
    }
}

QCoro::Task<void> ZARNClient::activateReservationDevice(QDateTime date)
{
    // Best effort: the snapshot's "is_activated_device" tells the screens whether it took.
    try {
        co_await sendRequestWithBody(QStringLiteral("POST"), dayPath(date) + QStringLiteral("/activate"),
                                     QJsonObject{}, false);
    } catch (...) {
    }
}

QCoro::Task<qint64> ZARNClient::getTimeAdjustment(Clock clock)
{
    // A null clock falls back to system time; a caller may pass its own to control the readings.
    if (!clock)
        clock = systemSeconds;
    try {
        const auto t0ms = millis(clock());
        if (!t0ms)
            co_return 0;
        const Json answer = co_await sendRequest(
            QStringLiteral("GET"), QStringLiteral("adjust-time?ct=") + queryValue(QString::number(*t0ms)));
        const auto t1ms = millis(clock());
        // A missing answer or either unreadable reading yields a zero offset rather than a guess.
        if (!answer || !t1ms)
            co_return 0;
        const auto server = serverTimestamp(JsonRead::at(*answer, {u"serverTimestamp"}));
        if (!server)
            co_return 0;
        // server + (t1 − t0) / 2 − t1, halving the round trip; a result beyond 64 bits is no offset.
        qint64 trip = 0;
        qint64 sum = 0;
        qint64 offset = 0;
        // Example: t0 = 1000, t1 = 1200 and server = 5000 give trip 200, sum 5100 and offset 3900
        // ms.
        if (__builtin_sub_overflow(*t1ms, *t0ms, &trip) || __builtin_add_overflow(*server, trip / 2, &sum) ||
            __builtin_sub_overflow(sum, *t1ms, &offset))
            co_return 0;
        co_return offset;
    } catch (...) {
        // Any exception, including a failed request, also yields 0.
        co_return 0;
    }
}
