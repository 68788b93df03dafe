#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// What ZARNClient::postOutRequest sends of an out request being edited. The editor's draft hands over
// a copy of these fields, taken on the GUI thread when the request starts; later edits of the draft do
// not reach a request already under way.
struct OutRequestDraftFields {
    // "new" for a request not yet stored.
    QString requestId;
    QString category;
    QString reason;
    // Place and reason of a special-room request ("특별실 신청"); sent joined as "<place>(<reason>)".
    QString specialRoom;
    QString specialReason;
    // Both must be set when the draft is sent.
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
    qint64 share = 0;
    // The request whose participants the new one takes over.
    std::optional<QString> copyUsersFrom;
};
