#pragma once

#include <QString>

// A notice of the service to the student, from the day snapshot or the realtime channel.
struct ReserveMessage {
    QString message;
    QString id;

    bool operator==(const ReserveMessage &) const = default;
};
