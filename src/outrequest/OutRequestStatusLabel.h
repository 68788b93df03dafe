#pragma once

#include "client/OutRequestProtocol.h"

#include <QDateTime>
#include <QString>
#include <optional>

// Where an out request stands, as one short label: a title, a symbol name and a colour.
struct OutStatusLabel {
    enum class Color { Primary, Red, Green, Purple };

    QString title;
    QString symbol;
    Color color = Color::Primary;

    bool operator==(const OutStatusLabel &) const = default;
};

// The label of a request with these values at the moment `now`. A date equal to `now` has not passed.
OutStatusLabel outRequestStatusLabel(qint64 status, qint64 share, const std::optional<QDateTime> &startDate,
                                     const std::optional<QDateTime> &endDate, const QDateTime &now);

// The same for any stored request, list row or draft.
template <OutRequestProtocol Request>
OutStatusLabel outRequestStatusLabel(const Request &request, const QDateTime &now)
{
    return outRequestStatusLabel(request.status, request.share, request.startDate, request.endDate, now);
}
