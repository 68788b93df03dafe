#pragma once

#include "client/FetcherError.h"
#include "client/TransportError.h"
#include "support/TaskRunner.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

// How a call to the service ended, as one comparable text for data tables: what `call` returns when it
// succeeds; "bad:<status>" for an answer with an error status (then ":" and what `describeBad` makes of
// it, when given); "runtime" for an answer that could not be read; "transport" when no answer came.
// Other exceptions go on, so a test can catch a service's own errors inside `call`.
template <typename Call>
QString outcomeOf(Call &&call, const std::function<QString(const FetcherError &)> &describeBad = {})
{
    try {
        return call();
    } catch (const FetcherError &e) {
        if (!e.isBadStatus())
            return QStringLiteral("runtime");
        const QString bad = QStringLiteral("bad:%1").arg(e.status());
        return describeBad ? bad + QLatin1Char(':') + describeBad(e) : bad;
    } catch (const TransportError &) {
        return QStringLiteral("transport");
    }
}

// The same for a task run to its end: "ok" when it succeeds, its value kept in `result` when given.
template <typename T>
QString outcome(QCoro::Task<T> &&task, std::optional<T> *result = nullptr)
{
    return outcomeOf([&] {
        T value = runTask(std::move(task));
        if (result)
            *result = std::move(value);
        return QStringLiteral("ok");
    });
}

inline QString outcome(QCoro::Task<void> &&task)
{
    return outcomeOf([&] {
        runTask(std::move(task));
        return QStringLiteral("ok");
    });
}
