#pragma once

#include "client/OutRequestProtocol.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

// One row of the out-request list. No identity or equality of its own.
struct OutRequestListItem {
    QString requestId;
    QString category;
    QString reason;
    // Always set when read from the service; optional only because the set shared with drafts is.
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
    QString requesterName;
    qint64 requesterCount = 0;
    qint64 status = 0;
    qint64 share = 0;

    // Throws FetcherError::runtimeError() when "date_from" or "date_to" is missing or no valid date.
    static OutRequestListItem fromJson(const QJsonValue &json);
};

static_assert(OutRequestProtocol<OutRequestListItem>);
