#pragma once

#include "client/MinimalUser.h"
#include "client/OutRequestProtocol.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One out request in full, as GET "outrequests/<id>" answers it. No identity or equality of its own.
struct OutRequest {
    QString requestId;
    QString category;
    // A special-room request carries "<place>(<reason>)" here.
    QString reason;
    QDateTime requestDate;
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
    // Requester and participants never carry a sex here.
    MinimalUser requester;
    QList<MinimalUser> users;
    qint64 status = 0;
    qint64 share = 0;
    // What the service lets the current user do, e.g. "participate", "escape", "transit", "forceescape".
    QStringList availableActions;

    // Throws FetcherError::runtimeError() when "date_request" is missing or no valid date.
    static OutRequest fromJson(const QJsonValue &json);
};

static_assert(OutRequestProtocol<OutRequest>);
