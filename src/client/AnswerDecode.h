#pragma once

#include "client/JsonRead.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QJsonValue>
#include <QPromise>
#include <QThreadPool>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

// Turns an answer's body into the records an endpoint returns. Reading a long list (ten thousand
// notifications) takes longer than the window may stand still, so a large body is read as JSON, and its
// records built, on a worker thread while the GUI thread goes on; the caller's coroutine resumes in its
// own thread with the finished records, and there decides as before whether they still land.
//
// Nothing is shared with the worker: it gets its own body and a plain function, and hands back only
// what it built (or what it threw), through the future's lock.
namespace AnswerDecode {

// Bodies at least this long are decoded on a worker; shorter ones take less than a millisecond inline.
inline constexpr qsizetype offThreadFrom = 64 * 1024;

// Builds the records from the body read as JSON (JsonRead::parse). It may run on any thread: it keeps
// no state and touches nothing but its argument. What it throws is rethrown to the caller.
template <typename T>
using Build = T (*)(const std::optional<QJsonValue> &json);

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
};

template <typename T>
Outcome<T> run(const QByteArray &body, Build<T> build)
{
    Outcome<T> outcome;
    try {
        outcome.value.emplace(build(JsonRead::parse(body)));
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    return outcome;
}

// Decodes on a worker and resumes the awaiting coroutine from its own thread's event loop, always: the
// loop turns at least once between the answer and its records, however fast the worker is.
template <typename T>
class OnWorker {
public:
    OnWorker(QByteArray body, Build<T> build)
        : m_body(std::move(body))
        , m_build(build)
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto promise = std::make_shared<QPromise<Outcome<T>>>();
        m_future = promise->future();
        promise->start();
        // The watcher lives in the awaiting thread; its finished() comes through that thread's event queue.
        auto *watcher = new QFutureWatcher<Outcome<T>>;
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, waiting] {
            watcher->deleteLater();
            waiting.resume();
        });
        watcher->setFuture(m_future);
        QThreadPool::globalInstance()->start([promise, body = std::move(m_body), build = m_build] {
            promise->addResult(run(body, build));
            promise->finish();
        });
    }
    Outcome<T> await_resume() const { return m_future.result(); }

private:
    QByteArray m_body;
    Build<T> m_build;
    QFuture<Outcome<T>> m_future;
};

template <typename T>
QCoro::Task<T> decode(QByteArray body, Build<T> build)
{
    Outcome<T> outcome;
    if (body.size() < offThreadFrom)
        outcome = run(body, build);
    else
        outcome = co_await OnWorker<T>(std::move(body), build);
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return std::move(*outcome.value);
}

} // namespace AnswerDecode
