#pragma once

#include "client/FetcherError.h"
#include "client/JsonRead.h"
#include "client/ReserveDataResponse.h"

#include <QStringList>
#include <algorithm>

// Every field of a read snapshot as one text, so two readings of the same answer can be compared whole.
// Texts are written out character by character: a null text and an empty one differ, and so does any
// control character or lone surrogate.
namespace SnapshotOutcome {

inline QString quoted(const QString &text)
{
    if (text.isNull())
        return QStringLiteral("null");
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'\\' && c != u'"')
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out + u'"';
}

inline QString quoted(const std::optional<QString> &text) { return text ? quoted(*text) : QStringLiteral("none"); }

inline QString describe(const ReserveDataResponse &r)
{
    QStringList seats;
    for (auto it = r.data.cbegin(); it != r.data.cend(); ++it) {
        seats.append(quoted(it.key()) + u'=' + quoted(it->studentId) + u'/' + quoted(it->name) + u'/' +
                     quoted(it->sex));
    }
    std::sort(seats.begin(), seats.end());
    QStringList areas;
    for (auto it = r.areaData.cbegin(); it != r.areaData.cend(); ++it)
        areas.append(quoted(it.key()) + u'=' + QString::number(it.value()));
    std::sort(areas.begin(), areas.end());
    const auto time = [](const QDateTime &t) { return t.toString(Qt::ISODateWithMs) + u'@' + QString::number(t.timeSpec()); };
    return QStringList{
        QStringLiteral("available=%1").arg(r.available),
        QStringLiteral("window=%1..%2").arg(time(r.startTime), time(r.endTime)),
        QStringLiteral("seats={%1}").arg(seats.join(u' ')),
        QStringLiteral("areas={%1}").arg(areas.join(u' ')),
        QStringLiteral("message=%1").arg(r.message ? quoted(r.message->message) + u'/' + quoted(r.message->id)
                                                   : QStringLiteral("none")),
        QStringLiteral("version=%1").arg(r.version),
        QStringLiteral("student=%1").arg(quoted(r.userStudentId)),
        QStringLiteral("locked=%1").arg(r.locked),
        QStringLiteral("streak=%1/%2").arg(r.changeStreak).arg(r.changeStreakLimit),
        QStringLiteral("ownSeat=%1").arg(quoted(r.reservedSeat)),
        QStringLiteral("activated=%1").arg(r.isActivatedDevice),
    }.join(u'\n');
}

// What a reading made of an answer: its fields, or the error it threw.
template <typename Reading>
QString outcome(Reading &&read)
{
    try {
        return describe(read());
    } catch (const FetcherError &e) {
        return QString::fromLatin1(e.what());
    }
}

// The general reading of a whole answer, which the seat map's own reading must match: the body parsed as
// JSON, then read from the parsed document.
inline ReserveDataResponse generalReading(const QByteArray &body)
{
    const auto json = JsonRead::parse(body);
    if (!json)
        throw FetcherError::runtimeError();
    return ReserveDataResponse::fromJson(*json);
}

} // namespace SnapshotOutcome
