#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// Runs a coroutine to its end from plain (test) code and hands back its
// result or rethrows its exception.
//
// QCoro::waitFor never returns when the awaited task throws, and it wants a
// default-constructible result. So the task is awaited inside an outer
// coroutine that cannot throw and keeps the value in a std::optional.

namespace TaskRunnerDetail {

template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
}

inline QCoro::Task<void> capture(QCoro::Task<void> task, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

} // namespace TaskRunnerDetail

template <typename T>
requires(!std::is_void_v<T>) T runTask(QCoro::Task<T> &&task)
{
    std::optional<T> result;
    std::exception_ptr error;
    QCoro::waitFor(TaskRunnerDetail::capture(std::move(task), result, error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<void> &&task)
{
    std::exception_ptr error;
    QCoro::waitFor(TaskRunnerDetail::capture(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}
