#pragma once

#include <QDateTime>
#include <concepts>
#include <optional>

// What status labels and list rows read of an out request, so that one piece of code can show a stored
// request, a list row and the editor's unsaved draft alike. Read-only: nothing written against this set
// may change the value it shows.
template <typename T>
concept OutRequestProtocol = requires(const T &request) {
    { request.startDate } -> std::convertible_to<std::optional<QDateTime>>;
    { request.endDate } -> std::convertible_to<std::optional<QDateTime>>;
    { request.status } -> std::convertible_to<qint64>;
    { request.share } -> std::convertible_to<qint64>;
};
