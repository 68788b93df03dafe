#pragma once

#include "client/MinimalUser.h"
#include "client/ReserveMessage.h"

#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QString>
#include <optional>

// One day's seat-map snapshot with its version, the reservation window and the student's own state.
struct ReserveDataResponse {
    bool available = false;
    QDateTime startTime;
    QDateTime endTime;
    QHash<QString, MinimalUser> data; // seat id → occupant
    QHash<QString, qint64> areaData; // area name → occupied seats
    std::optional<ReserveMessage> message;
    qint64 version = 0;
    QString userStudentId;
    bool locked = false;
    qint64 changeStreak = 0;
    qint64 changeStreakLimit = 0;
    std::optional<QString> reservedSeat;
    bool isActivatedDevice = true;

    // Throws FetcherError::runtimeError() when the window times or a present notice are unreadable.
    static ReserveDataResponse fromJson(const QJsonValue &json);
    // The answer's body as it came: the same reading as fromJson() of the body parsed, which also throws
    // FetcherError::runtimeError() for a body that is not JSON. The seat map is read from the bytes
    // themselves where it has the service's usual form.
    static ReserveDataResponse fromBody(const QByteArray &body);
};
