#pragma once

#include "client/DormRequest.h"

#include <QList>

// GET "dormreservations": the student's requests in the service's order and the two weekend defaults,
// which every successful read carries.
struct DormReservationResponse {
    QList<DormRequest> requests;
    DormRequest satDefault{QStringLiteral("sat"), DormType::sat, QList<qint64>()};
    DormRequest sunDefault{QStringLiteral("sun"), DormType::sun, QList<qint64>()};
};
