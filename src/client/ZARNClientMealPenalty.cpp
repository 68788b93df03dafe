/*
 * Fetches meals and penalties from the service through ZARNClient's request helpers and turns the
 * JSON answers into a Meal, a map of Meals or a PenaltyResponse. getMeal reads one day and treats
 * a 404 as an empty Meal. getMeals reads every day at once and also echoes the whole answer to
 * stderr. getPenalties reads the penalty rows and three totals. Any row the model types cannot
 * read fails the whole call with a runtime FetcherError.
 */
#include "client/ZARNClient.h"

#include "client/DateFormat.h"
#include "client/JsonRead.h"
#include "platform/AppLink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

namespace {

// Turns a failed Meal parse into a runtime FetcherError, so callers get a Meal or an exception,
// never an empty optional.
Meal requiredMeal(const QJsonValue &json)
{
    auto meal = Meal::fromServiceArray(json);
    if (!meal)
        throw FetcherError::runtimeError();
    return std::move(*meal);
}

// QJsonDocument holds no bare scalar, so a scalar is written as a one-element array and unwrapped.
QByteArray renderJson(const QJsonValue &json)
{
    if (json.isObject())
        return QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
    if (json.isArray())
        return QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact);
    const QByteArray wrapped = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    // For the scalar 5 the array renders as [5], and dropping its first and last bytes leaves 5; a
    // string keeps its quotes.
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

QCoro::Task<Meal> ZARNClient::getMeal(QDateTime date)
{
    const QString path = QStringLiteral("meals/") + segment(dayKey(date));
    Json json;
    try {
        json = co_await sendRequest(QStringLiteral("GET"), path);
    } catch (const FetcherError &error) {
        // 404: the service has no meals for that day.
        if (!error.isBadStatus() || error.status() != 404)
            throw;
        co_return Meal{};
    }
    co_return requiredMeal(required(json));
}

QCoro::Task<QMap<QString, Meal>> ZARNClient::getMeals()
{
    const QJsonValue json = required(co_await sendRequest(QStringLiteral("GET"), QStringLiteral("meals")));
    // The service's text, so nothing in it may drive the terminal (JSON itself leaves C1 and direction
    // characters as they are).
    std::fprintf(stderr, "%s\n", AppLink::forConsole(QString::fromUtf8(renderJson(json))).toUtf8().constData());

    QMap<QString, Meal> meals;
    const QJsonObject days = json.toObject();
    // A non-object answer gives an empty object and so an empty map; one unreadable day fails the
    // whole call.
    for (auto it = days.begin(); it != days.end(); ++it)
        meals.insert(it.key(), requiredMeal(it.value()));
    co_return meals;
}

QCoro::Task<PenaltyResponse> ZARNClient::getPenalties()
{
    using namespace JsonRead;
    const QJsonValue json = required(co_await sendRequest(QStringLiteral("GET"), QStringLiteral("penalties")));

    PenaltyResponse response;
    for (const QJsonValue &element : list(at(json, {u"data"}))) {
        auto penalty = Penalty::fromJson(element);
        if (!penalty)
            throw FetcherError::runtimeError();
        response.penalties.append(std::move(*penalty));
    }
    response.positive = static_cast<float>(real(at(json, {u"positive"})));
    response.negative = static_cast<float>(real(at(json, {u"negative"})));
    response.effective = static_cast<float>(real(at(json, {u"effective"})));
    co_return response;
}
