#pragma once

#include "client/MinimalUser.h"

#include <QString>
#include <optional>

// One announced change of the day's seat map. Only `to`: a new reservation; both: a change of seat;
// only `from`: a cancellation.
struct ReserveUpdate {
    // Position in the day's sequence of changes; the service counts up by one per change.
    qint64 version = 0;
    MinimalUser user;
    std::optional<QString> from;
    std::optional<QString> to;

    bool operator==(const ReserveUpdate &) const = default;
};
