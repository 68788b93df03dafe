/*
 * Holds the editor's copy of one out request as change-notifying properties. Each setter returns
 * at once when the value is equal, so a signal fires only on a real change; the start date's
 * signal also carries the value it replaced. fields() copies every member into a plain struct for
 * saving, so edits made after the copy do not reach it.
 */
#include "outrequest/OutRequestDraft.h"

// The special room and reason are not taken here and start empty.
OutRequestDraft::OutRequestDraft(QString requestId, QString category, QString reason,
                                 std::optional<QDateTime> startDate, std::optional<QDateTime> endDate, qint64 share,
                                 std::optional<QString> copyUsersFrom, QObject *parent)
    : QObject(parent)
    , m_requestId(std::move(requestId))
    , m_category(std::move(category))
    , m_reason(std::move(reason))
    , m_startDate(std::move(startDate))
    , m_endDate(std::move(endDate))
    , m_share(share)
    , m_copyUsersFrom(std::move(copyUsersFrom))
{
}

// decltype(member) gives each generated setter the member's own type as a const reference.
#define ZARN_DRAFT_SETTER(Setter, member, signal)                                                                   \
    void OutRequestDraft::Setter(const decltype(member) &value)                                                    \
    {                                                                                                              \
        if (member == value)                                                                                       \
            return;                                                                                                \
        member = value;                                                                                            \
        Q_EMIT signal();                                                                                           \
    }

ZARN_DRAFT_SETTER(setRequestId, m_requestId, requestIdChanged)
ZARN_DRAFT_SETTER(setCategory, m_category, categoryChanged)
ZARN_DRAFT_SETTER(setReason, m_reason, reasonChanged)
ZARN_DRAFT_SETTER(setSpecialRoom, m_specialRoom, specialRoomChanged)
ZARN_DRAFT_SETTER(setSpecialReason, m_specialReason, specialReasonChanged)
ZARN_DRAFT_SETTER(setEndDate, m_endDate, endDateChanged)
ZARN_DRAFT_SETTER(setCopyUsersFrom, m_copyUsersFrom, copyUsersFromChanged)

#undef ZARN_DRAFT_SETTER

void OutRequestDraft::setShare(qint64 value)
{
    // Same equality check as the generated setters, with the integer taken by value.
    if (m_share == value)
        return;
    m_share = value;
    Q_EMIT shareChanged();
}

void OutRequestDraft::setStartDate(const std::optional<QDateTime> &value)
{
    if (m_startDate == value)
        return;
    // Copied before the overwrite, so a start going from none to a date signals nullopt as the
    // previous value.
    const std::optional<QDateTime> previous = m_startDate;
    m_startDate = value;
    Q_EMIT startDateChanged(previous);
}

OutRequestDraftFields OutRequestDraft::fields() const
{
    OutRequestDraftFields f;
    f.requestId = m_requestId;
    f.category = m_category;
    f.reason = m_reason;
    f.specialRoom = m_specialRoom;
    f.specialReason = m_specialReason;
    f.startDate = m_startDate;
    f.endDate = m_endDate;
    f.share = m_share;
    f.copyUsersFrom = m_copyUsersFrom;
    return f;
}
