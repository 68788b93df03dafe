/*
 * Picks a request's label by testing cases in a fixed order: a refusal first, then missing dates,
 * then whether the start has passed, and only after that the status and the end date.
 */
#include "outrequest/OutRequestStatusLabel.h"

OutStatusLabel outRequestStatusLabel(qint64 status, qint64 share, const std::optional<QDateTime> &startDate,
                                     const std::optional<QDateTime> &endDate, const QDateTime &now)
{
    using C = OutStatusLabel::Color;
    if (status == -1)
        return {QStringLiteral("거부됨"), QStringLiteral("nosign"), C::Red};
    // Without both dates the request counts as new, whatever its status.
    if (!startDate || !endDate)
        return {QStringLiteral("새 신청"), QStringLiteral("plus"), C::Primary};
    const bool started = *startDate < now;
    if (!started) {
        // Before the start, any status below 1 except -1 awaits approval; share 2 only changes the
        // symbol.
        if (status < 1) {
            return share == 2 ? OutStatusLabel{QStringLiteral("승인 대기중"), QStringLiteral("globe"), C::Primary}
                              : OutStatusLabel{QStringLiteral("승인 대기중"),
                                               QStringLiteral("smallcircle.filled.circle"), C::Primary};
        }
        return {QStringLiteral("승인됨"), QStringLiteral("checkmark.circle.fill"), C::Green};
    }
    // Once started, status 0 was never approved in time; any other status, such as 1, goes on to
    // the end-date check.
    if (status == 0)
        return {QStringLiteral("시간 초과"), QStringLiteral("clock.fill"), C::Red};
    if (*endDate < now)
        return {QStringLiteral("완료됨"), QStringLiteral("checkmark.circle.fill"), C::Purple};
    return {QStringLiteral("진행 중"), QStringLiteral("play.fill"), C::Green};
}
