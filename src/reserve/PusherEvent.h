#pragma once

#include <QString>
#include <optional>

// One event as the relay delivered it. `channel` is absent for connection-wide events; `data` is the
// frame's data as text (for application events a JSON-encoded text, as the sender wrote it), absent
// when the frame carried none.
struct PusherEvent {
    QString name;
    std::optional<QString> channel;
    std::optional<QString> data;
};
